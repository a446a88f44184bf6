# The office containers: zip, spreadsheet and document readers and writers.
orva_add_gtest(office_test LABEL unit SOURCES ${CMAKE_CURRENT_LIST_DIR}/office_test.cpp)
