// SPDX-License-Identifier: GPL-3.0-or-later
// The connection against the practice server process: the downloaded map equals the server's map.
#include "core/file.h"
#include "net/network.h"
#include "net/support/net_support.h"
#include "render/chunk.h"
#include "world/map.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#ifdef GW_SERVER_BINARY

// Runs a real server process and checks that the map a client downloads from it matches the same
// file loaded straight from disk. The process helper starts the server with its output on a pipe
// and reads the port from that output, so the port is known before the client connects. The test
// then polls the network until the log reports the map data, disconnects, and compares solid bits
// first and block colours second.
extern char** environ;

namespace {

// The practice server on 127.0.0.1 and a free port, serving `map_path`; ended when this goes away.
struct ServerProcess {
    pid_t pid = -1;
    FILE* log = nullptr;
    int port = 0;

    explicit ServerProcess(const std::string& map_path) {
        int pipe_fds[2];
        if (pipe(pipe_fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
        // Both output streams share the pipe, so the port line is found whichever one carries it.
        posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
        std::string binary = GW_SERVER_BINARY;
        const char* argv[] = {binary.c_str(), "--bind",   "127.0.0.1", "--port",         "0",
                              "--no-http",    "--no-lan", "--map",     map_path.c_str(), nullptr};
        if (posix_spawn(&pid, binary.c_str(), &actions, nullptr, const_cast<char**>(argv), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The parent has to drop its write end: while it stays open, reading never reaches end of
        // file, even after the server exits.
        close(pipe_fds[1]);
        log = fdopen(pipe_fds[0], "r");
        // The server names its port once bound.
        char line[512];
        const char* marker = "Listening on 127.0.0.1:";
        // If the server exits without printing the marker, fgets returns null and port stays 0,
        // which the test asserts against.
        while (pid > 0 && fgets(line, sizeof line, log)) {
            if (const char* at = strstr(line, marker)) {
                port = atoi(at + strlen(marker));
                break;
            }
        }
        // Keep draining its output so it never blocks on a full pipe.
        if (log)
            std::thread([f = log] {
                char buf[512];
                while (fgets(buf, sizeof buf, f)) {}
            }).detach();
    }
    ~ServerProcess() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            int status;
            // Waiting reaps the child, so no zombie process is left.
            waitpid(pid, &status, 0);
        }
    }
};

} // namespace

TEST(NetworkServer, DownloadedMapEqualsTheServersMapCellForCell) {
    std::string map_path = std::string(GW_SOURCE_DIR) + "/resources/maps/islands.vxl";
    ServerProcess server(map_path);
    ASSERT_GT(server.port, 0) << "the practice server did not start";

    static bool started = network_init();
    ASSERT_TRUE(started);
    chunk_table_init();
    {
        std::unique_lock guard(map_lock);
        // Starting from a map built without data means a match cannot come from cells an earlier
        // test left behind.
        voxelmap_free(&map);
        voxelmap_create(&map, MAP_WIDTH, MAP_HEIGHT, MAP_DEPTH, nullptr, 0);
    }
    network_hooks = NetworkHooks{};
    network_hooks.clock = test_clock;

    LogCapture log;
    std::string address = "oru://127.0.0.1:" + std::to_string(server.port);
    ASSERT_EQ(network_connect_address(address.c_str()), 1);
    float end = test_clock() + 30;
    while (!log.contains("map data was")) {
        ASSERT_LT(test_clock(), end) << log.text();
        // Each call moves the connection forward; any result but 1 ends the test at once instead
        // of at the 30 second deadline.
        ASSERT_EQ(network_update(), 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(map_transfer.map_loading);
    network_disconnect();

    size_t length = 0;
    char* bytes = file_load(map_path.c_str(), &length);
    VoxelMap expected;
    voxelmap_create(&expected, MAP_WIDTH, MAP_HEIGHT, MAP_DEPTH, bytes, length);
    free(bytes);
    std::shared_lock guard(map_lock);
    // One bit per cell, 32 to a word: 64 cells take 2 words, or 8 bytes in the comparison.
    size_t words = size_t(MAP_WIDTH) * MAP_HEIGHT * MAP_DEPTH / 32;
    EXPECT_EQ(memcmp(map.solid, expected.solid, words * 4), 0) << "solid cells differ";
    // This must stop the test on a mismatch, because the loop indexes both arrays with the same i.
    ASSERT_EQ(map.list_count, expected.list_count);
    size_t differing = 0;
    for (uint32_t i = 0; i < map.list_count; i++) {
        const BlockList& a = map.lists[i];
        const BlockList& b = expected.lists[i];
        if (a.count != b.count) {
            differing++;
            continue;
        }
        // Entries are compared by position, and the top colour byte is ignored: 0x7F102030 equals
        // 0xFF102030.
        for (uint32_t e = 0; e < a.count; e++)
            if (a.entries[e].key != b.entries[e].key ||
                (a.entries[e].color & 0xFFFFFF) != (b.entries[e].color & 0xFFFFFF)) {
                // Leaving here counts a list once, however many entries differ.
                differing++;
                break;
            }
    }
    EXPECT_EQ(differing, 0u) << "chunk lists with other colours";
    voxelmap_free(&expected);
}

#endif
