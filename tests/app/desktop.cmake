if(ORVA_BUILD_GUI)
    orva_add_qtest(desktop_gui_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/desktop_test.cpp)
endif()
