# The configuration database tool: AlarmInf.ini from documents, and its window.
orva_add_gtest(alarm_docs_test LABEL unit
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/alarm_docs_test.cpp)
# The configuration database tool's window.
if(TARGET orva_ui)
    orva_add_qtest(cfgtool_gui_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/cfgtool_gui_test.cpp)
endif()
