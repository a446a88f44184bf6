# The scope view and session: navigation, mapping, labels, readouts and the thread's messages.
orva_add_gtest(scope_view_test LABEL unit SOURCES ${CMAKE_CURRENT_LIST_DIR}/view_test.cpp)
# The plot image: columns against the polyline, live scroll, bitmap files.
if(TARGET orva_ui)
    orva_add_qtest(scope_render_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/render_test.cpp)
endif()
# The spreadsheet export, read back by openpyxl.
orva_add_gtest(scope_xlsx_test LABEL unit SOURCES ${CMAKE_CURRENT_LIST_DIR}/xlsx_test.cpp)
target_compile_definitions(scope_xlsx_test PRIVATE
    XLSX_DUMP_SCRIPT="${CMAKE_CURRENT_LIST_DIR}/xlsx_dump.py")
# The scope window against the virtual drive in-process.
if(TARGET orva_ui AND TARGET orva_vdrive)
    orva_add_qtest(scope_gui_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/scope_gui_test.cpp
        LIBS orva_vdrive)
endif()
# orva-cli scope export without a display.
if(TARGET orva-cli AND TARGET orva_scope_render)
    orva_add_gtest(scope_export_cli_test LABEL integration SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/export_cli_test.cpp)
    add_dependencies(scope_export_cli_test orva-cli)
endif()
# The FFT analysis window against the virtual drive in-process.
if(TARGET orva_ui AND TARGET orva_vdrive)
    orva_add_qtest(scope_atype_gui_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/atype_gui_test.cpp
        LIBS orva_vdrive)
endif()
