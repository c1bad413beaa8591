// SPDX-License-Identifier: GPL-3.0-or-later
// The sample maps read back completely, are what the writer makes of them, and have the terrain the
// game needs: water at the bottom, hills, and structures that can lose their support.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/file.h"
#include "world/map.h"

namespace {

struct LoadedMap {
    VoxelMap map{};
    std::vector<uint8_t> file;
    int complete = 0;

    explicit LoadedMap(const char* name) {
        size_t length = 0;
        std::string path = std::string(GW_SOURCE_DIR) + "/resources/maps/" + name;
        char* data = file_try_load(path.c_str(), &length);
        if (data) file.assign(data, data + length);
        complete = voxelmap_create(&map, MAP_WIDTH, MAP_HEIGHT, MAP_DEPTH, data, data ? length : 0);
        free(data);
    }
    ~LoadedMap() { voxelmap_free(&map); }
};

std::vector<uint8_t> write_back(const VoxelMap* map) {
    std::vector<uint8_t> out;
    VxlWriter writer;
    vxl_writer_begin(&writer, map);
    uint8_t piece[VXL_PIECE_SIZE];
    for (size_t n; (n = vxl_writer_read(&writer, piece)) > 0;) out.insert(out.end(), piece, piece + n);
    vxl_writer_end(&writer);
    return out;
}

class SampleMap : public testing::TestWithParam<const char*> {};

TEST_P(SampleMap, ReadsBackCompletelyAndWritesTheSameBytes) {
    LoadedMap m(GetParam());
    ASSERT_FALSE(m.file.empty()) << "missing";
    EXPECT_EQ(m.complete, 1) << "the data ends early or holds an impossible span";
    EXPECT_TRUE(write_back(&m.map) == m.file) << "the file is not what the map writer makes of it";
}

TEST_P(SampleMap, HasWaterHillsAndUnsupportedStructures) {
    LoadedMap m(GetParam());
    ASSERT_EQ(m.complete, 1);
    int water = 0, top_min = 64, top_max = 0, overhangs = 0;
    for (int y = 0; y < 512; y++) {
        for (int x = 0; x < 512; x++) {
            int top = 0;
            while (top < 64 && !voxelmap_is_solid(&m.map, x, y, top)) top++;
            ASSERT_LT(top, 64) << "a column with no floor at " << x << "," << y;
            top_min = std::min(top_min, top), top_max = std::max(top_max, top);
            uint32_t c = voxelmap_get_color(&m.map, x, y, 63);
            bool blue = (c & 255) > ((c >> 16) & 255) + 40; // VXL order: blue in the low byte
            if (top == 63 && blue) water++;
            for (int z = top; z < 62; z++)
                if (voxelmap_is_solid(&m.map, x, y, z) && !voxelmap_is_solid(&m.map, x, y, z + 1))
                    overhangs++;
        }
    }
    EXPECT_GT(water, 512 * 512 / 20) << "too little water at the bottom layer";
    // z counts down from the sky: hills rise at least 20 blocks above the water.
    EXPECT_GE(top_max - top_min, 20) << "too flat: the highest ground is at z " << top_min;
    // Bridges, roofs, arches, tree crowns and tower tops: solid blocks with air beneath them.
    EXPECT_GT(overhangs, 5000);
}

INSTANTIATE_TEST_SUITE_P(Maps, SampleMap, testing::Values("riverside.vxl", "islands.vxl"));

} // namespace
