# The monitor window and `orva-cli monitor` through the same drive exchange, in-process.
if(TARGET orva_ui AND TARGET orva_vdrive AND TARGET orva_cli)
    orva_add_qtest(tools_monitor_session_gui_test
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/monitor_session_gui_test.cpp
        LIBS orva_cli orva_vdrive)
    if(TARGET orva_texts)
        add_dependencies(tools_monitor_session_gui_test orva_texts)
    endif()
endif()
