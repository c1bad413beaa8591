// SPDX-License-Identifier: GPL-3.0-or-later
// The floating-structure search and the falling pieces, on small fixtures in the world's map; the
// worker test also runs under ThreadSanitizer.
#include "render/chunk.h"
#include "world/collapse.h"
#include "world/map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Sound {
    std::string name;
    float pos[3];
};
std::vector<Sound> sounds;
int particles_made;
uint32_t particle_color;

// A fresh map with only its floor (height 0), empty queues and recording hooks.
struct Collapse : testing::Test {
    void SetUp() override {
        if (map.solid) voxelmap_free(&map);
        voxelmap_create(&map, MAP_WIDTH, MAP_HEIGHT, MAP_DEPTH, nullptr, 0);
        static bool queues = false;
        if (!queues) collapse_queues_init();
        queues = true;
        falling_clear();
        sounds.clear();
        particles_made = 0;
        collapse_hooks = {};
        collapse_hooks.sound_at = [](const char* name, const float pos[3]) {
            sounds.push_back({name, {pos[0], pos[1], pos[2]}});
        };
        collapse_hooks.particle = [](const float*, const float*, float, uint32_t color) {
            particles_made++;
            particle_color = color;
        };
    }
    void TearDown() override {
        falling_clear();
        collapse_hooks = {};
    }

    static void box(int x0, int h0, int z0, int x1, int h1, int z1, uint32_t color = 0x336699) {
        for (int x = x0; x <= x1; x++)
            for (int h = h0; h <= h1; h++)
                for (int z = z0; z <= z1; z++) map_set_block(x, h, z, color);
    }
    static bool solid(int x, int h, int z) { return map_is_solid(x, z, 63 - h); }

    // Digs a block as the event handlers do, then runs every queued job at once; returns the
    // structures found, which now wait in falling_new.
    static int dig(int x, int h, int z) {
        map_remove_block(x, h, z);
        collapse_check_neighbours(x, h, z);
        int found = 0;
        while (channel_size(&collapse_jobs) > 0) {
            CollapseJob job;
            channel_get(&collapse_jobs, &job);
            FallingStructure s;
            if (collapse_run_job(job, &s)) {
                channel_put(&falling_new, s);
                found++;
            }
        }
        return found;
    }
};

TEST_F(Collapse, AnOverhangHeldByOneBlockFallsWhole) {
    box(100, 1, 100, 100, 12, 100); // a pillar standing on the floor
    box(101, 8, 100, 101, 8, 100);  // the one block that holds the cube to it
    box(102, 7, 99, 104, 9, 101);   // 3 × 3 × 3
    ASSERT_EQ(dig(101, 8, 100), 1);
    for (int x = 102; x <= 104; x++)
        for (int h = 7; h <= 9; h++)
            for (int z = 99; z <= 101; z++) EXPECT_FALSE(solid(x, h, z)) << x << "," << h << "," << z;
    EXPECT_TRUE(solid(100, 8, 100));
    falling_update(1.0f / 60);
    ASSERT_EQ(locked_array_size(&falling_structures), 1);
    FallingStructure& s = falling_structures.data[0];
    EXPECT_EQ(s.voxels.entries, 27);
    const float centroid[3] = {103.5f, 8.5f, 100.5f};
    for (int i = 0; i < 3; i++) EXPECT_FLOAT_EQ(s.centre[i], centroid[i]);
    EXPECT_EQ(*hashtable_get(&s.voxels, collapse_pack(103, 8, 100)), 0x336699u);
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].name, "debris");
    for (int i = 0; i < 3; i++) EXPECT_FLOAT_EQ(sounds[0].pos[i], centroid[i]);
}

// Checks still queued when the map is replaced belong to the old map: a new map may hold a floating
// island of its own beside the same cell, which the server keeps.
TEST_F(Collapse, ANewMapDropsTheChecksQueuedForTheOldOne) {
    box(100, 1, 100, 100, 12, 100);
    box(101, 8, 100, 103, 8, 100); // a ledge held by the pillar
    map_remove_block(100, 8, 100);
    collapse_check_neighbours(100, 8, 100); // queued, not yet run
    ASSERT_GT(channel_size(&collapse_jobs), 0);
    // The new map: the same ledge floats on its own there.
    voxelmap_free(&map);
    voxelmap_create(&map, MAP_WIDTH, MAP_HEIGHT, MAP_DEPTH, nullptr, 0);
    box(101, 8, 100, 103, 8, 100);
    falling_clear();
    // The worker then runs whatever is still queued.
    while (channel_size(&collapse_jobs) > 0) {
        CollapseJob job;
        channel_get(&collapse_jobs, &job);
        FallingStructure s;
        if (collapse_run_job(job, &s)) falling_free(&s);
    }
    EXPECT_TRUE(solid(101, 8, 100));
    EXPECT_TRUE(solid(103, 8, 100));
}

TEST_F(Collapse, WhatStillTouchesTheGroundStays) {
    struct Case {
        const char* name;
        void (*build)();
        CollapseJob dig;
    } cases[] = {
        // An arch: the bridge keeps its hold through the other pillar.
        {"arch",
         [] {
             box(50, 1, 50, 50, 6, 50);
             box(54, 1, 50, 54, 6, 50);
             box(51, 6, 50, 53, 6, 50);
         },
         {50, 3, 50}},
        // A block at height 1 is ground itself, and so is what rests on it.
        {"height one", [] { box(60, 1, 60, 60, 3, 60); }, {61, 1, 60}},
        // Air next to the dug block queues nothing.
        {"air", [] { box(70, 2, 70, 70, 2, 70); }, {70, 2, 70}},
    };
    auto count = [] {
        int n = 0;
        for (int x = 40; x < 80; x++)
            for (int h = 1; h < 10; h++)
                for (int z = 40; z < 80; z++) n += solid(x, h, z);
        return n;
    };
    for (const Case& c : cases) {
        SetUp();
        c.build();
        int before = count() - solid(c.dig.x, c.dig.height, c.dig.z);
        EXPECT_EQ(dig(c.dig.x, c.dig.height, c.dig.z), 0) << c.name;
        EXPECT_EQ(count(), before) << c.name; // only the dug block went
    }
    FallingStructure s;
    EXPECT_FALSE(collapse_run_job({60, 1, 60}, &s)); // jobs at height 1 or for air do nothing
    EXPECT_FALSE(collapse_run_job({200, 20, 200}, &s));
}

TEST_F(Collapse, TheMapEdgeHoldsNothingAcrossIt) {
    box(0, 1, 300, 0, 6, 300);     // a pillar on the west edge
    box(511, 5, 300, 511, 6, 300); // touching it only across the edge
    FallingStructure s;
    ASSERT_TRUE(collapse_run_job({511, 5, 300}, &s));
    EXPECT_EQ(s.voxels.entries, 2);
    EXPECT_FALSE(solid(511, 5, 300));
    EXPECT_TRUE(solid(0, 5, 300));
    falling_free(&s);
}

TEST_F(Collapse, ALandingStructureBouncesAtEightyFivePercentThenBreaksIntoParticles) {
    box(200, 10, 200, 201, 10, 200, 0x0000FF); // two red blocks in the air, flat floor below
    FallingStructure s;
    ASSERT_TRUE(collapse_run_job({200, 10, 200}, &s));
    channel_put(&falling_new, s);
    std::vector<float> before, after;
    float last = 0;
    for (int i = 0; i < 60 * 20 && particles_made == 0; i++) {
        falling_update(1.0f / 60);
        if (locked_array_size(&falling_structures) == 0) break;
        float vy = falling_structures.data[0].velocity[1];
        if (last < 0 && vy > 0) before.push_back(last - 1.0f / 60), after.push_back(vy);
        last = vy;
    }
    ASSERT_GE(before.size(), 3u);
    for (size_t i = 0; i < before.size(); i++) EXPECT_NEAR(after[i], -0.85f * before[i], 1e-5) << i;
    EXPECT_EQ(particles_made, 4); // two per block
    EXPECT_EQ(particle_color, 0x0000FFu);
    EXPECT_EQ(locked_array_size(&falling_structures), 0);
    int bounces = 0;
    for (const Sound& sound : sounds) bounces += sound.name == "bounce";
    EXPECT_EQ(bounces, int(before.size()) + 1); // the last bounce breaks it
}

TEST(CollapseWorker, RunsAgainstBlockChangesAndChunkWorkers) {
    if (map.solid) voxelmap_free(&map);
    voxelmap_create(&map, MAP_WIDTH, MAP_HEIGHT, MAP_DEPTH, nullptr, 0);
    chunk_table_init();
    static bool queues = false;
    if (!queues) collapse_queues_init();
    queues = true;
    collapse_hooks = {};
    std::thread collapse(collapse_worker);
    std::vector<std::thread> meshers;
    for (int i = 0; i < 2; i++) meshers.emplace_back(chunk_worker);
    // Twenty towers, each with an arm held by one block; cutting the holds drops the arms while the
    // chunk workers mesh what changes.
    for (int t = 0; t < 20; t++) {
        int x = 20 + 12 * t;
        for (int h = 1; h <= 8; h++) map_set_block(x, h, 100, 0x808080);
        map_set_block(x + 1, 6, 100, 0x808080);
        for (int dx = 2; dx <= 4; dx++) map_set_block(x + dx, 6, 100, 0x808080);
        chunk_queue_dirty();
    }
    for (int t = 0; t < 20; t++) {
        int x = 20 + 12 * t;
        map_remove_block(x + 1, 6, 100);
        collapse_check_neighbours(x + 1, 6, 100);
        map_set_block(x, 9, 100, 0x404040); // another change while the worker searches
        chunk_queue_dirty();
    }
    channel_put(&collapse_jobs, CollapseJob{-1, 0, 0});
    collapse.join();
    for (size_t i = 0; i < meshers.size(); i++) channel_put(&chunk_jobs, ChunkJob{0, 0, nullptr});
    for (std::thread& t : meshers) t.join();
    EXPECT_EQ(channel_size(&falling_new), 20);
    for (int t = 0; t < 20; t++) EXPECT_FALSE(map_is_solid(20 + 12 * t + 3, 100, 63 - 6));
    falling_clear();
    while (channel_size(&chunk_results) > 0) {
        ChunkResult r;
        channel_get(&chunk_results, &r);
        chunk_result_free(&r);
    }
}

} // namespace
