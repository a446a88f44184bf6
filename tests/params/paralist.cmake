# The parameter list editor: its decisions as plain functions, and the windows against the
# virtual drive in-process.
orva_add_gtest(paralist_logic_test LABEL unit
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/paralist_logic_test.cpp)

if(TARGET orva_ui AND TARGET orva_vdrive)
    orva_add_qtest(paralist_gui_test
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/paralist_gui_test.cpp
        LIBS orva_vdrive)
endif()
if(TARGET paralist_gui_test AND TARGET orva_texts)
    add_dependencies(paralist_gui_test orva_texts)
endif()
if(TARGET orva_texts)
    add_dependencies(paralist_logic_test orva_texts)
endif()
