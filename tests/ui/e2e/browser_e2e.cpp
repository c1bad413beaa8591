// SPDX-License-Identifier: GPL-3.0-or-later
// The real client started without an address, on its server browser, against the real practice server
// and its web documents: what a person sees in the list, a click on a row, and a map file opened by
// typing its path. Checked by the server's log, the client's log, its window title and screenshots.
#include "server/support/server_harness.h"
#include "support/client_process.h"

#include <gtest/gtest.h>

#include <lodepng.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Where the browser puts things in an 800 × 600 window (the shipped size): the address box and the
// Join and Practice buttons beside it, and the first row of the server table.
constexpr int ADDRESS_X = 250, ADDRESS_Y = 222, JOIN_X = 455, PRACTICE_X = 641;
constexpr int FIRST_ROW_X = 300, FIRST_ROW_Y = 275;

uint16_t logged_port(const ServerProcess& server, const std::string& marker) {
    if (!server.wait_log(marker, 10.0)) return 0;
    std::string log = server.log();
    return uint16_t(atoi(log.c_str() + log.find(marker) + marker.size()));
}

// The client's config.ini pointed at this server's documents and LAN port.
void point_config_at(const ClientProcess& client, uint16_t http, uint16_t lan) {
    std::ifstream in(client.dir + "/config.ini");
    std::stringstream text;
    text << in.rdbuf();
    std::string config = text.str(), from = "127.0.0.1:32880", to = "127.0.0.1:" + std::to_string(http);
    for (size_t at = config.find(from); at != std::string::npos; at = config.find(from, at + to.size()))
        config.replace(at, from.size(), to);
    size_t lan_line = config.find("lan_broadcast");
    config.replace(lan_line, config.find('\n', lan_line) - lan_line,
                   "lan_broadcast = 127.0.0.1:" + std::to_string(lan));
    std::ofstream(client.dir + "/config.ini") << config;
}

struct Picture {
    unsigned width = 0, height = 0;
    unsigned char* rgba = nullptr;
    ~Picture() { free(rgba); }
    // Pixels in the rectangle for which `test(r, g, b)` holds.
    template <class Test>
    int count(int x0, int y0, int x1, int y1, Test test) const {
        int n = 0;
        for (int y = y0; y < y1 && y < int(height); y++)
            for (int x = x0; x < x1 && x < int(width); x++) {
                const unsigned char* p = rgba + (size_t(y) * width + x) * 4;
                n += test(p[0], p[1], p[2]);
            }
        return n;
    }
};

// Presses F5 and waits until the client reports the screenshot; returns its path from the client's
// working directory, empty when none came.
std::string take_screenshot(ClientProcess& client) {
    size_t from = client.log().size();
    if (!client.xdotool("key --window %1 F5")) return "";
    const std::string marker = "Saved screenshot as ";
    if (!client.wait_log(marker, 30, from)) return "";
    std::string log = client.log();
    size_t at = log.find(marker, from) + marker.size();
    return log.substr(at, log.find('\n', at) - at);
}

// Takes a screenshot and reads it.
bool screenshot(ClientProcess& client, Picture* out) {
    std::string path = take_screenshot(client);
    if (path.empty()) return false;
    path = client.dir + "/" + path;
    free(out->rgba);
    out->rgba = nullptr;
    return lodepng_decode32_file(&out->rgba, &out->width, &out->height, path.c_str()) == 0;
}

// The kit places widgets where the last frame laid them out, so a click must come after a frame of the
// browser: once the window is on the screen (keys reach no unmapped window), a screenshot is taken
// from one.
bool wait_for_browser_frame(ClientProcess& client) {
    std::string visible = "timeout 60 xdotool search --sync --onlyvisible --pid " +
                          std::to_string(client.pid) + " --name '^Gravelwing' >/dev/null 2>&1";
    return system(visible.c_str()) == 0 && !take_screenshot(client).empty();
}

} // namespace

TEST(BrowserE2E, StartsOnTheBrowserListsThePracticeServerAndJoinsItByClick) {
    ASSERT_NE(getenv("DISPLAY"), nullptr) << "needs an X display (run under xvfb-run)";
    ServerProcess server;
    ASSERT_TRUE(server.start({"--http-port", "0", "--lan-port", "0"})) << server.log();
    uint16_t http = logged_port(server, "HTTP on 127.0.0.1:"),
             lan = logged_port(server, "LAN discovery on 127.0.0.1:");
    ASSERT_TRUE(http && lan) << server.log();
    // Keys for the letters a US keyboard lacks, before the client reads the keyboard's map.
    ASSERT_EQ(system("python3 " GW_SOURCE_DIR "/tests/support/xwindow.py keymap udiaeresis ssharp eacute"),
              0);
    ClientProcess client;
    point_config_at(client, http, lan);
    double started = harness_time();
    ASSERT_TRUE(client.start_with(GW_CLIENT_BINARY, {}));
    // The first run asks for a name; the one typed, letters beyond ASCII and all, is the one the server
    // knows the player by.
    ASSERT_TRUE(client.answer_name_box("Jürgen Weiß")) << client.log();

    // Listed from the master list, and found on the LAN at its game port.
    std::string lan_line =
        "Found 'Gravelwing practice' on the local network at oru://16777343:" + std::to_string(server.port);
    ASSERT_TRUE(client.wait_log("Server list: 1 servers", 60)) << client.log();
    ASSERT_TRUE(client.wait_log(lan_line, 60)) << client.log();
    printf("list and LAN entry %.2f s after the client started (window, fonts and textures included)\n",
           harness_time() - started);

    // What a person sees: the news pictures, and a measured ping in green in the table.
    ASSERT_TRUE(wait_for_browser_frame(client)) << client.log();
    Picture shot;
    bool green = false, news = false;
    double deadline = harness_time() + 30;
    while (!(green && news) && harness_time() < deadline) {
        ASSERT_TRUE(screenshot(client, &shot)) << client.log();
        ASSERT_EQ(shot.width, 800u);
        // Ping cells: green text (dimmed for the empty server) in the last column of the first rows.
        green = shot.count(628, 265, 692, 340,
                           [](int r, int g, int b) { return g > 100 && r < 40 && b < 40; }) > 10;
        // The news row: the practice picture's dusk sky, far from the grey of the menus.
        news = shot.count(110, 34, 338, 100, [](int r, int, int b) { return abs(r - b) > 60; }) > 2000;
    }
    EXPECT_TRUE(green) << "no measured ping in the table";
    EXPECT_TRUE(news) << "no news pictures";

    // A click on the first row (the LAN entry, listed first) joins that server.
    ASSERT_TRUE(client.xdotool("mousemove --window %1 " + std::to_string(FIRST_ROW_X) + " " +
                               std::to_string(FIRST_ROW_Y) + " click 1"));
    ASSERT_TRUE(server.wait_log("Player 0 connected from 127.0.0.1", 60)) << server.log() << client.log();
    ASSERT_TRUE(client.wait_log("map data was ", 60)) << client.log();
    // Keys that come before the team screen are not seen: pressed again until the server has the join.
    double join_deadline = harness_time() + 60;
    while (!server.wait_log("joined as '", 1) && harness_time() < join_deadline)
        ASSERT_TRUE(client.key("1") && client.key("1"));
    EXPECT_TRUE(server.wait_log("joined as 'Jürgen Weiß' on team ", 1)) << server.log();
    EXPECT_NE(client.log().find("Player name set to 'Jürgen Weiß'"), std::string::npos);
    std::ifstream ini(client.dir + "/config.ini");
    std::stringstream kept;
    kept << ini.rdbuf();
    EXPECT_NE(kept.str().find("name = Jürgen Weiß\n"), std::string::npos) << kept.str(); // UTF-8, as typed

    // A chat line of such letters goes out as the server reads them.
    size_t from = server.log().size();
    ASSERT_TRUE(client.xdotool("key --window %1 t"));
    for (const char* key : {"c", "a", "f", "eacute", "space", "g", "r", "udiaeresis", "ssharp", "e"})
        ASSERT_TRUE(client.key(key)) << key;
    ASSERT_TRUE(client.xdotool("key --window %1 Return"));
    ASSERT_TRUE(server.wait_log("): café grüße\n", 30, from)) << server.log().substr(from);
    EXPECT_NE(server.log().find("Chat all 'Jürgen Weiß' (", from), std::string::npos)
        << server.log().substr(from);
}

TEST(BrowserE2E, TypedMapPathAndJoinShowTheMapOffline) {
    ASSERT_NE(getenv("DISPLAY"), nullptr) << "needs an X display (run under xvfb-run)";
    ClientProcess client; // no web service answers: the table keeps fetching, typing still works
    ASSERT_TRUE(client.start_with(GW_CLIENT_BINARY, {}));
    ASSERT_TRUE(client.answer_name_box()) << client.log();
    ASSERT_TRUE(wait_for_browser_frame(client)) << client.log();
    ASSERT_TRUE(client.xdotool("windowraise %1 windowfocus --sync %1")) << client.log();
    std::string map = std::string(GW_SOURCE_DIR) + "/resources/maps/riverside.vxl";
    ASSERT_TRUE(client.xdotool("mousemove --window %1 " + std::to_string(ADDRESS_X) + " " +
                               std::to_string(ADDRESS_Y) + " click 1"));
    // Typed through the keyboard into the focused window, as a person types: keys sent to a window
    // directly bypass the keyboard and lost a character now and then.
    ASSERT_TRUE(client.xdotool("type --delay 10 '" + map + "'"));
    ASSERT_TRUE(client.xdotool("mousemove --window %1 " + std::to_string(JOIN_X) + " " +
                               std::to_string(ADDRESS_Y) + " click 1"));
    ASSERT_TRUE(client.wait_log("Viewing the map " + map + " offline", 60)) << client.log();
    // The title names the map, and the world is drawn: grass and water, not the menus' grey.
    std::string title = "xdotool search --sync --pid " + std::to_string(client.pid) +
                        " --name '^Gravelwing v0.1.5 - riverside.vxl$' >/dev/null 2>&1";
    EXPECT_EQ(system(title.c_str()), 0);
    Picture shot;
    ASSERT_TRUE(screenshot(client, &shot)) << client.log();
    EXPECT_GT(shot.count(0, 300, 800, 600, [](int r, int g, int b) { return g > r + 30 || b > r + 30; }),
              20000);
}

// Installed with `cmake --install`, as a player's system has it: the client in PREFIX/bin finds
// gravelwing-server beside itself, and both keep their files in the player's data folder.
TEST(BrowserE2E, InstalledClientsPracticeButtonStartsTheServerBesideItJoinsItAndStopsItOnExit) {
    ASSERT_NE(getenv("DISPLAY"), nullptr) << "needs an X display (run under xvfb-run)";
    ClientProcess client; // its folder holds the install and the player's home
    std::string prefix = client.dir + "/prefix", home = client.dir + "/home";
    std::string install = std::string("'") + GW_CMAKE_COMMAND + "' --install '" + GW_BUILD_DIR +
                          "' --prefix '" + prefix + "' >/dev/null";
    ASSERT_EQ(system(install.c_str()), 0) << install;
    ASSERT_TRUE(client.start_with(prefix + "/bin/gravelwing", {}, {"HOME=" + home, "XDG_DATA_HOME="}));
    ASSERT_TRUE(client.answer_name_box()) << client.log(); // a fresh data folder: the first run
    ASSERT_TRUE(wait_for_browser_frame(client)) << client.log();
    ASSERT_TRUE(client.xdotool("mousemove --window %1 " + std::to_string(PRACTICE_X) + " " +
                               std::to_string(ADDRESS_Y) + " click 1"))
        << client.log();
    // The server beside the client, on a port it picked, answers and is joined.
    ASSERT_TRUE(client.wait_log("Practice server ready at oru://127.0.0.1:", 60)) << client.log();
    ASSERT_TRUE(client.wait_log("map data was ", 60)) << client.log();
    std::ifstream in(home + "/.local/share/gravelwing/logs/practice-server.log");
    std::stringstream server_log;
    server_log << in.rdbuf();
    // The bots took the first slots; the person connects after them.
    EXPECT_NE(server_log.str().find("7 bots joined"), std::string::npos) << server_log.str();
    EXPECT_NE(server_log.str().find("connected from 127.0.0.1"), std::string::npos) << server_log.str();
    // It runs in the data folder and serves a map of the install (linked there), not one it generated.
    EXPECT_NE(server_log.str().find("loaded from maps/"), std::string::npos) << server_log.str();
    EXPECT_EQ(server_log.str().find("generating one from seed"), std::string::npos) << server_log.str();
    // Closing the window ends the client, which stops the server first.
    ASSERT_TRUE(client.xdotool("windowclose %1"));
    ASSERT_TRUE(client.wait_log("Practice server stopped", 60)) << client.log();
}
