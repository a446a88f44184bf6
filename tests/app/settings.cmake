if(ORVA_BUILD_GUI)
    orva_add_qtest(setting_form_test
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/setting_form_test.cpp
        LIBS orva_vdrive)
endif()

orva_add_gtest(setting_logic_test LABEL integration
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/setting_logic_test.cpp
    LIBS orva_vdrive)
# Reads the shipped text files from the build tree's share folder.
add_dependencies(setting_logic_test orva_texts)
