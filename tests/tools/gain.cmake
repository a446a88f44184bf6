# The gain tuning computation (unit) and `orva-cli gain compute` (unit, in-process).
orva_add_gtest(tools_gain_tests LABEL unit SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/gain_compute_test.cpp)
