// SPDX-License-Identifier: GPL-3.0-or-later
// The end of a round through the window: the real client on the practice server with a time limit and
// two bots; when the time is up and the server restarts the map, the summary shows on the client (a
// picture) until the person joins the next round.
#include "server/support/server_harness.h"
#include "support/client_process.h"

#include <gtest/gtest.h>
#include <lodepng.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr double PATIENCE = 90; // far above what a loaded machine needs; only a fault reaches it

struct Picture {
    std::vector<unsigned char> rgba;
    unsigned w = 0, h = 0;
    template <class Test>
    int count(Test test, float x0, float x1, float y0, float y1) const { // fractions, from the top left
        int n = 0;
        for (unsigned y = unsigned(y0 * float(h)); y < unsigned(y1 * float(h)); y++)
            for (unsigned x = unsigned(x0 * float(w)); x < unsigned(x1 * float(w)); x++)
                n += test(&rgba[(size_t(y) * w + x) * 4]);
        return n;
    }
};

bool screenshot(ClientProcess& client, Picture* out) {
    if (!client.screenshot(&out->rgba, &out->w, &out->h, PATIENCE)) return false;
    if (const char* dir = getenv("GRAVELWING_E2E_PICTURES"))
        lodepng::encode(std::string(dir) + "/round_" + std::to_string(client.log().size()) + ".png",
                        out->rgba, out->w, out->h);
    return true;
}

// The summary's panel: nearly black, over the middle of the window (the world is sky, grass and water).
bool panel_pixel(const unsigned char* p) {
    return p[0] < 40 && p[1] < 40 && p[2] < 45;
}
// Its yellow line about the next round, and the white title of a draw.
bool yellow_pixel(const unsigned char* p) {
    return p[0] > 200 && p[1] > 200 && p[2] < 80;
}

} // namespace

TEST(RoundEnd, TheSummaryShowsWhenTheTimeIsUpUntilThePlayerJoinsTheNextRound) {
    ASSERT_NE(getenv("DISPLAY"), nullptr) << "needs an X display (run under xvfb-run)";
    ServerProcess server;
    // Twelve seconds a round: the client is in (on its team screen) before it ends.
    ASSERT_TRUE(server.start({"--time-limit", "0.2", "--bots", "2"})) << server.log();
    ClientProcess client;
    ASSERT_TRUE(client.start(GW_CLIENT_BINARY, server.port));
    ASSERT_TRUE(client.wait_log("map data was ", 120)) << client.log();
    ASSERT_TRUE(client.xdotool("windowraise %1 windowfocus --sync %1")) << "no client window";

    Picture before;
    ASSERT_TRUE(screenshot(client, &before)) << client.log();
    EXPECT_LT(before.count(panel_pixel, 0.2f, 0.8f, 0.2f, 0.7f), 2000) << "no summary before the end";

    // The server's word: the time is up, then the map starts again.
    ASSERT_TRUE(server.wait_log("Time is up", PATIENCE)) << server.log();
    ASSERT_TRUE(server.wait_log("New round on map", PATIENCE)) << server.log();
    ASSERT_TRUE(client.wait_log("Round over: ", PATIENCE)) << client.log();
    ASSERT_TRUE(client.wait_log("map data was ", PATIENCE, client.log().find("Round over: ")))
        << client.log();
    Picture summary;
    ASSERT_TRUE(screenshot(client, &summary)) << client.log();
    EXPECT_GT(summary.count(panel_pixel, 0.2f, 0.8f, 0.2f, 0.7f), 50000) << "the summary's panel";
    EXPECT_GT(summary.count(yellow_pixel, 0.2f, 0.8f, 0.7f, 0.85f), 100) << "the line about the next round";

    // Joining the next round takes it away: once the client has its player (its join line).
    size_t from = client.log().size();
    ASSERT_TRUE(client.xdotool("key --window %1 1"));
    ASSERT_TRUE(client.xdotool("key --window %1 1"));
    ASSERT_TRUE(client.wait_log("DEV_CLIENT joined the Blue team", PATIENCE, from)) << client.log();
    Picture after;
    ASSERT_TRUE(screenshot(client, &after)) << client.log();
    EXPECT_LT(after.count(panel_pixel, 0.2f, 0.8f, 0.2f, 0.7f), 20000) << "the summary is gone";
}
