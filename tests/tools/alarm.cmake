# Alarm information, system information and analog zeroing.
orva_add_gtest(alarm_rules_test LABEL unit
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/alarm_rules_test.cpp)
