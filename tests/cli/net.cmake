# orva-cli against orva-vdrive's network services, and behind socat's raw TCP bridge.
if(TARGET orva-vdrive)
    orva_add_gtest(net_cli_test LABEL integration
        SOURCES ${CMAKE_CURRENT_LIST_DIR}/net_cli_test.cpp)
    add_dependencies(net_cli_test orva-cli orva-vdrive)
    target_compile_definitions(net_cli_test PRIVATE
        NET_RFC2217_BRIDGE="${CMAKE_CURRENT_LIST_DIR}/net_rfc2217_bridge.py")
endif()
