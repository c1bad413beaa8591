# SPDX-License-Identifier: GPL-3.0-or-later
# The scripted client and its end-to-end test against the practice server, under X.
add_executable(gravelwing-driver ${CMAKE_SOURCE_DIR}/tests/game/client_driver.cpp)
target_compile_options(gravelwing-driver PRIVATE ${GW_WARNINGS})
target_include_directories(gravelwing-driver PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(gravelwing-driver PRIVATE gravelwing_lib)

add_executable(test_game_e2e ${CMAKE_SOURCE_DIR}/tests/game/e2e/client_play_e2e.cpp)
target_compile_options(test_game_e2e PRIVATE ${GW_WARNINGS})
target_include_directories(test_game_e2e PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_compile_definitions(test_game_e2e PRIVATE GW_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  GW_SERVER_BINARY="$<TARGET_FILE:gravelwing-server>" GW_DRIVER_BINARY="$<TARGET_FILE:gravelwing-driver>")
target_link_libraries(test_game_e2e PRIVATE gw_test_support gravelwing_lib GTest::gtest GTest::gtest_main)
add_dependencies(test_game_e2e gravelwing-server gravelwing-driver)
gw_test_program(test_game_e2e WINDOW)
gtest_discover_tests(test_game_e2e WORKING_DIRECTORY ${CMAKE_BINARY_DIR} DISCOVERY_TIMEOUT 60
                     PROPERTIES LABELS window ENVIRONMENT "${GW_WINDOW_TEST_ENV}"
                     TIMEOUT 300 COST 10)

# Shooting, digging and a grenade through the window with xdotool.
add_executable(test_weapons_e2e ${CMAKE_SOURCE_DIR}/tests/game/e2e/weapons_e2e.cpp
               ${CMAKE_SOURCE_DIR}/tests/game/e2e/grenade_e2e.cpp
               ${CMAKE_SOURCE_DIR}/tests/game/e2e/blocks_e2e.cpp)
target_compile_options(test_weapons_e2e PRIVATE ${GW_WARNINGS})
target_include_directories(test_weapons_e2e PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_compile_definitions(test_weapons_e2e PRIVATE GW_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  GW_SERVER_BINARY="$<TARGET_FILE:gravelwing-server>" GW_CLIENT_BINARY="$<TARGET_FILE:gravelwing>")
target_link_libraries(test_weapons_e2e PRIVATE gw_test_support gravelwing_lib GTest::gtest GTest::gtest_main)
add_dependencies(test_weapons_e2e gravelwing-server gravelwing)
gw_test_program(test_weapons_e2e WINDOW)
add_test(NAME weapons_play COMMAND test_weapons_e2e)
set_tests_properties(weapons_play PROPERTIES LABELS window TIMEOUT 300
  ENVIRONMENT "${GW_WINDOW_TEST_ENV}")

# Other players as the real client shows them, seen in its screenshots.
add_executable(test_game_view_e2e ${CMAKE_SOURCE_DIR}/tests/game/e2e/player_view_e2e.cpp)
target_compile_options(test_game_view_e2e PRIVATE ${GW_WARNINGS})
target_include_directories(test_game_view_e2e PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_compile_definitions(test_game_view_e2e PRIVATE GW_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  GW_SERVER_BINARY="$<TARGET_FILE:gravelwing-server>" GW_CLIENT_BINARY="$<TARGET_FILE:gravelwing>")
target_link_libraries(test_game_view_e2e PRIVATE gw_test_support gravelwing_lib GTest::gtest GTest::gtest_main)
add_dependencies(test_game_view_e2e gravelwing-server gravelwing)
gw_test_program(test_game_view_e2e WINDOW)
gtest_discover_tests(test_game_view_e2e WORKING_DIRECTORY ${CMAKE_BINARY_DIR} DISCOVERY_TIMEOUT 60
                     PROPERTIES LABELS window ENVIRONMENT "${GW_WINDOW_TEST_ENV}" TIMEOUT 300 COST 10)
