// SPDX-License-Identifier: GPL-3.0-or-later
// Other players as the real client shows them: scripted players placed by the test on the practice
// server stand, crouch and lie dead in front of the client's player, who looks at them and saves
// screenshots with F5. The pictures must show each one in its team's colour, standing on the ground.
//
// GRAVELWING_E2E_PICTURES=DIR writes the two screenshots the checks looked at into DIR.
#include "core/file.h"
#include "server/support/server_harness.h"
#include "sim/protocol.h"
#include "support/client_process.h"
#include "world/map.h"

#include <gtest/gtest.h>
#include <lodepng.h>

#include <algorithm>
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
        for (unsigned y = h / 30; y < h * 5 / 6; y++) // below the teams' progress line at the top
            for (unsigned x = w / 5; x < w * 3 / 5; x++)
                if (test(&rgba[(size_t(y) * w + x) * 4]))
                    n++, t = std::min(t, int(y)), b = std::max(b, int(y));
        if (top) *top = t;
        if (bottom) *bottom = b;
        return n;
    }
};

// Pixels of a rectangle (fractions of the picture) that pass `test`.
template <class Test>
int count_in(const Picture& p, float x0, float x1, float y0, float y1, Test test) {
    int n = 0;
    for (unsigned y = unsigned(y0 * float(p.h)); y < unsigned(y1 * float(p.h)); y++)
        for (unsigned x = unsigned(x0 * float(p.w)); x < unsigned(x1 * float(p.w)); x++)
            if (test(&p.rgba[(size_t(y) * p.w + x) * 4])) n++;
    return n;
}

// Colours of the held items, as lit in the world: the wood of the spade's shaft and of the gun's stock,
// the grenade's olive body, and the orange the block is given from the palette.
bool wood_pixel(const uint8_t* p) {
    return p[0] > 40 && p[0] > p[1] + 15 && p[1] > p[2] + 10 && p[0] < p[1] * 2;
}
bool olive_pixel(const uint8_t* p) {
    return p[1] > 30 && p[1] > p[0] + 3 && p[1] > p[2] + 15 && p[0] > p[2] + 5;
}
bool orange_pixel(const uint8_t* p) {
    return p[0] > 90 && p[1] * 10 > p[0] * 3 && p[1] * 10 < p[0] * 7 && p[2] * 5 < p[0];
}
// The dark metal of a gun.
bool metal_pixel(const uint8_t* p) {
    int hi = std::max({p[0], p[1], p[2]}), lo = std::min({p[0], p[1], p[2]});
    return hi < 80 && hi - lo < 16;
}

// Whether two pictures agree above the chat lines (the players, their tags and the world).
bool same_middle(const Picture& a, const Picture& b) {
    size_t end = size_t(a.w) * (a.h * 5 / 6) * 4;
    return a.w == b.w && a.h == b.h && std::equal(a.rgba.begin(), a.rgba.begin() + long(end), b.rgba.begin());
}

// Whether the team 1 players look the same in two pictures: the same pixels pass team1_pixel in the
// region Picture::count looks at. A picture is taken once that holds for the one before it, so that a
// frame drawn while an update was still being applied (or the view still settling) is never judged.
bool same_team1(const Picture& a, const Picture& b) {
    if (a.w != b.w || a.h != b.h || a.rgba.size() != b.rgba.size()) return false;
    for (unsigned y = a.h / 30; y < a.h * 5 / 6; y++)
        for (unsigned x = a.w / 5; x < a.w * 3 / 5; x++) {
            size_t at = (size_t(y) * a.w + x) * 4;
            if (team1_pixel(&a.rgba[at]) != team1_pixel(&b.rgba[at])) return false;
        }
    return true;
}

// The held item's pixels that pass `test`: the lower right of the view, above the HUD's counters.
int in_hand(const Picture& p, bool (*test)(const uint8_t*)) {
    return count_in(p, 0.5f, 1.0f, 0.5f, 0.85f, test);
}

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
    if (!client.key("F5")) {
        screenshot_trouble = "F5 could not be sent to the client's window";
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
// `plateau_from` … `plateau_to` (store x) optionally stand PLATEAU blocks higher.
struct Map {
    static constexpr int GROUND = 50, PLATEAU = 8;
    VoxelMap m{};
    int plateau_from, plateau_to;
    explicit Map(int from = 0, int to = 0) : plateau_from(from), plateau_to(to) {
        voxelmap_create(&m, 512, 512, 64, nullptr, 0);
        for (int y = 0; y < 512; y++)
            for (int x = 0; x < 512; x++)
                for (int z = surface(x, y); z <= GROUND; z++)
                    voxelmap_set(&m, x, y, z, ((x / 8 + y / 8) % 2) ? 0x8C8C8C : 0x6E6E6E);
    }
    ~Map() { voxelmap_free(&m); }
    int surface(int x, int) const { return x >= plateau_from && x < plateau_to ? GROUND - PLATEAU : GROUND; }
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
    ASSERT_TRUE(client.key("1"));
    ASSERT_TRUE(client.key("1"));
    ASSERT_TRUE(server.wait_log("joined as 'DEV_CLIENT'", 60)) << server.log() << client.log();
    // The pictures count the players' colours: the HUD's chat and kill feed (team colours too, and the
    // screenshots' own lines) stay out of them.
    ASSERT_TRUE(client.key("F6"));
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

    Picture both, previous;
    int top = 0, bottom = 0;
    auto settled = [&](const Picture& p) {
        bool same = same_team1(previous, p);
        previous = p;
        return same;
    };
    ASSERT_TRUE(screenshot_until(client, &both,
                                 [&](const Picture& p) { return settled(p) && p.count(team1_pixel) > 400; }))
        << screenshot_trouble << "\n"
        << client.log();
    both.count(team1_pixel, &top, &bottom);
    // Their helmets are at about the client's eye height, at the horizon; their trousers reach down
    // towards the ground at their feet.
    EXPECT_LT(std::abs(top - int(both.h) / 2), 40) << top;
    EXPECT_GT(bottom, int(both.h) / 2 + 80) << bottom;

    // Turned to face the client's right, the standing one shows its side: its arms and gun reach to the
    // right of its body instead of towards the client, and its helmet stays at the horizon.
    // The rightmost team-coloured pixel of the standing one (the crouching one is right of the middle).
    auto reach = [](const Picture& p) {
        int right = -1;
        for (unsigned y = p.h / 3; y < p.h * 5 / 6; y++)
            for (unsigned x = p.w / 5; x < p.w / 2; x++)
                if (team1_pixel(&p.rgba[(size_t(y) * p.w + x) * 4])) right = std::max(right, int(x));
        return right;
    };
    const int facing_reach = reach(both);
    standing.place(map, me[0] + 6, me[1] - 1.5f, 0, 1, false);
    Picture side;
    ASSERT_TRUE(screenshot_until(
        client, &side, [&](const Picture& p) { return settled(p) && reach(p) > facing_reach + 20; }))
        << screenshot_trouble << "\n"
        << client.log();
    side.count(team1_pixel, &top, &bottom);
    EXPECT_LT(std::abs(top - int(side.h) / 2), 40) << top;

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

    // With the others gone, the client's own hand with each tool: the spade's wooden shaft, the block
    // in orange from the palette, the rifle's metal and wooden stock, the olive grenade, in the lower
    // right of the view above the HUD's counters.
    for (Scripted* s : {&standing, &crouching, &dead}) s->net.close();
    scripted.clear();
    for (const char* name : {"standing", "crouching", "dead"})
        ASSERT_TRUE(client.wait_log(std::string(name) + " disconnected", 30)) << client.log();
    struct Tool {
        const char* key;
        const char* name;
        bool (*shows)(const Picture&);
    };
    const Tool tools[] = {
        {"1", "tool_spade", [](const Picture& p) { return in_hand(p, wood_pixel) > 1500; }},
        {"2", "tool_block", [](const Picture& p) { return in_hand(p, orange_pixel) > 8000; }},
        {"3", "tool_gun",
         [](const Picture& p) { return in_hand(p, metal_pixel) > 3000 && in_hand(p, wood_pixel) > 500; }},
        {"4", "tool_grenade", [](const Picture& p) { return in_hand(p, olive_pixel) > 3000; }},
    };
    std::vector<Picture> held;
    for (const Tool& tool : tools) {
        SCOPED_TRACE(tool.name);
        ASSERT_TRUE(client.key(tool.key));
        // Two steps down the palette turn the grey block orange.
        if (tool.key[0] == '2') {
            for (int i = 0; i < 2; i++) ASSERT_TRUE(client.key("Down"));
        }
        Picture p;
        EXPECT_TRUE(screenshot_until(client, &p, tool.shows))
            << screenshot_trouble << ": wood " << in_hand(p, wood_pixel) << ", orange "
            << in_hand(p, orange_pixel) << ", metal " << in_hand(p, metal_pixel) << ", olive "
            << in_hand(p, olive_pixel);
        held.push_back(p);
    }
    if (const char* dir = getenv("GRAVELWING_E2E_PICTURES")) {
        lodepng::encode(std::string(dir) + "/players_standing_crouching.png", both.rgba, both.w, both.h);
        lodepng::encode(std::string(dir) + "/players_side.png", side.rgba, side.w, side.h);
        lodepng::encode(std::string(dir) + "/players_corpse.png", corpse.rgba, corpse.w, corpse.h);
        for (size_t i = 0; i < held.size(); i++)
            lodepng::encode(std::string(dir) + "/firstperson_" + tools[i].name + ".png", held[i].rgba,
                            held[i].w, held[i].h);
    }
}

TEST(PlayerView, SpectatorSeesNameTagsOverPlayersDrawnAsPoints) {
    ASSERT_NE(getenv("DISPLAY"), nullptr) << "needs an X display (run under xvfb-run)";
    ServerProcess server;
    // A spectator starts 12 blocks above the ground at store x 256, looking along -x; the plateau 8.5
    // to 22.5 blocks ahead lifts the players it watches to just below its eyes.
    Map map(234, 248);
    std::string field = server.dir + "/field.vxl";
    ASSERT_TRUE(map.write(field));
    ASSERT_TRUE(server.start({"--map", field, "--team0-color", "FF0000", "--team1-color", "FF00FF"}))
        << server.log();
    ClientProcess client;
    {
        // The other model style: every voxel a point.
        std::string path = client.dir + "/config.ini";
        size_t length = 0;
        char* bytes = file_load(path.c_str(), &length);
        ASSERT_NE(bytes, nullptr);
        std::string text(bytes, length);
        free(bytes);
        size_t key = text.find("point_models"), value = text.find('=', key);
        ASSERT_NE(key, std::string::npos);
        text.replace(value, text.find('\n', value) - value, "= 1");
        ASSERT_TRUE(file_write(path.c_str(), text.data(), text.size()));
    }
    ASSERT_TRUE(client.start(GW_CLIENT_BINARY, server.port));
    ASSERT_TRUE(client.wait_log("map data was ", 120)) << client.log();
    ASSERT_TRUE(client.key("3"));
    ASSERT_TRUE(server.wait_log("joined as 'DEV_CLIENT'", 60)) << server.log() << client.log();
    ASSERT_TRUE(client.key("F6")); // the HUD's lines out of the pictures, as above
    float eye[3];
    // The join line ends with where the spectator starts.
    const std::string joined = server.log();
    ASSERT_TRUE(last_triple(joined.substr(joined.find("joined as 'DEV_CLIENT'")), " at ", eye)) << joined;

    // Alpha (team 0) faces the spectator 12 blocks ahead, two to its right; Bravo (team 1), two to its
    // left, shows it its side.
    Scripted alpha, bravo;
    ASSERT_TRUE(alpha.join(server.port, 0, "Alpha"));
    ASSERT_TRUE(bravo.join(server.port, 1, "Bravo"));
    scripted = {&alpha.net, &bravo.net};
    alpha.place(map, eye[0] - 12, eye[1] - 2, 1, 0, false);
    bravo.place(map, eye[0] - 12, eye[1] + 2, 0, 1, false);

    // The tags are in the full team colour; the bodies' team voxels are drawn at three quarters of it,
    // lit and a little fogged, never as bright.
    auto bright0 = [](const uint8_t* p) { return p[0] > 200 && p[1] < 80 && p[2] < 80; };
    auto bright1 = [](const uint8_t* p) { return p[0] > 200 && p[2] > 200 && p[1] < 80; };
    auto dim0 = [](const uint8_t* p) {
        return p[0] > 60 && p[0] <= 200 && p[0] > 2 * p[1] && p[0] > 2 * p[2];
    };
    auto dim1 = [](const uint8_t* p) {
        return p[0] > 60 && p[2] > 60 && p[0] <= 200 && p[2] <= 200 && p[0] > 2 * p[1] && p[2] > 2 * p[1];
    };
    struct Extent {
        int n = 0, top = 1 << 30, bottom = -1;
    };
    auto extent = [](const Picture& p, auto test) {
        Extent e;
        for (unsigned y = 0; y < p.h * 5 / 6; y++)
            for (unsigned x = p.w / 5; x < p.w * 4 / 5; x++)
                if (test(&p.rgba[(size_t(y) * p.w + x) * 4]))
                    e.n++, e.top = std::min(e.top, int(y)), e.bottom = std::max(e.bottom, int(y));
        return e;
    };
    // Bravo turns from where it spawned looking; the picture is taken once it has stopped changing
    // (the same in two screenshots running).
    Picture seen, before;
    EXPECT_TRUE(screenshot_until(client, &seen,
                                 [&](const Picture& p) {
                                     bool settled =
                                         before.rgba.size() == p.rgba.size() && same_middle(before, p);
                                     before = p;
                                     return settled && extent(p, bright0).n > 20 &&
                                            extent(p, bright1).n > 20 && extent(p, dim0).n > 100 &&
                                            extent(p, dim1).n > 100;
                                 }))
        << screenshot_trouble << ": tags " << extent(seen, bright0).n << ", " << extent(seen, bright1).n
        << ", bodies " << extent(seen, dim0).n << ", " << extent(seen, dim1).n << "\n"
        << server.log() << client.log();
    // Each tag floats above its player's helmet.
    EXPECT_LT(extent(seen, bright0).bottom, extent(seen, dim0).top);
    EXPECT_LT(extent(seen, bright1).bottom, extent(seen, dim1).top);
    scripted.clear();
    if (const char* dir = getenv("GRAVELWING_E2E_PICTURES"))
        lodepng::encode(std::string(dir) + "/spectator_points.png", seen.rgba, seen.w, seen.h);
}
