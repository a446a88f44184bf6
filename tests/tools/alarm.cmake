# Alarm information, system information and analog zeroing.
orva_add_gtest(alarm_rules_test LABEL unit
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/alarm_rules_test.cpp)
if(TARGET orva_vdrive)
    orva_add_gtest(alarm_vdrive_test LABEL integration
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/alarm_vdrive_test.cpp
        LIBS orva_vdrive)
endif()
if(TARGET orva_ui AND TARGET orva_vdrive)
    orva_add_qtest(alarm_gui_test
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/alarm_gui_test.cpp
        LIBS orva_vdrive)
endif()
# The shipped texts are read from the build's share folder.
foreach(_t alarm_vdrive_test alarm_gui_test)
    if(TARGET ${_t} AND TARGET orva_texts)
        add_dependencies(${_t} orva_texts)
    endif()
endforeach()
if(TARGET orva_vdrive AND TARGET orva-vdrive)
    orva_add_gtest(alarm_cli_test LABEL integration
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/alarm_cli_test.cpp
        LIBS orva_vdrive orva_cli)
    add_dependencies(alarm_cli_test orva-cli orva-vdrive)
    if(TARGET orva_texts)
        add_dependencies(alarm_cli_test orva_texts)
    endif()
endif()
