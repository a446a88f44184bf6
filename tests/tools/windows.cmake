# The monitor and DI/O windows against the virtual drive in-process.
if(TARGET orva_ui AND TARGET orva_vdrive)
    orva_add_qtest(tools_gui_test
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/tools_gui_test.cpp
        LIBS orva_vdrive)
    if(TARGET orva_texts)
        add_dependencies(tools_gui_test orva_texts)
    endif()
endif()
