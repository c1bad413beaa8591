// SPDX-License-Identifier: GPL-3.0-or-later
// weapons_test.cpp -- the tools on small fixture maps: hit boxes per part, block damage and its destroy
// request, pellets and their messages, the magazine, reloads, block placement and lines, tool choice
#include "audio/sound.h"
#include "core/clock.h"
#include "core/config.h"
#include "core/input.h"
#include "game/camera.h"
#include "game/chat.h"
#include "game/particle.h"
#include "game/player.h"
#include "game/weapons.h"
#include "world/map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// What the tools asked for, in order.
struct Record {
    std::vector<std::string> sounds;
    std::vector<std::string> messages; // "orientation", "hit 3 1", "block 1 105 100 52", ...
    uint8_t reported_fire = 0;
    int fire_reports = 0;
    int count(const std::string& prefix) const {
        int n = 0;
        for (const std::string& m : messages) n += m.rfind(prefix, 0) == 0;
        return n;
    }
    int sound_count(const std::string& name) const {
        int n = 0;
        for (const std::string& s : sounds) n += s == name;
        return n;
    }
};
Record record;
double fake_clock = 0;

std::string cell_text(const int32_t c[3]) {
    return std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]);
}

void install_recorders(bool online) {
    weapon_hooks = {};
    weapon_hooks.connected = online ? +[] { return true; } : +[] { return false; };
    weapon_hooks.report_fire = [](uint8_t fire) {
        // As the state sync: only a change goes out.
        if (fire == record.reported_fire) return;
        record.reported_fire = fire;
        record.fire_reports++;
    };
    weapon_hooks.send_orientation = [](const float*) { record.messages.push_back("orientation"); };
    weapon_hooks.send_hit = [](uint8_t victim, uint8_t type) {
        record.messages.push_back("hit " + std::to_string(victim) + " " + std::to_string(type));
    };
    weapon_hooks.send_block_action = [](uint8_t action, const int32_t cell[3]) {
        record.messages.push_back("block " + std::to_string(action) + " " + cell_text(cell));
    };
    weapon_hooks.send_block_line = [](const int32_t a[3], const int32_t b[3]) {
        record.messages.push_back("line " + cell_text(a) + " " + cell_text(b));
    };
    weapon_hooks.send_reload = [](uint8_t clip, uint8_t reserve) {
        record.messages.push_back("reload " + std::to_string(clip) + " " + std::to_string(reserve));
    };
    sound_named_recorder = [](const char* name, const float*) { record.sounds.push_back(name); };
}

// An empty map with a floor at store z 62 and a wall of store column x 105, y 100 (world heights 0 to
// 23) five blocks in front of the local player, who stands at world (100.5, 10, 100.5) facing +x.
struct Tools : ::testing::Test {
    void SetUp() override {
        static bool effects = false;
        if (!effects) effects_init();
        effects = true;
        effects_clear();
        voxelmap_free(&map);
        voxelmap_create(&map, 512, 512, 64, nullptr, 0);
        for (int y = 90; y < 110; y++)
            for (int x = 90; x < 110; x++) voxelmap_set(&map, x, y, 62, 0x808080);
        for (int z = 40; z < 63; z++) voxelmap_set(&map, 105, 100, z, 0x204060);
        game_reset_players();
        weapons_reset();
        record = Record{};
        install_recorders(true);
        fake_clock = 0;
        window_clock = [] { return fake_clock; };
        local_player = LocalPlayer{}; // player 0, nothing reloading, no damage shown
        me = spawn(0, 100.5f, 10, 100.5f, 0);
        camera_mode = CAMERAMODE_FPS;
        face(1, 0, 0);
        settings.render_distance = 128;
        settings.hold_down_sights = 0;
        local_refill();
        local_player.blocks = 50;
    }
    void TearDown() override {
        weapon_hooks = {};
        window_clock = nullptr;
    }

    Player* spawn(int id, float x, float height, float z, int team) {
        Player* p = &match.players[id];
        memset(p, 0, sizeof *p);
        p->connected = p->alive = true;
        p->team = int8_t(team);
        p->pos[0] = p->pos_smooth[0] = x;
        p->pos[1] = p->pos_smooth[1] = height;
        p->pos[2] = p->pos_smooth[2] = z;
        p->orientation[0] = 1;
        p->held_tool = TOOL_GUN;
        p->item_switch_time = p->item_use_time = -100;
        return p;
    }

    // The local player and the camera look along a direction given in world axes.
    void face(float x, float y, float z) {
        float length = sqrtf(x * x + y * y + z * z);
        me->orientation[0] = x / length, me->orientation[1] = y / length, me->orientation[2] = z / length;
        camera_rot_y = acosf(me->orientation[1]);
        camera_rot_x = atan2f(me->orientation[0], me->orientation[2]);
        camera_x = me->pos_smooth[0];
        camera_y = me->pos_smooth[1] + 1.1f;
        camera_z = me->pos_smooth[2];
    }

    void arm(uint8_t weapon) {
        me->weapon = weapon;
        local_player.ammo_clip = uint8_t(weapon_clip_size(weapon));
        local_player.ammo_reserve = uint8_t(weapon_reserve_size(weapon));
    }

    // Runs weapons_update every 1/60 s from `from` to `to` seconds.
    void run(float from, float to) {
        for (int i = 0; from + float(i) / 60 <= to; i++) {
            fake_clock = from + float(i) / 60;
            weapons_update(float(fake_clock));
        }
    }

    Player* me = nullptr;
};

TEST_F(Tools, HitBoxesTellHeadTorsoArmsAndLegsApartStandingAndCrouching) {
    struct Case {
        const char* what;
        bool crouched;
        float height_above_base; // of a ray from the front towards the player
        float across;            // world z offset of the ray
        bool hit;
        uint8_t type;
    };
    const Case cases[] = {
        {"head", false, 0.3f, 0, true, HIT_HEAD},
        {"torso", false, -0.3f, 0, true, HIT_TORSO},
        {"legs", false, -1.4f, 0, true, HIT_LEGS},
        {"arms", false, -0.3f, 0.45f, true, HIT_ARMS},
        {"over the head", false, 0.7f, 0, false, 0},
        {"beside the body", false, -0.3f, 1.0f, false, 0},
        {"crouched head", true, 0.3f, 0, true, HIT_HEAD},
        {"crouched torso", true, -0.5f, 0, true, HIT_TORSO},
        {"crouched legs", true, -0.9f, 0, true, HIT_LEGS},
        {"under crouched legs", true, -1.3f, 0, false, 0},
    };
    Player* target = spawn(1, 120.5f, 20, 120.5f, 1);
    for (const Case& c : cases) {
        target->input_keys = c.crouched ? INPUT_CROUCH : 0;
        float base = 20 + (c.crouched ? 0.8f : 0.85f);
        const float origin[3] = {125.5f, base + c.height_above_base, 120.5f + c.across};
        const float dir[3] = {-1, 0, 0};
        PlayerPose pose;
        player_pose(1, 0, &pose);
        PlayerHitParts parts;
        bool hit = player_hit_test(pose, origin, dir, &parts);
        uint8_t type = 99;
        float distance = 0;
        EXPECT_EQ(hit && player_hit_choose(parts, &type, &distance), c.hit) << c.what;
        if (!c.hit) continue;
        EXPECT_EQ(type, c.type) << c.what;
        EXPECT_GT(distance, 4.0f) << c.what;
        EXPECT_LT(distance, 6.0f) << c.what;
        // The whole ray cast finds the same player and part, and never the shooter itself.
        RaycastResult result;
        raycast(&result, 0, origin, dir, WEAPON_RAY_LENGTH);
        EXPECT_EQ(result.kind, RAYCAST_PLAYER) << c.what;
        EXPECT_EQ(result.player, 1) << c.what;
        EXPECT_EQ(result.hit_type, c.type) << c.what;
        raycast(&result, 1, origin, dir, WEAPON_RAY_LENGTH);
        EXPECT_NE(result.kind, RAYCAST_PLAYER) << c.what;
    }
    // The spade reaches 4 blocks: the same player 5 away is out of reach; dead players are not hit.
    RaycastResult result;
    const float origin[3] = {125.5f, 20.55f, 120.5f}, dir[3] = {-1, 0, 0};
    raycast(&result, 0, origin, dir, SPADE_RAY_LENGTH);
    EXPECT_EQ(result.kind, RAYCAST_NOTHING);
    target->alive = false;
    raycast(&result, 0, origin, dir, WEAPON_RAY_LENGTH);
    EXPECT_EQ(result.kind, RAYCAST_NOTHING);
}

TEST_F(Tools, TheNearerOfABlockAndAPlayerWins) {
    // A player behind the wall is covered by it; one in front of it is hit.
    Player* behind = spawn(1, 107.5f, 10, 100.5f, 1);
    RaycastResult result;
    const float origin[3] = {100.5f, 11.1f, 100.5f}, dir[3] = {1, 0, 0};
    raycast(&result, 0, origin, dir, WEAPON_RAY_LENGTH);
    EXPECT_EQ(result.kind, RAYCAST_BLOCK);
    EXPECT_EQ(result.cell[0], 105);
    EXPECT_EQ(result.cell[1], 11);
    EXPECT_EQ(result.cell[2], 100);
    EXPECT_NEAR(result.distance, 4.5f, 1e-4f);
    behind->pos_smooth[0] = 103.5f;
    raycast(&result, 0, origin, dir, WEAPON_RAY_LENGTH);
    EXPECT_EQ(result.kind, RAYCAST_PLAYER);
}

TEST_F(Tools, TheCrosshairNamesThePlayerInViewButNotTheOneWhoseEyesItLooksThrough) {
    // A teammate three blocks ahead, its head at the camera's height; an enemy beside the line.
    spawn(1, 103.5f, 10.25f, 100.5f, 0);
    spawn(2, 103.5f, 10, 103.5f, 1);
    weapons_crosshair_update(0);
    EXPECT_EQ(crosshair_target.kind, RAYCAST_PLAYER);
    EXPECT_EQ(crosshair_target.player, 1);
    EXPECT_EQ(crosshair_target.hit_type, HIT_HEAD);
    // Farther than the render distance + 2 it is not looked for.
    settings.render_distance = 0;
    weapons_crosshair_update(0);
    EXPECT_EQ(crosshair_target.kind, RAYCAST_NOTHING);
    settings.render_distance = 128;
    // A spectator following player 1 in first person looks from inside its head: not a target.
    me->team = -1;
    camera_mode = CAMERAMODE_SPECTATOR;
    follow_player = 1;
    follow_first_person = true;
    camera_x = 103.5f, camera_y = 10.25f + 1.1f, camera_z = 100.5f;
    weapons_crosshair_update(0);
    EXPECT_EQ(crosshair_target.kind, RAYCAST_NOTHING);
    follow_first_person = false;
    weapons_crosshair_update(0);
    EXPECT_EQ(crosshair_target.player, 1);
}

TEST_F(Tools, RifleHitsDamageABlockAndAskForItsDestructionOnce) {
    arm(WEAPON_RIFLE);
    struct Shot {
        float time;
        int damage;
        int destroys; // requests so far
    };
    const Shot shots[] = {
        {1.0f, 50, 0},
        {1.6f, 100, 1}, // the second hit brings it to 100
        {2.2f, 100, 1}, // within 5 s of the request: nothing more
        {7.0f, 100, 2}, // the server never answered: ask again
    };
    for (const Shot& shot : shots) {
        fake_clock = shot.time;
        weapon_fire(shot.time);
        BlockDamage* entry = hashtable_get(&block_damage, block_damage_key(105, 11, 100));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->damage, shot.damage) << shot.time;
        EXPECT_EQ(record.count("block 1 105 100 52"), shot.destroys) << shot.time;
    }
    EXPECT_EQ(record.count("block"), 2); // nothing else
    EXPECT_EQ(record.sound_count("semishoot"), 4);
    // The floor's top layers only take damage.
    face(0, -1, 0.0001f);
    weapons_reset();
    for (int i = 0; i < 3; i++) weapon_fire(10 + i);
    EXPECT_EQ(record.count("block"), 2);
}

TEST_F(Tools, AShotgunShotSendsEightDirectionsAndOneFireReport) {
    arm(WEAPON_SHOTGUN);
    me->input_fire = FIRE_PRIMARY;
    weapon_fire(1);
    EXPECT_EQ(record.count("orientation"), 8);
    EXPECT_EQ(record.fire_reports, 1);
    // The eight pellets spread around the aim but all strike the wall.
    int cells = 0, elsewhere = 0;
    hashtable_each(&block_damage, [&](uint32_t key, const BlockDamage&) {
        cells++;
        elsewhere += (key >> 8 & 0xFFF) != 105;
    });
    EXPECT_GE(cells, 1);
    EXPECT_EQ(elsewhere, 0);
    // The same bits again are not reported again.
    weapon_fire(2);
    EXPECT_EQ(record.fire_reports, 1);
    EXPECT_EQ(record.count("orientation"), 16);
}

TEST_F(Tools, AnSmgEmptiesItsThirtyRoundsThenClicksEmpty) {
    arm(WEAPON_SMG);
    me->input_fire = FIRE_PRIMARY;
    run(0, 4);
    EXPECT_EQ(record.sound_count("smgshoot"), 30);
    EXPECT_EQ(local_player.ammo_clip, 0);
    EXPECT_EQ(record.count("orientation"), 30);
    fake_clock = 4.5;
    tool_button(MOUSE_LEFT, true, 4.5f);
    EXPECT_EQ(record.sound_count("empty"), 1);
    EXPECT_STREQ(center_message.text, "RELOAD");
    EXPECT_EQ(center_message.color, 0x0000FFu);
    EXPECT_FLOAT_EQ(center_message.duration, 0.4f);
    // Each wall cell the stream broke was asked for once.
    int broken = 0;
    hashtable_each(&block_damage, [&](uint32_t, const BlockDamage& d) { broken += d.damage == 100; });
    EXPECT_GE(broken, 1);
    EXPECT_EQ(record.count("block 1"), broken);
}

TEST_F(Tools, ReloadsFillTheClipShellByShellOrAllAtOnce) {
    arm(WEAPON_SHOTGUN);
    local_player.ammo_clip = 2;
    local_player.ammo_reserve = 10;
    weapon_reload(0);
    EXPECT_TRUE(local_player.reloading);
    EXPECT_EQ(record.messages.back(), "reload 2 10");
    struct Step {
        float time;
        int clip;
    };
    const Step steps[] = {{0.4f, 2}, {0.55f, 3}, {1.1f, 4}, {1.65f, 5}, {2.2f, 6}};
    float from = 0;
    for (const Step& s : steps) {
        run(from, s.time);
        from = s.time + 1.0f / 60;
        EXPECT_EQ(local_player.ammo_clip, s.clip) << s.time;
    }
    EXPECT_FALSE(local_player.reloading);
    EXPECT_EQ(local_player.ammo_reserve, 6);
    EXPECT_EQ(record.sound_count("shotgunreload"), 4); // one per shell
    EXPECT_EQ(record.sounds.back(), "cock");
    // A full clip does not reload.
    weapon_reload(3);
    EXPECT_FALSE(local_player.reloading);

    // The rifle takes what the reserve has, after 2.5 s.
    arm(WEAPON_RIFLE);
    local_player.ammo_clip = 3;
    local_player.ammo_reserve = 4;
    weapon_reload(10);
    run(10, 12.4f);
    EXPECT_EQ(local_player.ammo_clip, 3);
    run(12.45f, 12.6f);
    EXPECT_EQ(local_player.ammo_clip, 7);
    EXPECT_EQ(local_player.ammo_reserve, 0);
    EXPECT_FALSE(local_player.reloading);
}

TEST_F(Tools, ALeftClickCancelsAShotgunReload) {
    arm(WEAPON_SHOTGUN);
    local_player.ammo_clip = 1;
    weapon_reload(0);
    run(0, 0.6f);
    tool_button(MOUSE_LEFT, true, 0.6f);
    EXPECT_FALSE(local_player.reloading);
    EXPECT_EQ(local_player.ammo_clip, 2);
}

TEST_F(Tools, BlocksGoOnlyWhereAPersonCouldPutThem) {
    struct Case {
        float eye;   // camera height
        int cell[3]; // world
        bool allowed;
    };
    const Case cases[] = {
        {2.6f, {101, 2, 100}, true},    {2.6f, {101, 1, 100}, false},   {2.6f, {101, 0, 100}, false},
        {11.1f, {104, 11, 100}, true},  {11.1f, {105, 11, 100}, false}, // 5 blocks away
        {11.1f, {103, 14, 103}, false},                                 // 5.4 blocks away
    };
    for (const Case& c : cases) {
        camera_x = 100.5f, camera_y = c.eye, camera_z = 100.5f;
        EXPECT_EQ(block_target_in_reach(c.cell), c.allowed)
            << c.cell[0] << " " << c.cell[1] << " " << c.cell[2];
    }
    face(1, 0, 0);

    // Holding the left button with blocks in hand places one before the wall, then waits.
    me->held_tool = TOOL_BLOCK;
    me->input_fire = FIRE_PRIMARY;
    run(1, 1.4f);
    EXPECT_EQ(record.count("block 0 104 100 52"), 1);
    EXPECT_EQ(local_player.blocks, 49);
    // The floor nine blocks below is out of reach.
    face(0, -1, 0.0001f);
    run(2, 2.2f);
    EXPECT_EQ(record.count("block 0"), 1);
}

TEST_F(Tools, ABlockLineCostsTheCellsItFillsAndIsRefusedWhenTooCostly) {
    me->held_tool = TOOL_BLOCK;
    // Down the face of the wall, from the cell before it at eye height to the one three lower: four.
    face(1, 0, 0);
    tool_button(MOUSE_RIGHT, true, 1);
    ASSERT_TRUE(weapon_state.block_line_active);
    // The press reaches the server at once, so that it takes the line that follows.
    EXPECT_EQ(record.reported_fire, FIRE_SECONDARY);
    face(4.0f, -2.0f, 0.0001f);
    local_player.blocks = 3;
    tool_button(MOUSE_RIGHT, false, 1.5f);
    EXPECT_EQ(record.count("line"), 0);
    EXPECT_EQ(local_player.blocks, 3);
    EXPECT_FALSE(weapon_state.block_line_active);
    // One of the four is solid already: the line costs the three it fills.
    local_player.blocks = 20;
    voxelmap_set(&map, 104, 100, 53, 0x204060);
    record.reported_fire = 0;
    face(1, 0, 0);
    tool_button(MOUSE_RIGHT, true, 2);
    EXPECT_EQ(record.reported_fire, FIRE_SECONDARY);
    face(4.0f, -2.0f, 0.0001f);
    tool_button(MOUSE_RIGHT, false, 2.5f);
    EXPECT_EQ(record.messages, std::vector<std::string>{"line 104 100 52 104 100 55"});
    EXPECT_EQ(local_player.blocks, 17);
}

TEST_F(Tools, TheWheelSkipsToolsThatCannotBeUsed) {
    struct Case {
        int from, blocks, clip, reserve, grenades;
        double dy;
        int to;
    };
    const Case cases[] = {
        {TOOL_GUN, 50, 10, 50, 3, -1, TOOL_GRENADE}, {TOOL_GUN, 50, 10, 50, 3, 1, TOOL_BLOCK},
        {TOOL_GUN, 50, 10, 50, 0, -1, TOOL_SPADE},   {TOOL_SPADE, 0, 10, 50, 3, -1, TOOL_GUN},
        {TOOL_SPADE, 0, 0, 0, 0, -1, TOOL_SPADE},
    };
    for (const Case& c : cases) {
        me->held_tool = uint8_t(c.from);
        me->item_switching = false;
        local_player.blocks = uint8_t(c.blocks);
        local_player.ammo_clip = uint8_t(c.clip);
        local_player.ammo_reserve = uint8_t(c.reserve);
        local_player.grenades = uint8_t(c.grenades);
        record.sounds.clear();
        tool_scroll(c.dy, 5);
        EXPECT_EQ(me->held_tool, c.to) << c.from << " " << c.dy;
        EXPECT_EQ(record.sound_count("switch"), c.to != c.from ? 1 : 0);
        if (c.to != c.from) {
            EXPECT_EQ(local_player.tool_previous, c.from);
            EXPECT_TRUE(me->item_switching);
        }
    }
}

TEST_F(Tools, TheSpadeDigsInTwoSwingsAndHitsPlayersInReach) {
    me->held_tool = TOOL_SPADE;
    me->pos_smooth[0] = me->pos[0] = 102.5f;
    me->input_fire = FIRE_PRIMARY;
    run(1, 1.25f); // one swing, then the 0.2 s pause
    EXPECT_EQ(record.sound_count("hitground"), 2);
    EXPECT_EQ(record.count("block 1 105 100 52"), 1);
    // The block comes back when the server carries the dig out, once; a shot's dig earns nothing.
    const int32_t dug[3] = {105, 100, 52}, shot[3] = {105, 100, 53};
    EXPECT_TRUE(weapon_spade_dig_done(dug));
    EXPECT_FALSE(weapon_spade_dig_done(dug));
    EXPECT_FALSE(weapon_spade_dig_done(shot));
    // Offline the dig adds to the blocks in hand instead.
    install_recorders(false);
    local_player.blocks = 10;
    weapons_reset();
    run(10, 10.25f);
    EXPECT_EQ(local_player.blocks, 11);
    EXPECT_EQ(record.count("block"), 1);

    install_recorders(true);
    spawn(1, 103.9f, 10, 100.5f, 1);
    run(20, 20.1f);
    EXPECT_EQ(record.count("hit 1 4"), 1);
    EXPECT_EQ(record.sound_count("whack"), 1);
}

} // namespace

TEST_F(Tools, AHitOnAnEnemyShowsTheMarkOnceAShotAndNoneForATeamMate) {
    // The other player three blocks ahead; at these heights the camera's ray meets its torso or head.
    const struct {
        const char* what;
        float height;
        int team;
        uint8_t weapon;
        int mark; // -1: none
        const char* sound;
    } cases[] = {
        {"the rifle on an enemy's torso", 10.55f, 1, WEAPON_RIFLE, HIT_MARK_BODY, "hit"},
        {"the rifle on an enemy's head", 10.25f, 1, WEAPON_RIFLE, HIT_MARK_HEAD, "hithead"},
        {"the shotgun's pellets make one mark", 10.55f, 1, WEAPON_SHOTGUN, HIT_MARK_BODY, "hit"},
        {"a team-mate's torso", 10.55f, 0, WEAPON_RIFLE, -1, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        weapons_reset();
        record = Record{};
        spawn(1, 103.5f, c.height, 100.5f, c.team);
        arm(c.weapon);
        fake_clock = 1;
        weapon_fire(1);
        EXPECT_GE(record.count("hit 1"), 1) << "the hit is reported either way";
        if (c.mark < 0) {
            EXPECT_LT(hit_mark.time, 0);
            EXPECT_EQ(record.sound_count("hit") + record.sound_count("hithead"), 0);
            continue;
        }
        EXPECT_EQ(hit_mark.kind, c.mark);
        EXPECT_FLOAT_EQ(hit_mark.time, 1);
        EXPECT_EQ(record.sound_count(c.sound), 1);
    }
}
