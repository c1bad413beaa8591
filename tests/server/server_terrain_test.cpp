// server_terrain_test.cpp -- generated maps: deterministic, complete, and exactly what the store keeps
#include "server.h"
#include "world/map.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<uint8_t> written(const VoxelMap* map) {
    std::vector<uint8_t> out;
    VxlWriter writer;
    vxl_writer_begin(&writer, map);
    uint8_t piece[VXL_PIECE_SIZE];
    while (size_t n = vxl_writer_read(&writer, piece)) out.insert(out.end(), piece, piece + n);
    vxl_writer_end(&writer);
    return out;
}

TEST(Terrain, SameSeedSameBytesOtherSeedOtherMap) {
    std::vector<uint8_t> a, b, c;
    server_terrain_generate(7, &a);
    server_terrain_generate(7, &b);
    server_terrain_generate(8, &c);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

// The generator colours exactly the blocks the store considers exposed (across the wrapping edges
// too), so the writer gives back the very same bytes; a missing or extra colour would shift every
// colour after it in the writer's output.
TEST(Terrain, ReadsCompletelyAndWritesBackByteForByte) {
    std::vector<uint8_t> vxl;
    server_terrain_generate(1, &vxl);
    VoxelMap map = {};
    ASSERT_EQ(voxelmap_create(&map, MAP_WIDTH, MAP_HEIGHT, MAP_DEPTH, vxl.data(), vxl.size()), 1);
    EXPECT_EQ(written(&map), vxl);

    // Water at the bottom, land above it, and flat ground at both bases.
    int water = 0, land = 0;
    for (int y = 0; y < 512; y += 8)
        for (int x = 0; x < 512; x += 8) {
            bool low = !voxelmap_is_solid(&map, x, y, 62);
            water += low;
            land += !low;
        }
    EXPECT_GT(water, 0);
    EXPECT_GT(land, water);
    for (int base_x : {80, 432})
        for (int dx : {-10, 0, 10}) {
            EXPECT_FALSE(voxelmap_is_solid(&map, base_x + dx, 256, 43));
            EXPECT_TRUE(voxelmap_is_solid(&map, base_x + dx, 256, 44));
        }
    voxelmap_free(&map);
}

} // namespace
