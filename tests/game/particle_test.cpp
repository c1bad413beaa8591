// SPDX-License-Identifier: GPL-3.0-or-later
// Cube particles, casings and tracers over a small fixture map, on a clock the test turns.
#include "audio/sound.h"
#include "game/particle.h"
#include "world/map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

float clock_now = 100;
float test_clock() {
    return clock_now;
}

struct Sound {
    std::string name;
    float pos[3];
};
std::vector<Sound> sounds;
void record_sound(const char* name, const float pos[3]) {
    sounds.push_back({name, {pos[0], pos[1], pos[2]}});
}

// A fresh map with only the floor (world height 0, its top face at height 1) and an empty effect list.
struct Fixture {
    Fixture() {
        voxelmap_free(&map);
        voxelmap_create(&map, MAP_WIDTH, MAP_HEIGHT, MAP_DEPTH, nullptr, 0);
        if (!particles.data) effects_init();
        effects_clear();
        clock_now = 100;
        effect_clock = test_clock;
        sound_named_recorder = record_sound;
        sounds.clear();
    }
    ~Fixture() {
        effect_clock = nullptr;
        sound_named_recorder = nullptr;
    }

    // Steps every list at 60 steps per second for `seconds`.
    void run(float seconds) {
        for (int i = 0; i < int(seconds * 60 + 0.5f); i++) {
            clock_now += 1.0f / 60;
            particles_update(1.0f / 60);
            tracers_update(1.0f / 60);
        }
    }

    Particle cube(float x, float y, float z, float vx, float vy, float vz, float size = 0.2f) {
        Particle p = {};
        p.pos[0] = x, p.pos[1] = y, p.pos[2] = z;
        p.velocity[0] = vx, p.velocity[1] = vy, p.velocity[2] = vz;
        p.type = PARTICLE_CUBE;
        p.size = size;
        p.created = clock_now;
        p.color = 0x0000FF;
        return p;
    }

    Particle only() {
        EXPECT_EQ(locked_array_size(&particles), 1);
        return particles.data[0];
    }
};

TEST(Particle, ShrinksAwayAtItsScaledSize) {
    // A 0.4 cube reaches 0.01 at 1.95 s; a 0.1 casing at 1.8 s.
    struct Case {
        uint8_t type;
        float size, alive_at, gone_at;
    } cases[] = {{PARTICLE_CUBE, 0.4f, 1.93f, 1.97f}, {0, 0.1f, 1.78f, 1.82f}};
    for (const Case& c : cases) {
        Fixture f;
        Particle p = f.cube(100.5f, 30.5f, 100.5f, 0, 0, 0, c.size); // at rest in the air: no gravity
        p.type = c.type;
        particle_add(p);
        f.run(c.alive_at);
        EXPECT_EQ(locked_array_size(&particles), 1) << c.size;
        f.run(c.gone_at - c.alive_at);
        EXPECT_EQ(locked_array_size(&particles), 0) << c.size;
    }
}

TEST(Particle, BouncesLosingFortyPercentAndComesToRest) {
    Fixture f;
    // Falling at 6 blocks per second just above the floor's top face (height 1).
    particle_add(f.cube(100.5f, 1.05f, 100.5f, 0.5f, -6, 0));
    float step = 1.0f / 60;
    f.run(step);
    Particle p = f.only();
    float contact = step * (step * 2.55114f - 2.30093f) + 0.999991f;
    EXPECT_NEAR(p.velocity[1], 3.6f * contact, 1e-4);
    EXPECT_NEAR(p.velocity[0], 0.5f * contact, 1e-5);
    EXPECT_FLOAT_EQ(p.pos[1], 1.05f); // the bounce step does not move it down into the floor

    // A contact that leaves every component below 0.1 stops it; at rest it stays put without gravity.
    effects_clear();
    particle_add(f.cube(100.5f, 1.001f, 100.5f, 0.09f, -0.15f, 0.05f));
    f.run(step);
    p = f.only();
    EXPECT_EQ(p.velocity[0], 0);
    EXPECT_EQ(p.velocity[1], 0);
    EXPECT_EQ(p.velocity[2], 0);
    f.run(1);
    EXPECT_FLOAT_EQ(f.only().pos[1], 1.001f);
    EXPECT_FLOAT_EQ(f.only().pos[0], p.pos[0]);
}

TEST(Particle, SideWallsReflectOnlyTheirAxis) {
    Fixture f;
    voxelmap_set(&map, 101, 100, 50, 0x808080); // world (101, 13, 100)
    particle_add(f.cube(100.95f, 13.5f, 100.5f, 6, 0, 2));
    f.run(1.0f / 60);
    Particle p = f.only();
    float contact = (1.0f / 60) * ((1.0f / 60) * 2.55114f - 2.30093f) + 0.999991f;
    EXPECT_NEAR(p.velocity[0], -3.6f * contact, 1e-4);
    EXPECT_NEAR(p.velocity[2], 2 * contact, 1e-4);
    EXPECT_FLOAT_EQ(p.pos[0], 100.95f);
}

TEST(Particle, BurstsAndDebrisHaveTheirCountSpeedAndSizes) {
    struct Case {
        bool debris;
        int count;
        float speed, min_size, max_size;
    } cases[] = {{false, 8, 3.5f, 0.1f, 0.4f}, {true, 4, 2.5f, 0.1f, 0.25f}};
    for (const Case& c : cases) {
        Fixture f;
        for (int round = 0; round < 20; round++) {
            if (c.debris)
                particle_debris(0x112233, 50, 20, 60);
            else
                particle_burst(0x112233, 50, 20, 60, c.speed, c.max_size);
        }
        ASSERT_EQ(locked_array_size(&particles), 20 * c.count);
        for (int i = 0; i < particles.count; i++) {
            const Particle& p = particles.data[i];
            float speed = sqrtf(p.velocity[0] * p.velocity[0] + p.velocity[1] * p.velocity[1] +
                                p.velocity[2] * p.velocity[2]);
            EXPECT_NEAR(speed, c.speed, 1e-4);
            EXPECT_GE(p.size, c.min_size);
            EXPECT_LE(p.size, c.max_size + 1e-6f);
            EXPECT_EQ(p.type, PARTICLE_CUBE);
            EXPECT_EQ(p.color, 0x112233u);
            EXPECT_EQ(p.created, clock_now);
        }
    }
}

TEST(Particle, CubesAreBatchedIntoOneTesselatorAndFarOnesSkipped) {
    Fixture f;
    particle_add(f.cube(10.5f, 20.5f, 10.5f, 0, 0, 0, 0.4f));
    particle_add(f.cube(12.5f, 20.5f, 40.5f, 0, 0, 0, 0.4f));
    particle_add(f.cube(300.5f, 20.5f, 10.5f, 0, 0, 0, 0.4f)); // beyond the render distance
    Particle casing = f.cube(11, 20, 11, 0, 0, 0, 0.1f);
    casing.type = 1;
    particle_add(casing);
    clock_now += 1; // half the size
    Tesselator t;
    tesselator_create(&t, VERTEX_FLOAT, false);
    static int casings;
    casings = 0;
    particles_draw(&t, 10, 10, 128, [](const Particle&, float age) {
        EXPECT_FLOAT_EQ(age, 1);
        casings++;
    });
    EXPECT_EQ(t.quad_count, 12u);
    EXPECT_EQ(casings, 1);
    const float* v = static_cast<const float*>(t.vertices);
    float lo = 1e9f, hi = -1e9f;
    for (int i = 0; i < 24; i++) lo = std::min(lo, v[3 * i]), hi = std::max(hi, v[3 * i]);
    EXPECT_FLOAT_EQ(lo, 10.4f); // the first cube, edge 0.2 around x = 10.5
    EXPECT_FLOAT_EQ(hi, 10.6f);
    EXPECT_EQ(t.colors[0], 255); // red in the low byte comes first
    EXPECT_EQ(t.colors[2], 0);
    tesselator_free(&t);
}

TEST(Tracer, SoundsItsImpactPastTheHitOrEndsSilently) {
    struct Case {
        bool wall;
        float vx;
    } cases[] = {{true, 8}, {false, 8}, {true, 1}};
    for (const Case& c : cases) {
        Fixture f;
        // A wall at world x 120, 20 blocks from the start, across the whole shot.
        if (c.wall)
            for (int z = 40; z < 60; z++) voxelmap_set(&map, 120, 100, z, 0x808080);
        tracer_add(0, 99.5f, 13.5f, 100.5f, c.vx, 0, 0);
        ASSERT_EQ(locked_array_size(&tracers), 1);
        const Tracer t = tracers.data[0];
        EXPECT_FLOAT_EQ(t.origin[0], 99.5f + c.vx * 0.25f);
        if (c.wall) {
            EXPECT_EQ(t.hit.kind, EFFECT_HIT_BLOCK);
            EXPECT_NEAR(t.hit.distance, 120 - t.origin[0], 1e-4);
        } else {
            EXPECT_EQ(t.hit.kind, EFFECT_HIT_NOTHING);
        }
        f.run(0.45f);
        bool fast = c.vx == 8; // 256 blocks per second pass the wall within 0.1 s
        if (c.wall && fast) {
            ASSERT_EQ(sounds.size(), 1u);
            EXPECT_EQ(sounds[0].name, "impact");
            EXPECT_GT(sounds[0].pos[0] - t.origin[0], t.hit.distance);
            EXPECT_EQ(locked_array_size(&tracers), 0);
            continue;
        }
        EXPECT_TRUE(sounds.empty());
        EXPECT_EQ(locked_array_size(&tracers), 1);
        f.run(0.1f);
        EXPECT_TRUE(sounds.empty()); // too slow to reach the wall within its 0.5 s
        EXPECT_EQ(locked_array_size(&tracers), 0);
    }
}

TEST(Tracer, EntryDistanceOfACell) {
    const float origin[3] = {0.5f, 0.5f, 0.5f};
    const float east[3] = {1, 0, 0}, west[3] = {-1, 0, 0};
    EXPECT_FLOAT_EQ(effect_cell_entry_distance(origin, east, 5, 0, 0), 4.5f);
    EXPECT_FLOAT_EQ(effect_cell_entry_distance(origin, west, -3, 0, 0), 2.5f);
    EXPECT_FLOAT_EQ(effect_cell_entry_distance(origin, east, 0, 0, 0), 0);
}

} // namespace
