# Word, Excel and text lists of a parameter set, their import, and the printed report.
orva_add_gtest(params_docs_test LABEL unit
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/para_docs_test.cpp)
add_dependencies(params_docs_test orva-cli)
if(TARGET orva_vdrive)
    orva_add_gtest(params_docs_thread_test LABEL integration
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/para_docs_thread_test.cpp
        LIBS orva_vdrive)
endif()
if(TARGET orva_ui AND TARGET orva_vdrive)
    orva_add_qtest(paraprint_gui_test
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/paraprint_gui_test.cpp
        LIBS orva_vdrive)
endif()
