if(ORVA_BUILD_GUI)
    orva_add_qtest(setting_form_test
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/setting_form_test.cpp
        LIBS orva_vdrive)
endif()
