# The network tests that need the practice server find it through GW_SERVER_BINARY.
if(TARGET gravelwing-server)
  target_compile_definitions(test_net PRIVATE GW_SERVER_BINARY="$<TARGET_FILE:gravelwing-server>")
  add_dependencies(test_net gravelwing-server)
endif()
