# The gain window's control panel: its arithmetic (unit) and its conversation with the virtual
# drive in-process (integration).
orva_add_gtest(tools_gain_panel_test LABEL unit SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/gain_panel_test.cpp)
if(TARGET orva_vdrive)
    orva_add_gtest(tools_gain_panel_vdrive_test LABEL integration SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/gain_panel_vdrive_test.cpp
        LIBS orva_vdrive)
endif()
if(TARGET orva_ui AND TARGET orva_vdrive)
    orva_add_qtest(tools_gain_panel_gui_test
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/gain_panel_gui_test.cpp
        LIBS orva_vdrive)
    if(TARGET orva_texts)
        add_dependencies(tools_gain_panel_gui_test orva_texts)
    endif()
endif()
