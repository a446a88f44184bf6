# Transports of the virtual drive: in-process port, pty, fault injection, program.
orva_add_gtest(vdrive_io_test LABEL unit
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/io_inprocess_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/io_faults_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/io_args_test.cpp
    LIBS orva_vdrive)
orva_add_gtest(vdrive_io_pty_test LABEL integration
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/io_pty_test.cpp
    LIBS orva_vdrive)
