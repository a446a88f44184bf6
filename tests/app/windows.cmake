if(ORVA_BUILD_GUI)
    orva_add_qtest(tool_windows_gui_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/tool_windows_test.cpp
                   LIBS orva_vdrive)
endif()
