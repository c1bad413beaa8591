// SPDX-License-Identifier: GPL-3.0-or-later
// The server browser against the practice server's web documents, drawn and compared with a reference
// picture: three listed servers with flags, dimming and ping colours, the news, the new-version notice.
//
// GRAVELWING_WRITE_REFERENCES=1 rewrites the picture in tests/ui/reference/; look at it before committing.
#include "core/clock.h"
#include "core/config.h"
#include "core/file.h"
#include "core/input.h"
#include "game/chat.h"
#include "gfx/font.h"
#include "gfx/texture.h"
#include "net/network.h"
#include "net/ping.h"
#include "render/matrix.h"
#include "server/support/server_harness.h"
#include "ui/hud.h"
#include "ui/hud_serverlist.h"
#include "ui/server_list.h"
#include "ui/ui.h"

#include "support/gl_context.h"
#include "support/reference_image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

constexpr int W = 800, H = 600;
const std::string REFERENCE_DIR = std::string(GW_SOURCE_DIR) + "/tests/ui/reference/";

// A fixed clock: the background's drift and every fade are the same in every run.
double clock_value = 100.0;

void frame() {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    matrix_begin_2d();
    ui_frame(hud_current, float(W) / 800, float(H) / 600);
}

uint16_t logged_port(const ServerProcess& server, const std::string& marker) {
    if (!server.wait_log(marker, 10.0)) return 0;
    std::string log = server.log();
    return uint16_t(atoi(log.c_str() + log.find(marker) + marker.size()));
}

// A press and a release at (x, y) of the window (top-left origin), each in a frame of its own, after a
// frame with the pointer there: as a person clicks.
void click(int x, int y) {
    UiContext* ui = hud_serverlist.ui;
    ui_input_mousemove(ui, x, y);
    frame();
    ui_input_mousedown(ui, x, y, UI_MOUSE_LEFT);
    frame();
    ui_input_mouseup(ui, x, y, UI_MOUSE_LEFT);
    frame();
}

} // namespace

TEST(BrowserDraw, ListNewsAndNewVersionFromThePracticeServer) {
    settings_defaults(&settings);
    chat_clear(); // a message an earlier test of the process left would show over the list
    ASSERT_TRUE(gl_context_open(W, H));
    window_clock = [] { return clock_value; };
    texture_init();
    font_init();
    ASSERT_EQ(enet_initialize(), 0);
    hud_serverlist.ui = ui_context_create();
    browser_init();

    ServerProcess server;
    std::string extra = server.dir + "/extra.json";
    std::string servers =
        R"([{"name":"Night owls","map":"islands","game_mode":"tc","players_current":12,)"
        R"("players_max":12,"identifier":"oru://127.0.0.1:1","country":"DE"},)"
        R"({"name":"Sunday builders","map":"riverside","game_mode":"ctf","players_current":5,)"
        R"("players_max":16,"identifier":"oru://16777343:2","country":"SE"}])";
    ASSERT_TRUE(file_write(extra.c_str(), servers.data(), servers.size()));
    ASSERT_TRUE(
        server.start({"--http-port", "0", "--no-lan", "--list-extra", extra, "--web-version", "v0.2.0"}));
    uint16_t http = logged_port(server, "HTTP on 127.0.0.1:");
    ASSERT_NE(http, 0) << server.log();
    std::string base = "http://127.0.0.1:" + std::to_string(http);
    snprintf(settings.serverlist_url, sizeof settings.serverlist_url, "%s/serverlist.json", base.c_str());
    snprintf(settings.version_url, sizeof settings.version_url, "%s/gw/version/", base.c_str());
    snprintf(settings.news_url, sizeof settings.news_url, "%s/gw/news/", base.c_str());

    hud_change(&hud_serverlist);
    double deadline = harness_time() + 30;
    while (browser_progress().requests_running && harness_time() < deadline) frame();
    BrowserProgress progress = browser_progress();
    ASSERT_FALSE(progress.requests_running) << server.log();
    EXPECT_TRUE(progress.news_loaded);
    EXPECT_EQ(progress.news_count, 2);
    EXPECT_TRUE(progress.new_version_available);
    // The practice server lists itself with the two extra servers; the pings are set, not measured, so
    // that the picture is the same on every run.
    std::string self = "oru://127.0.0.1:" + std::to_string(server.port);
    ASSERT_EQ(server_list.count, 3);
    server_list_ping_result(&server_list, nullptr, 0.0115f, self.c_str());
    server_list_ping_result(&server_list, nullptr, 0.1495f, "oru://16777343:2");
    server_list_settle(&server_list);

    // A few frames, as a person would see them: windows settle on the sizes of their content.
    for (int i = 0; i < 3; i++) frame();
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    expect_matches_reference(gl_read_image(W, H), W, H, REFERENCE_DIR, "browser_list_news_version");

    // The notice closed, the table sorted by name and narrowed to the "ctf" servers by typing, and the
    // reason of a lost connection in its own window; nothing of this joins a server.
    click(535, 381); // "Close"
    click(300, 251); // "Name"
    click(250, 222); // the address box
    ui_input_text(hud_serverlist.ui, "ctf");
    center_message_show("Server full", 0x0000FF, 10);
    for (int i = 0; i < 3; i++) frame();
    EXPECT_EQ(hud_current, &hud_serverlist);
    EXPECT_FALSE(browser_progress().new_version_available);
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    expect_matches_reference(gl_read_image(W, H), W, H, REFERENCE_DIR,
                             "browser_sorted_filtered_disconnected");
    chat_clear();
    browser_release();
    window_clock = nullptr;
    gl_context_close();
}
