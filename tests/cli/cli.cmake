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

# The command-line description: --help of every command, the conventions, the progress bar;
# the generated completion and man page.
orva_add_gtest(cli_command_line_test LABEL unit
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/command_line_test.cpp
    LIBS orva_cli)
target_compile_definitions(cli_command_line_test PRIVATE ORVA_PROJECT_VERSION="${PROJECT_VERSION}")
add_test(NAME cli_generated_completion_syntax COMMAND bash -n ${ORVA_CLI_BASH_COMPLETION})
add_test(NAME cli_generated_man_page
    COMMAND sh -c "out=$(LC_ALL=C.UTF-8 groff -man -ww -z -Tutf8 \"$0\" 2>&1); [ -z \"$out\" ] || { echo \"$out\"; exit 1; }"
            ${ORVA_CLI_MAN})
set_tests_properties(cli_generated_completion_syntax cli_generated_man_page PROPERTIES LABELS unit)
