// SPDX-License-Identifier: GPL-3.0-or-later
// Readers and a writer on the world's map at once; built and run under ThreadSanitizer by the test
// script, where a missing lock shows as a data race.
#include "render/chunk.h"
#include "support/map_fixture.h"
#include "world/map.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <shared_mutex>
#include <thread>
#include <vector>

TEST(MapLock, ReadersAndAWriterRunConcurrently) {
    if (map.solid) voxelmap_free(&map);
    voxelmap_create(&map, MAP_WIDTH, MAP_HEIGHT, MAP_DEPTH, nullptr, 0);
    chunk_table_init();
    // Each thread does a fixed amount of work rather than running until the writer ends: with readers
    // spinning on the lock's read side, a loaded machine could starve the writer for a long time.
    constexpr int QUERIES = 3000, SNAPSHOTS = 200;
    std::atomic<long> solid_seen{0};
    std::atomic<int> started{0}; // readers that have made their first query
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; t++)
        readers.emplace_back([&, t] {
            std::mt19937 rng{unsigned(t)};
            long solid = 0;
            for (int i = 0; i < QUERIES; i++) {
                // Queries around the writer's area, so they meet its changes.
                int x = int(rng() % 32), y = int(rng() % 32), z = 40 + int(rng() % 24);
                solid += map_is_solid(x, y, z);
                solid += map_get_color(x, y, z) != 0;
                if (i == 0) started++;
            }
            solid_seen += solid;
        });
    readers.emplace_back([&] {
        // A chunk worker: snapshots under the read side, reads them without a lock.
        for (int i = 0; i < SNAPSHOTS; i++) {
            ChunkSnapshot s;
            {
                std::shared_lock lock(map_lock);
                voxelmap_copy_chunk(&map, &s, 0, 0);
            }
            solid_seen +=
                chunk_snapshot_is_solid(&s, 3, 3, 63) + (chunk_snapshot_get_color(&s, 3, 3, 63) != 0);
            chunk_snapshot_free(&s);
            if (i == 0) started++;
        }
    });
    // On a loaded machine the threads may start late: the writer waits until every reader is running.
    while (started.load() < int(readers.size())) std::this_thread::yield();
    std::mt19937 rng(99);
    for (int i = 0; i < 3000; i++) {
        int x = int(rng() % 32), z = int(rng() % 32), h = int(rng() % 24);
        if (rng() % 2)
            map_set_block(x, h, z, rng() & 0xFFFFFF);
        else
            map_remove_block(x, h, z);
    }
    for (std::thread& t : readers) t.join();
    EXPECT_GT(solid_seen.load(), 0);
    EXPECT_GT(chunk_dirty_count(), 0);
    std::unique_lock lock(map_lock);
    VoxelMap* m = &map;
    // Every change went through the bookkeeping whole: every exposed block has an entry, no air has one.
    for (int y = 0; y < 34; y++)
        for (int x = 0; x < 34; x++)
            for (int z = 0; z < 64; z++) {
                int wx = x % 512, wy = y % 512;
                bool solid = voxelmap_is_solid(m, wx, wy, z);
                bool want_entry = solid && voxelmap_is_exposed(m, wx, wy, z);
                if (want_entry || !solid) {
                    ASSERT_EQ(map_has_entry(m, wx, wy, z), want_entry) << wx << "," << wy << "," << z;
                }
            }
}
