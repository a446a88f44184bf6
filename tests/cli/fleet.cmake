# orva-cli bus scan and fleet backup/restore against several orva-vdrive lines.
if(TARGET orva-vdrive)
    orva_add_gtest(fleet_cli_test LABEL integration
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/fleet_cli_test.cpp)
    add_dependencies(fleet_cli_test orva-cli orva-vdrive)
endif()
