# SPDX-License-Identifier: GPL-3.0-or-later
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME client_window COMMAND ${GW_ON_OWN_DISPLAY} ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/app/client_window_test.py)
set_tests_properties(client_window PROPERTIES LABELS window TIMEOUT 300
  ENVIRONMENT "${GW_WINDOW_TEST_ENV};GRAVELWING_CLIENT=$<TARGET_FILE:gravelwing>;GRAVELWING_SOURCE=${CMAKE_SOURCE_DIR}")
# Installed into a temporary prefix and started from another folder with a temporary HOME.
add_test(NAME install COMMAND ${GW_ON_OWN_DISPLAY} ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/app/install_test.py)
set_tests_properties(install PROPERTIES LABELS window TIMEOUT 300
  ENVIRONMENT "${GW_WINDOW_TEST_ENV};GRAVELWING_BUILD=${CMAKE_BINARY_DIR};GRAVELWING_CMAKE=${CMAKE_COMMAND};GRAVELWING_SOURCE=${CMAKE_SOURCE_DIR}")
# The real client's saves on full folders (private mounts) and under a kill, and a FIFO as config.ini.
add_test(NAME client_saves COMMAND ${GW_ON_OWN_DISPLAY} ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/app/client_saves_test.py)
set_tests_properties(client_saves PROPERTIES LABELS window TIMEOUT 300
  ENVIRONMENT "${GW_WINDOW_TEST_ENV};GRAVELWING_CLIENT=$<TARGET_FILE:gravelwing>;GRAVELWING_SOURCE=${CMAKE_SOURCE_DIR}")
