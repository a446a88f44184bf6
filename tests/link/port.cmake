# The serial port on a pseudo-terminal, device listing, and port ownership.
orva_add_gtest(port_serial_tests LABEL integration SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/port_serial_test.cpp
    LIBS util)
orva_add_gtest(port_arbiter_tests LABEL unit SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/port_arbiter_test.cpp)
orva_add_gtest(drive_owner_tests LABEL unit SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/drive_owner_test.cpp)
