// SPDX-License-Identifier: GPL-3.0-or-later
// A block change marks every chunk whose mesh it changes: meshes of the chunks around a change, before
// and after, against the chunks the change put into the dirty set.
#include "core/config.h"
#include "render/chunk.h"
#include "render/chunk_mesh.h"
#include "render/tesselator.h"
#include "support/mesh_scene.h"
#include "world/map.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

namespace {

std::vector<Quad> mesh_of(int cx, int cz, bool ambient_occlusion) {
    ChunkWindow w;
    chunk_window_init(&w);
    chunk_window_copy(&w, &map, cx * CHUNK_SIZE, cz * CHUNK_SIZE);
    Tesselator t;
    tesselator_create(&t, VERTEX_INT16, false);
    int height = 0;
    chunk_mesh_blocks(&w, &t, ambient_occlusion, &height);
    std::vector<Quad> quads = quads_of(&t);
    tesselator_free(&t);
    chunk_window_free(&w);
    return quads;
}

std::set<std::pair<int, int>> dirty_chunks() {
    std::set<std::pair<int, int>> out;
    std::lock_guard guard(chunk_dirty_lock);
    hashtable_each(&chunk_dirty, [&](Chunk* const& c, ChunkJob&) { out.insert({c->cz, c->cx}); });
    return out;
}

} // namespace

TEST(ChunkMarks, EveryChunkWhoseMeshAChangeAltersIsMarked) {
    // The flat empty map: every shadow a floating block casts lands on the floor, where it shows.
    voxelmap_free(&map);
    voxelmap_create(&map, MAP_WIDTH, MAP_HEIGHT, MAP_DEPTH, nullptr, 0);
    settings_defaults(&settings);
    // Columns on both sides of chunk borders, and rows where the shadow diagonal crosses into the next
    // row of chunks, including the wrapping edges.
    const int xs[] = {0, 5, 15, 16, 31, 200, 511};
    const int zs[] = {0, 3, 7, 8, 12, 14, 15, 16, 200, 505, 511};
    for (int ao = 0; ao < 2; ao++) {
        settings.ambient_occlusion = ao;
        for (int x : xs) {
            for (int z : zs) {
                int cx = x / CHUNK_SIZE, cz = z / CHUNK_SIZE;
                std::vector<std::vector<Quad>> before;
                for (int dz = -1; dz <= 1; dz++)
                    for (int dx = -1; dx <= 1; dx++)
                        before.push_back(mesh_of((cx + dx + 32) % 32, (cz + dz + 32) % 32, ao));
                // A block floating nine cells above the floor: its shadow falls on the floor nine columns
                // further along z, possibly in the next row of chunks.
                int z_cell = 63 - 9;
                chunk_table_init();
                map_set_block(x, 63 - z_cell, z, 0x4080C0);
                std::set<std::pair<int, int>> marked = dirty_chunks();
                int i = 0;
                for (int dz = -1; dz <= 1; dz++)
                    for (int dx = -1; dx <= 1; dx++, i++) {
                        int ncx = (cx + dx + 32) % 32, ncz = (cz + dz + 32) % 32;
                        if (mesh_of(ncx, ncz, ao) != before[size_t(i)]) {
                            EXPECT_TRUE(marked.count({ncz, ncx}))
                                << "change at " << x << "," << z << " ao " << ao << " alters unmarked chunk ["
                                << ncz << "][" << ncx << "]";
                        }
                    }
                map_remove_block(x, 63 - z_cell, z);
            }
        }
    }
    voxelmap_free(&map);
}
