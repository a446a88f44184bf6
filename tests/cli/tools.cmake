# orva-cli monitor and dio against orva-vdrive on a pseudo-terminal.
if(TARGET orva-vdrive)
    orva_add_gtest(tools_cli_test LABEL integration
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/tools_cli_test.cpp)
    add_dependencies(tools_cli_test orva-cli orva-vdrive)
    if(TARGET orva_texts)
        add_dependencies(tools_cli_test orva_texts)
    endif()
endif()
