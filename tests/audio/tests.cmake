# SPDX-License-Identifier: GPL-3.0-or-later
# What the real client sounds like, played through its window with xdotool against the real server.
add_executable(test_audio_e2e ${CMAKE_SOURCE_DIR}/tests/audio/e2e/sound_play_e2e.cpp)
target_compile_options(test_audio_e2e PRIVATE ${GW_WARNINGS})
target_include_directories(test_audio_e2e PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_compile_definitions(test_audio_e2e PRIVATE GW_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  GW_SERVER_BINARY="$<TARGET_FILE:gravelwing-server>" GW_CLIENT_BINARY="$<TARGET_FILE:gravelwing>")
target_link_libraries(test_audio_e2e PRIVATE gw_test_support gravelwing_lib GTest::gtest GTest::gtest_main)
add_dependencies(test_audio_e2e gravelwing-server gravelwing)
gw_test_program(test_audio_e2e WINDOW)
gtest_discover_tests(test_audio_e2e WORKING_DIRECTORY ${CMAKE_BINARY_DIR} DISCOVERY_TIMEOUT 60
                     PROPERTIES LABELS window ENVIRONMENT "${GW_WINDOW_TEST_ENV}" TIMEOUT 300 COST 10)
