# SPDX-License-Identifier: GPL-3.0-or-later
# A match against the practice server recorded through the real client's window, then played back.
if(TARGET gravelwing-server)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_test(NAME demo_e2e COMMAND ${GW_ON_OWN_DISPLAY} ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/demo/demo_e2e_test.py)
  set_tests_properties(demo_e2e PROPERTIES LABELS window TIMEOUT 600
    ENVIRONMENT "${GW_WINDOW_TEST_ENV};GRAVELWING_CLIENT=$<TARGET_FILE:gravelwing>;GRAVELWING_SERVER=$<TARGET_FILE:gravelwing-server>;GRAVELWING_SOURCE=${CMAKE_SOURCE_DIR}")
endif()
