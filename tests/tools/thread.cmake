# The monitor thread and the DI/O session against the virtual drive in-process.
if(TARGET orva_vdrive)
    orva_add_gtest(tools_thread_test LABEL integration
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/monitor_thread_test.cpp
                ${CMAKE_CURRENT_LIST_DIR}/dio_session_test.cpp
        LIBS orva_vdrive)
    if(TARGET orva_texts)
        add_dependencies(tools_thread_test orva_texts)
    endif()
endif()
