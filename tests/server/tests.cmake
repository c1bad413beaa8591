# SPDX-License-Identifier: GPL-3.0-or-later
# The server's option parsing and other pure parts are linked into test_server; the process tests in
# it start the real gravelwing-server binary of the same build.
target_link_libraries(test_server PRIVATE gravelwing_server_lib)
target_compile_definitions(test_server PRIVATE GW_SERVER_BINARY="$<TARGET_FILE:gravelwing-server>")
add_dependencies(test_server gravelwing-server)

# The real client binary under X against the real server.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME client_server COMMAND ${GW_ON_OWN_DISPLAY} ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/server/client_server_test.py)
set_tests_properties(client_server PROPERTIES LABELS window TIMEOUT 300
  ENVIRONMENT "${GW_WINDOW_TEST_ENV};GRAVELWING_CLIENT=$<TARGET_FILE:gravelwing>;GRAVELWING_SERVER=$<TARGET_FILE:gravelwing-server>;GRAVELWING_SOURCE=${CMAKE_SOURCE_DIR}")

# The real client with a scripted player that builds and digs.
add_executable(gravelwing-block-driver ${CMAKE_SOURCE_DIR}/tests/server/real/block_driver.cpp)
target_compile_options(gravelwing-block-driver PRIVATE ${GW_WARNINGS})
target_include_directories(gravelwing-block-driver PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(gravelwing-block-driver PRIVATE gravelwing_lib)

# The real client with a scripted player that fells a tree.
add_executable(gravelwing-collapse-driver ${CMAKE_SOURCE_DIR}/tests/server/real/collapse_driver.cpp)
target_compile_options(gravelwing-collapse-driver PRIVATE ${GW_WARNINGS})
target_link_libraries(gravelwing-collapse-driver PRIVATE gravelwing_lib)

# The real client binary and raw clients against the real server.
add_executable(test_server_real ${CMAKE_SOURCE_DIR}/tests/server/real/real_client_test.cpp)
target_compile_options(test_server_real PRIVATE ${GW_WARNINGS})
target_include_directories(test_server_real PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_compile_definitions(test_server_real PRIVATE GW_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  GW_SERVER_BINARY="$<TARGET_FILE:gravelwing-server>" GW_CLIENT_BINARY="$<TARGET_FILE:gravelwing>"
  GW_BLOCK_DRIVER_BINARY="$<TARGET_FILE:gravelwing-block-driver>"
  GW_COLLAPSE_DRIVER_BINARY="$<TARGET_FILE:gravelwing-collapse-driver>")
target_link_libraries(test_server_real PRIVATE gw_test_support gravelwing_lib GTest::gtest GTest::gtest_main)
add_dependencies(test_server_real gravelwing-server gravelwing gravelwing-block-driver gravelwing-collapse-driver)
gw_test_program(test_server_real WINDOW)
add_test(NAME real_client COMMAND test_server_real)
set_tests_properties(real_client PROPERTIES LABELS window TIMEOUT 300
  ENVIRONMENT "${GW_WINDOW_TEST_ENV}")

# A person joins seven bots through the real client's window (xdotool), sees their kill feed, then them.
add_executable(test_server_e2e ${CMAKE_SOURCE_DIR}/tests/server/e2e/bots_e2e.cpp)
target_compile_options(test_server_e2e PRIVATE ${GW_WARNINGS})
target_include_directories(test_server_e2e PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_compile_definitions(test_server_e2e PRIVATE GW_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
  GW_SERVER_BINARY="$<TARGET_FILE:gravelwing-server>" GW_CLIENT_BINARY="$<TARGET_FILE:gravelwing>")
target_link_libraries(test_server_e2e PRIVATE gw_test_support gravelwing_lib GTest::gtest GTest::gtest_main)
add_dependencies(test_server_e2e gravelwing-server gravelwing)
gw_test_program(test_server_e2e WINDOW)
add_test(NAME bots_play COMMAND test_server_e2e)
set_tests_properties(bots_play PROPERTIES LABELS window TIMEOUT 300 COST 30
  ENVIRONMENT "${GW_WINDOW_TEST_ENV}")
