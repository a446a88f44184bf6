# The virtual drive's alarms: raising, history, resets per family, encoder records, the alarm file.
orva_add_gtest(vdrive_alarms_test LABEL unit
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/model_alarms.cpp
    LIBS orva_vdrive)
