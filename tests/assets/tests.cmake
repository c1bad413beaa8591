# SPDX-License-Identifier: GPL-3.0-or-later
# The committed models, sounds and images are exactly what the generator makes.
add_test(NAME assets_reproducible COMMAND ${GW_TEST_LAUNCHER} $<TARGET_FILE:assetgen> --check ${CMAKE_SOURCE_DIR}/resources)
# The sample maps are exactly what the map generator makes from their seeds.
add_test(NAME maps_reproducible COMMAND ${GW_TEST_LAUNCHER} $<TARGET_FILE:mapgen> --check ${CMAKE_SOURCE_DIR}/resources)
