// SPDX-License-Identifier: GPL-3.0-or-later
// server_combat_test.cpp -- the practice server's fight: damage rules, then the real server process with
// raw clients for hits, deaths, respawns, falls, restocks, block counts and grenades
#include "server.h"
#include "server/support/server_harness.h"
#include "sim/protocol.h"
#include "world/map.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// ---- The rules as numbers ----

TEST(CombatRules, DamageKillsWithTheShotsEachWeaponIsMeantFor) {
    struct Case {
        uint8_t weapon, type;
        float distance;
        int hits_to_kill;
    };
    // Each row gives a weapon index, the part hit, the distance in blocks and the number of hits
    // that take a full 100 health. Distance matters much more for weapons 1 and 2 than for the
    // rifle: four SMG torso hits kill at 10 blocks but fifteen are needed at 128, and the
    // shotgun's count, one hit per pellet, goes from 4 at 3 blocks to 34 at 64.
    const Case cases[] = {
        {0, HIT_HEAD, 5, 1},     {0, HIT_TORSO, 5, 3},
        {0, HIT_ARMS, 100, 3},   {0, HIT_LEGS, 120, 3},
        {1, HIT_TORSO, 10, 4},   {1, HIT_HEAD, 10, 2},
        {1, HIT_TORSO, 128, 15}, {2, HIT_TORSO, 3, 4},
        {2, HIT_HEAD, 3, 3},     {2, HIT_TORSO, 64, 34},
        {0, HIT_MELEE, 1, 2},    {2, HIT_MELEE, 1, 2}, // the spade, whatever gun is carried
    };
    for (const Case& c : cases) {
        int damage = server_combat_damage(c.weapon, c.type, c.distance);
        // This has to be an assertion that stops the test, because the next expression divides by
        // the damage.
        ASSERT_GT(damage, 0);
        // The integer division rounds up: a damage of 49 gives (100 + 48) / 49 = 3, since two hits
        // would leave 2 health.
        EXPECT_EQ((100 + damage - 1) / damage, c.hits_to_kill)
            << "weapon " << int(c.weapon) << " type " << int(c.type) << " at " << c.distance;
    }
    // Close up the SMG kills sooner than the rifle, far off later.
    auto time_to_kill = [](uint8_t weapon, float distance) {
        const float interval[3] = {0.5f, 0.1f, 1.0f};
        int damage = server_combat_damage(weapon, HIT_TORSO, distance);
        // The first shot costs no waiting, so n hits take n - 1 intervals. Four SMG hits at 10
        // blocks take 3 x 0.1 = 0.3 s, while three rifle hits take 2 x 0.5 = 1 s.
        return float((100 + damage - 1) / damage - 1) * interval[weapon];
    };
    EXPECT_LT(time_to_kill(1, 10), time_to_kill(0, 10));
    EXPECT_GT(time_to_kill(1, 120), time_to_kill(0, 120));
    // A weapon index past the three guns gives no damage. The lambda above must not be called with
    // such an index, as it would divide by zero and read past the interval table.
    EXPECT_EQ(server_combat_damage(3, HIT_TORSO, 1), 0);
}

TEST(CombatRules, ShotsAreCountedAgainstTheRateOfFire) {
    struct Case {
        const char* what;
        float interval;
        int pellets;
        std::vector<double> times;
        std::vector<bool> accepted;
    };
    // Times are in seconds and must not go backwards within a row. The limit has some slack for
    // messages that arrive bunched up: a rifle shot 0.4 s after the last passes although the
    // interval is 0.5 s, but one after 0.01 s does not. For the shotgun the limit applies to whole
    // shots, so eight hits at the same instant count as one.
    const Case cases[] = {
        {"rifle twice at once", 0.5f, 1, {10, 10.01}, {true, false}},
        {"rifle at its rate", 0.5f, 1, {10, 10.5, 11.0}, {true, true, true}},
        {"rifle a little early", 0.5f, 1, {10, 10.4}, {true, true}},
        {"shotgun: eight pellets, not nine",
         1.0f,
         8,
         {5, 5, 5, 5, 5, 5, 5, 5, 5},
         {1, 1, 1, 1, 1, 1, 1, 1, 0}},
        {"shotgun: next shot", 1.0f, 8, {5, 5, 6, 6}, {true, true, true, true}},
        {"SMG stream", 0.1f, 1, {1, 1.1, 1.2, 1.21}, {true, true, true, false}},
    };
    for (const Case& c : cases) {
        // The count of recent hits is kept in the life, so each row starts with an empty one and
        // keeps it for all its hits; the answer for hit i depends on the hits before it.
        PlayerLife life = {};
        for (size_t i = 0; i < c.times.size(); i++)
            EXPECT_EQ(server_combat_rate_ok(&life, false, c.interval, c.pellets, c.times[i]), c.accepted[i])
                << c.what << ", hit " << i;
    }
    // A spade swing right after a shot is its own count.
    PlayerLife life = {};
    // Both calls share one life on purpose. The swing comes 0.05 s after the shot, well inside its
    // own 0.2 s interval, so it passes because the third argument's flag selects a separate count.
    EXPECT_TRUE(server_combat_rate_ok(&life, false, 0.5f, 1, 3.0));
    EXPECT_TRUE(server_combat_rate_ok(&life, true, 0.2f, 1, 3.05));
}

TEST(CombatRules, FallsHurtFromTheSpeedThatPlaysTheHurtSound) {
    // Falling 9 blocks ends just below the speed 0.58, 10 just above it.
    EXPECT_LT(server_combat_landing_speed(9), 0.58f);
    EXPECT_GT(server_combat_landing_speed(10), 0.58f);
    EXPECT_EQ(server_combat_fall_damage(1.2f), 0); // a jump
    EXPECT_EQ(server_combat_fall_damage(9), 0);
    EXPECT_GT(server_combat_fall_damage(10), 0);
    EXPECT_LT(server_combat_fall_damage(20), 100);
    // The process tests below rely on these two bounds: a fall of 20 blocks must leave a healthy
    // player alive, and one of 45 must kill even at full health.
    EXPECT_GE(server_combat_fall_damage(45), 100);
    // A negative height means the player ended higher than he started, which must not turn into
    // damage.
    EXPECT_EQ(server_combat_fall_damage(-30), 0);
    // The centre of the blast does more than a full 100 health, so it kills outright. The damage
    // then falls with distance and has reached zero at 8 blocks.
    EXPECT_EQ(server_combat_grenade_damage(0), 120);
    EXPECT_GT(server_combat_grenade_damage(4), 0);
    EXPECT_EQ(server_combat_grenade_damage(8), 0);
}

// ---- The server process ----

struct ServedMap {
    // The map as it was when the given client joined. Blocks changed later do not show up here; a
    // test that wants them joins another client and builds a second ServedMap from that download.
    VoxelMap map = {};
    explicit ServedMap(const Joined& joined) {
        std::vector<uint8_t> vxl = harness_inflate(joined.compressed_map);
        voxelmap_create(&map, MAP_WIDTH, MAP_HEIGHT, MAP_DEPTH, vxl.data(), vxl.size());
    }
    ~ServedMap() { voxelmap_free(&map); }
    // Store z grows downwards, so the scan starts at the sky and the first solid cell is the
    // surface. A smaller result means higher ground. The scan ends at 63 without testing that
    // cell, so 63 also stands for a column with nothing solid above it.
    int surface(int x, int y) const {
        int z = 0;
        while (z < 63 && !voxelmap_is_solid(const_cast<VoxelMap*>(&map), x, y, z)) z++;
        return z;
    }
};

// Packs integers with the lowest byte first, four bytes each: 258 becomes 2, 1, 0, 0. The cast to
// unsigned before the shift keeps negative values well defined, so -1 becomes four bytes of 255.
std::vector<uint8_t> le32s(std::initializer_list<int32_t> values) {
    std::vector<uint8_t> out;
    for (int32_t v : values)
        for (int i = 0; i < 4; i++) out.push_back(uint8_t(uint32_t(v) >> (8 * i)));
    return out;
}

// The tests use tool 0 for the spade, 1 for blocks, 2 for the gun and 3 for grenades. The server
// judges later hits, blocks and grenades by the tool it was last told.
void set_tool(TestClient* client, uint8_t id, uint8_t tool) {
    client->send(PACKET_SET_TOOL, std::vector<uint8_t>{id, tool});
}

// Sends digging as well as building, depending on the action. The payload is 14 bytes: the player,
// the action and three 4-byte coordinates.
void build(TestClient* client, uint8_t id, uint8_t action, int x, int y, int z) {
    std::vector<uint8_t> p = {id, action};
    std::vector<uint8_t> cell = le32s({x, y, z});
    p.insert(p.end(), cell.begin(), cell.end());
    client->send(PACKET_BLOCK_ACTION, p);
}

void secondary_press(TestClient* client, uint8_t id) {
    client->send(PACKET_WEAPON_INPUT, std::vector<uint8_t>{id, 2});
    client->send(PACKET_WEAPON_INPUT, std::vector<uint8_t>{id, 0});
}

// A right-drag: the secondary press, then the line (`press` false: the line alone).
void line(TestClient* client, uint8_t id, int x1, int y1, int z1, int x2, int y2, int z2, bool press = true) {
    if (press) secondary_press(client, id);
    std::vector<uint8_t> p = {id};
    std::vector<uint8_t> cells = le32s({x1, y1, z1, x2, y2, z2});
    p.insert(p.end(), cells.begin(), cells.end());
    client->send(PACKET_BLOCK_LINE, p);
}

void throw_grenade(TestClient* client, uint8_t id, float fuse, float x, float y, float z) {
    // One byte for the player and seven 4-byte floats make 29 bytes. The floats start at the odd
    // offset 1, so they are copied in as bytes and not written through a float pointer.
    std::vector<uint8_t> p(29, 0);
    p[0] = id;
    const float values[7] = {fuse, x, y, z, 0, 0, 0};
    memcpy(p.data() + 1, values, sizeof values);
    client->send(PACKET_GRENADE, p);
}

// Waits for a message with this id whose first payload byte is `first`.
bool wait_message(TestClient* client, uint8_t id, uint8_t first, Message* out, double seconds = 5.0) {
    double deadline = harness_time() + seconds;
    while (harness_time() < deadline) {
        // The inbox is searched before more is read, so a message that arrived during an earlier
        // wait is found at once. Messages that do not match stay in their order for later waits.
        for (auto it = client->inbox.begin(); it != client->inbox.end(); ++it)
            if (it->id == id && !it->payload.empty() && it->payload[0] == first) {
                *out = *it;
                // Erasing invalidates the iterator, so the message is copied out first and the
                // function returns without touching the loop again.
                client->inbox.erase(it);
                return true;
            }
        client->pump(0.01);
    }
    return false;
}

struct Combat : ::testing::Test {
    ServerProcess server;
    // The one-second respawn keeps the tests short, and it is the last byte expected in the kill
    // messages below. Every test starts a server of its own, so ids, health and the log begin
    // afresh.
    void SetUp() override { ASSERT_TRUE(server.start({"--respawn-time", "1"})) << server.log(); }
    // Each refusal is one log line naming the rule.
    void expect_refused(const std::string& what, size_t from) {
        // The caller takes the log's length before it sends, and the search starts there, so an
        // older line with the same reason cannot satisfy it. Waiting for the line also means the
        // server has dealt with the message before the test changes tool or place.
        EXPECT_TRUE(server.wait_log(what, 5.0, from)) << what << "\n" << server.log().substr(from);
    }
};

TEST_F(Combat, HitsAreCheckedThenHurtAndKill) {
    TestClient a, b, c;
    Joined ja, jb, jc;
    ASSERT_TRUE(harness_join(&a, server.port, 0, "Ann", &ja));
    ASSERT_TRUE(harness_join(&b, server.port, 1, "Bob", &jb));
    ASSERT_TRUE(harness_join(&c, server.port, 0, "Cid", &jc));
    // Side by side in the air above Ann's spawn, where no landing is judged.
    float x = ja.spawn[0], y = ja.spawn[1], z = -10;
    harness_place(&a, x, y, z);
    harness_place(&b, x + 3, y, z);
    harness_place(&c, x, y + 3, z);
    std::string ann = "Player " + std::to_string(ja.id) + ": hit on player ";

    // The spade cannot report a gun hit.
    set_tool(&a, ja.id, 0);
    size_t from = server.log().size();
    harness_hit(&a, jb.id, HIT_TORSO);
    expect_refused(ann + std::to_string(jb.id) + " refused: not holding the gun", from);

    // Two rifle shots in one moment: the first counts, the second is too fast.
    set_tool(&a, ja.id, 2);
    from = server.log().size();
    harness_hit(&a, jb.id, HIT_TORSO);
    harness_hit(&a, jb.id, HIT_TORSO);
    Message hit;
    ASSERT_TRUE(b.wait_for(PACKET_HIT, &hit)) << server.log();
    ASSERT_EQ(hit.payload.size(), 10u);
    EXPECT_EQ(hit.payload[0], 51);
    EXPECT_EQ(hit.payload[1], 1); // by a weapon, from the shooter's position
    EXPECT_EQ(payload_f32(hit, 2), x);
    EXPECT_EQ(payload_f32(hit, 6), y);
    expect_refused("refused: faster than the weapon fires", from);

    struct Refusal {
        TestClient* shooter;
        uint8_t shooter_id, victim, type;
        const char* why;
    };
    const Refusal before_the_kill[] = {
        {&a, ja.id, jc.id, HIT_TORSO, "a teammate"},
        {&a, ja.id, ja.id, HIT_HEAD, "the shooter itself"},
        {&a, ja.id, 31, HIT_HEAD, "no such player"},
        {&a, ja.id, jb.id, 7, "no such hit type"},
    };
    for (const Refusal& r : before_the_kill) {
        from = server.log().size();
        harness_hit(r.shooter, r.victim, r.type);
        expect_refused(std::string(" refused: ") + r.why, from);
    }
    // Far away, out of any gun's reach.
    from = server.log().size();
    harness_place(&a, x + 300, y, z);
    harness_hit(&a, jb.id, HIT_HEAD);
    expect_refused("refused: out of reach", from);
    harness_place(&a, x, y, z);

    // Cid's head shot kills: everyone hears of it, with the respawn time, and the log has one line.
    a.pump(0.1);
    a.discard(PACKET_SET_COLOR);
    from = server.log().size();
    harness_hit(&c, jb.id, HIT_HEAD);
    ASSERT_TRUE(b.wait_for(PACKET_HIT, &hit));
    EXPECT_EQ(hit.payload[0], 0);
    for (TestClient* watcher : {&a, &b, &c}) {
        Message kill;
        ASSERT_TRUE(watcher->wait_for(PACKET_KILL_ACTION, &kill)) << server.log();
        EXPECT_EQ(kill.payload, (std::vector<uint8_t>{jb.id, jc.id, KILL_HEADSHOT, 1}));
    }
    EXPECT_TRUE(server.wait_log("Player " + std::to_string(jc.id) + " 'Cid' killed Player " +
                                    std::to_string(jb.id) + " 'Bob' (rifle, head)",
                                5.0, from));

    const Refusal after_the_kill[] = {
        {&b, jb.id, ja.id, HIT_TORSO, "the shooter is dead"},
        {&a, ja.id, jb.id, HIT_TORSO, "the victim is not alive in a team"},
    };
    for (const Refusal& r : after_the_kill) {
        from = server.log().size();
        harness_hit(r.shooter, r.victim, r.type);
        expect_refused(std::string(" refused: ") + r.why, from);
    }

    // A second later Bob is back on his team with full health, and a newcomer sees Cid's kill.
    Message create;
    ASSERT_TRUE(wait_message(&a, PACKET_CREATE_PLAYER, jb.id, &create, 10.0)) << server.log();
    EXPECT_EQ(int8_t(create.payload[2]), 1);
    a.pump(0.3);
    EXPECT_EQ(a.discard(PACKET_SET_COLOR), 0); // the colour stays what it was
    TestClient late;
    Joined jl;
    ASSERT_TRUE(harness_join(&late, server.port, 99, "", &jl));
    bool seen = false;
    for (const Message& m : jl.existing)
        if (m.payload[0] == jc.id) {
            seen = true;
            EXPECT_EQ(payload_u32(m, 4), 1u);
        }
    EXPECT_TRUE(seen);
}

TEST_F(Combat, TheSpadeKillsInTwoHitsWithinItsReach) {
    TestClient a, b;
    Joined ja, jb;
    ASSERT_TRUE(harness_join(&a, server.port, 0, "Digger", &ja));
    ASSERT_TRUE(harness_join(&b, server.port, 1, "Target", &jb));
    float x = ja.spawn[0], y = ja.spawn[1], z = -10;
    harness_place(&b, x + 2, y, z);
    // From 40 blocks off the swing fails on distance alone, since the spade is in hand and the
    // target is an enemy. The later placement leaves 2 blocks between them.
    harness_place(&a, x + 40, y, z);
    set_tool(&a, ja.id, 0);
    size_t from = server.log().size();
    harness_hit(&a, jb.id, HIT_MELEE);
    expect_refused("refused: out of reach", from);
    harness_place(&a, x, y, z);
    // The gun cannot report a spade hit.
    set_tool(&a, ja.id, 2);
    from = server.log().size();
    harness_hit(&a, jb.id, HIT_MELEE);
    expect_refused("refused: not holding the spade", from);
    set_tool(&a, ja.id, 0);
    harness_hit(&a, jb.id, HIT_MELEE);
    Message hit, kill;
    ASSERT_TRUE(b.wait_for(PACKET_HIT, &hit));
    EXPECT_EQ(hit.payload[0], 50);
    // The next swing is allowed after a fifth of a second: the test waits for the server to accept it.
    double deadline = harness_time() + 10.0;
    // Swings sent too early are refused and do no harm, so the loop repeats one after each 0.05 s
    // wait until the kill arrives, or gives up after ten seconds.
    while (!b.wait_for(PACKET_KILL_ACTION, &kill, 0.05) && harness_time() < deadline)
        harness_hit(&a, jb.id, HIT_MELEE);
    ASSERT_EQ(kill.id, PACKET_KILL_ACTION) << server.log();
    EXPECT_EQ(kill.payload, (std::vector<uint8_t>{jb.id, ja.id, KILL_SPADE, 1}));
    EXPECT_TRUE(
        server.wait_log("'Digger' killed Player " + std::to_string(jb.id) + " 'Target' (spade)", 5.0));
}

TEST_F(Combat, TeamAndWeaponChangesTakeEffectThroughADeath) {
    TestClient a, watcher;
    Joined ja, jw;
    ASSERT_TRUE(harness_join(&a, server.port, 0, "Switcher", &ja));
    ASSERT_TRUE(harness_join(&watcher, server.port, 1, "Watcher", &jw));
    a.send(PACKET_CHANGE_TEAM, std::vector<uint8_t>{ja.id, 1});
    Message kill, create;
    ASSERT_TRUE(watcher.wait_for(PACKET_KILL_ACTION, &kill)) << server.log();
    // A death by one's own change names the same player as victim and killer, and has a kill type
    // of its own.
    EXPECT_EQ(kill.payload, (std::vector<uint8_t>{ja.id, ja.id, KILL_TEAM_CHANGE, 1}));
    // Asked while dead: no second death; the respawn brings both changes.
    a.send(PACKET_CHANGE_WEAPON, std::vector<uint8_t>{ja.id, 2});
    ASSERT_TRUE(wait_message(&watcher, PACKET_CREATE_PLAYER, ja.id, &create, 10.0)) << server.log();
    EXPECT_EQ(create.payload[1], 2);
    EXPECT_EQ(int8_t(create.payload[2]), 1);
    // The respawn message has already been read, so a second death sent before it would be in the
    // inbox by now. None there means the weapon change joined the death already under way.
    EXPECT_EQ(watcher.discard(PACKET_KILL_ACTION), 0);
    // A weapon change alone is its own kill type.
    a.send(PACKET_CHANGE_WEAPON, std::vector<uint8_t>{ja.id, 1});
    ASSERT_TRUE(watcher.wait_for(PACKET_KILL_ACTION, &kill));
    EXPECT_EQ(kill.payload, (std::vector<uint8_t>{ja.id, ja.id, KILL_WEAPON_CHANGE, 1}));
    ASSERT_TRUE(wait_message(&watcher, PACKET_CREATE_PLAYER, ja.id, &create, 10.0));
    EXPECT_EQ(create.payload[1], 1);
    EXPECT_TRUE(server.wait_log("'Switcher' changed teams", 1.0));
    EXPECT_TRUE(server.wait_log("'Switcher' changed weapons", 1.0));
    // A spectator joins a team at once.
    TestClient s;
    Joined js;
    ASSERT_TRUE(harness_join(&s, server.port, -1, "Looker", &js));
    // This takes the message from the spectator's own join out of the inbox. Without it the next
    // wait would find that one and read team -1 instead of 0.
    ASSERT_TRUE(wait_message(&watcher, PACKET_CREATE_PLAYER, js.id, &create));
    s.send(PACKET_CHANGE_TEAM, std::vector<uint8_t>{js.id, 0});
    ASSERT_TRUE(wait_message(&watcher, PACKET_CREATE_PLAYER, js.id, &create, 10.0));
    EXPECT_EQ(int8_t(create.payload[2]), 0);
    // A spectator has no life to end, so the change must not announce a death.
    EXPECT_EQ(watcher.discard(PACKET_KILL_ACTION), 0);
}

TEST_F(Combat, FallsHurtAndTheBaseRestocks) {
    TestClient a, watcher;
    Joined ja, jw;
    ASSERT_TRUE(harness_join(&a, server.port, 0, "Faller", &ja));
    ASSERT_TRUE(harness_join(&watcher, server.port, 1, "Watcher", &jw));
    ServedMap served(ja);
    float x = ja.spawn[0], y = ja.spawn[1];
    // Store z is the top face of the ground and the feet are 2.25 below the position, so 2.3 puts
    // them just clear of it. A surface at 50 gives 47.7, with the feet at 49.95.
    float ground = float(served.surface(int(x), int(y))) - 2.3f; // standing on the spawn column
    // A jump's height does nothing; twenty blocks hurt (no direction: kind 0).
    harness_place(&a, x, y, ground - 1.2f);
    harness_place(&a, x, y, ground);
    // The server sees nothing but the reported positions, so a fall is a high place followed by
    // one on the ground. Smaller z is higher, hence the minus.
    harness_place(&a, x, y, ground - 20);
    harness_place(&a, x, y, ground);
    Message hit;
    ASSERT_TRUE(a.wait_for(PACKET_HIT, &hit)) << server.log();
    EXPECT_EQ(hit.payload[1], 0);
    int health = hit.payload[0];
    EXPECT_GT(health, 0);
    EXPECT_LT(health, 100);
    // The loss must match a single 20-block fall exactly. Any harm from the 1.2-block jump before
    // it would make it larger.
    EXPECT_EQ(100 - health, server_combat_fall_damage(20)) << "the jump hurt too";

    // Hovering over the own base restocks.
    const Message& state = ja.state;
    // The player joined team 0, whose base is stored in the state message as three floats from
    // offset 59.
    float base[3] = {payload_f32(state, 59), payload_f32(state, 63), payload_f32(state, 67)};
    harness_place(&a, base[0], base[1], base[2] - 3.0f);
    Message restock;
    ASSERT_TRUE(a.wait_for(PACKET_RESTOCK, &restock)) << server.log();
    EXPECT_EQ(restock.payload, std::vector<uint8_t>{ja.id});

    // From far up, a fall kills.
    harness_place(&a, x, y, ground - 45);
    harness_place(&a, x, y, ground);
    Message kill;
    ASSERT_TRUE(watcher.wait_for(PACKET_KILL_ACTION, &kill)) << server.log();
    EXPECT_EQ(kill.payload, (std::vector<uint8_t>{ja.id, ja.id, KILL_FALL, 1}));
    EXPECT_TRUE(server.wait_log("'Faller' fell too far", 5.0));
}

TEST_F(Combat, BlocksAreCountedReachedAndHeld) {
    TestClient a;
    Joined ja;
    ASSERT_TRUE(harness_join(&a, server.port, 0, "Mason", &ja));
    ServedMap served(ja);
    // An area of 11 x 5 columns near the spawn; one level above its highest point is air all over.
    int bx = int(ja.spawn[0]) + 4, by = int(ja.spawn[1]);
    int s = 63, x0 = bx, y0 = by;
    for (int j = 0; j < 5; j++)
        for (int i = 0; i < 11; i++)
            if (served.surface(bx + i, by + j) < s) {
                s = served.surface(bx + i, by + j);
                x0 = bx + i, y0 = by + j;
            }
    ASSERT_GT(s, 8);
    int level = s - 1;
    harness_place(&a, float(bx) + 5.5f, float(by) + 2.5f, float(s) - 4);
    std::string mason = "Player " + std::to_string(ja.id) + ": block ";

    struct Refusal {
        uint8_t tool, action;
        int x, y, z;
        const char* why;
    };
    const Refusal refusals[] = {
        {2, BLOCK_BUILD, x0, y0, level, "not holding blocks"},
        {1, BLOCK_BUILD, x0, y0, 62, "too low"},
        {1, BLOCK_BUILD, x0, y0, 63, "too low"},
        {1, BLOCK_BUILD, bx + 30, by, level, "out of reach"},
        {1, BLOCK_BUILD, x0, y0, s, "the cell is taken"},
        {1, BLOCK_BUILD, bx + 5, by + 2, s - 8, "nothing to hold it"},
        {1, BLOCK_DESTROY, x0, y0, s, "not holding the spade or a gun"},
        {2, BLOCK_DESTROY_COLUMN, x0, y0, s, "not holding the spade"},
        {0, BLOCK_DESTROY, bx + 20, by, served.surface(bx + 20, by), "out of reach"},
    };
    for (const Refusal& r : refusals) {
        set_tool(&a, ja.id, r.tool);
        size_t from = server.log().size();
        build(&a, ja.id, r.action, r.x, r.y, r.z);
        expect_refused(mason + "action " + std::to_string(r.action) + " at (" + std::to_string(r.x) + ", " +
                           std::to_string(r.y) + ", " + std::to_string(r.z) + ") refused: " + r.why,
                       from);
    }
    EXPECT_EQ(a.discard(PACKET_BLOCK_ACTION), 0);

    // 50 blocks: one on the ground, then four lines of 11 along the rows, nearest row first.
    set_tool(&a, ja.id, 1);
    build(&a, ja.id, BLOCK_BUILD, x0, y0, level);
    Message echo;
    ASSERT_TRUE(a.wait_for(PACKET_BLOCK_ACTION, &echo)) << server.log();
    EXPECT_TRUE(server.wait_log(mason + "action 0 at (" + std::to_string(x0) + ", " + std::to_string(y0) +
                                    ", " + std::to_string(level) + "), 49 blocks left\n",
                                5.0))
        << server.log();

    // A line needs a secondary press with the blocks in hand, one line per press.
    size_t from = server.log().size();
    line(&a, ja.id, bx, y0, level, bx + 10, y0, level, false);
    expect_refused("refused: no secondary press with the block tool", from);
    set_tool(&a, ja.id, 2);
    secondary_press(&a, ja.id);
    set_tool(&a, ja.id, 1);
    from = server.log().size();
    line(&a, ja.id, bx, y0, level, bx + 10, y0, level, false);
    expect_refused("refused: no secondary press with the block tool", from);
    EXPECT_EQ(a.discard(PACKET_BLOCK_LINE), 0);

    // Rows outwards from the block's row, so that each touches one built before it. The first runs
    // through the block already there and takes only the ten it fills.
    int sent = 0;
    for (int d : {0, 1, -1, 2, -2, 3, -3, 4, -4}) {
        int row = y0 + d;
        if (row < by || row >= by + 5 || sent == 4) continue;
        line(&a, ja.id, bx, row, level, bx + 10, row, level);
        ASSERT_TRUE(a.wait_for(PACKET_BLOCK_LINE, &echo)) << server.log();
        if (sent == 0) {
            EXPECT_TRUE(server.wait_log("), 10 built, 39 blocks left\n", 5.0)) << server.log();
            from = server.log().size();
            line(&a, ja.id, bx, row - 1, level, bx + 10, row - 1, level, false);
            expect_refused("refused: no secondary press with the block tool", from);
        }
        sent++;
    }
    ASSERT_EQ(sent, 4);
    // Six left: a line of eleven costs too much and costs nothing.
    from = server.log().size();
    line(&a, ja.id, bx, y0, level - 1, bx + 10, y0, level - 1);
    expect_refused("refused: not enough blocks", from);
    for (int i = 0; i < 6; i++) {
        build(&a, ja.id, BLOCK_BUILD, bx + i, y0, level - 1);
        ASSERT_TRUE(a.wait_for(PACKET_BLOCK_ACTION, &echo)) << i << server.log();
    }
    from = server.log().size();
    build(&a, ja.id, BLOCK_BUILD, bx + 6, y0, level - 1);
    expect_refused("refused: no blocks left", from);
    // The spade's dig gives one back; a shot's does not. The spade reaches less far.
    harness_place(&a, float(bx) + 0.5f, float(y0) + 0.5f, float(s) - 4);
    set_tool(&a, ja.id, 0);
    build(&a, ja.id, BLOCK_DESTROY, bx, y0, level - 1);
    ASSERT_TRUE(a.wait_for(PACKET_BLOCK_ACTION, &echo));
    EXPECT_TRUE(server.wait_log("), 1 blocks left\n", 5.0)) << server.log();
    set_tool(&a, ja.id, 1);
    build(&a, ja.id, BLOCK_BUILD, bx + 6, y0, level - 1);
    ASSERT_TRUE(a.wait_for(PACKET_BLOCK_ACTION, &echo)) << server.log();
    EXPECT_EQ(echo.payload[1], BLOCK_BUILD);
    set_tool(&a, ja.id, 2);
    build(&a, ja.id, BLOCK_DESTROY, bx + 1, y0, level - 1);
    ASSERT_TRUE(a.wait_for(PACKET_BLOCK_ACTION, &echo));
    set_tool(&a, ja.id, 1);
    from = server.log().size();
    build(&a, ja.id, BLOCK_BUILD, bx + 1, y0, level - 1);
    expect_refused("refused: no blocks left", from);
}

TEST_F(Combat, GrenadesExplodeAfterTheirFuse) {
    TestClient a, b, c;
    Joined ja, jb, jc;
    ASSERT_TRUE(harness_join(&a, server.port, 0, "Thrower", &ja));
    ASSERT_TRUE(harness_join(&b, server.port, 1, "Victim", &jb));
    ASSERT_TRUE(harness_join(&c, server.port, 0, "Miner", &jc));
    ServedMap served(ja);
    float x = ja.spawn[0], y = ja.spawn[1], z = -10;
    // The grenade goes off beside Bob, and 2.9 blocks away the thrower should be hurt but not
    // killed.
    harness_place(&a, x + 2.9f, y, z);
    harness_place(&b, x, y, z);
    // Not while holding the gun.
    size_t from = server.log().size();
    throw_grenade(&a, ja.id, 0.2f, x, y, z + 0.5f);
    expect_refused("grenade refused: not holding a grenade", from);
    set_tool(&a, ja.id, 3);
    throw_grenade(&a, ja.id, 0.2f, x, y, z + 0.5f);
    Message relayed, kill;
    ASSERT_TRUE(b.wait_for(PACKET_GRENADE, &relayed)) << server.log();
    EXPECT_EQ(relayed.payload[0], ja.id);
    ASSERT_TRUE(b.wait_for(PACKET_KILL_ACTION, &kill)) << server.log();
    EXPECT_EQ(kill.payload, (std::vector<uint8_t>{jb.id, ja.id, KILL_GRENADE, 1}));
    Message hit;
    ASSERT_TRUE(a.wait_for(PACKET_HIT, &hit)); // the thrower stood too close
    EXPECT_GT(hit.payload[0], 0);
    EXPECT_LT(hit.payload[0], 100);

    // On the ground it blows a 3 x 3 x 3 hole into the map.
    // Dry ground, so that all three layers of the hole can go.
    int gx = 0, gy = 0;
    // Looks outwards from the spawn, straight ahead and along both diagonals, for the first column
    // whose surface is at 58 or higher up; gx staying 0 means not found yet. The hole then ends at
    // z 59 at the lowest.
    for (int d = 20; d < 200 && gx == 0; d++)
        for (int dy : {0, d, -d})
            if (gx == 0 && served.surface(int(x) + d, int(y) + dy) <= 58) gx = int(x) + d, gy = int(y) + dy;
    int s = served.surface(gx, gy);
    ASSERT_LE(s, 58);
    harness_place(&c, float(gx) + 0.5f, float(gy) + 0.5f, float(s) - 3.5f);
    set_tool(&c, jc.id, 3);
    // With no fuse it goes off at once, half a block inside the surface cell, so that cell is the
    // centre of the hole.
    throw_grenade(&c, jc.id, 0, float(gx) + 0.5f, float(gy) + 0.5f, float(s) + 0.5f);
    // These two use up the stock of three. Their 3-second fuses keep them from going off before
    // the first, so the first block message from this player is about the hole on the ground.
    for (int i = 0; i < 2; i++)
        throw_grenade(&c, jc.id, 3, float(gx) + 0.5f, float(gy) + 0.5f, float(s) - 4.5f);
    from = server.log().size();
    throw_grenade(&c, jc.id, 3, float(gx) + 0.5f, float(gy) + 0.5f, float(s) - 4.5f);
    expect_refused("grenade refused: no grenades left", from);
    Message cube;
    ASSERT_TRUE(wait_message(&a, PACKET_BLOCK_ACTION, jc.id, &cube)) << server.log();
    // The hole is announced as one message with its centre cell, not as one for each of the 27
    // cells.
    std::vector<uint8_t> expected = {jc.id, BLOCK_DESTROY_CUBE};
    std::vector<uint8_t> cell = le32s({gx, gy, s});
    expected.insert(expected.end(), cell.begin(), cell.end());
    EXPECT_EQ(cube.payload, expected);
    TestClient late;
    Joined jl;
    ASSERT_TRUE(harness_join(&late, server.port, 99, "", &jl));
    ServedMap after(jl);
    // A fresh download shows the server's own map. The cell at s - 1 was air before; s and s + 1
    // show that the blast dug.
    for (int dz = -1; dz <= 1; dz++) EXPECT_FALSE(voxelmap_is_solid(&after.map, gx, gy, s + dz)) << dz;
}

} // namespace
