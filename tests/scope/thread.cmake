# The scope acquisition thread: the stream codec (unit), captures against the virtual drive
# in-process (integration) and orva-cli against orva-vdrive on a pty (integration).
orva_add_gtest(scope_thread_codec_test LABEL unit SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/thread_codec_test.cpp)
if(TARGET orva_vdrive)
    orva_add_gtest(scope_thread_test LABEL integration SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/thread_test.cpp
        LIBS orva_vdrive)
endif()
if(TARGET orva-vdrive AND TARGET orva-cli)
    orva_add_gtest(scope_thread_cli_test LABEL integration SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/thread_cli_test.cpp)
    add_dependencies(scope_thread_cli_test orva-cli orva-vdrive)
endif()
if(TARGET orva_vdrive)
    orva_add_gtest(scope_vdrive_test LABEL unit SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/vdrive_scope_test.cpp
        LIBS orva_vdrive)
endif()
