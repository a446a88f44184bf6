# SPDX-License-Identifier: GPL-3.0-or-later
# The scope plot on a screen of device pixel ratio 2 (the test sets QT_SCALE_FACTOR itself).
if(TARGET orva_ui AND TARGET orva_vdrive)
    orva_add_qtest(scope_hidpi_gui_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/hidpi_gui_test.cpp
        LIBS orva_vdrive)
endif()
