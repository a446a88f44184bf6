# The configuration database tool's core and its orva-cli commands (db sql, db export-xlsx).
orva_add_gtest(params_cfgtool_test LABEL unit
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/cfgtool_test.cpp)
add_dependencies(params_cfgtool_test orva-cli)
