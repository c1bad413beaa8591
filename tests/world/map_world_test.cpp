// SPDX-License-Identifier: GPL-3.0-or-later
// The world's map behind its lock: replacement, locked queries and changes, chunk marks, ray casts and
// block lines.
#include "core/config.h"
#include "render/chunk.h"
#include "support/map_fixture.h"
#include "world/map.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <vector>

// Drives the global map through its world-facing calls and checks what they leave in the voxel
// store, the chunk job queue and the dirty set. World coordinates are (x, height, z) while the
// store uses (x, y, z) with z counted down from the top, so world z is store y and height h is
// store z 63 - h. The World tests share the map, chunk table and settings, which SetUp resets
// before each one, and their ray casts share one result record. The block line tests set up no
// map, and the line of sight test builds its own.
TEST(MapReplace, ReadsTheBytesAndRebuildsEveryChunk) {
    chunk_table_init();
    // Ground at z 30 everywhere but one pit column.
    std::vector<uint8_t> bytes;
    for (uint32_t i = 0; i < MAP_WIDTH * MAP_HEIGHT; i++) {
        // Columns follow each other with x running fastest, so index 5 + 7 * MAP_WIDTH is the pit
        // at x 5, y 7.
        uint8_t top = i == 5 + 7 * MAP_WIDTH ? 50 : 30;
        // The last four bytes are the colour, lowest byte first: 0x11, 0x22, 0x33, 0x7F reads back
        // as 0x7F332211.
        uint8_t column[8] = {0, top, top, 0, 0x11, 0x22, 0x33, 0x7F};
        bytes.insert(bytes.end(), column, column + 8);
    }
    // map_replace takes ownership, so it gets a malloc copy; the vector frees its own storage when
    // the test ends.
    void* owned = malloc(bytes.size());
    memcpy(owned, bytes.data(), bytes.size());
    map_replace(owned, bytes.size()); // takes the bytes; the leak checker sees if they are kept
    EXPECT_FALSE(voxelmap_is_solid(&map, 0, 0, 29));
    EXPECT_TRUE(voxelmap_is_solid(&map, 0, 0, 30));
    EXPECT_FALSE(voxelmap_is_solid(&map, 5, 7, 49));
    EXPECT_EQ(voxelmap_get_color(&map, 5, 7, 50), 0x7F332211u);
    EXPECT_EQ(channel_size(&chunk_jobs), CHUNK_REBUILD_JOBS); // the whole map, in rings from the centre
    chunk_table_init();
    // The map is global, so the terrain is swapped for an empty floor before other tests run.
    voxelmap_free(&map);
    voxelmap_create(&map, MAP_WIDTH, MAP_HEIGHT, MAP_DEPTH, nullptr, 0);
}

namespace {

// The world's map reset to the empty floor, with a fresh chunk table and dirty set.
class World : public ::testing::Test {
  protected:
    void SetUp() override {
        // MapReplace ends with a map still allocated, which must be freed here. After a TearDown
        // the check relies on voxelmap_free having cleared map.solid.
        if (map.solid) voxelmap_free(&map);
        voxelmap_create(&map, MAP_WIDTH, MAP_HEIGHT, MAP_DEPTH, nullptr, 0);
        chunk_table_init();
        // Settings outlive a test, and the chunk mark cases switch this one on.
        settings.ambient_occlusion = 0;
    }
    void TearDown() override { voxelmap_free(&map); }

    // Asks the dirty set about each table slot and returns (row, column) pairs; as a std::set, the
    // result compares equal whatever order the chunks were marked in.
    static std::set<std::pair<int, int>> dirty_chunks() {
        std::set<std::pair<int, int>> out;
        for (int row = 0; row < CHUNKS_PER_SIDE; row++)
            for (int col = 0; col < CHUNKS_PER_SIDE; col++)
                if (hashtable_get(&chunk_dirty, &chunk_table[row][col])) out.insert({row, col});
        return out;
    }

    // A hit points into the shared record, so the next cast overwrites it; copy the record to keep
    // it.
    static MapRaycastResult* cast(int mode, std::array<float, 3> origin, std::array<float, 3> direction) {
        return map_raycast(mode, origin.data(), direction.data());
    }
};

} // namespace

TEST_F(World, ChangesUseWorldCoordinatesAndPlayerColours) {
    // The colour goes in with red in the low byte and is stored with red in the third: 200, 100,
    // 50 becomes 0x00C86432. Height 5 lands at store z 58.
    map_set_block(30, 5, 40, 200 | 100 << 8 | 50 << 16);
    EXPECT_TRUE(map_is_solid(30, 40, 63 - 5));
    EXPECT_EQ(map_get_color(30, 40, 58), 0x00C86432u);
    EXPECT_FALSE(map_is_solid(30, 40, 57));
    map_remove_block(30, 5, 40);
    EXPECT_FALSE(map_is_solid(30, 40, 58));
    EXPECT_EQ(map_get_color(30, 40, 58), 0u);
    // Queries keep the store's range rules.
    EXPECT_TRUE(map_is_solid(-1, 0, 63));
    // Below the bottom counts as solid and above the top as air.
    EXPECT_TRUE(map_is_solid(3, 3, 64));
    EXPECT_FALSE(map_is_solid(3, 3, -1));
    EXPECT_EQ(map_get_color(-1, 0, 63), 0u);
}

TEST_F(World, ChangesOutsideTheMapMarkNothing) {
    // Each cell lies one step past one of the six sides, with the other two coordinates in range.
    for (auto c : {std::array{-1, 5, 5}, {512, 5, 5}, {5, -1, 5}, {5, 64, 5}, {5, 5, -1}, {5, 5, 512}}) {
        map_set_block(c[0], c[1], c[2], 0xFFFFFF);
        map_remove_block(c[0], c[1], c[2]);
    }
    EXPECT_EQ(chunk_dirty_count(), 0);
    // The empty floor holds one entry per column, so an unchanged total shows that nothing was
    // added or removed.
    EXPECT_EQ(map_entry_count(&map), size_t(MAP_WIDTH) * MAP_HEIGHT);
}

TEST_F(World, ChangesMarkTheChunksThatShowTheCell) {
    using Set = std::set<std::pair<int, int>>;
    // A cell on a chunk's border also marks the chunk across it: x 16 is the first column of chunk
    // 1, so chunk 0 is marked too. Ambient occlusion adds the diagonal chunk at a corner, as at
    // (15, 15). Straight neighbours wrap round the map, so x 0 marks column 31, but a diagonal
    // across the map's edge stays unmarked: (0, 0) does not give {31, 31}.
    struct Case {
        int x, z, ambient_occlusion;
        Set want; // (row, column) = (z / 16, x / 16)
    } cases[] = {
        {100, 200, 1, {{12, 6}, {13, 6}}}, // the shadow reaches the next row
        {16, 5, 0, {{0, 1}, {0, 0}}},
        {16, 5, 1, {{0, 1}, {0, 0}}},
        {15, 15, 0, {{0, 0}, {0, 1}, {1, 0}}},
        {15, 15, 1, {{0, 0}, {0, 1}, {1, 0}, {1, 1}}},
        {16, 16, 1, {{1, 1}, {1, 0}, {0, 1}, {0, 0}}},
        {31, 16, 1, {{1, 1}, {1, 2}, {0, 1}, {0, 2}}},
        {16, 31, 1, {{1, 1}, {1, 0}, {2, 1}, {2, 0}}},
        {0, 5, 1, {{0, 0}, {0, 31}}},
        {5, 0, 0, {{0, 0}, {31, 0}}},
        {0, 0, 1, {{0, 0}, {0, 31}, {31, 0}}},
        {511, 511, 1, {{31, 31}, {31, 0}, {0, 31}}},
        {511, 496, 1, {{31, 31}, {30, 31}, {31, 0}}},
    };
    for (const Case& c : cases) {
        // Setting and removing must mark the same chunks. The map is not reset between cases, so
        // the second (16, 5) case repeats the same calls on the same cells and still expects its
        // marks.
        for (int remove = 0; remove < 2; remove++) {
            // Clears the marks of the previous change, so the set compared below belongs to one
            // call.
            chunk_table_init();
            settings.ambient_occlusion = c.ambient_occlusion;
            if (remove)
                map_remove_block(c.x, 0, c.z);
            else
                map_set_block(c.x, 10, c.z, 0x112233);
            EXPECT_EQ(dirty_chunks(), c.want) << c.x << "," << c.z << " ao " << c.ambient_occlusion;
        }
    }
}

TEST_F(World, RayHitsTheFloorAndMissesUpwardAndSideways) {
    MapRaycastResult* r = cast(MAP_RAYCAST_BLOCK, {100.5f, 10.5f, 200.5f}, {0, -1, 0});
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r, &map_raycast_result);
    EXPECT_EQ((std::array{r->x, r->height, r->z, r->prev_x, r->prev_height, r->prev_z}),
              (std::array{100, 0, 200, 100, 1, 200}));
    // Face mode reports the air cell in front of the hit, here height 1 above the floor block at
    // 0.
    r = cast(MAP_RAYCAST_FACE, {100.5f, 10.5f, 200.5f}, {0, -1, 0});
    ASSERT_NE(r, nullptr);
    EXPECT_EQ((std::array{r->x, r->height, r->z}), (std::array{100, 1, 200}));
    EXPECT_EQ(cast(MAP_RAYCAST_BLOCK, {100.5f, 10.5f, 200.5f}, {0, 1, 0}), nullptr);
    // Starts above the top of the map, at height 70, and climbs further away.
    EXPECT_EQ(cast(MAP_RAYCAST_BLOCK, {100.5f, 70.5f, 200.5f}, {0.6f, 0.8f, 0}), nullptr);
    EXPECT_EQ(cast(MAP_RAYCAST_BLOCK, {1.5f, 5.5f, 1.5f}, {-1, 0, 0}), nullptr);
    EXPECT_EQ(cast(MAP_RAYCAST_BLOCK, {510.5f, 5.5f, 300.5f}, {0, 0.1f, 0.99f}), nullptr);
    EXPECT_EQ(cast(MAP_RAYCAST_BLOCK, {-0.5f, 5.5f, 1.5f}, {1, 0, 0}), nullptr);    // starts outside
    EXPECT_EQ(cast(MAP_RAYCAST_BLOCK, {10.5f, -0.5f, 10.5f}, {0, -1, 0}), nullptr); // below the floor
    // Nothing solid within 128 units: the walk ends at its end cell.
    EXPECT_EQ(cast(MAP_RAYCAST_BLOCK, {200.5f, 30.5f, 200.5f}, {0, 0, 1}), nullptr);
}

TEST_F(World, RayFromInsideABlockFindsTheNextFace) {
    map_set_block(10, 5, 10, 0xFF);
    map_set_block(10, 5, 11, 0xFF);
    map_set_block(10, 5, 13, 0xFF);
    // From inside a solid, face mode walks on through z 10 and 11 and returns the first air cell,
    // z 12, without going on to the block at 13. The prev fields read zero in this case.
    MapRaycastResult* r = cast(MAP_RAYCAST_FACE, {10.5f, 5.5f, 10.5f}, {0, 0, 1});
    ASSERT_NE(r, nullptr);
    EXPECT_EQ((std::array{r->x, r->height, r->z, r->prev_x, r->prev_height, r->prev_z}),
              (std::array{10, 5, 12, 0, 0, 0}));
    // Block mode stops at once: the starting cell is both the hit and its own predecessor.
    r = cast(MAP_RAYCAST_BLOCK, {10.5f, 5.5f, 10.5f}, {0, 0, 1});
    ASSERT_NE(r, nullptr);
    EXPECT_EQ((std::array{r->x, r->height, r->z, r->prev_x, r->prev_height, r->prev_z}),
              (std::array{10, 5, 10, 10, 5, 10}));
}

TEST_F(World, RayWalksFaceNeighboursToTheFirstSolidCell) {
    // A wall at x = 40 and a roof at height 20, hit from many directions.
    for (int z = 0; z < 512; z += 1)
        for (int h = 1; h < 30; h++) map_set_block(40, h, z, 0x808080);
    for (int x = 0; x < 40; x++)
        for (int z = 0; z < 100; z++) map_set_block(x, 20, z, 0x404040);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> unit(-1, 1);
    int hits = 0;
    for (int i = 0; i < 2000; i++) {
        float d[3] = {unit(rng), unit(rng), unit(rng)};
        float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // Very short vectors are skipped, as dividing by a length near zero gives no dependable
        // direction.
        if (len < 0.1f) continue;
        std::array<float, 3> dir = {d[0] / len, d[1] / len, d[2] / len};
        std::array<float, 3> origin = {20.3f, 10.6f, 50.2f};
        MapRaycastResult* r = cast(MAP_RAYCAST_BLOCK, origin, dir);
        // Some directions meet neither wall, roof nor floor before the ray leaves the map.
        if (!r) continue;
        hits++;
        ASSERT_TRUE(map_is_solid(r->x, r->z, 63 - r->height));
        ASSERT_FALSE(map_is_solid(r->prev_x, r->prev_z, 63 - r->prev_height));
        int steps =
            std::abs(r->x - r->prev_x) + std::abs(r->height - r->prev_height) + std::abs(r->z - r->prev_z);
        ASSERT_EQ(steps, 1) << "the walk moves one axis at a time";
        // The hit lies on the ray: within a cell diagonal of the line.
        float px = r->x + 0.5f - origin[0], py = r->height + 0.5f - origin[1], pz = r->z + 0.5f - origin[2];
        // t is how far along the ray the cell's centre projects; what remains is the centre's
        // distance from the line. A line through a unit cell passes within half its diagonal,
        // about 0.866, hence the 0.87 limit.
        float t = px * dir[0] + py * dir[1] + pz * dir[2];
        float dx = px - t * dir[0], dy = py - t * dir[1], dz = pz - t * dir[2];
        ASSERT_LT(std::sqrt(dx * dx + dy * dy + dz * dz), 0.87f);
        MapRaycastResult hit = *r; // the next call reuses the record
        MapRaycastResult* face = cast(MAP_RAYCAST_FACE, origin, dir);
        ASSERT_NE(face, nullptr);
        ASSERT_EQ((std::array{face->x, face->height, face->z}),
                  (std::array{hit.prev_x, hit.prev_height, hit.prev_z}));
    }
    // Misses skip the checks above, so without this bound the loop could pass having tested
    // nothing.
    EXPECT_GT(hits, 1000);
}

TEST(MapBlockLine, CellsAlongTheDominantAxis) {
    int cells[MAP_BLOCK_LINE_MAX][3];
    int a[3] = {0, 0, 10}, b[3] = {3, 0, 10};
    // Both ends count: x 0 to 3 gives four cells.
    ASSERT_EQ(map_block_line(a, b, cells), 4);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ((std::array{cells[i][0], cells[i][1], cells[i][2]}), (std::array{i, 0, 10}));
    EXPECT_EQ(map_block_line(b, a, cells), 4);
    EXPECT_EQ(cells[3][0], 0);
    EXPECT_EQ(map_block_line(a, a, cells), 1);
    EXPECT_EQ((std::array{cells[0][0], cells[0][1], cells[0][2]}), (std::array{0, 0, 10}));
    int far[3] = {100, 0, 10};
    // The line would need 101 cells but is cut at 64, so the last one has x 63.
    EXPECT_EQ(map_block_line(a, far, cells), 64);
    EXPECT_EQ(cells[63][0], 63);
    // With a null output the call only counts.
    EXPECT_EQ(map_block_line(a, far, nullptr), 64);
    int edge[3] = {510, 5, 5}, beyond[3] = {515, 5, 5};
    EXPECT_EQ(map_block_line(edge, beyond, cells), 2); // stops at the map's side
    // The third coordinate ends at 63, so only 62 and 63 are counted.
    int low[3] = {5, 5, 62}, under[3] = {5, 5, 70};
    EXPECT_EQ(map_block_line(low, under, nullptr), 2);
}

TEST(MapBlockLine, SlantedLinesAreFaceConnectedAndEndAtTheEnd) {
    std::mt19937 rng(8);
    int cells[MAP_BLOCK_LINE_MAX][3];
    for (int i = 0; i < 3000; i++) {
        // Both ends stay well inside the map, so only the cell limit can shorten a line. The
        // longest possible is 39 + 39 + 19 + 1 = 98 cells, enough to reach it.
        int a[3] = {int(rng() % 40) + 100, int(rng() % 40) + 100, int(rng() % 20)};
        int b[3] = {int(rng() % 40) + 100, int(rng() % 40) + 100, int(rng() % 20)};
        int n = map_block_line(a, b, cells);
        // One axis moves per step, so the length is the sum of the three distances plus the
        // starting cell.
        int length = std::abs(b[0] - a[0]) + std::abs(b[1] - a[1]) + std::abs(b[2] - a[2]) + 1;
        ASSERT_EQ(n, std::min(length, MAP_BLOCK_LINE_MAX));
        ASSERT_EQ(map_block_line(a, b, nullptr), n);
        ASSERT_EQ((std::array{cells[0][0], cells[0][1], cells[0][2]}), (std::array{a[0], a[1], a[2]}));
        for (int j = 1; j < n; j++) {
            int step = 0;
            for (int k = 0; k < 3; k++) {
                int d = cells[j][k] - cells[j - 1][k];
                ASSERT_LE(std::abs(d), 1);
                ASSERT_TRUE(d == 0 || (d > 0) == (b[k] > a[k])) << "steps toward the end";
                step += std::abs(d);
            }
            ASSERT_EQ(step, 1);
        }
        // A line cut at the limit stops short of b, so its end is not compared.
        if (length <= MAP_BLOCK_LINE_MAX) {
            ASSERT_EQ((std::array{cells[n - 1][0], cells[n - 1][1], cells[n - 1][2]}),
                      (std::array{b[0], b[1], b[2]}));
        }
    }
}

TEST(MapLineOfSight, SegmentsSeeThroughAirOnly) {
    VoxelMap m = {};
    ASSERT_EQ(voxelmap_create(&m, 512, 512, 64, nullptr, 0), 1);
    // A wall at x = 210 across store y 200 … 209, world heights 14 to 16.
    for (int y = 200; y < 210; y++)
        for (int z = 47; z < 50; z++) voxelmap_set(&m, 210, y, z, 0x808080);
    struct Case {
        float from[3], to[3]; // world (x, height, z)
        bool clear;
    };
    // The first segment is at height 15.85 when it meets x 210, inside the wall. The diagonal one
    // clears the corner narrowly: at x 211, where the wall ends, its z is still about 210.03, just
    // past the last wall row.
    const Case cases[] = {
        {{205.5f, 16.3f, 204.5f}, {213.5f, 15.5f, 204.5f}, false}, // through the wall
        {{205.5f, 19.3f, 204.5f}, {213.5f, 17.5f, 204.5f}, true},  // over it
        {{205.5f, 16.3f, 195.5f}, {213.5f, 15.5f, 195.5f}, true},  // beside it
        {{209.3f, 16.3f, 211.5f}, {211.5f, 15.5f, 209.6f}, true},  // round its end, diagonally
        {{209.5f, 15.5f, 205.5f}, {210.5f, 15.5f, 205.5f}, false}, // ending inside it
        {{205.5f, 16.3f, 204.5f}, {205.5f, 16.3f, 204.5f}, true},  // a point in the air
    };
    for (const Case& c : cases)
        EXPECT_EQ(voxelmap_line_of_sight(&m, c.from, c.to), c.clear)
            << c.from[0] << "," << c.from[2] << " to " << c.to[0] << "," << c.to[2];
    voxelmap_free(&m);
}
