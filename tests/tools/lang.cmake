# The language file tool: its core, orva-cli lang (the workbook read back by openpyxl) and the
# window.
if(TARGET orva_cli)
    orva_add_gtest(lang_tool_test LABEL unit
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/lang_tool_test.cpp
        LIBS orva_cli)
    target_compile_definitions(lang_tool_test PRIVATE
        XLSX_DUMP_SCRIPT="${CMAKE_SOURCE_DIR}/tests/scope/xlsx_dump.py")
endif()
if(TARGET orva_ui)
    orva_add_qtest(lang_gui_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/lang_gui_test.cpp)
endif()
