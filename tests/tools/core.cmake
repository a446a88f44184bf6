# The drive tools' rules without a window: monitor formatting, naming and logging, DI/O naming.
orva_add_gtest(tools_core_test LABEL unit
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_test.cpp)
if(TARGET orva_texts)
    add_dependencies(tools_core_test orva_texts)
endif()

# The setup wizard's pages, field mapping and checks.
orva_add_gtest(tools_wizard_test LABEL unit
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/wizard_test.cpp)
if(TARGET orva_texts)
    add_dependencies(tools_wizard_test orva_texts)
endif()
