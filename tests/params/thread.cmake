# The parameter thread, version conversion and the window-side session, against the virtual
# drive in-process.
if(TARGET orva_vdrive)
    orva_add_gtest(params_thread_test LABEL integration
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/thread_test.cpp
                ${CMAKE_CURRENT_LIST_DIR}/convert_test.cpp
        LIBS orva_vdrive)
endif()
