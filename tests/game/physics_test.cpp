// SPDX-License-Identifier: GPL-3.0-or-later
// Player movement against small fixture maps: climbing, walls, the map edge, landing, wading, bodies.
#include "game/camera.h"
#include "game/player.h"
#include "world/map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::string> sounds; // the names the ticks asked for, in order

// A fresh map: the water floor at store z 63 everywhere and, where asked, dry ground at z 62 over
// x, y in 200..320. Extra blocks are store cells.
struct Fixture {
    explicit Fixture(bool dry_ground = true) {
        voxelmap_free(&map);
        voxelmap_create(&map, 512, 512, 64, nullptr, 0);
        if (dry_ground)
            for (int y = 200; y < 320; y++)
                for (int x = 200; x < 320; x++) voxelmap_set(&map, x, y, 62, 0x808080);
        game_reset_players();
        sounds.clear();
        camera_mode = CAMERAMODE_SELECTION;
        local_player.id = 0;
    }

    void block(int x, int y, int z) { voxelmap_set(&map, x, y, z, 0x808080); }

    // A living player standing (after settling) at world (x, z), facing world +x.
    Player* spawn(int id, float x, float z, float height = 10) {
        Player* p = &match.players[id];
        memset(p, 0, sizeof *p);
        p->connected = p->alive = true;
        p->pos[0] = x;
        p->pos[1] = height;
        p->pos[2] = z;
        p->orientation[0] = 1;
        p->held_tool = TOOL_GUN;
        return p;
    }

    // Runs ticks at 60 per second from `now` on; returns the clock afterwards.
    float run(int ticks, float now) {
        for (int i = 0; i < ticks; i++) {
            now += 1.0f / 60.0f;
            std::vector<TickSound> tick;
            physics_tick_at(now, &tick);
            for (const TickSound& s : tick) sounds.push_back(s.name);
        }
        return now;
    }
};

} // namespace

TEST(Physics, SettlesOnGroundAndWadesInTheBottomLayer) {
    Fixture dry;
    Player* p = dry.spawn(0, 250.5f, 250.5f);
    dry.run(240, 1);
    EXPECT_FALSE(p->airborne);
    EXPECT_FALSE(p->wade);
    EXPECT_NEAR(p->pos[1], 63 - 59.75f, 0.05f); // feet 2.25 below, on top of the ground at z 62
    EXPECT_FLOAT_EQ(p->velocity[1], 0);
    float dry_height = p->pos[1];

    Fixture water(false);
    Player* w = water.spawn(0, 250.5f, 250.5f);
    water.run(240, 1);
    EXPECT_FALSE(w->airborne);
    EXPECT_TRUE(w->wade);
    EXPECT_NEAR(w->pos[1], dry_height - 2, 0.05f); // in the water: the bottom cell counts as the one above
}

struct ObstacleCase {
    const char* name;
    int wall_height; // blocks stacked on the ground in front of the player
    uint8_t keys;    // besides forward
    float look_down; // world height component of the orientation
    bool climbs;
};

class Obstacle : public testing::TestWithParam<ObstacleCase> {};

TEST_P(Obstacle, ClimbsOnlyOneBlockStepsWhenWalkingUpright) {
    const ObstacleCase& c = GetParam();
    Fixture f;
    // A raised platform from x = 254 on, one or more blocks above the ground.
    for (int y = 240; y < 262; y++)
        for (int x = 254; x < 275; x++)
            for (int h = 0; h < c.wall_height; h++) f.block(x, y, 61 - h);
    Player* p = f.spawn(0, 251.5f, 250.5f);
    float now = f.run(120, 1);
    float start_height = p->pos[1];
    p->orientation[0] = std::sqrt(1 - c.look_down * c.look_down);
    p->orientation[1] = -c.look_down;
    p->input_keys = INPUT_FORWARD | c.keys;
    float climb_seen = -1, smooth_lag = 0;
    for (int i = 0; i < 180; i++) {
        now = f.run(1, now);
        if (p->climb_time > 0 && climb_seen < 0) {
            climb_seen = now;
            smooth_lag = p->pos[1] - p->pos_smooth[1];
        }
    }
    if (c.climbs) {
        EXPECT_GT(p->pos[0], 255.0f) << c.name;
        EXPECT_NEAR(p->pos[1], start_height + 1, 0.3f) << c.name;
        ASSERT_GT(climb_seen, 0) << c.name;
        EXPECT_GT(smooth_lag, 0.5f) << c.name; // the camera rises over 0.25 s, not at once
    } else {
        EXPECT_LT(p->pos[0], 254.0f - 0.4f) << c.name;
        EXPECT_FLOAT_EQ(p->climb_time, 0) << c.name;
        EXPECT_FLOAT_EQ(p->velocity[0], 0) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Physics, Obstacle,
                         testing::Values(ObstacleCase{"one block step", 1, 0, 0, true},
                                         ObstacleCase{"two block wall", 2, 0, 0, false},
                                         ObstacleCase{"sprinting", 1, INPUT_SPRINT, 0, false},
                                         ObstacleCase{"crouching", 1, INPUT_CROUCH, 0, false},
                                         ObstacleCase{"looking down", 1, 0, 0.6f, false}),
                         [](const auto& info) {
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (ch == ' ') ch = '_';
                             return n;
                         });

TEST(Physics, TheMapEdgeHoldsThePlayerInside) {
    Fixture f;
    for (int y = 240; y < 262; y++)
        for (int x = 320; x < 512; x++) f.block(x, y, 62); // dry ground up to the edge
    Player* p = f.spawn(0, 505.5f, 250.5f);
    float now = f.run(60, 1);
    p->input_keys = INPUT_FORWARD | INPUT_SPRINT;
    for (int i = 0; i < 600; i++) {
        now = f.run(1, now);
        ASSERT_LT(p->pos[0], 512.0f);
        ASSERT_GE(p->pos[0], 0.0f);
    }
    EXPECT_GT(p->pos[0], 510.5f);
}

TEST(Physics, LandingSoundsByFallSpeedHalveHorizontalSpeed) {
    struct Case {
        float fall_speed;
        bool water;
        const char* sound;
    } cases[] = {
        {0.3f, false, "land"}, {0.6f, false, "fallhurt"}, {0.3f, true, "waterland"}, {0.2f, false, nullptr}};
    for (const Case& c : cases) {
        Fixture f(!c.water);
        Player* p = f.spawn(0, 250.5f, 250.5f);
        float now = f.run(240, 1);
        // Resting: give it the vertical speed that step 4 turns into the wanted fall speed.
        p->velocity[1] = -(c.fall_speed * 1.0166667f - 0.016666668f);
        p->velocity[0] = 0.1f;
        sounds.clear();
        f.run(1, now);
        if (c.sound) {
            ASSERT_EQ(sounds.size(), 1u) << c.fall_speed;
            EXPECT_EQ(sounds[0], c.sound);
            EXPECT_NEAR(p->velocity[0], 0.1f / (c.water ? 1.1f : 1.0666667f) / 2, 1e-6);
        } else {
            EXPECT_TRUE(sounds.empty());
        }
    }
}

TEST(Physics, AccelerationTableAndFriction) {
    struct Case {
        uint8_t keys;
        float forward, side;
    } cases[] = {
        {INPUT_FORWARD, 0.016666668f, 0},
        {INPUT_FORWARD | INPUT_LEFT, 0.011785113f, -0.011785113f},
        {INPUT_FORWARD | INPUT_BACKWARD, 0.016666668f, 0}, // forward wins
        {INPUT_FORWARD | INPUT_SPRINT, 0.021666666f, 0},
        {INPUT_FORWARD | INPUT_SNEAK, 0.008333334f, 0},
    };
    for (const Case& c : cases) {
        Fixture f;
        Player* p = f.spawn(0, 250.5f, 250.5f);
        float now = f.run(240, 1);
        p->velocity[0] = p->velocity[2] = 0;
        p->input_keys = c.keys;
        f.run(1, now);
        EXPECT_NEAR(p->velocity[0], c.forward / 1.0666667f, 1e-6) << int(c.keys);
        EXPECT_NEAR(p->velocity[2], c.side / 1.0666667f, 1e-6) << int(c.keys);
    }
}

TEST(Physics, WadingUsesWaterFrictionAndSounds) {
    Fixture f(false);
    Player* p = f.spawn(0, 250.5f, 250.5f);
    float now = f.run(240, 1);
    ASSERT_TRUE(p->wade);
    p->velocity[0] = 0.2f;
    f.run(1, now);
    EXPECT_NEAR(p->velocity[0], 0.2f / 1.1f, 1e-6);
    p->jump_request = true;
    sounds.clear();
    now = f.run(1, now + 1);
    ASSERT_FALSE(sounds.empty());
    EXPECT_EQ(sounds[0], "waterjump");
    now = f.run(120, now);
    p->input_keys = INPUT_FORWARD;
    p->velocity[0] = 0.3f;
    sounds.clear();
    f.run(40, now);
    ASSERT_FALSE(sounds.empty());
    EXPECT_EQ(sounds[0].rfind("wade", 0), 0u) << sounds[0];
}

TEST(Physics, DeadBodiesBounceWithAThirdOfTheirSpeed) {
    Fixture f;
    Player* p = f.spawn(0, 250.5f, 250.5f, 5);
    p->alive = false;
    float now = 1;
    float last_vertical = 0;
    bool bounced = false;
    for (int i = 0; i < 300 && !bounced; i++) {
        last_vertical = p->velocity[1] - 0.016666668f;
        now = f.run(1, now);
        if (p->velocity[1] > 0) bounced = true;
    }
    ASSERT_TRUE(bounced);
    EXPECT_NEAR(p->velocity[1], -0.36f * last_vertical, 1e-5);
    EXPECT_GT(p->pos[1], 1.0f); // resting on the ground layer, not inside it
}

TEST(Physics, StrafingWhileLookingStraightUpStaysFinite) {
    Fixture f;
    Player* p = f.spawn(0, 250.5f, 250.5f);
    float now = f.run(240, 1);
    p->orientation[0] = 0;
    p->orientation[1] = 1; // no horizontal direction to strafe against
    p->input_keys = INPUT_LEFT;
    f.run(10, now);
    for (float v : p->velocity) EXPECT_TRUE(std::isfinite(v));
    for (float x : p->pos) EXPECT_TRUE(std::isfinite(x));
}

TEST(Physics, NonFiniteStateNeverReachesACellIndex) {
    // Whatever went wrong upstream, a NaN or huge position must not turn into an undefined conversion.
    Fixture f;
    Player* alive = f.spawn(0, NAN, 250.5f);
    alive->input_keys = INPUT_FORWARD;
    Player* dead = f.spawn(1, 1e30f, -1e30f, NAN);
    dead->alive = false;
    f.run(5, 1);
    float box[6] = {NAN, NAN, NAN, NAN, NAN, NAN};
    EXPECT_EQ(map_collides_box(box), 0);
}
