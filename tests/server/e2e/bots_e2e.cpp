// A person joins a match of seven bots through the window (xdotool keys into the real client) and
// watches them fight: the server logs their kills, the client's kill feed shows them.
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

// Pixels of the kill feed's text colours (either team's, or red for the local player's own deaths) in
// the feed's corner, the upper left; looking level, everything else there is sky.
int feed_pixels(const std::vector<unsigned char>& image, unsigned w, unsigned h) {
    const int colors[3][3] = {{0x2C, 0x75, 0xDB}, {0x27, 0xAE, 0x4C}, {0xFF, 0x00, 0x00}};
    int found = 0;
    for (unsigned y = 0; y < h / 8; y++)
        for (unsigned x = 0; x < w / 2; x++) {
            const unsigned char* p = &image[(y * w + x) * 4];
            for (const int* c : colors)
                found +=
                    std::abs(p[0] - c[0]) <= 12 && std::abs(p[1] - c[1]) <= 12 && std::abs(p[2] - c[2]) <= 12;
        }
    return found;
}

} // namespace

TEST(BotsPlay, APersonJoinsSevenBotsAndSeesTheirKills) {
    ASSERT_NE(getenv("DISPLAY"), nullptr) << "needs an X display (run under xvfb-run)";
    ServerProcess server;
    ASSERT_TRUE(server.start({"--bots", "7", "--log-level", "info"})) << server.log();
    ASSERT_TRUE(server.wait_log("7 bots joined", PATIENCE)) << server.log();
    ClientProcess client;
    ASSERT_TRUE(client.start(GW_CLIENT_BINARY, server.port));
    ASSERT_TRUE(client.wait_log("map data was ", 120)) << client.log();
    ASSERT_TRUE(client.xdotool("windowraise %1 windowfocus --sync %1")) << "no client window";

    // 1 on the team screen, 1 on the weapon screen: the first team (the one with fewer bots) and the rifle.
    ASSERT_TRUE(client.xdotool("key --window %1 1"));
    ASSERT_TRUE(client.xdotool("key --window %1 1"));
    ASSERT_TRUE(server.wait_log("joined as 'DEV_CLIENT' on team Blue with weapon 0", PATIENCE))
        << server.log() << client.log();
    size_t joined = server.log().size();

    // The bots meet in the middle and fight; the first kill between them goes to every client.
    ASSERT_TRUE(server.wait_log("' killed Player ", PATIENCE, joined)) << server.log().substr(joined);
    std::string after = server.log().substr(joined);
    EXPECT_NE(after.find("'Bot "), std::string::npos) << after;

    size_t before_shot = client.log().size();
    ASSERT_TRUE(client.xdotool("key --window %1 F5"));
    ASSERT_TRUE(client.wait_log("Saved screenshot as ", PATIENCE, before_shot)) << client.log();
    std::string log = client.log();
    char shot[128] = "";
    ASSERT_EQ(sscanf(log.c_str() + log.find("Saved screenshot as ", before_shot) + 20, "%127s", shot), 1);
    std::vector<unsigned char> image;
    unsigned w = 0, h = 0;
    ASSERT_EQ(lodepng::decode(image, w, h, client.dir + "/" + shot), 0u);
    EXPECT_GT(feed_pixels(image, w, h), 20) << "no kill feed in " << client.dir << "/" << shot;
    if (getenv("GRAVELWING_KEEP_SHOT")) {
        std::string keep = std::string(getenv("GRAVELWING_KEEP_SHOT"));
        lodepng::encode(keep, image, w, h);
    }
}
