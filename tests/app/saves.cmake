# Saves under a kill and a full disk (child processes).
orva_add_gtest(app_saves_test LABEL integration SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/saves_test.cpp)
