# The setup wizard against the virtual drive in-process: `orva-cli wizard apply` and the window.
if(TARGET orva_vdrive)
    orva_add_gtest(tools_wizard_cli_test LABEL integration
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/wizard_cli_test.cpp
        LIBS orva_cli orva_vdrive)
    if(TARGET orva_texts)
        add_dependencies(tools_wizard_cli_test orva_texts)
    endif()
endif()
if(TARGET orva_ui AND TARGET orva_vdrive)
    orva_add_qtest(tools_wizard_gui_test
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/wizard_gui_test.cpp
        LIBS orva_vdrive)
    if(TARGET orva_texts)
        add_dependencies(tools_wizard_gui_test orva_texts)
    endif()
endif()
