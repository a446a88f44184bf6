# SPDX-License-Identifier: GPL-3.0-or-later
# Ctrl+C during a capture from the command line.
if(TARGET orva-vdrive)
    orva_add_gtest(scope_capture_interrupt_cli_test LABEL integration SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/capture_interrupt_cli_test.cpp)
    add_dependencies(scope_capture_interrupt_cli_test orva-cli orva-vdrive)
endif()
