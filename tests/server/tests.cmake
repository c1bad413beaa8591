# The server's option parsing and other pure parts are linked into test_server; the process tests in
# it start the real gravelwing-server binary of the same build.
file(GLOB GW_SERVER_UNIT_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/server/*.cpp)
list(REMOVE_ITEM GW_SERVER_UNIT_SOURCES ${CMAKE_SOURCE_DIR}/server/server_main.cpp)
target_sources(test_server PRIVATE ${GW_SERVER_UNIT_SOURCES} ${CMAKE_SOURCE_DIR}/tools/mapgen/terrain.cpp)
target_include_directories(test_server PRIVATE ${CMAKE_SOURCE_DIR}/server ${CMAKE_SOURCE_DIR}/tools/mapgen)
target_compile_definitions(test_server PRIVATE GW_SERVER_BINARY="$<TARGET_FILE:gravelwing-server>")
add_dependencies(test_server gravelwing-server)
