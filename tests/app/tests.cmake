find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME client_window COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/app/client_window_test.py)
set_tests_properties(client_window PROPERTIES LABELS window TIMEOUT 300
  ENVIRONMENT "${GW_WINDOW_TEST_ENV};GRAVELWING_CLIENT=$<TARGET_FILE:gravelwing>;GRAVELWING_SOURCE=${CMAKE_SOURCE_DIR}")
