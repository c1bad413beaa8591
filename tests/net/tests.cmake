# SPDX-License-Identifier: GPL-3.0-or-later
# The network tests that need the practice server find it through GW_SERVER_BINARY.
if(TARGET gravelwing-server)
  target_compile_definitions(test_net PRIVATE GW_SERVER_BINARY="$<TARGET_FILE:gravelwing-server>")
  add_dependencies(test_net gravelwing-server)
endif()

# The real client binary downloads the practice server's map and exports it (windowed).
if(TARGET gravelwing-server)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_test(NAME client_map COMMAND ${GW_ON_OWN_DISPLAY} ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/net/client_map_test.py)
  set_tests_properties(client_map PROPERTIES LABELS window TIMEOUT 300
    ENVIRONMENT "${GW_WINDOW_TEST_ENV};GRAVELWING_CLIENT=$<TARGET_FILE:gravelwing>;GRAVELWING_SERVER=$<TARGET_FILE:gravelwing-server>;GRAVELWING_SOURCE=${CMAKE_SOURCE_DIR}")
endif()

# A minute against a server that damages what it sends, in the sanitized build only: there a memory
# error is caught where it happens.
if(TARGET gravelwing-server AND GRAVELWING_SANITIZE)
  add_test(NAME hostile_soak COMMAND ${GW_ON_OWN_DISPLAY} ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/net/hostile_soak_test.py)
  set_tests_properties(hostile_soak PROPERTIES LABELS window TIMEOUT 600 COST 70
    ENVIRONMENT "${GW_WINDOW_TEST_ENV};GRAVELWING_CLIENT=$<TARGET_FILE:gravelwing>;GRAVELWING_SERVER=$<TARGET_FILE:gravelwing-server>;GRAVELWING_SOURCE=${CMAKE_SOURCE_DIR}")
endif()
