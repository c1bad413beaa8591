# The real client played through its window with xdotool against the real server. Alone: it moves the
# display's one pointer and focuses the client's window.
add_executable(test_ui_e2e ${CMAKE_SOURCE_DIR}/tests/ui/e2e/hud_play_e2e.cpp
               ${CMAKE_SOURCE_DIR}/tests/support/client_process.cpp
               ${CMAKE_SOURCE_DIR}/tests/server/support/server_harness.cpp)
target_compile_options(test_ui_e2e PRIVATE ${GW_WARNINGS})
target_include_directories(test_ui_e2e PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_compile_definitions(test_ui_e2e PRIVATE GW_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  GW_SERVER_BINARY="$<TARGET_FILE:gravelwing-server>" GW_CLIENT_BINARY="$<TARGET_FILE:gravelwing>")
target_link_libraries(test_ui_e2e PRIVATE gravelwing_lib GTest::gtest GTest::gtest_main)
add_dependencies(test_ui_e2e gravelwing-server gravelwing)
add_test(NAME hud_play COMMAND test_ui_e2e)
set_tests_properties(hud_play PROPERTIES LABELS window TIMEOUT 300 RUN_SERIAL TRUE
  ENVIRONMENT "${GW_WINDOW_TEST_ENV}")

# The in-game keys' messages go to the network tests' scripted server.
target_sources(test_ui PRIVATE ${CMAKE_SOURCE_DIR}/tests/net/support/net_support.cpp)
