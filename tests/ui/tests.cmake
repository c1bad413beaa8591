# SPDX-License-Identifier: GPL-3.0-or-later
# Programs that drive the real client through its window with xdotool against the real server.
function(gw_window_e2e target test source)
  add_executable(${target} ${source})
  target_compile_options(${target} PRIVATE ${GW_WARNINGS})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${target} PRIVATE GW_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    GW_SERVER_BINARY="$<TARGET_FILE:gravelwing-server>" GW_CLIENT_BINARY="$<TARGET_FILE:gravelwing>")
  target_link_libraries(${target} PRIVATE gw_test_support gravelwing_lib GTest::gtest GTest::gtest_main)
  add_dependencies(${target} gravelwing-server gravelwing)
  gw_test_program(${target} WINDOW)
  add_test(NAME ${test} COMMAND ${target})
  set_tests_properties(${test} PROPERTIES LABELS window TIMEOUT 300
    ENVIRONMENT "${GW_WINDOW_TEST_ENV}")
endfunction()

# A match played with keys and mouse.
gw_window_e2e(test_ui_e2e hud_play ${CMAKE_SOURCE_DIR}/tests/ui/e2e/hud_play_e2e.cpp)
# A round's end at the time limit: the summary through the window until the next round is joined.
gw_window_e2e(test_round_e2e round_end ${CMAKE_SOURCE_DIR}/tests/ui/e2e/round_e2e.cpp)
# The server browser: the list, a click on a row, a typed map path, the Practice button.
gw_window_e2e(test_browser_e2e browser_e2e ${CMAKE_SOURCE_DIR}/tests/ui/e2e/browser_e2e.cpp)
# The settings and controls menus: a key rebound across a restart and reset, a setting applied.
gw_window_e2e(test_menus_e2e menus_e2e ${CMAKE_SOURCE_DIR}/tests/ui/e2e/menus_e2e.cpp)
# Its Practice test installs the build into a scratch prefix.
target_compile_definitions(test_browser_e2e PRIVATE GW_CMAKE_COMMAND="${CMAKE_COMMAND}"
  GW_BUILD_DIR="${CMAKE_BINARY_DIR}")

# The in-game keys' messages go to the network tests' scripted server.
target_sources(test_ui PRIVATE ${CMAKE_SOURCE_DIR}/tests/net/support/net_support.cpp)

# The browser's picture test reads the practice server's web documents.
target_link_libraries(test_ui_gl PRIVATE gw_test_support)
target_compile_definitions(test_ui_gl PRIVATE GW_SERVER_BINARY="$<TARGET_FILE:gravelwing-server>")
add_dependencies(test_ui_gl gravelwing-server)
