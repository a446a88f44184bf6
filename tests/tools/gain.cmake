# The gain tuning computation (unit) and `orva-cli gain compute` (unit, in-process).
orva_add_gtest(tools_gain_tests LABEL unit SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/gain_compute_test.cpp)
orva_add_gtest(tools_gain_cli_test LABEL unit SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/gain_cli_test.cpp
    LIBS orva_cli)
if(TARGET orva_vdrive)
    orva_add_gtest(tools_gain_vdrive_cli_test LABEL integration SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/gain_vdrive_cli_test.cpp
        LIBS orva_cli orva_vdrive)
endif()
if(TARGET orva_vdrive)
    # Upload, download with read-back, ORVA-B auto-tuning against the in-process drive.
    orva_add_gtest(tools_gain_tuning_test LABEL integration SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/gain_tuning_test.cpp
        LIBS orva_vdrive)
    if(TARGET orva_texts)
        add_dependencies(tools_gain_tuning_test orva_texts)
    endif()
endif()
if(TARGET orva_ui AND TARGET orva_vdrive)
    # The gain tuning window against the in-process drive.
    orva_add_qtest(tools_gain_gui_test
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/gain_gui_test.cpp
        LIBS orva_vdrive)
    if(TARGET orva_texts)
        add_dependencies(tools_gain_gui_test orva_texts)
    endif()
endif()
