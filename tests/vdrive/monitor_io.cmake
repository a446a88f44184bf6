# The virtual drive's status monitor items and digital inputs and outputs.
orva_add_gtest(vdrive_monitor_io_test LABEL unit
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/model_monitor_io.cpp
    LIBS orva_vdrive)
