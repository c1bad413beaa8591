// SPDX-License-Identifier: GPL-3.0-or-later
// A grenade thrown through the window: the real client on the practice server picks the grenade with
// the wheel, looks down, holds the left button for a moment and lets go; the server takes the throw with
// the fuse that was left, blows its hole, and the map the client exports afterwards is the server's.
#include "server/support/server_harness.h"
#include "sim/protocol.h"
#include "support/client_process.h"
#include "world/map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The values of the last complete "<prefix>(a, b, c)" line after byte `from`.
bool last_triple(const std::string& log, const std::string& prefix, size_t from, float out[3]) {
    bool found = false;
    for (size_t at = log.find(prefix, from); at != std::string::npos; at = log.find(prefix, at + 1)) {
        if (log.find('\n', at) == std::string::npos) break;
        found |= sscanf(log.c_str() + at + prefix.size(), "(%f, %f, %f)", &out[0], &out[1], &out[2]) == 3;
    }
    return found;
}

std::vector<uint8_t> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

VoxelMap map_of(const std::vector<uint8_t>& vxl) {
    VoxelMap m = {};
    EXPECT_EQ(voxelmap_create(&m, MAP_WIDTH, MAP_HEIGHT, MAP_DEPTH, vxl.data(), vxl.size()), 1);
    return m;
}

} // namespace

TEST(GrenadePlay, AThrowThroughTheWindowBurnsItsFuseExplodesAndLeavesTheServersMap) {
    ASSERT_NE(getenv("DISPLAY"), nullptr) << "needs an X display (run under xvfb-run)";
    ServerProcess server;
    ASSERT_TRUE(server.start()) << server.log();
    ClientProcess client;
    ASSERT_TRUE(client.start(GW_CLIENT_BINARY, server.port));
    ASSERT_TRUE(client.wait_log("map data was ", 120)) << client.log();
    ASSERT_TRUE(client.xdotool("windowraise %1 windowfocus --sync %1")) << "no client window";
    ASSERT_TRUE(client.xdotool("key --window %1 1"));
    ASSERT_TRUE(client.xdotool("key --window %1 1"));
    ASSERT_TRUE(server.wait_log("joined as 'DEV_CLIENT' on team Blue with weapon 0 at ", 60)) << server.log();
    std::string log = server.log();
    size_t line = log.rfind("Player ", log.find("joined as 'DEV_CLIENT'"));
    std::string me = "Player " + std::to_string(atoi(log.c_str() + line + 7));

    // A second player watches from the other team; its chat line later shows when the client has
    // everything the server sent before it.
    TestClient watcher;
    Joined joined;
    ASSERT_TRUE(harness_join(&watcher, server.port, 1, "Watcher", &joined));
    std::vector<uint8_t> original = harness_inflate(joined.compressed_map);

    // The server logs the join when the client asks for it; the client takes the wheel for its tools
    // once it has its own spawn, which its first report of its view follows.
    ASSERT_TRUE(server.wait_log(me + ": orientation (", 30)) << server.log();
    // From the gun one wheel step down is the grenade.
    size_t from = server.log().size();
    ASSERT_TRUE(client.xdotool("click --window %1 5"));
    ASSERT_TRUE(server.wait_log(me + ": tool 3", 20, from)) << server.log().substr(from);
    // Look well down (500 pixels a radian), so that the grenade lands a few blocks ahead.
    float look[3] = {0, 0, 0};
    ASSERT_TRUE(client.xdotool("mousemove_relative -- 0 400"));
    double deadline = harness_time() + 10;
    while (!(last_triple(server.log(), me + ": orientation ", 0, look) && look[2] > 0.5f) &&
           harness_time() < deadline) {
        watcher.pump(0);
        server.wait_log("\n", 0.05, server.log().size());
    }
    ASSERT_GT(look[2], 0.5f) << "the view did not turn down";

    // The pin, a moment held, the throw.
    from = server.log().size();
    ASSERT_TRUE(client.xdotool("mousedown --window %1 1"));
    ASSERT_TRUE(server.wait_log(me + ": fire bits 1", 20, from));
    double pressed = harness_time();
    while (harness_time() < pressed + 0.6) {
        watcher.pump(0);
        server.wait_log("\n", 0.05, server.log().size());
    }
    ASSERT_TRUE(client.xdotool("mouseup --window %1 1"));
    ASSERT_TRUE(server.wait_log(me + " threw a grenade (fuse ", 20, from)) << server.log().substr(from);
    float fuse = -1;
    size_t at = server.log().find(me + " threw a grenade (fuse ", from);
    ASSERT_EQ(sscanf(server.log().c_str() + at + me.size(), " threw a grenade (fuse %f", &fuse), 1);
    // Held for at least 0.6 s: less than 2.4 s left, and let go before the fuse ran out.
    EXPECT_LT(fuse, 2.45f);
    EXPECT_GT(fuse, 0.0f);
    std::string blast = me + "'s grenade exploded at ";
    ASSERT_TRUE(server.wait_log(blast, 10, from)) << server.log().substr(from);
    float where[3];
    ASSERT_TRUE(last_triple(server.log(), blast, from, where));

    // The chat line after the blast: once the client shows it, it has the blast's hole.
    size_t before = client.log().size();
    PacketChatMessage done = {joined.id, CHAT_ALL, "after the blast"};
    uint8_t buffer[PACKET_SEND_BUFFER];
    long length = packet_encode(done, buffer);
    watcher.send(PACKET_CHAT_MESSAGE, buffer, size_t(length));
    ASSERT_TRUE(client.wait_log("after the blast", 20, before)) << client.log();
    ASSERT_TRUE(client.xdotool("key --window %1 F9"));
    ASSERT_TRUE(client.wait_log("Saved map as vxl/", 20, before)) << client.log();
    std::string exported;
    if (DIR* d = opendir((client.dir + "/vxl").c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name).find(".vxl") != std::string::npos)
                exported = client.dir + "/vxl/" + e->d_name;
        closedir(d);
    }
    ASSERT_FALSE(exported.empty());
    std::vector<uint8_t> client_map = read_bytes(exported);
    TestClient late;
    Joined now;
    ASSERT_TRUE(harness_join(&late, server.port, 99, "", &now));
    std::vector<uint8_t> server_map = harness_inflate(now.compressed_map);
    EXPECT_TRUE(harness_canonical_vxl(client_map) == harness_canonical_vxl(server_map));

    // It went off on the ground: blocks next to where the server says were there before and are gone
    // (the logged point is rounded, so its cube is only known to a block).
    VoxelMap before_map = map_of(original), after_map = map_of(server_map);
    int removed = 0;
    for (int dz = -1; dz <= 1; dz++)
        for (int dy = -1; dy <= 1; dy++)
            for (int dx = -1; dx <= 1; dx++) {
                int x = int(std::floor(where[0])) + dx, y = int(std::floor(where[1])) + dy,
                    z = int(std::floor(where[2])) + dz;
                removed += voxelmap_is_solid(&before_map, x, y, z) && !voxelmap_is_solid(&after_map, x, y, z);
            }
    EXPECT_GT(removed, 0) << where[0] << " " << where[1] << " " << where[2];
    voxelmap_free(&before_map);
    voxelmap_free(&after_map);
}
