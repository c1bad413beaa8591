// The world's map behind its lock: replacement, locked queries and changes, chunk marks, ray casts and
// block lines.
#include "render/chunk.h"
#include "support/map_fixture.h"
#include "world/map.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

TEST(MapReplace, ReadsTheBytesAndRebuildsEveryChunk) {
    chunk_table_init();
    // Ground at z 30 everywhere but one pit column.
    std::vector<uint8_t> bytes;
    for (uint32_t i = 0; i < MAP_WIDTH * MAP_HEIGHT; i++) {
        uint8_t top = i == 5 + 7 * MAP_WIDTH ? 50 : 30;
        uint8_t column[8] = {0, top, top, 0, 0x11, 0x22, 0x33, 0x7F};
        bytes.insert(bytes.end(), column, column + 8);
    }
    void* owned = malloc(bytes.size());
    memcpy(owned, bytes.data(), bytes.size());
    map_replace(owned, bytes.size()); // takes the bytes; the leak checker sees if they are kept
    EXPECT_FALSE(voxelmap_is_solid(&map, 0, 0, 29));
    EXPECT_TRUE(voxelmap_is_solid(&map, 0, 0, 30));
    EXPECT_FALSE(voxelmap_is_solid(&map, 5, 7, 49));
    EXPECT_EQ(voxelmap_get_color(&map, 5, 7, 50), 0x7F332211u);
    EXPECT_EQ(chunk_dirty_count(), int(CHUNKS_PER_SIDE * CHUNKS_PER_SIDE));
    voxelmap_free(&map);
    voxelmap_create(&map, MAP_WIDTH, MAP_HEIGHT, MAP_DEPTH, nullptr, 0);
}
