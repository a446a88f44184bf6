orva_add_gtest(scope_core_tests LABEL unit SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/queue_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/catalog_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/scp_file_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fft_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/atype_test.cpp)
