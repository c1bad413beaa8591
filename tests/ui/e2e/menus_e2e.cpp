// SPDX-License-Identifier: GPL-3.0-or-later
// The settings and controls menus of the real client, driven only through its window (xdotool): a key
// rebound and reset across two runs, fire and aim swapped between the mouse buttons and used in a match
// after a restart, a setting changed and applied. Checked by the config.ini the client writes, by what
// the server logs and by the client's screenshots.
#include "server/support/server_harness.h"
#include "support/client_process.h"

#include <gtest/gtest.h>
#include <lodepng.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Where the menus put things in an 800 × 600 window (the shipped size), as tests/ui/reference/menu_*.png
// show them: the tabs, the first header, the Movement header and the Jump row of the controls menu
// (once Movement is open), the "Show fps" check box and "Apply changes" of the settings menu (once "All
// settings" is open and the list scrolled to its end).
constexpr int TAB_Y = 14, SETTINGS_TAB_X = 320, CONTROLS_TAB_X = 427;
constexpr int HEADER_X = 300, ALL_SETTINGS_Y = 43, MOVEMENT_Y = 163;
constexpr int JUMP_Y = 259, JUMP_KEY_X = 579, JUMP_RESET_X = 528;
constexpr int SHOW_FPS_X = 499, SHOW_FPS_Y = 339, APPLY_X = 578, APPLY_Y = 555;
constexpr int GLFW_KEY_J = 74, GLFW_KEY_SPACE = 32;

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The value written for `key` in config.ini text ("" when the key is missing).
std::string value_of(const std::string& text, const std::string& key) {
    size_t at = text.find("\n" + key + " ");
    if (at == std::string::npos) return "";
    size_t eq = text.find("= ", at), end = text.find_first_of("\r\n", eq);
    return text.substr(eq + 2, end - eq - 2);
}

// Waits until the client's config.ini holds `value` for `key`: the menus write it at once.
bool wait_config(const ClientProcess& client, const std::string& key, const std::string& value,
                 double seconds = 30) {
    double deadline = harness_time() + seconds;
    while (harness_time() < deadline) {
        if (value_of(read_text(client.dir + "/config.ini"), key) == value) return true;
        usleep(20 * 1000);
    }
    return false;
}

// A frame has been drawn since the last input: F5 takes a screenshot at the end of one, and the kit
// places its widgets where that frame laid them out.
bool wait_frame(ClientProcess& client) {
    size_t from = client.log().size();
    if (!client.xdotool("key --window %1 F5")) return false;
    return client.wait_log("Saved screenshot as ", 30, from);
}

// The window is found as soon as it exists, still hidden: focusing it only works once a frame shows it.
bool show(ClientProcess& client) {
    return wait_frame(client) && client.xdotool("windowraise %1 windowfocus --sync %1");
}

bool click(ClientProcess& client, int x, int y) {
    return client.xdotool("mousemove --window %1 " + std::to_string(x) + " " + std::to_string(y) +
                          " click 1") &&
           wait_frame(client);
}

// Scrolls the open settings to their end with the wheel (ten notches are more than the list is long).
bool scroll_to_end(ClientProcess& client) {
    return client.xdotool("mousemove --window %1 300 300 click --repeat 10 5") && wait_frame(client);
}

// Starts the client on its server browser (no address), in a folder whose config.ini is `config` when
// given, and opens the controls menu with Movement expanded.
void open_controls(ClientProcess& client, const std::string& config = "") {
    if (!config.empty()) std::ofstream(client.dir + "/config.ini", std::ios::binary) << config;
    ASSERT_TRUE(client.start_with(GW_CLIENT_BINARY, {}));
    // The tests' config.ini has no name of the player's own; a saved one has the name taken then.
    if (config.empty()) {
        ASSERT_TRUE(client.answer_name_box()) << client.log();
    }
    ASSERT_TRUE(show(client)) << client.log();
    ASSERT_TRUE(click(client, CONTROLS_TAB_X, TAB_Y)) << client.log();
    ASSERT_TRUE(click(client, HEADER_X, MOVEMENT_Y)) << client.log();
}

bool wait_exit(ClientProcess& client, double seconds = 30) {
    double deadline = harness_time() + seconds;
    while (harness_time() < deadline) {
        if (!client.running()) return true;
        usleep(20 * 1000);
    }
    return false;
}

} // namespace

TEST(MenusE2E, JumpReboundToJStaysAcrossARestartAndResetRestoresSpace) {
    ASSERT_NE(getenv("DISPLAY"), nullptr) << "needs an X display (run under xvfb-run)";
    std::string saved;
    {
        ClientProcess client;
        ASSERT_NO_FATAL_FAILURE(open_controls(client));
        // No screenshot key here: the first key after the click is the new binding.
        size_t from = client.log().size();
        ASSERT_TRUE(client.xdotool("mousemove --window %1 " + std::to_string(JUMP_KEY_X) + " " +
                                   std::to_string(JUMP_Y) + " click 1"));
        ASSERT_TRUE(client.wait_log("Waiting for a key for jump", 30, from)) << client.log();
        // Through the keyboard into the focused window, as a person presses it.
        ASSERT_TRUE(client.xdotool("key j"));
        ASSERT_TRUE(client.wait_log("Bound jump to key 74 (J)", 30, from)) << client.log();
        ASSERT_TRUE(wait_config(client, "jump", std::to_string(GLFW_KEY_J)))
            << read_text(client.dir + "/config.ini");
        ASSERT_TRUE(client.xdotool("windowclose %1"));
        ASSERT_TRUE(wait_exit(client)) << client.log();
        saved = read_text(client.dir + "/config.ini");
        EXPECT_EQ(value_of(saved, "jump"), std::to_string(GLFW_KEY_J));
        EXPECT_EQ(value_of(saved, "move_forward"), "87") << "the other bindings stay";
    }
    // Started again with that file: the row offers "Reset" (only a changed binding has it), which
    // writes space back.
    ClientProcess client;
    ASSERT_NO_FATAL_FAILURE(open_controls(client, saved));
    ASSERT_TRUE(click(client, JUMP_RESET_X, JUMP_Y)) << client.log();
    EXPECT_TRUE(wait_config(client, "jump", std::to_string(GLFW_KEY_SPACE)))
        << read_text(client.dir + "/config.ini");
}

TEST(MenusE2E, ShowFpsTickedAndAppliedIsWritten) {
    ASSERT_NE(getenv("DISPLAY"), nullptr) << "needs an X display (run under xvfb-run)";
    ClientProcess client;
    ASSERT_TRUE(client.start_with(GW_CLIENT_BINARY, {}));
    ASSERT_TRUE(client.answer_name_box()) << client.log();
    ASSERT_TRUE(show(client)) << client.log();
    ASSERT_TRUE(click(client, SETTINGS_TAB_X, TAB_Y)) << client.log();
    ASSERT_TRUE(click(client, HEADER_X, ALL_SETTINGS_Y)) << client.log();
    ASSERT_TRUE(scroll_to_end(client)) << client.log();
    ASSERT_TRUE(click(client, SHOW_FPS_X, SHOW_FPS_Y)) << client.log();
    EXPECT_EQ(value_of(read_text(client.dir + "/config.ini"), "show_fps"), "0") << "not before Apply";
    // The list is longer than the window: the wheel brings the button up from below.
    ASSERT_TRUE(client.xdotool("mousemove --window %1 400 300 click --repeat 20 --delay 20 5") &&
                wait_frame(client))
        << client.log();
    ASSERT_TRUE(click(client, APPLY_X, APPLY_Y)) << client.log();
    ASSERT_TRUE(wait_config(client, "show_fps", "1")) << read_text(client.dir + "/config.ini");
    std::string written = read_text(client.dir + "/config.ini");
    EXPECT_EQ(value_of(written, "xres"), "800");
    EXPECT_EQ(value_of(written, "windowed"), "1");
    EXPECT_EQ(value_of(written, "jump"), "32");
}

// Where the in-match menu puts things in an 800 × 600 window (tests/ui/reference/hud_game_menu.png):
// its Settings and Resume buttons; its settings page lays out as the browser's, with the volume slider
// from x 489 to 651 on the Volume row (the list is long enough for a scroll bar).
constexpr int GAME_MENU_X = 400, GAME_MENU_RESUME_Y = 237, GAME_MENU_SETTINGS_Y = 261;
constexpr int VOLUME_Y = 139, VOLUME_3_X = 538;

TEST(MenusE2E, InMatchMenuChangesTheVolumeLiveAndResumeKeepsTheMatch) {
    ASSERT_NE(getenv("DISPLAY"), nullptr) << "needs an X display (run under xvfb-run)";
    ServerProcess server;
    ASSERT_TRUE(server.start()) << server.log();
    ClientProcess client;
    ASSERT_TRUE(client.start(GW_CLIENT_BINARY, server.port));
    ASSERT_TRUE(client.wait_log("map data was ", 120)) << client.log();
    ASSERT_TRUE(show(client)) << client.log();
    double deadline = harness_time() + 60;
    while (!server.wait_log("joined as 'DEV_CLIENT'", 1) && harness_time() < deadline)
        ASSERT_TRUE(client.key("1") && client.key("1"));
    ASSERT_TRUE(server.wait_log("joined as 'DEV_CLIENT'", 1)) << server.log();

    size_t from = client.log().size();
    ASSERT_TRUE(client.key("Escape"));
    ASSERT_TRUE(client.wait_log("Game menu opened", 30, from)) << client.log();
    ASSERT_TRUE(wait_frame(client));
    ASSERT_TRUE(click(client, GAME_MENU_X, GAME_MENU_SETTINGS_Y)) << client.log();
    ASSERT_TRUE(click(client, HEADER_X, ALL_SETTINGS_Y)) << client.log();
    ASSERT_TRUE(click(client, VOLUME_3_X, VOLUME_Y)) << client.log();
    ASSERT_TRUE(scroll_to_end(client)) << client.log();
    ASSERT_TRUE(click(client, APPLY_X, APPLY_Y)) << client.log();
    ASSERT_TRUE(wait_config(client, "vol", "3")) << read_text(client.dir + "/config.ini");
    // Escape goes back to the menu's main page; Resume returns to the game.
    ASSERT_TRUE(client.key("Escape"));
    ASSERT_TRUE(wait_frame(client));
    from = client.log().size();
    ASSERT_TRUE(click(client, GAME_MENU_X, GAME_MENU_RESUME_Y)) << client.log();
    ASSERT_TRUE(client.wait_log("Game menu closed", 30, from)) << client.log();

    // Still in the match, with the mouse back in the game: a click fires the gun, which the server sees.
    size_t server_from = server.log().size();
    ASSERT_TRUE(client.xdotool("mousedown --window %1 1"));
    EXPECT_TRUE(server.wait_log(": fire bits 1", 20, server_from)) << server.log().substr(server_from);
    ASSERT_TRUE(client.xdotool("mouseup --window %1 1"));
    EXPECT_EQ(client.log().find("Left the match"), std::string::npos);
    EXPECT_EQ(server.log().find("disconnected", server_from), std::string::npos) << server.log();
}

// The controls menu with nothing open but "Tools & Weapons": its header, then the Aim and Fire rows.
constexpr int TOOLS_Y = 211, AIM_Y = 235, FIRE_Y = 259, KEY_X = 579;

TEST(MenusE2E, FireAndAimSwappedInTheControlsMenuShootWithTheRightButtonAfterARestart) {
    ASSERT_NE(getenv("DISPLAY"), nullptr) << "needs an X display (run under xvfb-run)";
    std::string saved;
    {
        ClientProcess client;
        ASSERT_TRUE(client.start_with(GW_CLIENT_BINARY, {}));
        ASSERT_TRUE(client.answer_name_box()) << client.log();
        ASSERT_TRUE(show(client)) << client.log();
        ASSERT_TRUE(click(client, CONTROLS_TAB_X, TAB_Y)) << client.log();
        ASSERT_TRUE(click(client, HEADER_X, TOOLS_Y)) << client.log();
        // Each binding's button with the left button, then the new button: pressed as a person does,
        // down and up, and taken at its press.
        const struct {
            int y;
            const char* name;
            const char* button; // xdotool's number
            const char* bound;
        } rebinds[] = {
            {FIRE_Y, "fire", "3", "Bound fire to button mouse:right (Right Mouse)"},
            {AIM_Y, "aim", "1", "Bound aim to button mouse:left (Left Mouse)"},
        };
        for (const auto& r : rebinds) {
            size_t from = client.log().size();
            ASSERT_TRUE(client.xdotool("mousemove --window %1 " + std::to_string(KEY_X) + " " +
                                       std::to_string(r.y) + " click 1"));
            ASSERT_TRUE(client.wait_log(std::string("Waiting for a key for ") + r.name, 30, from))
                << client.log();
            ASSERT_TRUE(client.xdotool(std::string("mousedown --window %1 ") + r.button));
            ASSERT_TRUE(client.wait_log(r.bound, 30, from)) << client.log();
            ASSERT_TRUE(client.xdotool(std::string("mouseup --window %1 ") + r.button));
        }
        ASSERT_TRUE(wait_config(client, "fire", "mouse:right")) << read_text(client.dir + "/config.ini");
        ASSERT_TRUE(wait_config(client, "aim", "mouse:left")) << read_text(client.dir + "/config.ini");
        // The menu as it shows the swap (kept with GRAVELWING_E2E_PICTURES=DIR for a person to look at).
        ASSERT_TRUE(client.xdotool("mousemove --window %1 2 598"));
        std::vector<unsigned char> rgba;
        unsigned w = 0, h = 0;
        ASSERT_TRUE(client.screenshot(&rgba, &w, &h, 30)) << client.log();
        if (const char* dir = getenv("GRAVELWING_E2E_PICTURES"))
            lodepng::encode(std::string(dir) + "/controls_fire_swapped.png", rgba, w, h);
        ASSERT_TRUE(client.xdotool("windowclose %1"));
        ASSERT_TRUE(wait_exit(client)) << client.log();
        saved = read_text(client.dir + "/config.ini");
    }

    // Started again with that file, in a match: the right button fires, the left one aims.
    ServerProcess server;
    ASSERT_TRUE(server.start()) << server.log();
    ClientProcess client;
    std::ofstream(client.dir + "/config.ini", std::ios::binary) << saved;
    ASSERT_TRUE(client.start(GW_CLIENT_BINARY, server.port));
    ASSERT_TRUE(client.wait_log("map data was ", 120)) << client.log();
    ASSERT_TRUE(show(client)) << client.log();
    double deadline = harness_time() + 60;
    while (!server.wait_log("joined as '", 1) && harness_time() < deadline)
        ASSERT_TRUE(client.key("1") && client.key("1"));
    std::string log = server.log();
    size_t joined = log.find("joined as '");
    ASSERT_NE(joined, std::string::npos) << log;
    std::string me = "Player " + std::to_string(atoi(log.c_str() + log.rfind("Player ", joined) + 7));

    size_t from = server.log().size();
    ASSERT_TRUE(client.xdotool("mousedown --window %1 3"));
    ASSERT_TRUE(server.wait_log(me + ": fire bits 1", 20, from)) << server.log().substr(from);
    ASSERT_TRUE(client.xdotool("mouseup --window %1 3"));
    ASSERT_TRUE(server.wait_log(me + ": fire bits 0", 20, from)) << server.log().substr(from);
    // The left button now raises the sight (the gun's aim toggles) and fires nothing.
    from = server.log().size();
    ASSERT_TRUE(client.xdotool("mousedown --window %1 1"));
    ASSERT_TRUE(server.wait_log(me + ": fire bits 2", 20, from)) << server.log().substr(from);
    ASSERT_TRUE(client.xdotool("mouseup --window %1 1"));
    log = server.log().substr(from);
    EXPECT_EQ(log.find(me + ": fire bits 1"), std::string::npos) << log;
    EXPECT_EQ(log.find(me + ": fire bits 3"), std::string::npos) << log;
}

TEST(MenusE2E, QuitInTheBrowserEndsTheClientWithStatus0) {
    ASSERT_NE(getenv("DISPLAY"), nullptr) << "needs an X display (run under xvfb-run)";
    // The tab row's Quit (right of the status), and Escape's question with its own Quit.
    const struct {
        const char* how;
        bool escape_first;
        int x, y;
    } ways[] = {{"the tab row's Quit", false, 666, TAB_Y},
                {"Escape, then the question's Quit", true, 328, 312}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        ClientProcess client;
        ASSERT_TRUE(client.start_with(GW_CLIENT_BINARY, {}));
        ASSERT_TRUE(client.answer_name_box()) << client.log();
        ASSERT_TRUE(show(client)) << client.log();
        if (way.escape_first) {
            ASSERT_TRUE(client.key("Escape"));
            ASSERT_TRUE(wait_frame(client));
        }
        ASSERT_TRUE(client.xdotool("mousemove --window %1 " + std::to_string(way.x) + " " +
                                   std::to_string(way.y) + " click 1"));
        ASSERT_TRUE(wait_exit(client)) << client.log();
        EXPECT_TRUE(WIFEXITED(client.exit_status) && WEXITSTATUS(client.exit_status) == 0)
            << client.exit_status;
        EXPECT_NE(client.log().find("Quit by "), std::string::npos) << client.log();
    }
}
