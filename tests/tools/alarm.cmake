# Alarm information, system information and analog zeroing.
orva_add_gtest(alarm_rules_test LABEL unit
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/alarm_rules_test.cpp)
if(TARGET orva_vdrive)
    orva_add_gtest(alarm_vdrive_test LABEL integration
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/alarm_vdrive_test.cpp
        LIBS orva_vdrive)
endif()
# The shipped texts are read from the build's share folder.
if(TARGET alarm_vdrive_test AND TARGET orva_texts)
    add_dependencies(alarm_vdrive_test orva_texts)
endif()
