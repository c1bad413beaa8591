// SPDX-License-Identifier: GPL-3.0-or-later
// A person joins a match of seven bots through the window (xdotool keys into the real client) and
// watches them fight: the server logs their kills, the client's kill feed shows them; then, as a
// spectator over the middle of the map, it sees the bots themselves.
#include "server/support/server_harness.h"
#include "support/client_process.h"

#include <gtest/gtest.h>
#include <lodepng.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Far above what a loaded machine needs; only a fault reaches it.
constexpr double PATIENCE = 60;

// Team colours the sample map has nowhere: team 0 pure red, team 1 magenta, as the kill feed writes
// them.
bool team0_pixel(const unsigned char* p) {
    return p[0] > 70 && p[1] < 30 && p[2] < 30;
}
bool team1_pixel(const unsigned char* p) {
    return p[0] > 60 && p[2] > 60 && p[1] < 30 && std::abs(p[0] - p[2]) < 40;
}

// The same on a player's clothes and name tag in the world: lit, and fogged towards the sky blue
// (which adds more blue than green), red stays the strongest channel and blue at least matches green.
// The sample map's terrain has nothing like it: grass and sand are greenest, water and sky bluest, wood has
// more green than blue.
bool player_pixel(const unsigned char* p) {
    return p[0] > p[1] + 25 && p[2] + 3 >= p[1];
}

struct Picture {
    std::vector<unsigned char> rgba;
    unsigned w = 0, h = 0;
    // Pixels passing `test` in the rectangle of fractions [x0, x1) × [y0, y1) of the picture, from its
    // top left.
    template <class Test>
    int count(Test test, float x0, float x1, float y0, float y1) const {
        int n = 0;
        for (unsigned y = unsigned(y0 * float(h)); y < unsigned(y1 * float(h)); y++)
            for (unsigned x = unsigned(x0 * float(w)); x < unsigned(x1 * float(w)); x++)
                n += test(&rgba[(size_t(y) * w + x) * 4]);
        return n;
    }
    // The kill feed's lines: the upper left corner.
    int feed() const {
        return count([](const unsigned char* p) { return team0_pixel(p) || team1_pixel(p); }, 0, 0.5f, 0,
                     0.125f);
    }
    // Players in the world, and their name tags: everywhere but the kill feed (upper left), the minimap
    // with its team markers (upper right) and the chat lines (lower left), which may be red.
    int players() const {
        auto team = player_pixel;
        return count(team, 0, 1, 0, 1) - count(team, 0, 0.5f, 0, 0.125f) - count(team, 0.75f, 1, 0, 0.3f) -
               count(team, 0, 0.6f, 0.75f, 1);
    }
};

// Presses F5 and reads the screenshot the client reports.
bool screenshot(ClientProcess& client, Picture* out) {
    return client.screenshot(&out->rgba, &out->w, &out->h, PATIENCE);
}

void keep(const char* variable_suffix, const Picture& p) {
    if (const char* dir = getenv("GRAVELWING_E2E_PICTURES"))
        lodepng::encode(std::string(dir) + "/" + variable_suffix, p.rgba, p.w, p.h);
}

} // namespace

TEST(BotsPlay, APersonJoinsSevenBotsSeesTheirKillsAndThem) {
    ASSERT_NE(getenv("DISPLAY"), nullptr) << "needs an X display (tests/support/run_test.sh --display)";
    ServerProcess server;
    ASSERT_TRUE(server.start(
        {"--bots", "7", "--log-level", "info", "--team0-color", "FF0000", "--team1-color", "FF00FF"}))
        << server.log();
    ASSERT_TRUE(server.wait_log("7 bots joined", PATIENCE)) << server.log();
    ClientProcess client;
    ASSERT_TRUE(client.start(GW_CLIENT_BINARY, server.port));
    ASSERT_TRUE(client.wait_log("map data was ", 120)) << client.log();
    ASSERT_TRUE(client.xdotool("windowraise %1 windowfocus --sync %1")) << "no client window";

    // 1 on the team screen, 1 on the weapon screen: the first team and the rifle.
    ASSERT_TRUE(client.xdotool("key --window %1 1"));
    ASSERT_TRUE(client.xdotool("key --window %1 1"));
    ASSERT_TRUE(server.wait_log("joined as 'DEV_CLIENT' on team Blue with weapon 0", PATIENCE))
        << server.log() << client.log();
    size_t joined = server.log().size();
    size_t client_joined = client.log().size();

    // The bots meet in the middle and fight; the first kill between them goes to every client.
    ASSERT_TRUE(server.wait_log("' killed Player ", PATIENCE, joined)) << server.log().substr(joined);
    std::string after = server.log().substr(joined);
    EXPECT_NE(after.find("'Bot "), std::string::npos) << after;
    // The picture is taken once the client itself has the kill in its feed, which it logs: the server
    // logs it before the client receives it. A line can fade before a slow machine saves the picture,
    // so each further kill gives a new picture until one shows the feed.
    Picture fighting;
    double feed_deadline = harness_time() + PATIENCE;
    for (size_t from = client_joined;;) {
        ASSERT_TRUE(client.wait_log(" killed ", feed_deadline - harness_time(), from)) << client.log();
        from = client.log().find(" killed ", from) + 1;
        ASSERT_TRUE(screenshot(client, &fighting)) << client.log();
        if (fighting.feed() > 20 || harness_time() > feed_deadline) break;
    }
    keep("bots_kill_feed.png", fighting);
    EXPECT_GT(fighting.feed(), 20) << "no kill feed in the screenshot; GRAVELWING_E2E_PICTURES=DIR keeps it";

    // The team screen again (the change-team key, a comma), 3 to spectate: after the respawn time the
    // camera floats above the middle of the map, between the bases.
    size_t changed = server.log().size();
    ASSERT_TRUE(client.xdotool("key --window %1 comma"));
    ASSERT_TRUE(client.xdotool("key --window %1 3"));
    ASSERT_TRUE(server.wait_log("'DEV_CLIENT' respawned on team ", PATIENCE, changed))
        << server.log().substr(changed) << client.log();
    // It looks around an eighth of a turn at a time (the mouse turns the view, 500 pixels a radian at
    // the shipped sensitivity) until a picture shows a bot: they come and go on their ways.
    Picture watching;
    double deadline = harness_time() + PATIENCE;
    for (;;) {
        ASSERT_TRUE(screenshot(client, &watching)) << client.log();
        if (watching.players() >= 20 || harness_time() > deadline) break;
        ASSERT_TRUE(client.xdotool("mousemove_relative -- 393 0"));
    }
    keep("bots_in_view.png", watching);
    EXPECT_GE(watching.players(), 20) << "no player in sight; GRAVELWING_E2E_PICTURES=DIR keeps the picture";
}
