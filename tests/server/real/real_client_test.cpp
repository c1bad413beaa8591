// SPDX-License-Identifier: GPL-3.0-or-later
// real_client_test.cpp -- the real client under X against the real server: blocks built by it and by
// others change both maps, and a noisy client does not disturb it
#include "server/support/server_harness.h"
#include "sim/protocol.h"
#include "support/x_keys.h"
#include "world/map.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A throw-away working directory: the resources linked in, config.ini copied (the menus write it).
std::string client_dir() {
    char pattern[] = "/tmp/gravelwing-client-test-XXXXXX";
    std::string dir = mkdtemp(pattern);
    std::string resources = std::string(GW_SOURCE_DIR) + "/resources";
    DIR* d = opendir(resources.c_str());
    while (dirent* entry = d ? readdir(d) : nullptr) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        std::string from = resources + "/" + name, to = dir + "/" + name;
        if (name == "config.ini") {
            std::ofstream(to, std::ios::binary) << read_file(from);
        } else if (symlink(from.c_str(), to.c_str()) != 0) {
            ADD_FAILURE() << "cannot link " << to;
        }
    }
    if (d) closedir(d);
    return dir;
}

struct ClientProcess {
    pid_t pid = -1;
    std::string dir = client_dir();
    std::string err = dir + "/stderr.txt";

    bool start(uint16_t port, std::string binary = GW_CLIENT_BINARY) {
        std::string address = "-oru://127.0.0.1:" + std::to_string(port);
        char* argv[] = {binary.data(), address.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
        bool ok = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv, environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        return ok;
    }
    std::string log() const { return read_file(err); }
    bool wait_log(const std::string& text, double seconds) const {
        double deadline = harness_time() + seconds;
        while (harness_time() < deadline) {
            if (log().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // The first file in vxl/, once it is complete.
    std::string exported_map(double seconds) const {
        double deadline = harness_time() + seconds;
        while (harness_time() < deadline) {
            if (log().find("Saved map as vxl/") != std::string::npos) {
                DIR* d = opendir((dir + "/vxl").c_str());
                std::string found;
                while (dirent* entry = d ? readdir(d) : nullptr)
                    if (std::string(entry->d_name).find(".vxl") != std::string::npos) found = entry->d_name;
                if (d) closedir(d);
                if (!found.empty()) return read_file(dir + "/vxl/" + found);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return "";
    }
    ~ClientProcess() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            int status;
            waitpid(pid, &status, 0);
        }
        if (!::testing::Test::HasFailure()) {
            std::error_code ignored;
            std::filesystem::remove_all(dir, ignored);
        }
    }
};

// Store z of the top solid cell of a column of the map a join downloaded.
int ground_of(const Joined& joined, int x, int y) {
    std::vector<uint8_t> vxl = harness_inflate(joined.compressed_map);
    VoxelMap m = {};
    voxelmap_create(&m, MAP_WIDTH, MAP_HEIGHT, MAP_DEPTH, vxl.data(), vxl.size());
    int z = 0;
    while (z < 63 && !voxelmap_is_solid(&m, x, y, z)) z++;
    voxelmap_free(&m);
    return z;
}

// Saves the client's map with F9, joins late for the map the server hands out, and expects both to be
// the same; both are the writer's canonical form, so equal maps give equal bytes.
void expect_export_is_servers_map(const ClientProcess& client, uint16_t port,
                                  std::vector<uint8_t>* client_map, std::vector<uint8_t>* served) {
    ASSERT_TRUE(press_key(client.pid, "F9")) << "xdotool could not reach the client's window";
    std::string exported = client.exported_map(20.0);
    ASSERT_FALSE(exported.empty()) << client.log();
    TestClient late;
    Joined now;
    ASSERT_TRUE(harness_join(&late, port, 99, "", &now));
    *served = harness_inflate(now.compressed_map);
    client_map->assign(exported.begin(), exported.end());
    EXPECT_TRUE(harness_canonical_vxl(*client_map) == harness_canonical_vxl(*served));
}

TEST(RealClient, SeesAnotherPlayersBlockAndExportsTheServersMap) {
    ServerProcess server;
    ASSERT_TRUE(server.start()) << server.log();
    ClientProcess client;
    ASSERT_TRUE(client.start(server.port));
    ASSERT_TRUE(client.wait_log("map data was", 30.0)) << client.log() << server.log();

    // Another player joins and builds a block on the ground at its spawn, from just above it.
    TestClient builder;
    Joined joined;
    const uint8_t bgr[3] = {20, 200, 240};
    ASSERT_TRUE(harness_join(&builder, server.port, 0, "Builder", &joined, bgr));
    int bx = int(joined.spawn[0]), by = int(joined.spawn[1]), bz = ground_of(joined, bx, by) - 1;
    harness_place(&builder, float(bx) + 0.5f, float(by) + 0.5f, float(bz) - 3);
    builder.send(PACKET_SET_TOOL, std::vector<uint8_t>{joined.id, 1});
    uint8_t action[PACKET_SEND_BUFFER];
    long length = packet_encode(PacketBlockAction{joined.id, BLOCK_BUILD, {bx, by, bz}}, action);
    builder.send(PACKET_BLOCK_ACTION, action, size_t(length));
    Message echo;
    ASSERT_TRUE(builder.wait_for(PACKET_BLOCK_ACTION, &echo));
    // The client handles messages in order: once it shows this chat line, it has the block.
    PacketChatMessage line = {joined.id, CHAT_ALL, "done building"};
    length = packet_encode(line, action);
    builder.send(PACKET_CHAT_MESSAGE, action, size_t(length));
    ASSERT_TRUE(client.wait_log("done building", 20.0)) << client.log();

    std::vector<uint8_t> client_map, served;
    expect_export_is_servers_map(client, server.port, &client_map, &served);
    if (HasFatalFailure()) return;
    VoxelMap m = {};
    ASSERT_EQ(voxelmap_create(&m, MAP_WIDTH, MAP_HEIGHT, MAP_DEPTH, client_map.data(), client_map.size()), 1);
    EXPECT_TRUE(voxelmap_is_solid(&m, bx, by, bz));
    EXPECT_EQ(voxelmap_get_color(&m, bx, by, bz) & 0xFFFFFF, 0xF0C814u);
    voxelmap_free(&m);
}

// The client itself builds and digs (a scripted player stands in for the team and weapon screens)
// while another client floods the server with garbage.
TEST(RealClient, ItsOwnBlocksComeBackAndChangeBothMapsWhileANoisyClientIsDropped) {
    ServerProcess server;
    ASSERT_TRUE(server.start()) << server.log();
    ClientProcess client;
    ASSERT_TRUE(client.start(server.port, GW_BLOCK_DRIVER_BINARY));
    ASSERT_TRUE(client.wait_log("DRIVER spawned", 60.0)) << client.log() << server.log();

    TestClient noisy;
    Joined jn;
    ASSERT_TRUE(harness_join(&noisy, server.port, 0, "Noisy", &jn));
    uint32_t seed = 4242;
    for (int i = 0; i < 300 && !noisy.disconnected; i++) {
        uint8_t junk[32];
        for (uint8_t& byte : junk) byte = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
        noisy.send_raw(junk, 1 + seed % sizeof junk);
        if (i % 25 == 0) noisy.pump(0);
    }

    ASSERT_TRUE(client.wait_log("DRIVER blocks echoed", 30.0)) << client.log() << server.log();
    EXPECT_TRUE(noisy.wait_disconnect(5.0));
    EXPECT_EQ(noisy.disconnect_data, 10u);
    int build[3] = {}, dig[3] = {};
    std::string log = client.log();
    size_t at = log.find("DRIVER sent build ");
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(sscanf(log.c_str() + at, "DRIVER sent build %d %d %d dig %d %d %d", &build[0], &build[1],
                     &build[2], &dig[0], &dig[1], &dig[2]),
              6);

    std::vector<uint8_t> client_map, served;
    expect_export_is_servers_map(client, server.port, &client_map, &served);
    if (HasFatalFailure()) return;
    for (const std::vector<uint8_t>* bytes : {&client_map, &served}) {
        VoxelMap m = {};
        ASSERT_EQ(voxelmap_create(&m, MAP_WIDTH, MAP_HEIGHT, MAP_DEPTH, bytes->data(), bytes->size()), 1);
        EXPECT_TRUE(voxelmap_is_solid(&m, build[0], build[1], build[2]));
        EXPECT_EQ(voxelmap_get_color(&m, build[0], build[1], build[2]) & 0xFFFFFF, 0xC83C1Eu);
        EXPECT_FALSE(voxelmap_is_solid(&m, dig[0], dig[1], dig[2]));
        voxelmap_free(&m);
    }
}

// The scripted player digs the one block that holds a tree, then cuts a bridge's deck at two places:
// the client drops each piece as the server does, draws it falling, and once both have broken up the
// two maps are the same.
TEST(RealClient, AFelledTreeAndACutBridgeFallBreakUpAndLeaveTheServersMap) {
    ServerProcess server;
    ASSERT_TRUE(server.start({"--respawn-time", "1"})) << server.log(); // lives too far off go quickly

    ClientProcess client;
    ASSERT_TRUE(client.start(server.port, GW_COLLAPSE_DRIVER_BINARY));
    ASSERT_TRUE(client.wait_log("DRIVER spawned", 60.0)) << client.log() << server.log();
    for (const char* piece : {"tree", "bridge"}) {
        std::string name = piece;
        ASSERT_TRUE(client.wait_log("DRIVER the " + name + " is falling", 30.0))
            << client.log() << server.log();
        ASSERT_TRUE(client.wait_log("DRIVER the " + name + " broke up", 30.0)) << client.log();
    }

    std::vector<uint8_t> client_map, served;
    expect_export_is_servers_map(client, server.port, &client_map, &served);
    if (HasFatalFailure()) return;
    VoxelMap m = {};
    ASSERT_EQ(voxelmap_create(&m, MAP_WIDTH, MAP_HEIGHT, MAP_DEPTH, client_map.data(), client_map.size()), 1);
    // The dug block, the trunk above it and the crown are gone; the ground under it stays.
    for (int z = 46; z <= 55; z++) EXPECT_FALSE(voxelmap_is_solid(&m, 122, 258, z)) << z;
    EXPECT_TRUE(voxelmap_is_solid(&m, 122, 258, 56));
    // The deck between the cuts is gone with its rails; beyond the cuts the bridge stands.
    for (int x = 163; x <= 175; x++)
        for (int y = 254; y <= 258; y++) EXPECT_FALSE(voxelmap_is_solid(&m, x, y, 56)) << x << " " << y;
    EXPECT_FALSE(voxelmap_is_solid(&m, 170, 254, 55));
    for (int y = 254; y <= 258; y++) {
        EXPECT_TRUE(voxelmap_is_solid(&m, 162, y, 56)) << y;
        EXPECT_TRUE(voxelmap_is_solid(&m, 176, y, 56)) << y;
    }
    voxelmap_free(&m);

    // A picture of each piece in flight; GRAVELWING_KEEP_SCREENSHOTS names a folder to keep them in.
    std::string shots = client.dir + "/screenshots";
    std::vector<std::string> pngs;
    DIR* d = opendir(shots.c_str());
    while (dirent* entry = d ? readdir(d) : nullptr)
        if (std::string(entry->d_name).find(".png") != std::string::npos) pngs.push_back(entry->d_name);
    if (d) closedir(d);
    ASSERT_EQ(pngs.size(), 2u) << client.log();
    if (const char* keep = getenv("GRAVELWING_KEEP_SCREENSHOTS"))
        for (const std::string& png : pngs)
            std::filesystem::copy_file(shots + "/" + png, std::string(keep) + "/" + png,
                                       std::filesystem::copy_options::overwrite_existing);
}

} // namespace
