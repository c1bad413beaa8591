// SPDX-License-Identifier: GPL-3.0-or-later
// VXL reading (spans, edge pass, short and impossible data), the column writer's span layout, the
// streaming writer and the round trip between them.
#include "core/file.h"
#include "support/map_fixture.h"
#include "world/map.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A span header followed by colour words.
Bytes span(uint8_t n, uint8_t s, uint8_t e, uint8_t a, std::vector<uint32_t> colors = {}) {
    // N counts the span's 4-byte words, header included, and is 0 in a column's last span. S and E
    // are the first and last z with a top colour, so E = S - 1 means none. A is the z where the
    // air above the span starts.
    Bytes b = {n, s, e, a};
    // Colour words go out low byte first whatever the host's byte order: 0x7F0A0B0C becomes 0C 0B
    // 0A 7F.
    for (uint32_t c : colors)
        for (int i = 0; i < 4; i++) b.push_back(uint8_t(c >> (8 * i)));
    return b;
}

// Joins the spans of one column with nothing between them. In a valid column each span but the
// last must carry its own word count in N, because that is how the next header is found.
Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The bytes of a w × h map, one column at a time in file order.
Bytes vxl_map(uint32_t w, uint32_t h, const std::function<Bytes(uint32_t, uint32_t)>& column) {
    Bytes out;
    // x runs fastest, so column (x, y) of a 32-wide map is number x + 32 * y. The tests that cut
    // the data or look up a column by its index rely on this order.
    for (uint32_t y = 0; y < h; y++)
        for (uint32_t x = 0; x < w; x++) {
            Bytes c = column(x, y);
            out.insert(out.end(), c.begin(), c.end());
        }
    return out;
}

// Ground from z 20 down, its top coloured.
Bytes ground(uint32_t, uint32_t) {
    // Air at 0..19, one colour word for z 20, and solid without colours below it. Each such column
    // is 8 bytes and gives one entry.
    return span(0, 20, 20, 0, {0x7F0A0B0C});
}

// Holds a map read from bytes, with the reader's return value in result: 1 for a complete read, 0
// for short or impossible data. The map exists and must be freed in both cases, which lets the
// tests look at what a failed read left behind.
struct ReadMap {
    VoxelMap map;
    int result;
    ReadMap(const Bytes& bytes, uint32_t w = 32, uint32_t h = 32, uint32_t depth = 64) {
        // An exact-size heap copy, so a read past the end is caught by the address sanitizer.
        // new[] gives a real pointer even for no bytes, which is data of length 0, not "no data".
        std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size()]);
        std::copy(bytes.begin(), bytes.end(), exact.get());
        result = voxelmap_create(&map, w, h, depth, exact.get(), bytes.size());
    }
    ~ReadMap() { voxelmap_free(&map); }
};

// Runs the streaming writer from begin to end and joins its pieces. If pieces is given, it
// receives the size of each one, so a caller can check how the stream was divided.
Bytes write_all(const VoxelMap* map, std::vector<size_t>* pieces = nullptr) {
    VxlWriter writer;
    vxl_writer_begin(&writer, map);
    Bytes out;
    uint8_t piece[VXL_PIECE_SIZE];
    // A read puts at most VXL_PIECE_SIZE bytes into the buffer and returns 0 once the map is
    // finished, which ends the loop.
    while (size_t n = vxl_writer_read(&writer, piece)) {
        if (pieces) pieces->push_back(n);
        out.insert(out.end(), piece, piece + n);
    }
    vxl_writer_end(&writer);
    return out;
}

// Writes one column on its own. The cursors, one per block list, start at 0, so no earlier column
// has to be written first.
Bytes write_column(const VoxelMap* map, uint32_t x, uint32_t y) {
    std::vector<uint32_t> cursors(map->list_count, 0);
    // The buffer starts at the largest size a column of this depth can need, then shrinks to the
    // byte count the writer returns.
    Bytes out(vxl_column_max_bytes(map->depth));
    out.resize(vxl_write_column(map, cursors.data(), x, y, out.data()));
    return out;
}

// Both from and to are included in the check.
void expect_column_solid(const VoxelMap* m, int x, int y, int from, int to, bool solid) {
    for (int z = from; z <= to; z++)
        EXPECT_EQ(voxelmap_is_solid(m, x, y, z), solid) << x << "," << y << "," << z;
}

} // namespace

// S = 64 with E = 63 puts the ground just below a map 64 deep and lists no colours, so a column is
// 4 bytes of pure air. Unlike a map created without data, this one does not even have a floor.
TEST(VxlRead, AllAirColumnsGiveAnEmptyMap) {
    ReadMap r(vxl_map(512, 512, [](uint32_t, uint32_t) { return span(0, 64, 63, 0); }), 512, 512);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(map_entry_count(&r.map), 0u);
    // One bit per cell, 32 cells to a word.
    size_t words = 512 * 512 * 64 / 32;
    for (size_t i = 0; i < words; i++) ASSERT_EQ(r.map.solid[i], 0u) << i;
}

TEST(VxlRead, SingleSpanColumn) {
    Bytes bytes = vxl_map(32, 32, [](uint32_t x, uint32_t y) {
        // S..E = 10..12 needs 12 - 10 + 1 = 3 colour words. N = 0 makes this the last span, so
        // 13..63 stays solid without colours.
        return x == 5 && y == 7 ? span(0, 10, 12, 0, {0x01, 0x02, 0x7F000003}) : span(0, 64, 63, 0);
    });
    ReadMap r(bytes);
    EXPECT_EQ(r.result, 1);
    expect_column_solid(&r.map, 5, 7, 0, 9, false);
    expect_column_solid(&r.map, 5, 7, 10, 63, true);
    EXPECT_EQ(map_entry_color(&r.map, 5, 7, 10), 0x01u);
    EXPECT_EQ(map_entry_color(&r.map, 5, 7, 11), 0x02u);
    EXPECT_EQ(map_entry_color(&r.map, 5, 7, 12), 0x7F000003u); // the fourth byte is kept
    // Blocks 13..63 also face the air of the neighbouring columns, but inside the map the reader
    // makes entries only for colours found in the data.
    EXPECT_EQ(map_entry_count(&r.map), 3u);
    EXPECT_EQ(voxelmap_get_color(&r.map, 5, 7, 13), MAP_DEFAULT_COLOR); // hidden: solid, no entry
    expect_column_solid(&r.map, 6, 7, 0, 63, false);
}

TEST(VxlRead, BottomColoursAndTheirSpanRoundTrip) {
    // Solid at 20..29 and 32..63 among ground columns: z 20 and 29 coloured in the first span, 32 in
    // the last.
    Bytes mixed = concat({span(3, 20, 20, 0, {0xA20, 0xA29}), span(0, 32, 32, 30, {0xA32})});
    Bytes bytes =
        vxl_map(32, 32, [&](uint32_t x, uint32_t y) { return x == 9 && y == 4 ? mixed : ground(x, y); });
    ReadMap r(bytes);
    ASSERT_EQ(r.result, 1);
    expect_column_solid(&r.map, 9, 4, 0, 19, false);
    expect_column_solid(&r.map, 9, 4, 20, 29, true);
    expect_column_solid(&r.map, 9, 4, 30, 31, false);
    expect_column_solid(&r.map, 9, 4, 32, 63, true);
    EXPECT_EQ(map_entry_color(&r.map, 9, 4, 20), 0xA20u);
    // N = 3 leaves two words after the header. One is the top colour of z 20; the other is a
    // bottom colour, placed to end just above the next span's A of 30, so at z 29.
    EXPECT_EQ(map_entry_color(&r.map, 9, 4, 29), 0xA29u);
    EXPECT_EQ(map_entry_color(&r.map, 9, 4, 32), 0xA32u);
    EXPECT_FALSE(map_has_entry(&r.map, 9, 4, 25));
    // The writer sets the fourth byte to 0x7F, so the colours come back changed there while both
    // headers match the ones read.
    Bytes want = concat({span(3, 20, 20, 0, {0x7F000A20, 0x7F000A29}), span(0, 32, 32, 30, {0x7F000A32})});
    EXPECT_EQ(write_column(&r.map, 9, 4), want);
}

TEST(VxlWrite, ExposedRunToTheBottomBecomesTheLastSpansTopColours) {
    VoxelMap m;
    voxelmap_create(&m, 32, 32, 64, nullptr, 0);
    map_fill_below(&m, 20, 0xC0);
    // A wall face from z 40 to 63: the neighbouring column is air there.
    for (int z = 40; z < 64; z++) voxelmap_remove(&m, 11, 3, z);
    // Uncovered blocks of the interior are earth brown.
    std::vector<uint32_t> wall(24, 0x7F000000 | MAP_DEFAULT_COLOR);
    // Blocks 21..39 are hidden and have no colours to write, so the column is split around them.
    // The second span has A = S = 40, an air gap of no cells, and its 24 colours cover 40..63.
    EXPECT_EQ(write_column(&m, 10, 3),
              concat({span(2, 20, 20, 0, {0x7F0000C0}), span(0, 40, 63, 40, std::vector<uint32_t>(wall))}));
    // Only air beside it from the top: the whole column is top colours of one span.
    for (int z = 20; z < 40; z++) voxelmap_remove(&m, 11, 3, z);
    // One colour for each z from 20 to 63, 63 - 20 + 1 = 44. Block 20 was exposed from the start
    // and keeps the fill's colour; the rest were uncovered by the digging.
    std::vector<uint32_t> face(44, 0x7F000000 | MAP_DEFAULT_COLOR);
    face[0] = 0x7F0000C0;
    EXPECT_EQ(write_column(&m, 10, 3), span(0, 20, 63, 0, face));
    EXPECT_EQ(write_column(&m, 11, 3), span(0, 64, 63, 0));
    voxelmap_free(&m);
}

TEST(VxlRead, EdgePassColoursBlocksFacingAirAcrossTheEdge) {
    // Column (5, 31) is air down to z 30, (0, 7) is air down to z 25; everything else is ground.
    Bytes bytes = vxl_map(32, 32, [](uint32_t x, uint32_t y) {
        if (x == 5 && y == 31) return span(0, 31, 31, 0, {0xB0});
        if (x == 0 && y == 7) return span(0, 26, 26, 0, {0xB1});
        return ground(x, y);
    });
    ReadMap r(bytes);
    ASSERT_EQ(r.result, 1);
    EXPECT_EQ(map_entry_color(&r.map, 5, 0, 20), 0x7F0A0B0Cu); // had a colour: kept
    // (5, 0) meets (5, 31) across the y edge, whose air ends at z 30, and (31, 7) meets (0, 7)
    // across the x edge, whose air ends at z 25. From there down both sides are solid and no entry
    // is made.
    for (int z = 21; z <= 30; z++) EXPECT_EQ(map_entry_color(&r.map, 5, 0, z), MAP_DEFAULT_COLOR) << z;
    for (int z = 21; z <= 25; z++) EXPECT_EQ(map_entry_color(&r.map, 31, 7, z), MAP_DEFAULT_COLOR) << z;
    EXPECT_FALSE(map_has_entry(&r.map, 5, 0, 31));
    EXPECT_FALSE(map_has_entry(&r.map, 31, 7, 26));
    // Interior faces of those holes are not the edge pass's job (the bytes gave them no colours).
    EXPECT_FALSE(map_has_entry(&r.map, 4, 31, 25));
}

TEST(VxlRead, ShortDataKeepsEarlierColumnsAndLeavesTheRestSolid) {
    Bytes bytes = vxl_map(32, 32, [](uint32_t x, uint32_t y) {
        // A 4-byte header and one colour make 8 bytes per column. The ground starts between z 10
        // and 29, and the colour holds x and y, so a column read into the wrong place shows up.
        return span(0, uint8_t(10 + (x + y) % 20), uint8_t(10 + (x + y) % 20), 0, {x | y << 8});
    });
    size_t column = 8;
    struct Cut {
        size_t length;
        uint32_t complete; // columns read whole
    } cuts[] = {
        {bytes.size() - 1, 32 * 32 - 1}, // inside the last column's colour
        {bytes.size() - 5, 32 * 32 - 1}, // inside the last column's header
        {column * 40 + 3, 40},           // a header cut after three bytes
        {column * 40 + 6, 40},           // inside a colour word
        {0, 0},
    };
    // Length 8 * 40 + 3 = 323, for example, leaves columns 0..39 whole and cuts number 40, which
    // is (8, 1).
    for (const Cut& cut : cuts) {
        ReadMap r(Bytes(bytes.begin(), bytes.begin() + long(cut.length)));
        EXPECT_EQ(r.result, 0) << cut.length;
        for (uint32_t i = 0; i < 32 * 32; i++) {
            int x = int(i % 32), y = int(i / 32), top = 10 + (x + y) % 20;
            if (i < cut.complete) {
                ASSERT_FALSE(voxelmap_is_solid(&r.map, x, y, top - 1)) << i;
                ASSERT_EQ(map_entry_color(&r.map, x, y, top), uint32_t(x | y << 8)) << i;
            } else {
                // The cut column itself is included: even with its header complete, a span whose
                // colours are cut short clears no air.
                for (int z = 0; z < 64; z++) ASSERT_TRUE(voxelmap_is_solid(&r.map, x, y, z)) << i << " " << z;
            }
        }
        // One entry per whole column. With the full data an edge pass would add more: (0, 0) is
        // solid from z 10 and (31, 0) only from z 21, so blocks 11..20 of (0, 0) face air across
        // the edge.
        EXPECT_EQ(map_entry_count(&r.map), cut.complete) << "the edge pass does not run";
    }
}

TEST(VxlRead, ColumnCutBetweenSpansKeepsTheAirAlreadyRead) {
    Bytes bytes;
    for (int i = 0; i < 10; i++) {
        Bytes g = ground(0, 0);
        bytes.insert(bytes.end(), g.begin(), g.end());
    }
    Bytes mixed = concat({span(3, 20, 20, 0, {0xA20, 0xA29}), span(0, 32, 32, 30, {0xA32})});
    // The first span is 12 bytes, a header and two colours, so the data ends two bytes into the
    // second header. Ten ground columns come before it, which makes this column (10, 0).
    bytes.insert(bytes.end(), mixed.begin(), mixed.begin() + 12 + 2); // the second header cut short
    ReadMap r(bytes);
    EXPECT_EQ(r.result, 0);
    expect_column_solid(&r.map, 10, 0, 0, 19, false);
    expect_column_solid(&r.map, 10, 0, 20, 63, true); // the second span's air was never read
    expect_column_solid(&r.map, 9, 0, 0, 19, false);
    expect_column_solid(&r.map, 11, 0, 0, 63, true);
}

TEST(VxlRead, ImpossibleSpansAreRejectedWithoutTouchingOtherColumns) {
    // Each case breaks one rule of the span layout. In "bottom colours over the top colours", N =
    // 5 gives four words: three for z 10..12 and one bottom colour, which the next A of 13 would
    // put on z 12 again. In "bottom colours above the sky", seven bottom colours ending at z 4
    // would start at z -2.
    struct Case {
        const char* what;
        Bytes column;
    } cases[] = {
        {"E below S - 1", span(0, 10, 5, 0, {1, 2, 3, 4, 5, 6, 7})},
        {"S beyond the depth", span(0, 70, 70, 0, {1})},
        {"S = depth with a colour", span(0, 64, 64, 0, {1})},
        {"E beyond the depth", span(0, 60, 66, 0, {1, 2, 3, 4, 5, 6, 7})},
        {"A beyond the depth", span(0, 64, 63, 65)},
        {"A after S", span(0, 10, 12, 11, {1, 2, 3})},
        {"fewer words than top colours", concat({span(2, 10, 12, 0, {1}), span(0, 40, 40, 30, {1})})},
        {"bottom colours over the top colours",
         concat({span(5, 10, 12, 0, {1, 2, 3, 4}), span(0, 14, 14, 13, {1})})},
        {"bottom colours above the sky",
         concat({span(9, 0, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}), span(0, 6, 6, 5, {1})})},
        {"next air start inside the top colours",
         concat({span(4, 10, 12, 0, {1, 2, 3}), span(0, 14, 14, 11, {1})})},
        {"next air start beyond the depth", concat({span(1, 10, 9, 0), span(0, 64, 63, 70)})},
        {"N pointing past the data", span(200, 10, 10, 0, {1})},
        {"N = 0 colours past the data", span(0, 0, 63, 0, {1, 2})},
    };
    for (const Case& c : cases) {
        // Ground everywhere, the bad column at (3, 2), the bytes ending right after it.
        Bytes bytes;
        // 2 * 32 + 3 = 67 ground columns put the bad one at (3, 2).
        for (uint32_t i = 0; i < 2 * 32 + 3; i++) {
            Bytes g = ground(0, 0);
            bytes.insert(bytes.end(), g.begin(), g.end());
        }
        bytes.insert(bytes.end(), c.column.begin(), c.column.end());
        ReadMap r(bytes);
        EXPECT_EQ(r.result, 0) << c.what;
        for (uint32_t i = 0; i < 32 * 32; i++) {
            int x = int(i % 32), y = int(i / 32);
            // Column 67 itself is not checked, since spans accepted before the bad one may already
            // have changed it.
            if (i < 2 * 32 + 3) {
                ASSERT_FALSE(voxelmap_is_solid(&r.map, x, y, 19)) << c.what << " column " << i;
                ASSERT_TRUE(voxelmap_is_solid(&r.map, x, y, 20)) << c.what << " column " << i;
            } else if (i > 2 * 32 + 3) {
                for (int z = 0; z < 64; z++) ASSERT_TRUE(voxelmap_is_solid(&r.map, x, y, z)) << c.what;
            }
        }
        // The 67 ground columns give one entry each, and the allowance of 8 is for colours the bad
        // column stored before it was rejected.
        EXPECT_LE(map_entry_count(&r.map), 2u * 32 + 3 + 8) << c.what;
        // Keys must rise strictly within each list, which also rules out duplicates. Starting at j
        // = 1 lets empty lists pass.
        for (uint32_t i = 0; i < r.map.list_count; i++)
            for (uint32_t j = 1; j < r.map.lists[i].count; j++)
                ASSERT_LT(r.map.lists[i].entries[j - 1].key, r.map.lists[i].entries[j].key) << c.what;
    }
}

TEST(VxlRoundTrip, WrittenMapsReadBackTheSame) {
    // Each source is built in memory, written, read back and compared with the original. The
    // random ones use fixed seeds.
    struct Source {
        const char* name;
        uint32_t size, depth; // a depth other than 64 takes the cell-by-cell paths
        std::function<void(VoxelMap*)> build;
    } sources[] = {
        {"empty", 512, 64, [](VoxelMap*) {}},
        {"terrain", 128, 64, [](VoxelMap* m) { map_make_terrain(m, 1); }},
        {"terrain 2", 64, 64, [](VoxelMap* m) { map_make_terrain(m, 2); }},
        {"terrain 40 deep", 64, 40, [](VoxelMap* m) { map_make_terrain(m, 4); }},
        {"random", 32, 64,
         [](VoxelMap* m) {
             std::mt19937 rng(9);
             for (int y = 0; y < 32; y++)
                 for (int x = 0; x < 32; x++)
                     for (int z = 0; z < 64; z++)
                         if (rng() % 3) voxelmap_set(m, x, y, z, rng());
         }},
        {"random 40 deep", 32, 40,
         [](VoxelMap* m) {
             std::mt19937 rng(11);
             for (int y = 0; y < 32; y++)
                 for (int x = 0; x < 32; x++)
                     for (int z = 0; z < 40; z++)
                         if (rng() % 3) voxelmap_set(m, x, y, z, rng());
         }},
        {"sparse random", 32, 64,
         [](VoxelMap* m) {
             std::mt19937 rng(10);
             // At most 4000 of the 32 * 32 * 64 = 65,536 cells are set, so the columns are largely
             // air with short solid runs, unlike the dense random maps above.
             for (int i = 0; i < 4000; i++)
                 voxelmap_set(m, int(rng() % 32), int(rng() % 32), int(rng() % 64), rng());
             for (int i = 0; i < 2000; i++)
                 voxelmap_remove(m, int(rng() % 32), int(rng() % 32), int(rng() % 64));
         }},
    };
    for (const Source& src : sources) {
        VoxelMap m;
        voxelmap_create(&m, src.size, src.size, src.depth, nullptr, 0);
        src.build(&m);
        std::vector<size_t> pieces;
        Bytes bytes = write_all(&m, &pieces);
        ASSERT_FALSE(pieces.empty());
        // Only the last piece may be shorter than VXL_PIECE_SIZE.
        for (size_t i = 0; i + 1 < pieces.size(); i++) ASSERT_EQ(pieces[i], VXL_PIECE_SIZE) << src.name;
        EXPECT_LE(pieces.back(), VXL_PIECE_SIZE);
        ReadMap r(bytes, src.size, src.size, src.depth);
        ASSERT_EQ(r.result, 1) << src.name;
        size_t words = size_t(src.size) * src.size * src.depth / 32;
        // The bitmap must match bit for bit, covered blocks included, since the spans describe
        // solid and air for the whole column.
        ASSERT_EQ(memcmp(r.map.solid, m.solid, words * 4), 0) << src.name;
        // A file holds the colours of the exposed blocks; covered ones keep theirs only in memory.
        size_t exposed = 0;
        for (int y = 0; y < int(src.size); y++)
            for (int x = 0; x < int(src.size); x++)
                for (int z = 0; z < int(src.depth); z++) {
                    if (!voxelmap_is_solid(&m, x, y, z) || !voxelmap_is_exposed(&m, x, y, z)) continue;
                    exposed++;
                    // The fourth byte is masked out because the source may hold any value there,
                    // while the file carries 0x7F.
                    ASSERT_EQ(voxelmap_get_color(&r.map, x, y, z) & 0xFFFFFF,
                              voxelmap_get_color(&m, x, y, z) & 0xFFFFFF)
                        << src.name << " " << x << "," << y << "," << z;
                }
        for (uint32_t i = 0; i < r.map.list_count; i++)
            for (uint32_t j = 0; j < r.map.lists[i].count; j++)
                ASSERT_EQ(r.map.lists[i].entries[j].color >> 24, 0x7Fu) << src.name;
        // The colour comparison alone could miss a lost entry, as a solid block without one reads
        // as MAP_DEFAULT_COLOR. Equal counts rule that out, and also extra entries on covered
        // blocks.
        EXPECT_EQ(map_entry_count(&r.map), exposed) << src.name;
        voxelmap_free(&m);
    }
}

TEST(VxlWrite, FileHoldsTheStreamAndAnUnopenablePathWritesNothing) {
    VoxelMap m;
    voxelmap_create(&m, 64, 64, 64, nullptr, 0);
    map_make_terrain(&m, 3);
    char path[] = "/tmp/gw_vxl_XXXXXX";
    // mkstemp creates the file and writes its name over the X's, so path has to be a writable
    // array. The descriptor is closed at once because the writer takes a path.
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    size_t written = voxelmap_write_file(&m, path);
    size_t length = 0;
    char* data = file_load(path, &length);
    EXPECT_EQ(written, length);
    EXPECT_EQ(Bytes(data, data + length), write_all(&m));
    free(data);
    remove(path);
    // The directory does not exist, so the file cannot be opened and the byte count returned is 0.
    EXPECT_EQ(voxelmap_write_file(&m, "/nonexistent-dir/x.vxl"), 0u);
    voxelmap_free(&m);
}

TEST(Vxl, ShallowMapsWithAnOddBitmapReadInsideTheirBuffer) {
    // 1 × 1 × 32 cells make one bitmap word; a span clears bits of it without touching a second word.
    const uint8_t column[] = {0,    10,   12,   0,    0x11, 0x22, 0x33, 0x7F,
                              0x11, 0x22, 0x33, 0x7F, 0x11, 0x22, 0x33, 0x7F};
    VoxelMap m;
    // The header and the three colours for z 10..12 are exactly 16 bytes. Bits 0..9 of the single
    // word are cleared and 10..31 stay set.
    EXPECT_EQ(voxelmap_create(&m, 1, 1, 32, column, sizeof column), 1);
    EXPECT_FALSE(voxelmap_is_solid(&m, 0, 0, 9));
    EXPECT_TRUE(voxelmap_is_solid(&m, 0, 0, 10));
    voxelmap_free(&m);
}
