# SPDX-License-Identifier: GPL-3.0-or-later
# Includes only go down the layers, and no Qt below the windows.
add_test(NAME layers_check COMMAND python3 ${CMAKE_SOURCE_DIR}/scripts/check-layers.py)
set_tests_properties(layers_check PROPERTIES LABELS unit)
