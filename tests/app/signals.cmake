if(ORVA_BUILD_GUI)
    orva_add_qtest(signals_gui_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/signals_test.cpp
                   LIBS orva_vdrive)
    add_dependencies(signals_gui_tests orva-soft)
endif()
