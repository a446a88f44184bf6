# Step metrics of a captured move (unit) and `orva-cli scope metrics`.
orva_add_gtest(tools_step_metrics_test LABEL unit SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/step_metrics_test.cpp)
orva_add_gtest(tools_metrics_cli_test LABEL unit SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/metrics_cli_test.cpp
    LIBS orva_cli)
