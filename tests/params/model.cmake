orva_add_gtest(params_model_tests LABEL unit SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/para_model_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/para_db_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/par_file_test.cpp
    LIBS sqlite3)
