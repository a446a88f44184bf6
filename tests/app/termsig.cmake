orva_add_gtest(termination_signals_tests LABEL unit
               SOURCES ${CMAKE_CURRENT_LIST_DIR}/termination_signals_test.cpp)
