# The install layout, the Debian package built from it, the desktop files and the man pages
# and completion against the programs' --help. Needs the whole program, so not with
# sanitizers (the package would carry their runtime).
if(ORVA_BUILD_GUI AND NOT ORVA_SANITIZE)
    add_test(NAME install_and_package
             COMMAND ${CMAKE_CURRENT_LIST_DIR}/install_test.sh ${CMAKE_BINARY_DIR}
                     ${CMAKE_SOURCE_DIR})
    set_tests_properties(install_and_package PROPERTIES LABELS integration TIMEOUT 300)
endif()
