# The settings window and the list editor with the drive behind a network endpoint.
if(ORVA_BUILD_GUI AND TARGET orva_vdrive)
    orva_add_qtest(setting_net_test
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/setting_net_test.cpp
        LIBS orva_vdrive)
    if(TARGET orva_texts)
        add_dependencies(setting_net_test orva_texts)
    endif()
endif()
