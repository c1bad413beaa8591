// SPDX-License-Identifier: GPL-3.0-or-later
// The map store's solid test, colours, exposure bookkeeping, list growth and snapshots.
#include "support/map_fixture.h"
#include "world/map.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace {

struct MapFixture {
    VoxelMap map;
    MapFixture(uint32_t w, uint32_t h, uint32_t d) { voxelmap_create(&map, w, h, d, nullptr, 0); }
    ~MapFixture() { voxelmap_free(&map); }
};

} // namespace

TEST(VoxelMap, EmptyMapHasADefaultColouredFloor) {
    MapFixture f(512, 512, 64);
    VoxelMap* m = &f.map;
    EXPECT_EQ(map_entry_count(m), 512u * 512u);
    for (int y = 0; y < 512; y++)
        for (int x = 0; x < 512; x++) {
            ASSERT_TRUE(voxelmap_is_solid(m, x, y, 63));
            ASSERT_FALSE(voxelmap_is_solid(m, x, y, 62));
            ASSERT_TRUE(voxelmap_is_solid(m, x, y, 64));
            ASSERT_FALSE(voxelmap_is_solid(m, x, y, -1));
            ASSERT_EQ(map_entry_color(m, x, y, 63), MAP_DEFAULT_COLOR);
        }
    EXPECT_EQ(voxelmap_get_color(m, 100, 200, 63), MAP_DEFAULT_COLOR);
    EXPECT_EQ(voxelmap_get_color(m, 100, 200, 62), 0u);
}

TEST(VoxelMap, SolidTestWrapsButColoursDoNot) {
    MapFixture f(512, 512, 64);
    VoxelMap* m = &f.map;
    voxelmap_set(m, 511, 0, 10, 0x123456);
    voxelmap_set(m, 7, 511, 20, 0x654321);
    EXPECT_EQ(voxelmap_is_solid(m, -1, 0, 63), voxelmap_is_solid(m, 511, 0, 63));
    EXPECT_TRUE(voxelmap_is_solid(m, -1, 0, 10));
    EXPECT_TRUE(voxelmap_is_solid(m, 1023, 512, 10));
    EXPECT_TRUE(voxelmap_is_solid(m, 7, -1, 20));
    EXPECT_FALSE(voxelmap_is_solid(m, 0, 0, 10));
    struct {
        int x, y, z;
    } outside[] = {{-1, 0, 63}, {512, 0, 63}, {0, -1, 63}, {0, 512, 63},
                   {-1, 0, 10}, {7, -1, 20},  {0, 0, 64}};
    for (auto c : outside)
        EXPECT_EQ(voxelmap_get_color(m, c.x, c.y, c.z), 0u) << c.x << "," << c.y << "," << c.z;
    EXPECT_EQ(voxelmap_get_color(m, 511, 0, 10), 0x123456u);
}

TEST(VoxelMap, ChangesOutsideTheMapAreIgnored) {
    MapFixture f(32, 32, 16);
    VoxelMap* m = &f.map;
    size_t words = 32 * 32 * 16 / 32;
    std::vector<uint32_t> before(m->solid, m->solid + words);
    for (auto c : {std::array{-1, 0, 5}, {32, 0, 5}, {0, -1, 5}, {0, 32, 5}, {0, 0, -1}, {0, 0, 16}}) {
        voxelmap_set(m, c[0], c[1], c[2], 0xFF);
        voxelmap_remove(m, c[0], c[1], c[2]);
    }
    EXPECT_EQ(std::vector<uint32_t>(m->solid, m->solid + words), before);
    EXPECT_EQ(map_entry_count(m), 32u * 32u);
}

TEST(VoxelMap, AirAcrossTheMapEdgeExposesABlock) {
    MapFixture f(32, 32, 16);
    VoxelMap* m = &f.map;
    map_fill_below(m, 8, 0x101010);
    // Carve (0,5,10) and (31,5,10), then refill the first: its only air neighbour is across the edge.
    voxelmap_remove(m, 31, 5, 10);
    voxelmap_remove(m, 0, 5, 10);
    voxelmap_set(m, 0, 5, 10, 0xAA0000);
    EXPECT_TRUE(voxelmap_is_exposed(m, 0, 5, 10));
    EXPECT_EQ(map_entry_color(m, 0, 5, 10), 0xAA0000u);
    // Closing the far side covers it; it keeps its colour for when it is uncovered again. The block
    // that closes the hole is covered when it is placed and has no colour to keep.
    voxelmap_set(m, 31, 5, 10, 0xBB0000);
    EXPECT_EQ(map_entry_color(m, 0, 5, 10), 0xAA0000u);
    EXPECT_FALSE(map_has_entry(m, 31, 5, 10));
    voxelmap_remove(m, 1, 5, 10);
    EXPECT_EQ(voxelmap_get_color(m, 0, 5, 10), 0xAA0000u);
    EXPECT_EQ(voxelmap_get_color(m, 2, 5, 10), MAP_DEFAULT_COLOR); // the fill's own interior
    map_expect_consistent(m);
}

TEST(VoxelMap, CoveredColourIsKeptAndTheMapsInteriorComesBackEarthBrown) {
    MapFixture f(32, 32, 16);
    VoxelMap* m = &f.map;
    map_fill_below(m, 8, 0x101010);
    voxelmap_set(m, 5, 5, 8, 0xFF0000); // a red block replaces the exposed block's colour
    EXPECT_EQ(map_entry_color(m, 5, 5, 8), 0xFF0000u);
    voxelmap_set(m, 5, 5, 7, 0x0000FF);
    EXPECT_EQ(map_entry_color(m, 5, 5, 7), 0x0000FFu);
    EXPECT_EQ(voxelmap_get_color(m, 5, 5, 8), 0xFF0000u); // covered, still red
    voxelmap_remove(m, 5, 5, 7);
    EXPECT_EQ(map_entry_color(m, 5, 5, 8), 0xFF0000u); // uncovered: red again
    EXPECT_FALSE(map_has_entry(m, 5, 5, 7));
    // Below it lies the fill's interior, which never had a colour: it uncovers earth brown.
    voxelmap_remove(m, 5, 5, 8);
    EXPECT_EQ(map_entry_color(m, 5, 5, 9), MAP_DEFAULT_COLOR);
    map_expect_consistent(m);
}

TEST(VoxelMap, SettingAnExposedBlockOnlyReplacesItsColour) {
    MapFixture f(32, 32, 16);
    VoxelMap* m = &f.map;
    map_fill_below(m, 8, 0x101010);
    size_t words = 32 * 32 * 16 / 32;
    std::vector<uint32_t> bits(m->solid, m->solid + words);
    size_t entries = map_entry_count(m);
    voxelmap_set(m, 3, 4, 8, 0xFE123456);
    EXPECT_EQ(std::vector<uint32_t>(m->solid, m->solid + words), bits);
    EXPECT_EQ(map_entry_count(m), entries);
    EXPECT_EQ(voxelmap_get_color(m, 3, 4, 8), 0xFE123456u); // the fourth byte is kept
}

TEST(VoxelMap, BlockSetInsideRockStoresNoColour) {
    MapFixture f(32, 32, 16);
    VoxelMap* m = &f.map;
    map_fill_below(m, 8, 0x101010);
    // Clear a bit deep inside without the bookkeeping, as if it had been air all along.
    size_t bit = 12 + 16 * (6 + 32 * 6);
    m->solid[bit / 32] &= ~(1u << (bit % 32));
    size_t entries = map_entry_count(m);
    voxelmap_set(m, 6, 6, 12, 0xABCDEF);
    EXPECT_TRUE(voxelmap_is_solid(m, 6, 6, 12));
    EXPECT_FALSE(map_has_entry(m, 6, 6, 12));
    EXPECT_EQ(map_entry_count(m), entries);
    EXPECT_EQ(voxelmap_get_color(m, 6, 6, 12), MAP_DEFAULT_COLOR);
}

TEST(VoxelMap, DiggingUncoversNeighboursAndTheBottomStaysHidden) {
    MapFixture f(32, 32, 16);
    VoxelMap* m = &f.map;
    map_fill_below(m, 8, 0x101010);
    for (int z = 8; z < 16; z++) voxelmap_remove(m, 10, 10, z); // a shaft to the bottom
    for (int z = 9; z < 16; z++) {
        EXPECT_EQ(map_entry_color(m, 9, 10, z), MAP_DEFAULT_COLOR) << z;
        EXPECT_EQ(map_entry_color(m, 10, 11, z), MAP_DEFAULT_COLOR) << z;
    }
    EXPECT_EQ(map_entry_color(m, 9, 10, 8), 0x101010u); // was exposed already, keeps its colour
    EXPECT_FALSE(map_has_entry(m, 9, 9, 12));           // diagonal: still hidden
    EXPECT_TRUE(voxelmap_is_solid(m, 10, 10, 16));      // below the map stays solid
    map_expect_consistent(m);
}

TEST(VoxelMap, RandomChangesKeepAnEntryOnEveryExposedBlock) {
    MapFixture f(32, 32, 16);
    VoxelMap* m = &f.map;
    map_fill_below(m, 6, 0x7F000001);
    std::mt19937 rng(5);
    for (int i = 0; i < 6000; i++) {
        // Coordinates one past each side also exercise the ignored out-of-map changes.
        int x = int(rng() % 34) - 1, y = int(rng() % 34) - 1, z = int(rng() % 18) - 1;
        if (rng() % 2)
            voxelmap_set(m, x, y, z, rng());
        else
            voxelmap_remove(m, x, y, z);
    }
    map_expect_consistent(m);
}

TEST(VoxelMap, ListsDoubleWhenFullAndHalveWhenAQuarterFull) {
    MapFixture f(16, 16, 64); // a single chunk list
    VoxelMap* m = &f.map;
    BlockList* list = &m->lists[0];
    EXPECT_EQ(list->capacity, 512u);
    EXPECT_EQ(list->count, 256u);
    // Two checkerboard layers of floating blocks, none hiding another block.
    for (int z : {61, 59})
        for (int y = 0; y < 16; y++)
            for (int x = (y & 1); x < 16; x += 2) voxelmap_set(m, x, y, z, 1);
    EXPECT_EQ(list->count, 512u);
    EXPECT_EQ(list->capacity, 512u);
    voxelmap_set(m, 0, 0, 57, 1);
    EXPECT_EQ(list->count, 513u);
    EXPECT_EQ(list->capacity, 1024u);
    // Dig everything; note each capacity change and the count it happened at.
    std::vector<std::pair<uint32_t, uint32_t>> changes;
    uint32_t capacity = list->capacity;
    for (int z = 0; z < 64; z++)
        for (int y = 0; y < 16; y++)
            for (int x = 0; x < 16; x++) {
                voxelmap_remove(m, x, y, z);
                if (list->capacity != capacity) {
                    changes.push_back({list->count, list->capacity});
                    capacity = list->capacity;
                }
            }
    std::vector<std::pair<uint32_t, uint32_t>> want = {{256, 512}, {128, 256}, {64, 128},
                                                       {32, 64},   {16, 32},   {8, 16}};
    EXPECT_EQ(changes, want);
    EXPECT_EQ(list->count, 0u);
    EXPECT_EQ(list->capacity, MAP_LIST_MIN_CAPACITY);
    for (int x = 0; x < 16; x++) voxelmap_set(m, x, 0, 63, 2);
    for (int x = 0; x < 2; x++) voxelmap_set(m, x, 1, 63, 2);
    EXPECT_EQ(list->count, 18u);
    EXPECT_EQ(list->capacity, 32u);
    map_expect_consistent(m);
}

TEST(ChunkSnapshot, CopiesOneListAndTheWholeBitmap) {
    MapFixture f(64, 64, 64);
    VoxelMap* m = &f.map;
    voxelmap_set(m, 17, 33, 40, 0xAB112233);
    voxelmap_set(m, 15, 33, 40, 0x00445566); // neighbouring chunk
    ChunkSnapshot s;
    voxelmap_copy_chunk(m, &s, 16, 32);
    voxelmap_remove(m, 17, 33, 40); // the copy does not follow later changes
    EXPECT_EQ(s.width, 64u);
    EXPECT_EQ(s.depth, 64u);
    EXPECT_EQ(s.count, 16u * 16u + 1);
    EXPECT_EQ(chunk_snapshot_get_color(&s, 17, 33, 40), 0x112233u);
    EXPECT_EQ(chunk_snapshot_get_color(&s, 17, 33, 63), MAP_DEFAULT_COLOR);
    EXPECT_EQ(chunk_snapshot_get_color(&s, 15, 33, 40), 0u); // another chunk's entry is not copied
    EXPECT_EQ(chunk_snapshot_get_color(&s, 17, 33, 41), 0u);
    EXPECT_TRUE(chunk_snapshot_is_solid(&s, 17, 33, 40));
    EXPECT_TRUE(chunk_snapshot_is_solid(&s, 15, 33, 40));
    EXPECT_FALSE(chunk_snapshot_is_solid(&s, 15, 33, 39));
    EXPECT_TRUE(chunk_snapshot_is_solid(&s, 63, 63, 63));
    chunk_snapshot_free(&s);
}
