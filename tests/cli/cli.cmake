# orva-cli: its arguments, its runs against a scripted drive, and identification against
# orva-vdrive on a pty.
orva_add_gtest(ident_cli_args_test LABEL unit
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/args_test.cpp
    LIBS orva_cli)
orva_add_gtest(ident_cli_run_test LABEL unit
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/run_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/../link/ident_fake_drive.cpp
    LIBS orva_cli)

if(TARGET orva-vdrive)
    orva_add_gtest(ident_vdrive_cli_test LABEL integration
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/identify_vdrive_test.cpp)
    add_dependencies(ident_vdrive_cli_test orva-cli orva-vdrive)
    orva_add_gtest(ident_vdrive_cli_slow_test LABEL slow
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/identify_vdrive_slow_test.cpp)
    add_dependencies(ident_vdrive_cli_slow_test orva-cli orva-vdrive)
endif()
