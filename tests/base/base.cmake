# The ground layer: INI store, texts, settings, program state, signals, small helpers.
orva_add_gtest(base_tests LABEL unit SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ini_file_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/le_bytes_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/settings_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/state_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/texts_test.cpp)
orva_add_gtest(termination_signals_tests LABEL unit
               SOURCES ${CMAKE_CURRENT_LIST_DIR}/termination_signals_test.cpp)
