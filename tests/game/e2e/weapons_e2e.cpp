// SPDX-License-Identifier: GPL-3.0-or-later
// A fight and a dig through the window: the real client on the practice server, aimed with the mouse
// and fired with its buttons (xdotool), against a scripted player the test stands in front of it;
// checked by what the server logs, the client's kill feed, and the map the client exports.
#include "server/support/server_harness.h"
#include "sim/protocol.h"
#include "support/client_process.h"
#include "world/map.h"

#include <gtest/gtest.h>
#include <lodepng.h>

#include <cmath>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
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

struct Match {
    ServerProcess server;
    ClientProcess client;
    std::string me;              // "Player <id>"
    float spawn[3] = {};         // store
    float look[3] = {};          // the client's last reported view
    TestClient* other = nullptr; // kept serviced, so that its connection does not time out

    void service() {
        if (other) other->pump(0);
    }

    // Presses and releases a mouse button, each once the server has seen the fire bits change.
    bool click(const char* button = "1") {
        service();
        size_t from = server.log().size();
        if (!client.xdotool(std::string("mousedown --window %1 ") + button)) return false;
        bool down = server.wait_log(me + ": fire bits 1", 20, from);
        from = server.log().size();
        if (!client.xdotool(std::string("mouseup --window %1 ") + button)) return false;
        return down && server.wait_log(me + ": fire bits 0", 20, from);
    }

    // The first shot with a picture of its frame: the button goes down and F5 asks for the screenshot in
    // one go, so the picture is of the frame that fired (or the next).
    bool click_with_picture(std::vector<unsigned char>* rgba, unsigned* w, unsigned* h) {
        service();
        size_t from = server.log().size();
        if (!client.screenshot(rgba, w, h, 20, "mousedown --window %1 1 key --window %1 F5")) return false;
        bool down = server.wait_log(me + ": fire bits 1", 20, from);
        from = server.log().size();
        if (!client.xdotool("mouseup --window %1 1")) return false;
        if (!down || !server.wait_log(me + ": fire bits 0", 20, from)) return false;
        if (const char* dir = getenv("GRAVELWING_E2E_PICTURES"))
            lodepng::encode(std::string(dir) + "/weapons_hit_mark.png", *rgba, *w, *h);
        return true;
    }

    // How far the last reported view is from `yaw` (store, from +x towards +y) and `down` (the store z
    // of the direction), in radians.
    bool off(float yaw, float down, float* dyaw, float* dpitch) {
        if (!last_triple(server.log(), me + ": orientation ", 0, look)) return false;
        *dyaw = std::remainder(yaw - std::atan2(look[1], look[0]), 2 * float(M_PI));
        *dpitch = std::asin(std::fmax(-1.0f, std::fmin(1.0f, down))) -
                  std::asin(std::fmax(-1.0f, std::fmin(1.0f, look[2])));
        return true;
    }

    // Waits until the view has come to rest: the client reports its view each frame it turned by more
    // than half a degree, so it rests once a frame drawn after the last report (a screenshot's) brought
    // no newer one. False when no screenshot comes.
    bool settle_view() {
        std::vector<unsigned char> rgba;
        unsigned w = 0, h = 0;
        const std::string report = me + ": orientation ";
        for (int frame = 0; frame < 20; frame++) {
            service();
            size_t from = server.log().size();
            if (!client.screenshot(&rgba, &w, &h, 20, "key --window %1 F5")) return false;
            service();
            if (server.log().find(report, from) == std::string::npos) return true;
        }
        return true; // still turning after twenty frames: the caller judges where it points
    }

    // Turns the view with the mouse until the reported direction is within `tolerance` of the wanted one.
    // The view eases in over a few frames: each move is judged once the view has come to rest, since a
    // report on the way can pass through the wanted direction and the shot then goes where the view
    // ends; a move the window did not take in full is corrected by the next one.
    bool aim(float yaw, float down, float tolerance) {
        float dyaw, dpitch;
        // The client's first report of its view may still be on its way.
        for (double first = harness_time() + 30; !off(yaw, down, &dyaw, &dpitch);) {
            if (harness_time() > first) return false;
            service();
            server.wait_log("\n", 0.05, server.log().size());
        }
        for (int attempt = 0; attempt < 8; attempt++) {
            if (!off(yaw, down, &dyaw, &dpitch)) return false;
            if (std::fabs(dyaw) < tolerance && std::fabs(dpitch) < tolerance) return true;
            // 500 pixels a radian at the shipped sensitivity.
            int dx = int(std::lround(dyaw * 500)), dy = int(std::lround(dpitch * 500));
            size_t from = server.log().size();
            if (!client.xdotool("mousemove_relative -- " + std::to_string(dx) + " " + std::to_string(dy)))
                return false;
            // The move shows in a report first, then the view comes to rest.
            for (double deadline = harness_time() + 10;
                 server.log().find(me + ": orientation ", from) == std::string::npos;) {
                if (harness_time() > deadline) break;
                service();
                server.wait_log("\n", 0.05, server.log().size());
            }
            if (!settle_view()) return false;
        }
        return off(yaw, down, &dyaw, &dpitch) && std::fabs(dyaw) < tolerance && std::fabs(dpitch) < tolerance;
    }
};

} // namespace

TEST(WeaponsPlay, ShootsAPlayerDeadReloadsAndDigsABlockWithTheMouse) {
    ASSERT_NE(getenv("DISPLAY"), nullptr) << "needs an X display (run under xvfb-run)";
    Match m;
    // The victim stays dead for the rest of the test.
    ASSERT_TRUE(m.server.start({"--respawn-time", "120"})) << m.server.log();
    ASSERT_TRUE(m.client.start(GW_CLIENT_BINARY, m.server.port));
    ASSERT_TRUE(m.client.wait_log("map data was ", 120)) << m.client.log();
    ASSERT_TRUE(m.client.xdotool("windowraise %1 windowfocus --sync %1")) << "no client window";
    ASSERT_TRUE(m.client.xdotool("key --window %1 1"));
    ASSERT_TRUE(m.client.xdotool("key --window %1 1"));
    ASSERT_TRUE(m.server.wait_log("joined as 'DEV_CLIENT' on team Blue with weapon 0 at ", 60))
        << m.server.log();
    std::string log = m.server.log();
    size_t at = log.find("joined as 'DEV_CLIENT'");
    size_t line = log.rfind("Player ", at);
    int id = atoi(log.c_str() + line + 7);
    m.me = "Player " + std::to_string(id);
    ASSERT_TRUE(last_triple(log, "with weapon 0 at ", line, m.spawn));

    // The target stands on level ground five to eight blocks ahead and one to the right.
    TestClient target;
    Joined jt;
    ASSERT_TRUE(harness_join(&target, m.server.port, 1, "Target", &jt));
    m.other = &target;
    std::vector<uint8_t> vxl = harness_inflate(jt.compressed_map);
    VoxelMap served = {};
    ASSERT_EQ(voxelmap_create(&served, MAP_WIDTH, MAP_HEIGHT, MAP_DEPTH, vxl.data(), vxl.size()), 1);
    auto surface = [&](int x, int y) {
        int z = 0;
        while (z < 63 && !voxelmap_is_solid(&served, x, y, z)) z++;
        return z;
    };
    // The target stands on the ground four to nine blocks away, no more than a block above or below the
    // spawn's ground, with nothing between the eyes and its head.
    int sx = int(m.spawn[0]), sy = int(m.spawn[1]), ground = surface(sx, sy), tx = -1, ty = sy;
    const float eye[3] = {float(sx) + 0.5f, float(sy) + 0.5f, float(ground) - 2.25f - 1.1f};
    auto clear_view = [&](int x, int y) {
        float head[3] = {float(x) + 0.5f, float(y) + 0.5f, float(surface(x, y)) - 2.3f - 1.1f};
        for (int i = 1; i < 64; i++) {
            float t = float(i) / 64;
            int c[3];
            for (int k = 0; k < 3; k++) c[k] = int(std::floor(eye[k] + (head[k] - eye[k]) * t));
            if (voxelmap_is_solid(&served, c[0], c[1], c[2])) return false;
        }
        return true;
    };
    for (int r = 4; r <= 9 && tx < 0; r++)
        for (int dx = -r; dx <= r && tx < 0; dx++)
            for (int dy : {r - std::abs(dx), std::abs(dx) - r})
                if (tx < 0 && std::abs(surface(sx + dx, sy + dy) - ground) <= 1 &&
                    clear_view(sx + dx, sy + dy))
                    tx = sx + dx, ty = sy + dy;
    ASSERT_GE(tx, 0) << "no open ground near the spawn";
    int target_ground = surface(tx, ty);
    voxelmap_free(&served);
    float tpos[3] = {float(tx) + 0.5f, float(ty) + 0.5f, float(target_ground) - 2.3f};
    harness_place(&target, tpos[0], tpos[1], tpos[2]);

    // Aim with the mouse at the middle of the target's head from the eyes (store z points down).
    float head[3] = {tpos[0], tpos[1], tpos[2] - 0.85f - 0.25f};
    float to[3] = {head[0] - eye[0], head[1] - eye[1], head[2] - eye[2]};
    float yaw = std::atan2(to[1], to[0]),
          down = to[2] / std::sqrt(to[0] * to[0] + to[1] * to[1] + to[2] * to[2]);
    ASSERT_TRUE(m.aim(yaw, down, 0.02f)) << "looking along " << m.look[0] << " " << m.look[1] << " "
                                         << m.look[2] << ", wanted yaw " << yaw << " down " << down;

    // Click until the server has the kill; each shot is a hit it accepts. The first click is xdotool's,
    // whose press and release reach the window together, within one frame: it fires one shot too (the
    // reload below counts what left the clip).
    std::string victim = "Player " + std::to_string(jt.id) + " 'Target'";
    int shots = 0;
    std::vector<unsigned char> picture;
    unsigned pw = 0, ph = 0;
    while (shots < 5 && m.server.log().find("killed " + victim) == std::string::npos) {
        size_t from = m.server.log().size();
        if (shots == 0)
            ASSERT_TRUE(m.click_with_picture(&picture, &pw, &ph)) << m.client.log();
        else
            ASSERT_TRUE(m.click());
        shots++;
        ASSERT_TRUE(m.server.wait_log(m.me + " hit Player " + std::to_string(jt.id) + " (rifle, ", 20, from))
            << m.server.log().substr(from);
    }
    ASSERT_TRUE(m.server.wait_log(
        "Player " + std::to_string(id) + " 'DEV_CLIENT' killed " + victim + " (rifle, ", 10))
        << m.server.log();
    Message kill;
    ASSERT_TRUE(target.wait_for(PACKET_KILL_ACTION, &kill));
    EXPECT_EQ(kill.payload[0], jt.id);
    EXPECT_EQ(kill.payload[1], id);
    // The kill feed shows it.
    EXPECT_TRUE(m.client.wait_log("DEV_CLIENT killed Target (", 10)) << m.client.log();
    // The first shot's frame is kept with GRAVELWING_E2E_PICTURES=DIR for a person to look at. Its hit
    // mark is not counted here: the mark lives 0.3 s and a loaded machine's screenshot can come after
    // it (the check failed in one run of three); the mark's drawing has its own picture test
    // (hud_draw_gltest) and the local hit that shows it a unit test (weapons_test).
    (void)picture;

    // R reloads what was fired; once the clip is full again a click fires from it. That click's press
    // and release reach the window together, within one frame (`xdotool click` waits 12 ms between
    // them, which a quick frame can split; these go back to back), at least a second after the last
    // shot: it must not be lost (a full clip is not reloaded, so no line would follow). It fires once
    // on a machine with time to spare, but the server counts a shot for each rifle interval the trigger
    // stays down, and on a loaded machine the release can reach it more than an interval later, so the
    // count is not fixed here. The clip at each reload is the server's count.
    size_t from = m.server.log().size();
    ASSERT_TRUE(m.client.xdotool("key --window %1 r"));
    std::string reloads = m.me + " reloads with ";
    ASSERT_TRUE(m.server.wait_log(reloads, 20, from)) << m.server.log().substr(from);
    // Each reload line from `from` on: the clip and the reserve when it began.
    auto reload_lines = [&] {
        std::vector<std::pair<int, int>> lines;
        const std::string& log = m.server.log();
        for (size_t at = log.find(reloads, from); at != std::string::npos; at = log.find(reloads, at + 1)) {
            int clip = -1, reserve = -1;
            if (sscanf(log.c_str() + at + reloads.size(), "%d in the clip and %d in reserve", &clip,
                       &reserve) == 2)
                lines.push_back({clip, reserve});
        }
        return lines;
    };
    std::pair<int, int> first = reload_lines().at(0);
    EXPECT_LE(first.first, 10 - shots);
    EXPECT_EQ(first.second, 50);
    int refilled_reserve = 50 - (10 - first.first);
    auto shot_after_refill = [&] {
        for (const auto& [clip, reserve] : reload_lines())
            if (reserve == refilled_reserve && clip < 10) return true;
        return false;
    };
    double deadline = harness_time() + 60;
    while (!shot_after_refill() && harness_time() < deadline) {
        // While the reload runs the gun is lowered and R does nothing; after it, a click fires.
        m.service();
        ASSERT_TRUE(m.client.xdotool("mousedown --window %1 1 mouseup --window %1 1"));
        ASSERT_TRUE(m.client.xdotool("key --window %1 r"));
        m.server.wait_log(reloads + "9", 1, m.server.log().size());
    }
    ASSERT_TRUE(shot_after_refill()) << m.server.log().substr(from);

    // The wheel goes back from the gun past the blocks to the spade; looking down at the ground, two
    // clicks dig the block there.
    from = m.server.log().size();
    ASSERT_TRUE(m.client.xdotool("click --window %1 4"));
    ASSERT_TRUE(m.client.xdotool("click --window %1 4"));
    ASSERT_TRUE(m.server.wait_log(m.me + ": tool 0", 20, from)) << m.server.log().substr(from);
    ASSERT_TRUE(m.aim(yaw, 0.99f, 0.05f));
    from = m.server.log().size();
    // A swing takes effect at most every 0.2 s, so a quick second click may not count: click on until
    // the dig arrives (two swings that count).
    for (int i = 0; i < 20 && m.server.log().find(m.me + ": block action 1 at ", from) == std::string::npos;
         i++)
        ASSERT_TRUE(m.click());
    ASSERT_TRUE(m.server.wait_log(m.me + ": block action 1 at ", 20, from)) << m.server.log().substr(from);
    float dug[3];
    ASSERT_TRUE(last_triple(m.server.log(), m.me + ": block action 1 at ", from, dug));

    // The exported map is the server's, without the dug block.
    size_t before_export = m.client.log().size();
    // The chat line after the echo: once the client shows it, it has applied the dig.
    PacketChatMessage done = {jt.id, CHAT_ALL, "dug"};
    uint8_t buffer[PACKET_SEND_BUFFER];
    long length = packet_encode(done, buffer);
    target.send(PACKET_CHAT_MESSAGE, buffer, size_t(length));
    ASSERT_TRUE(m.client.wait_log("dug", 20, before_export));
    ASSERT_TRUE(m.client.xdotool("key --window %1 F9"));
    ASSERT_TRUE(m.client.wait_log("Saved map as vxl/", 20, before_export)) << m.client.log();
    std::string exported;
    if (DIR* d = opendir((m.client.dir + "/vxl").c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name).find(".vxl") != std::string::npos)
                exported = m.client.dir + "/vxl/" + e->d_name;
        closedir(d);
    }
    ASSERT_FALSE(exported.empty());
    std::vector<uint8_t> client_map = read_bytes(exported);
    TestClient late;
    Joined jl;
    ASSERT_TRUE(harness_join(&late, m.server.port, 99, "", &jl));
    std::vector<uint8_t> server_map = harness_inflate(jl.compressed_map);
    EXPECT_TRUE(harness_canonical_vxl(client_map) == harness_canonical_vxl(server_map));
    VoxelMap now = {};
    ASSERT_EQ(voxelmap_create(&now, MAP_WIDTH, MAP_HEIGHT, MAP_DEPTH, server_map.data(), server_map.size()),
              1);
    EXPECT_FALSE(voxelmap_is_solid(&now, int(dug[0]), int(dug[1]), int(dug[2])));
    voxelmap_free(&now);
}
