# SPDX-License-Identifier: GPL-3.0-or-later
add_test(NAME source_format COMMAND ${GW_TEST_LAUNCHER} bash ${CMAKE_SOURCE_DIR}/scripts/format.sh --check)
set_tests_properties(source_format PROPERTIES WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
