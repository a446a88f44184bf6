if(ORVA_BUILD_GUI)
    orva_add_qtest(desktop_gui_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/desktop_test.cpp)
    add_dependencies(desktop_gui_tests orva_texts)  # the shipped captions it checks
endif()
