// Other players as the real client shows them: scripted players placed by the test on the practice
// server stand, crouch and lie dead in front of the client's player, who looks at them and saves
// screenshots with F5. The pictures must show each one in its team's colour, standing on the ground.
//
// GRAVELWING_E2E_PICTURES=DIR writes the two screenshots the checks looked at into DIR.
#include "core/file.h"
#include "net/protocol.h"
#include "server/support/server_harness.h"
#include "support/client_process.h"
#include "world/map.h"

#include <gtest/gtest.h>
#include <lodepng.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Team colours no terrain, sky or skin has: team 0 pure red, team 1 magenta.
bool team0_pixel(const uint8_t* p) {
    return p[0] > 70 && p[1] < 30 && p[2] < 30;
}
bool team1_pixel(const uint8_t* p) {
    return p[0] > 60 && p[2] > 60 && p[1] < 30 && std::abs(p[0] - p[2]) < 40;
}

struct Picture {
    std::vector<uint8_t> rgba;
    unsigned w = 0, h = 0;
    // Count and vertical extent of the pixels that pass `test` in the world's middle: away from the
    // chat and kill feed at the left and the bottom, whose lines may be red, and from the held item at
    // the bottom right.
    template <class Test>
    int count(Test test, int* top = nullptr, int* bottom = nullptr) const {
        int n = 0, t = int(h), b = -1;
        for (unsigned y = 0; y < h * 5 / 6; y++)
            for (unsigned x = w / 5; x < w * 3 / 5; x++)
                if (test(&rgba[(size_t(y) * w + x) * 4]))
                    n++, t = std::min(t, int(y)), b = std::max(b, int(y));
        if (top) *top = t;
        if (bottom) *bottom = b;
        return n;
    }
};

// The scripted players' connections, serviced while the test waits on the client.
std::vector<TestClient*> scripted;

void pump_scripted() {
    for (TestClient* c : scripted) c->pump(0);
}

// Why the last screenshot failed, for the test's message.
std::string screenshot_trouble;

// Presses F5 and reads the screenshot the client reports.
bool screenshot(ClientProcess& client, Picture* out) {
    size_t from = client.log().size();
    if (!client.running()) {
        screenshot_trouble = "the client has ended";
        return false;
    }
    if (!client.xdotool("key --window %1 F5")) {
        screenshot_trouble = "xdotool could not press F5 in the client's window";
        return false;
    }
    const std::string marker = "Saved screenshot as ";
    double deadline = harness_time() + 30;
    while (!client.wait_log(marker, 0.05, from)) {
        pump_scripted();
        if (!client.running()) {
            screenshot_trouble = "the client ended after F5";
            return false;
        }
        if (harness_time() > deadline) {
            screenshot_trouble = "no screenshot 30 s after F5";
            return false;
        }
    }
    std::string log = client.log();
    size_t at = log.find(marker, from) + marker.size();
    std::string name = log.substr(at, log.find_first_of(" \n", at) - at);
    out->rgba.clear();
    return lodepng::decode(out->rgba, out->w, out->h, client.dir + "/" + name) == 0;
}

// Screenshots until `good` accepts one: the world updates that place the players reach the client at
// their own pace. False after 60 s.
template <class Good>
bool screenshot_until(ClientProcess& client, Picture* out, Good good) {
    double deadline = harness_time() + 60;
    screenshot_trouble = "no screenshot was good";
    while (harness_time() < deadline) {
        if (screenshot(client, out)) {
            if (good(*out)) return true;
            screenshot_trouble = "no screenshot was good";
        } else if (!client.running()) {
            return false;
        }
    }
    return false;
}

// The last "(x, y, z)" after `prefix` in the server's log.
bool last_triple(const std::string& log, const std::string& prefix, float out[3]) {
    bool found = false;
    for (size_t at = log.find(prefix); at != std::string::npos; at = log.find(prefix, at + 1))
        found |= sscanf(log.c_str() + at + prefix.size(), "(%f, %f, %f)", &out[0], &out[1], &out[2]) == 3;
    return found;
}

// A flat practice field: ground at store z 50 (height 13) everywhere, in grey squares of 8 blocks, so
// that everyone spawns at one height and the team colours stand out.
struct Map {
    static constexpr int GROUND = 50;
    VoxelMap m{};
    Map() {
        voxelmap_create(&m, 512, 512, 64, nullptr, 0);
        for (int y = 0; y < 512; y++)
            for (int x = 0; x < 512; x++)
                voxelmap_set(&m, x, y, GROUND, ((x / 8 + y / 8) % 2) ? 0x8C8C8C : 0x6E6E6E);
    }
    ~Map() { voxelmap_free(&m); }
    int surface(int, int) const { return GROUND; }
    bool write(const std::string& path) const {
        VxlWriter writer;
        vxl_writer_begin(&writer, &m);
        std::vector<uint8_t> bytes(VXL_PIECE_SIZE);
        std::vector<uint8_t> all;
        for (size_t n; (n = vxl_writer_read(&writer, bytes.data())) > 0;)
            all.insert(all.end(), bytes.begin(), bytes.begin() + long(n));
        vxl_writer_end(&writer);
        return file_write(path.c_str(), all.data(), all.size());
    }
};

// A scripted player of `team` that stands (or crouches) at store column (x, y), facing along (dx, dy).
struct Scripted {
    TestClient net;
    Joined joined;
    bool join(uint16_t port, int team, const char* name) {
        return harness_join(&net, port, team, name, &joined);
    }
    void place(const Map& map, float x, float y, float dx, float dy, bool crouch) {
        // A standing player's position is 2.25 above its feet, a crouching one's 1.35.
        float pos[3] = {x, y, float(map.surface(int(x), int(y))) - (crouch ? 1.35f : 2.25f)};
        uint8_t keys[2] = {joined.id, uint8_t(crouch ? 1 << 5 : 0)}; // the crouch bit of the input keys
        net.send(PACKET_INPUT_DATA, keys, sizeof keys);
        float dir[3] = {dx, dy, 0};
        net.send(PACKET_ORIENTATION_DATA, dir, sizeof dir);
        net.send(PACKET_POSITION_DATA, pos, sizeof pos);
        net.pump(0);
    }
};

} // namespace

TEST(PlayerView, OthersStandCrouchAndLieDeadInTheirTeamsColours) {
    ASSERT_NE(getenv("DISPLAY"), nullptr) << "needs an X display (run under xvfb-run)";
    ServerProcess server;
    Map map;
    std::string field = server.dir + "/field.vxl";
    ASSERT_TRUE(map.write(field));
    ASSERT_TRUE(server.start({"--map", field, "--team0-color", "FF0000", "--team1-color", "FF00FF"}))
        << server.log();
    ClientProcess client;
    ASSERT_TRUE(client.start(GW_CLIENT_BINARY, server.port));
    ASSERT_TRUE(client.wait_log("map data was ", 120)) << client.log();
    // Team 0 with the rifle: it spawns looking along +x.
    ASSERT_TRUE(client.xdotool("key --window %1 1"));
    ASSERT_TRUE(client.xdotool("key --window %1 1"));
    ASSERT_TRUE(server.wait_log("joined as 'DEV_CLIENT'", 60)) << server.log() << client.log();
    float me[3];
    // It has landed when the server hears a position (the client reports once it stands).
    ASSERT_TRUE(server.wait_log(": position (", 60)) << server.log();
    ASSERT_TRUE(last_triple(server.log(), ": position ", me));

    Scripted standing, crouching, dead;
    ASSERT_TRUE(standing.join(server.port, 1, "standing"));
    ASSERT_TRUE(crouching.join(server.port, 1, "crouching"));
    ASSERT_TRUE(dead.join(server.port, 0, "dead"));
    scripted = {&standing.net, &crouching.net, &dead.net};
    // Six blocks ahead, a block and a half to either side, facing the client's player; the third waits
    // high above the ground four blocks ahead, out of sight.
    standing.place(map, me[0] + 6, me[1] - 1.5f, -1, 0, false);
    crouching.place(map, me[0] + 6, me[1] + 1.5f, -1, 0, true);
    float above[3] = {me[0] + 4, me[1], -15};
    dead.net.send(PACKET_POSITION_DATA, above, sizeof above);
    dead.net.pump(0);

    Picture both;
    int top = 0, bottom = 0;
    ASSERT_TRUE(screenshot_until(client, &both, [&](const Picture& p) { return p.count(team1_pixel) > 400; }))
        << screenshot_trouble << "\n"
        << client.log();
    both.count(team1_pixel, &top, &bottom);
    // Their helmets are at about the client's eye height, at the horizon; their trousers reach down
    // towards the ground at their feet.
    EXPECT_LT(std::abs(top - int(both.h) / 2), 40) << top;
    EXPECT_GT(bottom, int(both.h) / 2 + 80) << bottom;

    // The third one lands on the ground in front from up there and dies of the fall.
    size_t from = server.log().size();
    dead.place(map, me[0] + 4, me[1], -1, 0, false);
    double deadline = harness_time() + 30;
    while (!server.wait_log("fell", 0.05, from) && harness_time() < deadline) pump_scripted();
    ASSERT_TRUE(server.wait_log("fell", 0, from)) << server.log().substr(from);
    // Its body, the team 0 pixels beyond those of the client's own arms, comes to rest below the
    // horizon, on the ground; it may be seen falling first.
    auto body_top = [&](const Picture& p) {
        Picture added = p;
        for (size_t i = 0; i < added.rgba.size() && i < both.rgba.size(); i += 4)
            if (team0_pixel(&both.rgba[i])) added.rgba[i] = 0;
        int t = 0, b = 0;
        return added.count(team0_pixel, &t, &b) > 100 ? t : -1;
    };
    Picture corpse;
    EXPECT_TRUE(
        screenshot_until(client, &corpse, [&](const Picture& p) { return body_top(p) > int(p.h) / 2; }))
        << "no screenshot shows the body on the ground (" << screenshot_trouble
        << "); in the last its top is at row " << body_top(corpse) << "\n"
        << server.log().substr(from) << client.log();
    scripted.clear();
    if (const char* dir = getenv("GRAVELWING_E2E_PICTURES")) {
        lodepng::encode(std::string(dir) + "/players_standing_crouching.png", both.rgba, both.w, both.h);
        lodepng::encode(std::string(dir) + "/players_corpse.png", corpse.rgba, corpse.w, corpse.h);
    }
}
