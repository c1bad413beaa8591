// SPDX-License-Identifier: GPL-3.0-or-later
// Grenades over small fixture maps on a clock the test turns: fuses, bounces, the wrap, the blast.
#include "audio/sound.h"
#include "game/camera.h"
#include "game/grenade.h"
#include "game/particle.h"
#include "game/player.h"
#include "game/weapons.h"
#include "world/map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

float clock_now = 100;
std::vector<std::string> sounds;
struct Sent {
    float fuse, pos[3], velocity[3];
};
std::vector<Sent> sent;

// A fresh map (its floor at store z 63), no grenades or particles, the local player alive in first
// person holding a grenade, standing at world (100.5, 20, 100.5).
struct Grenades : testing::Test {
    void SetUp() override {
        voxelmap_free(&map);
        voxelmap_create(&map, MAP_WIDTH, MAP_HEIGHT, MAP_DEPTH, nullptr, 0);
        if (!particles.data) effects_init();
        if (!grenades.data) grenades_init();
        effects_clear();
        grenades_clear();
        clock_now = 100;
        effect_clock = [] { return clock_now; };
        sound_named_recorder = [](const char* name, const float*) { sounds.push_back(name); };
        weapon_hooks.send_grenade = [](uint8_t, float fuse, const float pos[3], const float velocity[3]) {
            sent.push_back({fuse, {pos[0], pos[1], pos[2]}, {velocity[0], velocity[1], velocity[2]}});
        };
        sounds.clear();
        sent.clear();
        game_reset_players();
        local_player.id = 0;
        Player& pl = match.players[0];
        pl.connected = pl.alive = true;
        pl.held_tool = TOOL_GRENADE;
        pl.pos[0] = 100.5f, pl.pos[1] = 20, pl.pos[2] = 100.5f;
        // All three: a test before this one in the process may have turned players[0].
        pl.orientation[0] = 1, pl.orientation[1] = pl.orientation[2] = 0;
        pl.velocity[2] = 0.25f;
        pl.item_use_time = 0;
        local_player.grenades = 3;
        camera_mode = CAMERAMODE_FPS;
    }
    void TearDown() override {
        effect_clock = nullptr;
        sound_named_recorder = nullptr;
        weapon_hooks.send_grenade = nullptr;
        camera_mode = CAMERAMODE_SELECTION;
    }

    // Fixed ticks until `seconds` have passed or a grenade exploded; the time of the explosion.
    static float run_until_blast(float seconds) {
        for (int i = 0; i < int(seconds * 60); i++) {
            clock_now += 1.0f / 60;
            grenades_tick(1.0f / 60);
            if (locked_array_size(&particles) > 0) return clock_now;
        }
        return -1;
    }
    static int count(const char* name) {
        int n = 0;
        for (const std::string& s : sounds) n += s == name;
        return n;
    }
};

TEST_F(Grenades, TheFuseBurnsFromThePinAndHoldingTooLongDropsIt) {
    // Held 1 s: thrown with 2 s left, along the view plus the player's own speed.
    grenade_throw(false);
    EXPECT_EQ(count("pin"), 1);
    clock_now += 1;
    grenade_throw(true);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_FLOAT_EQ(sent[0].fuse, 2);
    const float store_pos[3] = {100.5f, 100.5f, 43}, store_velocity[3] = {1, 0.25f, 0};
    for (int i = 0; i < 3; i++) {
        EXPECT_FLOAT_EQ(sent[0].pos[i], store_pos[i]);
        EXPECT_FLOAT_EQ(sent[0].velocity[i], store_velocity[i]);
    }
    EXPECT_EQ(local_player.grenades, 2);
    EXPECT_EQ(locked_array_size(&grenades), 1);
    float thrown = clock_now;
    float blast = run_until_blast(3);
    EXPECT_NEAR(blast - thrown, 2, 1.5f / 60);
    EXPECT_EQ(locked_array_size(&grenades), 0);
    EXPECT_EQ(locked_array_size(&particles), 64);

    // Held 3 s: it leaves the hand at the feet with no fuse and goes off on the next step.
    effects_clear();
    sent.clear();
    match.players[0].item_use_time = 0;
    grenade_throw(false);
    float pressed = clock_now;
    blast = run_until_blast(4);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].fuse, 0);
    EXPECT_EQ(sent[0].velocity[0], 0);
    EXPECT_GT(blast - pressed, 3);
    EXPECT_LT(blast - pressed, 3 + 2.5f / 60);
    EXPECT_EQ(local_player.grenades, 1);
    grenade_throw(true); // the late release throws nothing more
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_EQ(local_player.grenades, 1);
}

TEST_F(Grenades, APulledPinIsPutAwayWhenTheHandLetsGo) {
    // Dying, picking another tool or leaving first person with the pin pulled: nothing is dropped
    // after 3 s and the late release throws nothing.
    const std::function<void()> let_go[] = {[] { match.players[0].alive = false; },
                                            [] { match.players[0].held_tool = TOOL_SPADE; },
                                            [] { camera_mode = CAMERAMODE_SPECTATOR; }};
    for (const auto& change : let_go) {
        SetUp();
        grenade_throw(false);
        ASSERT_TRUE(grenade_pin_pulled());
        change();
        run_until_blast(4);
        grenade_throw(true);
        EXPECT_FALSE(grenade_pin_pulled());
        EXPECT_TRUE(sent.empty());
        EXPECT_EQ(locked_array_size(&grenades), 0);
        EXPECT_EQ(local_player.grenades, 3);
    }
}

TEST_F(Grenades, AWaterBlastSoundsAndColoursItsParticlesLikeTheWater) {
    struct Case {
        float height;
        const char* sound;
        uint32_t color; // red low
    } cases[] = {{0.5f, "waterexplode", 0xC08020}, {30, "explode", 0x505050}};
    for (const Case& c : cases) {
        SetUp();
        voxelmap_set(&map, 200, 200, 63, 0x2080C0); // store order: blue 0xC0, green 0x80, red 0x20
        const float pos[3] = {200.5f, c.height, 200.5f}, still[3] = {0, 0, 0};
        grenade_add(pos, still, 0, clock_now);
        ASSERT_GT(run_until_blast(1), 0);
        EXPECT_EQ(count(c.sound), 1) << c.sound;
        ASSERT_EQ(particles.count, 64);
        float fastest = 0;
        for (int i = 0; i < particles.count; i++) {
            const Particle& p = particles.data[i];
            EXPECT_EQ(p.color, c.color) << c.sound;
            EXPECT_FLOAT_EQ(p.pos[1], c.height + 1.5f);
            EXPECT_GE(p.size, 0.1f);
            EXPECT_LE(p.size, 0.5f);
            fastest = std::max(fastest, fabsf(p.velocity[1]));
        }
        EXPECT_LE(fastest, 30.0f);
    }
}

TEST_F(Grenades, BouncesReflectTheAxisThatHitAndSlowRollsAreSilent) {
    struct Case {
        const char* name;
        float pos[3], velocity[3]; // world axes
        int wall[3];               // store cell made solid, or x < 0 for none
        int axis;                  // world axis expected reflected
        bool loud;
    } cases[] = {
        // Near x = 511 going east: the cell tested is x = 0 (the sides wrap).
        {"east edge wraps", {511.9f, 20.5f, 300.5f}, {0.5f, 0, 0}, {0, 300, 42}, 0, true},
        {"a wall along z", {50.5f, 20.5f, 50.9f}, {0, 0, 0.5f}, {50, 51, 42}, 2, true},
        {"the floor", {60.5f, 1.05f, 60.5f}, {0.3f, -0.5f, 0}, {-1, 0, 0}, 1, true},
        {"a slow roll", {70.5f, 1.01f, 70.5f}, {0.05f, -0.05f, 0}, {-1, 0, 0}, 1, false},
    };
    for (const Case& c : cases) {
        SetUp();
        if (c.wall[0] >= 0) voxelmap_set(&map, c.wall[0], c.wall[1], c.wall[2], 0x808080);
        voxelmap_set(&map, int(c.pos[0]), int(c.pos[2]), 62, 0x808080); // ground at height 1 under it
        grenade_add(c.pos, c.velocity, 10, clock_now);
        clock_now += 1.0f / 60;
        grenades_tick(1.0f / 60);
        ASSERT_EQ(grenades.count, 1);
        const Grenade& g = grenades.data[0];
        float expected[3] = {c.velocity[0], c.velocity[1] - 1.0f / 60, c.velocity[2]};
        expected[c.axis] = -expected[c.axis];
        for (int i = 0; i < 3; i++)
            EXPECT_NEAR(g.velocity[i], expected[i] * 0.36f, 1e-6) << c.name << " " << i;
        for (int i = 0; i < 3; i++) EXPECT_NEAR(g.pos[i], c.pos[i], 1e-5) << c.name; // it stays put
        EXPECT_EQ(count("grenadebounce"), c.loud ? 1 : 0) << c.name;
    }
}

} // namespace
