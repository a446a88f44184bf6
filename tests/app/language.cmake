# SPDX-License-Identifier: GPL-3.0-or-later
if(ORVA_BUILD_GUI)
    orva_add_qtest(language_walk_gui_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/language_walk_test.cpp
                   LIBS orva_vdrive)
endif()
