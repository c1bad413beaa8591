// SPDX-License-Identifier: GPL-3.0-or-later
// The small window copy meshes every chunk exactly as a copy of the whole bitmap does.
#include "render/chunk_mesh.h"

#include "support/sample_maps.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Meshes each chunk twice, once from a ChunkSnapshot and once from a ChunkWindow, and requires the
// same height, quads, vertices and colours from both. The first two tests hand whole maps to one
// helper that walks the 32 × 32 chunks; the last reads the window's columns and entries directly.
// Meshed owns a tesselator for its own lifetime, so a pair declared inside the loop starts empty
// on every path and is freed before the next.
struct Meshed {
    Tesselator t;
    int height = 0;
    Meshed() { tesselator_create(&t, VERTEX_INT16, false); }
    ~Meshed() { tesselator_free(&t); }
};

// The quad counts are compared before the buffers, so memcmp reads the same valid length from
// both. A quad takes 24 vertex bytes (4 corners × 3 int16) and 16 colour bytes (4 × 4). The same
// quads in another order count as different.
bool same(const Meshed& a, const Meshed& b) {
    return a.height == b.height && a.t.quad_count == b.t.quad_count &&
           memcmp(a.t.vertices, b.t.vertices, 24 * size_t(a.t.quad_count)) == 0 &&
           memcmp(a.t.colors, b.t.colors, 16 * size_t(a.t.quad_count)) == 0;
}

// Every chunk of `m`, on both paths and with ambient occlusion.
void expect_every_chunk_equal(const VoxelMap* m, const char* name) {
    // One window serves all 1024 chunks, so anything left over from the previous chunk can show up
    // as a mismatch.
    ChunkWindow w;
    chunk_window_init(&w);
    int mismatches = 0;
    long quads = 0;
    for (int cz = 0; cz < 32; cz++) {
        for (int cx = 0; cx < 32; cx++) {
            ChunkSnapshot s;
            voxelmap_copy_chunk(m, &s, 16 * cx, 16 * cz);
            chunk_window_copy(&w, m, 16 * cx, 16 * cz);
            // Path 0 is per block, path 1 adds ambient occlusion, path 2 merges faces without it.
            for (int path = 0; path < 3; path++) {
                Meshed whole, small;
                if (path == 2) {
                    chunk_mesh_merged(&s, 16 * cx, 16 * cz, &whole.t, false, &whole.height);
                    chunk_mesh_merged(&w, &small.t, false, &small.height);
                } else {
                    chunk_mesh_blocks(&s, 16 * cx, 16 * cz, &whole.t, path == 1, &whole.height);
                    chunk_mesh_blocks(&w, &small.t, path == 1, &small.height);
                }
                quads += whole.t.quad_count;
                // The counter grows only on a difference; the first five are reported singly, the
                // rest only in the total.
                if (!same(whole, small) && mismatches++ < 5)
                    ADD_FAILURE() << name << ": chunk " << cx << "," << cz << " path " << path;
            }
            EXPECT_EQ(w.misses, 0) << name << ": chunk " << cx << "," << cz;
            chunk_snapshot_free(&s);
        }
    }
    EXPECT_EQ(mismatches, 0) << name;
    // Two empty meshes compare equal, so a minimum of quads keeps a blank map from passing.
    EXPECT_GT(quads, 100000) << name << ": a map with real terrain";
    chunk_window_free(&w);
}

} // namespace

TEST(ChunkWindow, MeshesLikeTheWholeBitmapOnAGeneratedMap) {
    VoxelMap m;
    sample_map_generate(&m, 11);
    expect_every_chunk_equal(&m, "generated");
    voxelmap_free(&m);
}

TEST(ChunkWindow, MeshesLikeTheWholeBitmapOnTheSampleMaps) {
    std::vector<std::string> paths = sample_map_paths();
    if (paths.empty()) GTEST_SKIP() << "no sample maps under resources/maps";
    for (const std::string& path : paths) {
        VoxelMap m;
        ASSERT_TRUE(sample_map_load(&m, path)) << path;
        expect_every_chunk_equal(&m, path.c_str());
        voxelmap_free(&m);
    }
}

TEST(ChunkWindow, CopiesTheWrappedColumnsAndTheChunkList) {
    VoxelMap m;
    voxelmap_create(&m, 512, 512, 64, nullptr, 0);
    voxelmap_set(&m, 511, 500, 10, 0x123456); // column x − 1 and y − 12 of chunk (0, 0), wrapped
    voxelmap_set(&m, 3, 4, 20, 0x654321);     // inside the chunk
    ChunkWindow w;
    chunk_window_init(&w);
    chunk_window_copy(&w, &m, 0, 0);
    // Window row of y = 500 is 500 − 512 + 9 = −3: outside; the row of y = 503 (−9) is the first.
    EXPECT_EQ(w.columns[0][0], 1ull << 63); // (511, 503): only the floor
    voxelmap_set(&m, 511, 505, 10, 0x123456);
    chunk_window_copy(&w, &m, 0, 0);
    // Row is y − 503 for wrapped rows, here 2; column 0 is x = −1, and bit z marks the block at
    // depth z.
    EXPECT_EQ(w.columns[505 - 512 + 9][0], 1ull << 63 | 1ull << 10);
    EXPECT_EQ(w.columns[4 + 9][3 + 1], 1ull << 63 | 1ull << 20);
    // One floor block for each of the chunk's 16 × 16 columns plus the block at (3, 4, 20); the
    // wrapped neighbour at x = 511 appears in the columns but not in this list.
    EXPECT_EQ(w.count, 256 + 1);
    bool found = false;
    for (int i = 0; i < w.count; i++)
        found = found || (w.entries[i].key == map_key(3, 4, 20) && w.entries[i].color == 0x654321);
    EXPECT_TRUE(found);
    chunk_window_free(&w);
    voxelmap_free(&m);
}
