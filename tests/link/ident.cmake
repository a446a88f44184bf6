# Identification, auto-detection, the naming tables and orva-cli.
orva_add_gtest(ident_names_test LABEL unit
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ident_names_test.cpp)
orva_add_gtest(ident_identify_test LABEL unit
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ident_identify_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/ident_fake_drive.cpp)
orva_add_gtest(ident_autodetect_test LABEL unit
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ident_autodetect_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/ident_fake_drive.cpp)
orva_add_gtest(ident_cli_args_test LABEL unit
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ident_cli_args_test.cpp
    LIBS orva_cli)
orva_add_gtest(ident_cli_run_test LABEL unit
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ident_cli_run_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/ident_fake_drive.cpp
    LIBS orva_cli)

# Against the virtual drive: in-process, and orva-cli talking to orva-vdrive on a pty.
if(TARGET orva_vdrive)
    orva_add_gtest(ident_vdrive_test LABEL integration
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/ident_vdrive_test.cpp
        LIBS orva_vdrive)
endif()
if(TARGET orva-vdrive)
    orva_add_gtest(ident_vdrive_cli_test LABEL integration
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/ident_vdrive_cli_test.cpp)
    add_dependencies(ident_vdrive_cli_test orva-cli orva-vdrive)
    orva_add_gtest(ident_vdrive_cli_slow_test LABEL slow
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/ident_vdrive_cli_slow_test.cpp)
    add_dependencies(ident_vdrive_cli_slow_test orva-cli orva-vdrive)
endif()
