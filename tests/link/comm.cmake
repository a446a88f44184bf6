# The drive link: codecs, CORVA_COMM against a scripted peer, and cross-checks against
# independent Modbus implementations.
orva_add_gtest(comm_frames_test LABEL unit SOURCES ${CMAKE_CURRENT_LIST_DIR}/comm_frames_test.cpp)
orva_add_gtest(comm_link_test LABEL unit SOURCES ${CMAKE_CURRENT_LIST_DIR}/comm_link_test.cpp)

# Cross-checks against libmodbus (RTU) and pymodbus (ASCII), each on a pseudo-terminal.
pkg_check_modules(ORVA_COMM_LIBMODBUS REQUIRED IMPORTED_TARGET libmodbus)
set(ORVA_SYSTEM_PYTHON "/usr/bin/python3" CACHE FILEPATH "Python with Debian's pymodbus and pyserial")
orva_add_gtest(comm_interop_test LABEL integration
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/comm_interop_test.cpp
    LIBS PkgConfig::ORVA_COMM_LIBMODBUS)
target_compile_definitions(comm_interop_test PRIVATE
    ORVA_LINK_TEST_DIR="${CMAKE_CURRENT_LIST_DIR}"
    ORVA_SYSTEM_PYTHON="${ORVA_SYSTEM_PYTHON}")
