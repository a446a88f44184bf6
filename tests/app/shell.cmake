if(ORVA_BUILD_GUI)
    orva_add_qtest(shell_gui_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/shell_test.cpp
                   LIBS orva_vdrive)
endif()
orva_add_gtest(shell_core_tests LABEL unit SOURCES ${CMAKE_CURRENT_LIST_DIR}/shell_core_test.cpp)
