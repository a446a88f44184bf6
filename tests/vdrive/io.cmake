# Transports of the virtual drive: in-process port, pty, fault injection, program.
orva_add_gtest(vdrive_io_test LABEL unit
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/io_inprocess_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/io_faults_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/io_args_test.cpp
    LIBS orva_vdrive)
orva_add_gtest(vdrive_io_pty_test LABEL integration
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/io_pty_test.cpp
    LIBS orva_vdrive)

# Independent Modbus implementations against the drive on a pty.
if(NOT TARGET PkgConfig::ORVA_LIBMODBUS)
    pkg_check_modules(ORVA_LIBMODBUS REQUIRED IMPORTED_TARGET libmodbus)
endif()
orva_add_gtest(vdrive_io_modbus_test LABEL integration
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/io_modbus_test.cpp
    LIBS orva_vdrive PkgConfig::ORVA_LIBMODBUS)
target_compile_definitions(vdrive_io_modbus_test PRIVATE
    IO_PYMODBUS_CLIENT="${CMAKE_CURRENT_LIST_DIR}/io_pymodbus_client.py")
orva_add_gtest(vdrive_io_program_test LABEL integration
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/io_program_test.cpp
    LIBS PkgConfig::ORVA_LIBMODBUS)
add_dependencies(vdrive_io_program_test orva-vdrive)
orva_add_gtest(vdrive_io_link_test LABEL integration
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/io_link_test.cpp
    LIBS orva_vdrive)
