# orva-vdrive's Modbus TCP gateway against Modbus implementations we did not write.
if(TARGET orva-vdrive)
    if(NOT TARGET PkgConfig::ORVA_LIBMODBUS)
        pkg_check_modules(ORVA_LIBMODBUS REQUIRED IMPORTED_TARGET libmodbus)
    endif()
    orva_add_gtest(vdrive_net_peers_test LABEL integration
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/net_peers_test.cpp
        LIBS PkgConfig::ORVA_LIBMODBUS)
    add_dependencies(vdrive_net_peers_test orva-vdrive)
    target_compile_definitions(vdrive_net_peers_test PRIVATE
        IO_PYMODBUS_CLIENT="${CMAKE_CURRENT_LIST_DIR}/io_pymodbus_client.py")
endif()
