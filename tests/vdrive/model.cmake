# The virtual drive's model: tables, framing, registers, keypad, state file.
orva_add_gtest(vdrive_model_test LABEL unit
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/model_tables.cpp
            ${CMAKE_CURRENT_LIST_DIR}/model_frames.cpp
            ${CMAKE_CURRENT_LIST_DIR}/model_registers.cpp
            ${CMAKE_CURRENT_LIST_DIR}/model_keypad_state.cpp
    LIBS orva_vdrive)
# ORVA-B on-line auto-tuning.
orva_add_gtest(vdrive_autotune_test LABEL unit
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/model_autotune.cpp
    LIBS orva_vdrive)
# The motor model's loops against the gain registers.
orva_add_gtest(vdrive_motor_test LABEL unit
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/model_motor.cpp
    LIBS orva_vdrive)
