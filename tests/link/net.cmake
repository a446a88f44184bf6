# The drive link over the network: endpoint texts, the network port against the virtual
# drive's device server and gateway (in-process), faults of the connection.
orva_add_gtest(net_endpoint_test LABEL unit
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/net_endpoint_test.cpp)
if(TARGET orva_vdrive)
    orva_add_gtest(net_port_test LABEL integration
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/net_port_test.cpp
        LIBS orva_vdrive)
endif()
