# Identification, auto-detection, the naming tables and orva-cli's command line.
orva_add_gtest(ident_names_test LABEL unit
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ident_names_test.cpp)
