// SPDX-License-Identifier: GPL-3.0-or-later
// A person's first match, played through the window only: the real client on the practice server,
// driven by key presses and mouse motion (xdotool), checked by what the server logs.
#include "server/support/server_harness.h"
#include "support/client_process.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

// The values of the last "<prefix>(a, b, c)" line of the server log after byte `from`.
bool last_triple(const std::string& log, const std::string& prefix, size_t from, float out[3]) {
    bool found = false;
    for (size_t at = log.find(prefix, from); at != std::string::npos; at = log.find(prefix, at + 1)) {
        if (log.find('\n', at) == std::string::npos) break; // a line still being written
        found |= sscanf(log.c_str() + at + prefix.size(), "(%f, %f, %f)", &out[0], &out[1], &out[2]) == 3;
    }
    return found;
}

// Waits until the server has logged a line of `prefix` after `from` whose values satisfy `accept`.
template <class Accept>
bool wait_triple(const ServerProcess& server, const std::string& prefix, size_t from, float out[3],
                 Accept accept, double seconds = 60) {
    double deadline = harness_time() + seconds;
    while (harness_time() < deadline) {
        if (last_triple(server.log(), prefix, from, out) && accept(out)) return true;
        server.wait_log("\n", 0.05, server.log().size());
    }
    return false;
}

// The turn from a to b about the vertical axis, store coordinates: positive is to the right (towards
// +y when looking along +x, since store z points down).
float turn(const float a[3], const float b[3]) {
    return std::remainder(std::atan2(b[1], b[0]) - std::atan2(a[1], a[0]), 2 * float(M_PI));
}

} // namespace

TEST(HudPlay, JoinsLooksWalksChatsAndLeavesWithKeysAndMouse) {
    ASSERT_NE(getenv("DISPLAY"), nullptr) << "needs an X display (run under xvfb-run)";
    ServerProcess server;
    ASSERT_TRUE(server.start({"--team0-name", "Kestrel"})) << server.log();
    ClientProcess client;
    ASSERT_TRUE(client.start(GW_CLIENT_BINARY, server.port));
    ASSERT_TRUE(client.wait_log("map data was ", 120)) << client.log();
    ASSERT_TRUE(client.xdotool("windowraise %1 windowfocus --sync %1")) << "no client window";

    // 1 on the team screen, 1 on the weapon screen: team 0 with the rifle.
    ASSERT_TRUE(client.xdotool("key --window %1 1"));
    ASSERT_TRUE(client.xdotool("key --window %1 1"));
    ASSERT_TRUE(server.wait_log("joined as 'DEV_CLIENT' on team Kestrel with weapon 0", 60))
        << server.log() << client.log();

    // The state sync reports the spawned player's view at once; moving the mouse right turns it.
    size_t joined = server.log().size();
    const std::string orientation = ": orientation ", position = ": position ";
    float before[3], after[3];
    ASSERT_TRUE(wait_triple(server, orientation, 0, before, [](const float*) { return true; }))
        << server.log();
    size_t looked = server.log().size();
    // 200 pixels at the shipped sensitivity: 0.4 rad, eased in over a few frames.
    ASSERT_TRUE(client.xdotool("mousemove_relative -- 200 0"));
    ASSERT_TRUE(wait_triple(server, orientation, looked, after,
                            [&](const float* o) { return turn(before, o) > 0.35f; }))
        << "turned by " << turn(before, after) << "\n"
        << server.log().substr(joined);
    EXPECT_LT(turn(before, after), 0.45f);

    // Holding W walks: the position the server receives moves across the map, not only down.
    float start[3], walked[3];
    ASSERT_TRUE(wait_triple(server, position, 0, start, [](const float*) { return true; })) << server.log();
    ASSERT_TRUE(client.xdotool("keydown --window %1 w"));
    bool moved = wait_triple(server, position, server.log().size(), walked, [&](const float* p) {
        return std::hypot(p[0] - start[0], p[1] - start[1]) > 1.0f;
    });
    ASSERT_TRUE(client.xdotool("keyup --window %1 w"));
    ASSERT_TRUE(moved) << server.log().substr(joined);

    // T opens the chat without typing a "t"; Enter sends the line.
    ASSERT_TRUE(client.xdotool("key --window %1 t"));
    ASSERT_TRUE(client.xdotool("type --window %1 hello"));
    ASSERT_TRUE(client.xdotool("key --window %1 Return"));
    ASSERT_TRUE(server.wait_log("Chat all 'DEV_CLIENT' (Kestrel): hello\n", 30))
        << server.log().substr(joined);

    // Escape asks, Y leaves: the server sees the player go, and the client stays up on the browser.
    ASSERT_TRUE(client.xdotool("key --window %1 Escape"));
    ASSERT_TRUE(client.xdotool("key --window %1 y"));
    ASSERT_TRUE(server.wait_log("'DEV_CLIENT' left", 30)) << server.log().substr(joined);
    EXPECT_TRUE(client.wait_log("Left the match", 10)) << client.log();
    EXPECT_TRUE(client.running());
}
