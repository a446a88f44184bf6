# The parameter thread, version conversion and the window-side session, against the virtual
# drive in-process.
if(TARGET orva_vdrive)
    orva_add_gtest(params_thread_test LABEL integration
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/thread_test.cpp
                ${CMAKE_CURRENT_LIST_DIR}/convert_test.cpp
                ${CMAKE_CURRENT_LIST_DIR}/session_test.cpp
        LIBS orva_vdrive)
endif()

# orva-cli's parameter commands against orva-vdrive on a pseudo-terminal.
if(TARGET orva-vdrive)
    orva_add_gtest(params_cli_pty_test LABEL integration
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/cli_pty_test.cpp)
    add_dependencies(params_cli_pty_test orva-cli orva-vdrive)
endif()

# The shipped configurations: text, build and use (needs the built shipped database).
if(TARGET orva_vdrive)
    orva_add_gtest(params_shipped_test LABEL integration
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/shipped_configs_test.cpp
        LIBS orva_vdrive)
    target_compile_definitions(params_shipped_test PRIVATE ORVA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    add_dependencies(params_shipped_test orva_shipped_configs)
endif()
