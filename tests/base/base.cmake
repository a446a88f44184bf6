# The ground layer's own helpers.
orva_add_gtest(base_tests LABEL unit
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/le_bytes_test.cpp)
