# The capture's CSV export: the text (unit), and a live ORVA-B capture saved from the window
# and by orva-cli, read back with Python's csv module against the cursor readouts.
orva_add_gtest(scope_csv_test LABEL unit SOURCES ${CMAKE_CURRENT_LIST_DIR}/csv_test.cpp)
if(TARGET orva_ui AND TARGET orva_vdrive AND TARGET orva-cli)
    orva_add_qtest(scope_csv_gui_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/csv_gui_test.cpp
        LIBS orva_vdrive)
    target_compile_definitions(scope_csv_gui_test PRIVATE
        CSV_ROWS_SCRIPT="${CMAKE_CURRENT_LIST_DIR}/csv_rows.py")
    add_dependencies(scope_csv_gui_test orva-cli)
endif()
