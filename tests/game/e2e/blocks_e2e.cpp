// SPDX-License-Identifier: GPL-3.0-or-later
// Tools as a strict server sees them, through the window: after a tool change and back the tool row
// leaves the screen and the right button aims (the server sees fire bit 2); a right-drag with the
// blocks builds the whole line on the server; a dig and a build keep the HUD's block count on the
// server's, read from the client's screenshots; on protocol version 4 the client joins, builds and
// exports the server's map.
//
// GRAVELWING_E2E_PICTURES=DIR writes the screenshots the checks looked at into DIR.
#include "gfx/font.h"
#include "server/support/server_harness.h"
#include "sim/protocol.h"
#include "support/client_pictures.h"
#include "support/client_process.h"
#include "ui/hud_ingame.h"
#include "world/map.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <string>
#include <vector>

namespace {

bool last_triple(const std::string& log, const std::string& prefix, size_t from, float out[3]) {
    bool found = false;
    for (size_t at = log.find(prefix, from); at != std::string::npos; at = log.find(prefix, at + 1)) {
        if (log.find('\n', at) == std::string::npos) break;
        found |= sscanf(log.c_str() + at + prefix.size(), "(%f, %f, %f)", &out[0], &out[1], &out[2]) == 3;
    }
    return found;
}

void keep(const char* name, const Picture& p) {
    const char* dir = getenv("GRAVELWING_E2E_PICTURES");
    if (dir) lodepng::encode(std::string(dir) + "/" + name + ".png", p.rgba, p.w, p.h);
}

// The HUD's counter text: yellow, drawn full where the glyphs are solid.
bool counter_pixel(const uint8_t* p) {
    return p[0] > 200 && p[1] > 200 && p[2] < 90;
}

struct Play {
    ServerProcess server;
    ClientProcess client;
    TestClient other; // the other team's player; its connection is serviced while waiting
    Joined joined;    // the other's
    int id = -1;      // the client's player
    std::string me;   // "Player <id>"

    std::function<void()> service() {
        return [this] { other.pump(0); };
    }

    bool wait(const std::string& text, size_t from, double seconds = 20) {
        double deadline = harness_time() + seconds;
        while (harness_time() < deadline) {
            other.pump(0);
            if (server.wait_log(text, 0.05, from)) return true;
        }
        return false;
    }

    // Screenshots until two in a row agree below the horizon, left of the minimap: the view has come to
    // rest and no tool row turns there.
    // How much of the view two pictures differ in: the lower right 60 % where the tool row and the HUD's
    // counters are, but not the chat at the bottom left, whose lines every screenshot adds to ("Saved
    // screenshot as ...", up to 0.6 of the width and from 0.72 of the height down at the default scale).
    static float view_difference(const Picture& a, const Picture& b) {
        return std::max(picture_difference(a, b, 0.4f, 1, 0.4f, 0.72f),
                        picture_difference(a, b, 0.62f, 1, 0.72f, 1));
    }

    bool settle(Picture* out) {
        Picture previous;
        return client_screenshot_until(client, out, service(), [&](const Picture& p) {
            bool same = view_difference(p, previous) < 0.002f;
            previous = p;
            return same;
        });
    }

    // The client joins the first team with the rifle through its window, the other player the second
    // team (protocol `version`).
    bool join(uint32_t version = 3) {
        if (!client.wait_log("map data was ", 120) ||
            !client.xdotool("windowraise %1 windowfocus --sync %1") || !client.xdotool("key --window %1 1") ||
            !client.xdotool("key --window %1 1") ||
            !server.wait_log("joined as 'DEV_CLIENT' on team Blue with weapon 0 at ", 60))
            return false;
        std::string log = server.log();
        id = atoi(log.c_str() + log.rfind("Player ", log.find("joined as 'DEV_CLIENT'")) + 7);
        me = "Player " + std::to_string(id);
        // The server logs the join as it sends the spawn; the client takes tool keys once it has it, and
        // then reports where it stands.
        return harness_join(&other, server.port, 1, "Other", &joined, nullptr, version) &&
               wait(me + ": position (", 0, 30);
    }

    // Looking down at the ground ahead with the blocks in hand, the left button held until the server
    // builds: the cell (store), or false.
    bool build_ahead(int cell[3]) {
        Picture picture;
        if (!tool(2) || !look_down(0.9f) || !settle(&picture)) return false;
        size_t from = server.log().size();
        if (!client.xdotool("mousedown --window %1 1")) return false;
        bool placed = wait(me + ": block action 0 at ", from);
        if (!client.xdotool("mouseup --window %1 1") || !placed) return false;
        size_t at = server.log().find(me + ": block action 0 at ", from) + me.size();
        return sscanf(server.log().c_str() + at, ": block action 0 at (%d, %d, %d)", &cell[0], &cell[1],
                      &cell[2]) == 3;
    }

    // The map `viewer` exports with F9 once it has everything the server sent so far (the other
    // player's chat line after it has arrived); empty on failure.
    std::vector<uint8_t> exported_by(ClientProcess& viewer) {
        size_t before = viewer.log().size();
        PacketChatMessage done = {joined.id, CHAT_ALL, "all sent"};
        uint8_t buffer[PACKET_SEND_BUFFER];
        long length = packet_encode(done, buffer);
        other.send(PACKET_CHAT_MESSAGE, buffer, size_t(length));
        if (!viewer.wait_log("all sent", 20, before) || !viewer.key("F9") ||
            !viewer.wait_log("Saved map as vxl/", 20, before))
            return {};
        std::string exported;
        if (DIR* d = opendir((viewer.dir + "/vxl").c_str())) {
            while (dirent* e = readdir(d))
                if (std::string(e->d_name).find(".vxl") != std::string::npos)
                    exported = viewer.dir + "/vxl/" + e->d_name;
            closedir(d);
        }
        std::ifstream in(exported, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }

    // What a newcomer downloads now.
    std::vector<uint8_t> served_map(uint32_t version = 3) {
        TestClient late;
        Joined jl;
        if (!harness_join(&late, server.port, 99, "", &jl, nullptr, version)) return {};
        return harness_inflate(jl.compressed_map);
    }

    // A tool key, then the server's record of the tool.
    bool tool(int key) {
        size_t from = server.log().size();
        return client.xdotool("key --window %1 " + std::to_string(key)) &&
               wait(me + ": tool " + std::to_string(key - 1) + "\n", from);
    }

    // Turns the view with the mouse (500 pixels a radian) until the reported direction's store z (down
    // positive) is within 0.04 of `down`.
    bool look_down(float down) {
        float look[3];
        for (int attempt = 0; attempt < 8; attempt++) {
            if (!last_triple(server.log(), me + ": orientation ", 0, look)) return false;
            float now = std::asin(std::fmax(-1.0f, std::fmin(1.0f, look[2])));
            float off = std::asin(down) - now;
            if (std::fabs(off) < 0.04f) return true;
            if (!client.xdotool("mousemove_relative -- 0 " + std::to_string(std::lround(off * 500))))
                return false;
            double deadline = harness_time() + 3;
            while (harness_time() < deadline) {
                other.pump(0);
                server.wait_log("\n", 0.05, server.log().size());
                if (last_triple(server.log(), me + ": orientation ", 0, look) &&
                    std::fabs(std::asin(std::fmax(-1.0f, std::fmin(1.0f, look[2]))) - std::asin(down)) <
                        0.04f)
                    return true;
            }
        }
        return false;
    }

    // The block count the server logged last after `from` ("…, N blocks left"); -1 when none.
    int logged_blocks(size_t from) {
        std::string log = server.log();
        int blocks = -1;
        for (size_t at = log.find(me + ": block ", from); at != std::string::npos;
             at = log.find(me + ": block ", at + 1)) {
            size_t end = log.find('\n', at), left = log.find(" blocks left", at);
            if (end == std::string::npos || left > end) continue;
            size_t comma = log.rfind(", ", left);
            blocks = atoi(log.c_str() + comma + 2);
        }
        return blocks;
    }
};

// Which count from 0 to 50 the HUD shows best at its counter's place: the label is right-aligned before
// the tool's icon (and the palette, with the blocks), at the bottom; -1 when none fits well.
int hud_count(const Picture& p, bool blocks_in_hand) {
    float sy = float(p.h) / 600, size = 53 * sy, offset = blocks_in_hand ? 64 * sy : 0;
    int right = int(float(p.w) - 44 * sy - offset), top = int(std::lround(float(p.h) - 53 * sy));
    int best = -1;
    float best_score = 0;
    for (int n = 0; n <= 50; n++) {
        std::string label = std::to_string(n);
        TextMask mask = text_mask(label.c_str(), size, 0);
        float x = float(right) - font_width(label.c_str(), size);
        float score = text_match(p, mask, int(std::lround(x)), top, 2, right - int(3 * size), top - 4, right,
                                 top + int(size) + 4, counter_pixel);
        if (score > best_score) best_score = score, best = n;
    }
    return best_score > 0.6f ? best : -1;
}

} // namespace

TEST(BlocksPlay, ToolRowLeavesAimWorksLinesBuildWholeAndTheHudCountsAsTheServer) {
    ASSERT_NE(getenv("DISPLAY"), nullptr) << "needs an X display (run under xvfb-run)";
    Play m;
    ASSERT_TRUE(m.server.start()) << m.server.log();
    ASSERT_TRUE(m.client.start(GW_CLIENT_BINARY, m.server.port));
    ASSERT_TRUE(m.join()) << m.server.log() << m.client.log();

    // The gun in hand at rest, no switch running: the picture to come back to.
    Picture rest, picture;
    ASSERT_TRUE(m.settle(&rest)) << "the view never came to rest";
    keep("rest", rest);

    // Blocks, then the gun again: once the switch has animated, the tool row is gone and the view is the
    // one before.
    ASSERT_TRUE(m.tool(2));
    ASSERT_TRUE(m.tool(3));
    bool back = client_screenshot_until(m.client, &picture, m.service(), [&](const Picture& p) {
        return Play::view_difference(p, rest) < 0.002f;
    });
    keep("after-switch", picture);
    ASSERT_TRUE(back) << "the tool row stays: " << Play::view_difference(picture, rest);

    // The right button aims: a press reaches the server as fire bit 2; a second press ends the aim.
    size_t from = m.server.log().size();
    ASSERT_TRUE(m.client.xdotool("mousedown --window %1 3"));
    ASSERT_TRUE(m.wait(m.me + ": fire bits 2\n", from)) << m.server.log().substr(from);
    ASSERT_TRUE(m.client.xdotool("mouseup --window %1 3"));
    from = m.server.log().size();
    ASSERT_TRUE(m.client.xdotool("click --window %1 3"));
    ASSERT_TRUE(m.wait(m.me + ": fire bits 0\n", from)) << m.server.log().substr(from);

    // A right-drag with the blocks along the ground ahead: the server builds every cell of it.
    // Steep enough for the blocks' reach, not so steep that the line's end falls in the cell the rule
    // counts as the player's own (the camera rounded): about two and a half blocks ahead.
    ASSERT_TRUE(m.tool(2));
    ASSERT_TRUE(m.look_down(0.8f));
    ASSERT_TRUE(m.client.xdotool("mousemove_relative -- -300 0"));
    ASSERT_TRUE(m.settle(&picture));
    from = m.server.log().size();
    ASSERT_TRUE(m.client.xdotool("mousedown --window %1 3"));
    ASSERT_TRUE(m.wait(m.me + ": fire bits 2\n", from));
    // Turning sweeps the target sideways along the ground.
    ASSERT_TRUE(m.client.xdotool("mousemove_relative -- 600 0"));
    ASSERT_TRUE(m.settle(&picture));
    keep("drag", picture);
    ASSERT_TRUE(m.client.xdotool("mouseup --window %1 3"));
    ASSERT_TRUE(m.wait(m.me + ": block line (", from)) << m.server.log().substr(from);
    std::string log = m.server.log();
    size_t at = log.find(m.me + ": block line (", from) + m.me.size();
    int a[3], b[3], built = 0, left = 0;
    ASSERT_EQ(sscanf(log.c_str() + at, ": block line (%d, %d, %d) to (%d, %d, %d), %d built, %d blocks left",
                     &a[0], &a[1], &a[2], &b[0], &b[1], &b[2], &built, &left),
              8)
        << log.substr(at, 200);
    EXPECT_GE(built, 2) << log.substr(at, 120);
    EXPECT_EQ(left, 50 - built);
    {
        std::vector<uint8_t> vxl = m.served_map();
        VoxelMap served = {};
        ASSERT_EQ(voxelmap_create(&served, MAP_WIDTH, MAP_HEIGHT, MAP_DEPTH, vxl.data(), vxl.size()), 1);
        int cells[MAP_BLOCK_LINE_MAX][3];
        int count = map_block_line(a, b, cells);
        for (int i = 0; i < count; i++)
            EXPECT_TRUE(voxelmap_is_solid(&served, cells[i][0], cells[i][1], cells[i][2]))
                << i << " of " << count;
        voxelmap_free(&served);
    }
    // The HUD shows what the server keeps.
    bool shows = client_screenshot_until(m.client, &picture, m.service(),
                                         [&](const Picture& p) { return hud_count(p, true) == left; });
    keep("after-line", picture);
    EXPECT_TRUE(shows) << "server " << left << ", HUD " << hud_count(picture, true);

    // The spade digs one block of the line back: one more on both sides.
    ASSERT_TRUE(m.tool(1));
    from = m.server.log().size();
    for (int i = 0; i < 20 && m.server.log().find(m.me + ": block action 1 at ", from) == std::string::npos;
         i++) {
        size_t press = m.server.log().size();
        ASSERT_TRUE(m.client.xdotool("mousedown --window %1 1"));
        ASSERT_TRUE(m.wait(m.me + ": fire bits 1\n", press));
        press = m.server.log().size();
        ASSERT_TRUE(m.client.xdotool("mouseup --window %1 1"));
        ASSERT_TRUE(m.wait(m.me + ": fire bits 0\n", press));
    }
    ASSERT_TRUE(m.wait(m.me + ": block action 1 at ", from)) << m.server.log().substr(from);
    int dug = m.logged_blocks(from);
    EXPECT_EQ(dug, left + 1);
    shows = client_screenshot_until(m.client, &picture, m.service(),
                                    [&](const Picture& p) { return hud_count(p, false) == dug; });
    keep("after-dig", picture);
    EXPECT_TRUE(shows) << "server " << dug << ", HUD " << hud_count(picture, false);

    // A block into the hole: one less on both sides again.
    ASSERT_TRUE(m.tool(2));
    from = m.server.log().size();
    ASSERT_TRUE(m.client.xdotool("mousedown --window %1 1"));
    bool placed = m.wait(m.me + ": block action 0 at ", from);
    ASSERT_TRUE(m.client.xdotool("mouseup --window %1 1"));
    ASSERT_TRUE(placed) << m.server.log().substr(from);
    int rebuilt = m.logged_blocks(from);
    EXPECT_EQ(rebuilt, left);
    shows = client_screenshot_until(m.client, &picture, m.service(),
                                    [&](const Picture& p) { return hud_count(p, true) == rebuilt; });
    keep("after-build", picture);
    EXPECT_TRUE(shows) << "server " << rebuilt << ", HUD " << hud_count(picture, true);
}

TEST(BlocksPlay, OnProtocolFourTheClientJoinsBuildsAndExportsTheServersMap) {
    ASSERT_NE(getenv("DISPLAY"), nullptr) << "needs an X display (run under xvfb-run)";
    Play m;
    ASSERT_TRUE(m.server.start({"--versions", "4"})) << m.server.log();
    ASSERT_TRUE(m.client.start(GW_CLIENT_BINARY, m.server.port));
    // Version 3 is refused first; the second attempt speaks 4.
    ASSERT_TRUE(m.server.wait_log("connected from 127.0.0.1:", 60)) << m.server.log();
    EXPECT_NE(m.server.log().find("protocol version 3 is not accepted"), std::string::npos) << m.server.log();
    EXPECT_NE(m.server.log().find(" with protocol version 4\n"), std::string::npos) << m.server.log();
    ASSERT_TRUE(m.join(4)) << m.server.log() << m.client.log();
    // A block on the ground ahead; the client's export is the server's map.
    int cell[3];
    ASSERT_TRUE(m.build_ahead(cell)) << m.server.log() << m.client.log();
    std::vector<uint8_t> client_map = m.exported_by(m.client);
    ASSERT_FALSE(client_map.empty()) << m.client.log();
    EXPECT_TRUE(harness_canonical_vxl(client_map) == harness_canonical_vxl(m.served_map(4)));
}

// Text and colour as servers keep them: a chat line with letters beyond ASCII reaches the server as
// those letters and comes back drawn; after a respawn the colour chosen before it is the colour of the
// blocks built, in another client's export.
TEST(BlocksPlay, LettersBeyondAsciiAndAChosenColourSurviveTheTripAndARespawn) {
    ASSERT_NE(getenv("DISPLAY"), nullptr) << "needs an X display (run under xvfb-run)";
    Play m;
    ASSERT_TRUE(m.server.start({"--respawn-time", "1"})) << m.server.log();
    // Keys for the letters a US keyboard lacks, before the clients read the keyboard's map.
    ASSERT_EQ(system("python3 " GW_SOURCE_DIR "/tests/support/xwindow.py keymap udiaeresis ssharp adiaeresis "
                     "odiaeresis"),
              0);
    // The watcher, a second client left on the team screen, starts first so that the player's window
    // is the one in front.
    ClientProcess watcher;
    ASSERT_TRUE(watcher.start(GW_CLIENT_BINARY, m.server.port));
    ASSERT_TRUE(watcher.wait_log("map data was ", 120)) << watcher.log();
    ASSERT_TRUE(m.client.start(GW_CLIENT_BINARY, m.server.port));
    ASSERT_TRUE(m.join()) << m.server.log() << m.client.log();
    const int id = m.id;

    // Typed, sent, logged by the server in UTF-8, shown by the client as the code page draws it.
    size_t from = m.server.log().size(), seen = m.client.log().size();
    ASSERT_TRUE(m.client.xdotool("key --window %1 t"));
    for (const char* key :
         {"g", "r", "udiaeresis", "ssharp", "e", "space", "adiaeresis", "space", "odiaeresis"})
        ASSERT_TRUE(m.client.key(key)) << key;
    ASSERT_TRUE(m.client.xdotool("key --window %1 Return"));
    ASSERT_TRUE(m.wait("Chat all 'DEV_CLIENT' (Blue): grüße ä ö\n", from)) << m.server.log().substr(from);
    ASSERT_TRUE(m.client.wait_log("DEV_CLIENT (Blue): grüße ä ö\n", 20, seen)) << m.client.log().substr(seen);
    Picture picture;
    std::string trouble;
    ASSERT_TRUE(client_screenshot(m.client, &picture, m.service(), &trouble)) << trouble;
    keep("chat", picture);
    {
        // The newest chat line: face 1 at the chat's size for the default HUD scale (the window height's),
        // 11 units in, its top where the chat's six lines clear the bottom band (or 0.15 of the height up).
        float h = float(picture.h), sy = h / 600, size = HUD_CHAT_TEXT * std::clamp(sy, 0.5f, 2.0f);
        float newest_top = std::max(0.15f * h, 70 * sy + 5 * 1.25f * size + size);
        int left = int(std::lround(11 * sy)), top = int(std::lround(h - newest_top));
        auto white = [](const uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; };
        auto score = [&](const char* text) {
            TextMask mask = text_mask(text, size, 1);
            return text_match(picture, mask, left, top, 2, 0, top - 4, picture.w / 2, top + int(2 * size) + 4,
                              white);
        };
        float drawn = score("DEV_CLIENT (Blue): gr\x81\xE1"
                            "e \x84 \x94"),
              bare = score("DEV_CLIENT (Blue): gre  ");
        EXPECT_GT(drawn, bare) << "the letters beyond ASCII are not drawn";
        EXPECT_GT(drawn, 0.5f);
    }

    // A colour from the palette (the blocks in hand), which the server passes on.
    ASSERT_TRUE(m.tool(2));
    // The server may have told the other the client's colour when it joined: only what the key changes
    // counts. One step along the palette is passed on as the player's new colour, away from the grey
    // every player starts with.
    auto colour_of = [&](const Message& message) {
        const std::vector<uint8_t>& p = message.payload;
        return p.size() == 4 && p[0] == id ? uint32_t(p[3]) << 16 | uint32_t(p[2]) << 8 | p[1] : 0u;
    };
    Message color;
    m.other.pump(0);
    uint32_t before = 0x6F6F6F;
    while (m.other.wait_for(PACKET_SET_COLOR, &color, 0))
        if (colour_of(color)) before = colour_of(color);
    size_t pressed = m.server.log().size(), pressed_seen = m.client.log().size();
    ASSERT_TRUE(m.client.xdotool("key --window %1 Right"));
    uint32_t chosen = 0;
    for (double deadline = harness_time() + 30; chosen == 0 && harness_time() < deadline;)
        if (m.other.wait_for(PACKET_SET_COLOR, &color, 0.2)) chosen = colour_of(color);
    ASSERT_NE(chosen, 0u) << m.server.log().substr(pressed) << m.client.log().substr(pressed_seen);
    ASSERT_NE(chosen, before);
    ASSERT_NE(chosen, 0x6F6F6Fu);

    // Another weapon: a death and, a second later, a new life.
    from = m.server.log().size();
    ASSERT_TRUE(m.client.xdotool("key --window %1 period"));
    ASSERT_TRUE(m.client.xdotool("key --window %1 2"));
    ASSERT_TRUE(m.wait(m.me + " 'DEV_CLIENT' respawned on team Blue", from, 30))
        << m.server.log().substr(from);
    // The server logs the respawn as it sends it; the client takes tool keys once it has the new life,
    // and then reports where it stands: at the spawn point.
    float spawn[3], at[3];
    ASSERT_TRUE(last_triple(m.server.log(), " respawned on team Blue at ", from, spawn));
    double until = harness_time() + 30;
    while (!(last_triple(m.server.log(), m.me + ": position ", from, at) &&
             std::hypot(at[0] - spawn[0], at[1] - spawn[1]) < 1.0f)) {
        ASSERT_LT(harness_time(), until) << m.server.log().substr(from);
        m.wait("\n", m.server.log().size(), 0.05);
    }

    // A block on the ground ahead; the watcher's export has it in the chosen colour.
    int cell[3];
    ASSERT_TRUE(m.build_ahead(cell)) << m.server.log() << m.client.log();
    std::vector<uint8_t> bytes = m.exported_by(watcher);
    ASSERT_FALSE(bytes.empty()) << watcher.log();
    VoxelMap seen_map = {};
    ASSERT_EQ(voxelmap_create(&seen_map, MAP_WIDTH, MAP_HEIGHT, MAP_DEPTH, bytes.data(), bytes.size()), 1);
    EXPECT_TRUE(voxelmap_is_solid(&seen_map, cell[0], cell[1], cell[2]));
    EXPECT_EQ(voxelmap_get_color(&seen_map, cell[0], cell[1], cell[2]) & 0xFFFFFF, chosen);
    voxelmap_free(&seen_map);
}
