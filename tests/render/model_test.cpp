// SPDX-License-Identifier: GPL-3.0-or-later
// The KV6 reader against hand-made files, the cube mesher's faces and merging, team tints and the
// light under an overhang.
#include <gtest/gtest.h>

#include "render/model.h"
#include "support/log_capture.h"
#include "world/map.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Checks the KV6 reader, the cube mesher, the normal table, team tints and model light without
// opening a graphics context. Most tests list FixtureVoxels, let kv6_bytes turn them into a file
// image, parse that through ParsedModel and compare the model, or the quads that kv6_build_cubes
// puts into a Meshes pair, with values worked out by hand. The file stores no x or y per voxel, so
// fixtures have to list their voxels column by column, x first and then y. The light test works on
// the global map and the tint test on the global colour hook, and both reset what they used.
struct FixtureVoxel {
    int x, y, zpos;
    uint32_t rgb; // 0xRRGGBB
    uint8_t vis;
    uint8_t dir = 7; // normal index
};

// Low byte first, whatever the host's byte order: 0x01020304 is written as 04 03 02 01.
void put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; i++) b.push_back(uint8_t(v >> (8 * i)));
}
void put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8));
}
// Copies the bit pattern into an integer so that put32 fixes the byte order: 1.0f is 0x3F800000
// and is written as 00 00 80 3F.
void putf(std::vector<uint8_t>& b, float f) {
    uint32_t v;
    memcpy(&v, &f, 4);
    put32(b, v);
}

// A KV6 file with the voxels given in file order; `column_extra` is added to the first column's count.
std::vector<uint8_t> kv6_bytes(uint32_t xs, uint32_t ys, uint32_t zs, const std::vector<FixtureVoxel>& voxels,
                               int column_extra = 0, float zpivot_from_top = 0) {
    // The header takes 32 bytes: 4 of magic, 12 of sizes, 12 of pivot and 4 of voxel count. The
    // malformed cases below patch the count at bytes 28 to 31, so they depend on this layout.
    std::vector<uint8_t> b = {'K', 'v', 'x', 'l'};
    put32(b, xs), put32(b, ys), put32(b, zs);
    putf(b, xs / 2.0f), putf(b, ys / 2.0f), putf(b, zpivot_from_top);
    put32(b, uint32_t(voxels.size()));
    std::vector<uint32_t> slices(xs, 0);
    std::vector<uint32_t> columns(size_t(xs) * ys, 0);
    // Records go out in the order given while the counts are summed by coordinate. A list that is
    // not grouped by column would still give counts that add up, but the reader would place its
    // voxels in the wrong columns.
    for (const FixtureVoxel& v : voxels) {
        b.push_back(uint8_t(v.rgb)), b.push_back(uint8_t(v.rgb >> 8)), b.push_back(uint8_t(v.rgb >> 16));
        b.push_back(128);
        put16(b, uint32_t(v.zpos));
        b.push_back(v.vis), b.push_back(v.dir);
        slices[size_t(v.x)]++;
        columns[size_t(v.x) * ys + size_t(v.y)]++;
    }
    // Only the column table is altered; the header count and the slice counts stay right, so the
    // column sum is the one thing that disagrees.
    if (!columns.empty()) columns[0] = uint32_t(int(columns[0]) + column_extra);
    for (uint32_t n : slices) put32(b, n);
    for (uint32_t n : columns) put16(b, n);
    return b;
}

// A flat layer of w × d voxels at the top of a 1-high model, showing only the faces in `vis`.
std::vector<FixtureVoxel> layer(int w, int d, uint32_t rgb, uint8_t vis) {
    // Voxel (x, y) has index x * d + y, which tests use to change a single one: in a 4 × 4 layer,
    // index 5 is (1, 1).
    std::vector<FixtureVoxel> out;
    for (int x = 0; x < w; x++)
        for (int y = 0; y < d; y++) out.push_back({x, y, 0, rgb, vis});
    return out;
}

// Parses on construction and frees the voxel array on destruction. A failed parse leaves that
// pointer null, so the destructor suits both outcomes. No kv6_release is needed because these
// tests mesh into their own tesselators and never draw the model.
struct ParsedModel {
    Kv6Model model{};
    bool ok = false;
    explicit ParsedModel(const std::vector<uint8_t>& bytes, float scale = 0.1f) {
        ok = kv6_parse(&model, bytes.data(), bytes.size(), "fixture.kv6", scale);
    }
    ~ParsedModel() { free(model.voxels); }
};

TEST(Kv6Reader, ReadsVoxelsColumnsPivotAndColour) {
    // Two columns: (0, 0) with two voxels top down, (1, 1) with one.
    std::vector<uint8_t> bytes =
        kv6_bytes(2, 2, 3, {{0, 0, 0, 0x102030, 16}, {0, 0, 2, 0x405060, 32}, {1, 1, 1, 0x000000, 63}}, 0, 1);
    ParsedModel p(bytes);
    ASSERT_TRUE(p.ok);
    const Kv6Model& m = p.model;
    EXPECT_EQ(m.xsiz, 2);
    EXPECT_EQ(m.ysiz, 2);
    EXPECT_EQ(m.zsiz, 3);
    EXPECT_FLOAT_EQ(m.xpivot, 1);
    EXPECT_FLOAT_EQ(m.ypivot, 1);
    // The file gives the pivot as 1 from the top of a model 3 high, so 3 − 1 = 2.
    EXPECT_FLOAT_EQ(m.zpivot, 2); // counted from the bottom
    EXPECT_FLOAT_EQ(m.scale, 0.1f);
    ASSERT_EQ(m.voxel_count, 3u);
    // Heights are flipped as zsiz − 1 − zpos: 3 − 1 − 0 = 2 here, and 3 − 1 − 2 = 0 for the next
    // voxel.
    EXPECT_EQ(m.voxels[0].z, 2); // zpos 0 is the top layer
    EXPECT_EQ(m.voxels[1].z, 0);
    EXPECT_EQ(m.voxels[0].color, 0x07102030u); // blue low, red high, the normal index on top
    EXPECT_EQ(m.voxels[0].vis, 16);
    EXPECT_EQ(m.voxels[2].x, 1);
    EXPECT_EQ(m.voxels[2].y, 1);
    EXPECT_EQ(m.voxels[2].z, 1);
    EXPECT_EQ(kv6_find(&m, 0, 0, 0), &m.voxels[1]);
    EXPECT_EQ(kv6_find(&m, 1, 1, 1), &m.voxels[2]);
    // Two kinds of miss: a gap between the voxels of a filled column, then a column with no voxels
    // at all.
    EXPECT_EQ(kv6_find(&m, 0, 0, 1), nullptr);
    EXPECT_EQ(kv6_find(&m, 1, 0, 1), nullptr);
}

TEST(Kv6Reader, MalformedFilesGiveAnEmptyModelAndOneError) {
    // This file is 32 + 2 × 8 + 2 × 4 + 4 × 2 = 64 bytes long and valid; most cases below spoil
    // one thing in a copy of it.
    std::vector<uint8_t> good = kv6_bytes(2, 2, 2, {{0, 0, 0, 0x808080, 63}, {1, 1, 1, 0x808080, 63}});
    std::vector<uint8_t> wrong_magic = good;
    wrong_magic[0] = 'k';
    std::vector<uint8_t> cut = good;
    // One byte short is the smallest possible cut and falls in the last column count.
    cut.resize(good.size() - 1);
    // 20 bytes hold the magic, the sizes and one pivot value, so the data ends before the voxel
    // count.
    std::vector<uint8_t> header_only(good.begin(), good.begin() + 20);
    std::vector<uint8_t> count_past_end = good;
    count_past_end[28] = 200; // 200 voxel records in a file that holds 2
    std::vector<uint8_t> huge_count = good;
    // Sets the top byte of the count, making it 0xFF000002. At 8 bytes a record the length no
    // longer fits in 32 bits.
    huge_count[31] = 0xFF;
    // One past the limit on a single axis, with no voxels and tables that agree, so only the size
    // check can refuse it.
    std::vector<uint8_t> huge_size = kv6_bytes(KV6_SIZE_MAX + 1, 1, 1, {});
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* message;
    } cases[] = {
        {"wrong magic", wrong_magic, "Data not in kv6 format"},
        {"nothing", {}, "Data not in kv6 format"},
        {"cut in the header", header_only, "Model file cut short in its header"},
        {"cut in the column table", cut, "Model file cut short"},
        {"count past the end", count_past_end, "Model file cut short"},
        {"count near 2^32", huge_count, "Model file cut short"},
        {"columns short of the count",
         kv6_bytes(2, 2, 2, {{0, 0, 0, 0x808080, 63}, {1, 1, 1, 0x808080, 63}}, -1),
         "Model columns do not add up to its voxel count"},
        {"columns beyond the count", kv6_bytes(2, 2, 2, {{0, 0, 0, 0x808080, 63}}, 1),
         "Model columns do not add up to its voxel count"},
        {"voxel below the bottom", kv6_bytes(2, 2, 2, {{0, 0, 2, 0x808080, 63}}),
         "Model voxel lies outside its size"},
        {"side over the format's limit", huge_size, "Model dimensions too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The capture has to exist before the parse, which is when the error is logged.
        LogCapture log;
        ParsedModel p(c.bytes);
        EXPECT_FALSE(p.ok);
        EXPECT_EQ(p.model.voxel_count, 0u);
        EXPECT_EQ(p.model.voxels, nullptr);
        EXPECT_EQ(log.count(c.message), 1) << log.text();
        // Together with the check above, this shows that the expected message is the only error:
        // parsing stops at the first fault.
        EXPECT_EQ(log.count("ERROR"), 1);
    }
}

TEST(Kv6Reader, UnsortedColumnsArePutInOrderForLookups) {
    // One column listed bottom up.
    ParsedModel p(kv6_bytes(1, 1, 3, {{0, 0, 2, 0x111111, 63}, {0, 0, 0, 0x222222, 63}}));
    // zpos 2 is the bottom and comes first in the file, so the voxel 0x111111 must be found at
    // height 0 and 0x222222 at height 2.
    ASSERT_TRUE(p.ok);
    ASSERT_NE(kv6_find(&p.model, 0, 0, 0), nullptr);
    // The mask removes the normal index, which sits in the top byte of the colour.
    EXPECT_EQ(kv6_find(&p.model, 0, 0, 0)->color & 0xFFFFFF, 0x111111u);
    EXPECT_EQ(kv6_find(&p.model, 0, 0, 2)->color & 0xFFFFFF, 0x222222u);
}

TEST(Kv6Reader, SizeLimitKeepsAModelAtItAndEmptiesOneOverIt) {
    // At scale 0.1 these sides measure 1.2 and 1.3 against a limit of 1.2, so a model exactly at
    // the limit has to pass.
    for (int side : {12, 13}) {
        SCOPED_TRACE(side);
        LogCapture log;
        ParsedModel p(kv6_bytes(uint32_t(side), 1, 1, layer(side, 1, 0x808080, 63)));
        // Parsing accepts both sides; the limit in world units is a separate step that empties the
        // model afterwards.
        ASSERT_TRUE(p.ok);
        kv6_check_size(&p.model, 1.2f);
        EXPECT_EQ(p.model.voxel_count, side == 12 ? 12u : 0u);
        EXPECT_EQ(log.count("Model dimensions too large"), side == 12 ? 0 : 1);
    }
}

// The two outputs of kv6_build_cubes, freed together: main takes voxels with a colour of their
// own, team the black ones.
struct Meshes {
    Tesselator main, team;
    Meshes() {
        tesselator_create(&main, VERTEX_INT16, true);
        tesselator_create(&team, VERTEX_INT16, true);
    }
    ~Meshes() {
        tesselator_free(&main);
        tesselator_free(&team);
    }
    // Sum of the quads' areas in voxel faces, from their vertex extents.
    static int area(const Tesselator& t) {
        int total = 0;
        // Each quad is 4 vertices of 3 coordinates, so quad q starts at index 12 * q.
        const int16_t* v = static_cast<const int16_t*>(t.vertices);
        for (unsigned q = 0; q < t.quad_count; q++) {
            // Start values outside the int16 range, so the first vertex replaces them on every
            // axis.
            int lo[3] = {1 << 20, 1 << 20, 1 << 20}, hi[3] = {-(1 << 20), -(1 << 20), -(1 << 20)};
            for (int k = 0; k < 4; k++)
                for (int a = 0; a < 3; a++)
                    lo[a] = std::min(lo[a], int(v[12 * q + 3 * k + a])),
                    hi[a] = std::max(hi[a], int(v[12 * q + 3 * k + a]));
            int s[3] = {hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]};
            // A quad is flat along one axis, where its extent is 0. Counting that as 1 keeps the
            // product equal to the area: extents 4, 0 and 4 give 16.
            total += std::max(s[0], 1) * std::max(s[1], 1) * std::max(s[2], 1);
        }
        return total;
    }
};

TEST(Kv6Mesher, FlatFaceIsOneQuadWithMergingAndOnePerVoxelWithout) {
    for (uint8_t face : {16, 32, 4, 8, 1, 2}) {
        SCOPED_TRACE(int(face));
        // A 4 × 4 wall facing the face's direction: a layer for top and bottom, an upright sheet for the
        // sides (x × z for ±y, y × z for ±x).
        bool flat = face >= 16, across = face == 4 || face == 8;
        // Face 4 gives 4 × 1 × 4 and face 1 gives 1 × 4 × 4, so every voxel of the wall shows the
        // tested side.
        uint32_t xs = flat || across ? 4 : 1, ys = across ? 1 : 4, zs = flat ? 1 : 4;
        std::vector<FixtureVoxel> voxels;
        // With i outside and j inside, all three layouts come out in the column order kv6_bytes
        // needs.
        for (int i = 0; i < 4; i++)
            for (int j = 0; j < 4; j++) {
                if (flat)
                    voxels.push_back({i, j, 0, 0x336699, face});
                else if (across)
                    voxels.push_back({i, 0, j, 0x336699, face});
                else
                    voxels.push_back({0, i, j, 0x336699, face});
            }
        ParsedModel p(kv6_bytes(xs, ys, zs, voxels));
        ASSERT_TRUE(p.ok);
        Meshes merged, single;
        kv6_build_cubes(&p.model, true, &merged.main, &merged.team);
        kv6_build_cubes(&p.model, false, &single.main, &single.team);
        EXPECT_EQ(merged.main.quad_count, 1u);
        EXPECT_EQ(single.main.quad_count, 16u);
        // A single quad could also be too small; the area shows that it covers all 16 faces.
        EXPECT_EQ(Meshes::area(merged.main), 16);
        EXPECT_EQ(merged.team.quad_count, 0u);
    }
}

TEST(Kv6Mesher, MergingNeverCrossesAColourOrANormalAndCoversEveryFaceOnce) {
    std::vector<FixtureVoxel> voxels = layer(4, 4, 0x336699, 16);
    voxels[5].rgb = 0x996633; // (1, 1) differs
    ParsedModel p(kv6_bytes(4, 4, 1, voxels));
    ASSERT_TRUE(p.ok);
    Meshes m;
    kv6_build_cubes(&p.model, true, &m.main, &m.team);
    // The 15 equal faces around (1, 1) form a ring that no single rectangle covers, so with the
    // odd voxel there must be more than 2 quads. The upper bound shows that merging still took
    // place. The exact number is left to the mesher.
    EXPECT_GT(m.main.quad_count, 2u);
    EXPECT_LT(m.main.quad_count, 16u);
    EXPECT_EQ(Meshes::area(m.main), 16);

    // One colour, but (1, 1) lit along another normal: merging it would change its light.
    voxels = layer(4, 4, 0x336699, 16);
    // Index 200 against the default of 7, with the colour unchanged, so only the normal can keep
    // these faces apart.
    voxels[5].dir = 200;
    ParsedModel q(kv6_bytes(4, 4, 1, voxels));
    ASSERT_TRUE(q.ok);
    Meshes n;
    kv6_build_cubes(&q.model, true, &n.main, &n.team);
    EXPECT_GT(n.main.quad_count, 2u);
    EXPECT_EQ(Meshes::area(n.main), 16);
}

TEST(Kv6Mesher, FacesAreShadedByTheirSide) {
    // One voxel of (200, 100, 50) showing all six faces: top 1.0, bottom 0.6, back 0.95, front 0.9,
    // −x 0.85, +x 0.8, in that order.
    ParsedModel p(kv6_bytes(1, 1, 1, {{0, 0, 0, 0xC86432, 63}}));
    ASSERT_TRUE(p.ok);
    Meshes m;
    kv6_build_cubes(&p.model, true, &m.main, &m.team);
    ASSERT_EQ(m.main.quad_count, 6u);
    // The quads are expected in this fixed order, which is not the order of the bits in vis.
    const float factors[6] = {1.0f, 0.6f, 0.95f, 0.9f, 0.85f, 0.8f};
    for (int q = 0; q < 6; q++) {
        SCOPED_TRACE(q);
        // Colours take 4 bytes a vertex, so 16 a quad, and the first vertex is read. The cast cuts
        // fractions off: 50 × 0.95 = 47.5 becomes 47.
        EXPECT_EQ(m.main.colors[16 * q + 0], uint8_t(200 * factors[q]));
        EXPECT_EQ(m.main.colors[16 * q + 1], uint8_t(100 * factors[q]));
        EXPECT_EQ(m.main.colors[16 * q + 2], uint8_t(50 * factors[q]));
    }
    // The top quad lies at height 1, the bottom one at 0 (model space x, height, forward).
    const int16_t* v = static_cast<const int16_t*>(m.main.vertices);
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(v[3 * k + 1], 1);
        EXPECT_EQ(v[12 + 3 * k + 1], 0);
    }
}

// The channels differ within each colour, so a swap of red and blue would show: team 0 is (128,
// 255, 0) and team 1 is (200, 32, 64).
uint32_t fixture_team_color(int team) {
    return team == 0 ? 0x00FF80u : 0x4020C8u; // R | G << 8 | B << 16
}

TEST(Kv6Mesher, BlackVoxelsAreTeamColouredAtThreeQuarters) {
    ParsedModel p(kv6_bytes(2, 1, 1, {{0, 0, 0, 0x000000, 16}, {1, 0, 0, 0x808080, 16}}));
    ASSERT_TRUE(p.ok);
    Meshes m;
    kv6_build_cubes(&p.model, true, &m.main, &m.team);
    ASSERT_EQ(m.team.quad_count, 1u);
    // The team mesh is white, leaving its colour to the tint instead of the black stored in the
    // file.
    EXPECT_EQ(m.team.colors[0], 255);
    EXPECT_EQ(m.team.colors[1], 255);
    EXPECT_EQ(m.team.colors[2], 255);
    EXPECT_EQ(m.main.quad_count, 1u);

    model_team_color_hook = fixture_team_color;
    uint8_t tint[3];
    model_team_tint(0, tint);
    // Three quarters with the fraction dropped: 128 gives 96 and 255 gives 191.25, so 191.
    EXPECT_EQ(tint[0], 96);
    EXPECT_EQ(tint[1], 191);
    EXPECT_EQ(tint[2], 0);
    model_team_tint(1, tint);
    EXPECT_EQ(tint[0], 150);
    EXPECT_EQ(tint[1], 24);
    EXPECT_EQ(tint[2], 48);
    // The hook would return a colour for these numbers as well, so the black comes from
    // model_team_tint, which accepts only teams 0 and 1.
    for (int other : {-1, 2, 255}) {
        model_team_tint(other, tint);
        EXPECT_EQ(tint[0] | tint[1] | tint[2], 0) << other;
    }
    model_team_color_hook = nullptr;
}

TEST(Kv6Mesher, TintedModelsMeshInWhite) {
    ParsedModel p(kv6_bytes(1, 1, 1, {{0, 0, 0, 0x808080, 16}}));
    ASSERT_TRUE(p.ok);
    // The flag is read while meshing, so it has to be set before kv6_build_cubes.
    p.model.tinted = true;
    Meshes m;
    kv6_build_cubes(&p.model, true, &m.main, &m.team);
    ASSERT_EQ(m.main.quad_count, 1u);
    // The voxel is mid grey and its top face has the factor 1.0, so 255 shows that the file's
    // colour was ignored.
    EXPECT_EQ(m.main.colors[0], 255);
}

TEST(Kv6Normals, TableTurnsFileAxesIntoModelSpace) {
    int8_t n[3];
    kv6_normal(255, n); // the file's +z, which points down
    EXPECT_EQ(n[0], 0);
    // Signed bytes reach −128 but only 127, so the two vertical extremes differ in size.
    EXPECT_EQ(n[1], -128);
    EXPECT_EQ(n[2], 0);
    // Entry 0: h = 1/255 − 1, φ = 0: nearly straight up in model space.
    kv6_normal(0, n);
    EXPECT_EQ(n[1], 127);
    for (int i = 0; i < 256; i++) {
        kv6_normal(i, n);
        int len2 = n[0] * n[0] + n[1] * n[1] + n[2] * n[2];
        // Squared length allows for about one unit of rounding in each component: an error of 1
        // near 128 shifts its square by about 2 × 128.
        EXPECT_NEAR(len2, 128 * 128, 2 * 128 * 3 + 64) << i;
    }
}

TEST(ModelLight, OverhangDarkensByTheShadowRule) {
    // The map is a global, so the test starts by replacing it with an empty one.
    voxelmap_free(&map);
    voxelmap_create(&map, MAP_WIDTH, MAP_HEIGHT, MAP_DEPTH, nullptr, 0);
    const int x = 100, height = 1, z = 100;
    // Half is the full value: with nothing overhead no light is lost, and a point off the map's
    // edge gets the same.
    EXPECT_FLOAT_EQ(model_light_value(x, height, z), 0.5f);
    EXPECT_FLOAT_EQ(model_light_value(-1, height, z), 0.5f);
    // A 9-block overhang over every diagonal cell above the point.
    for (int k = 1; k <= 9; k++) voxelmap_set(&map, x, z - k, 63 - height - k, 0x808080);
    // Nine cells take 90 of the 127 steps. The first alone takes 18, more than the average of 10,
    // so cells do not all weigh the same.
    EXPECT_FLOAT_EQ(model_light_value(x, height, z), 37.0f / 127.0f * 0.5f);
    // Only the first cell: 127 − 18.
    for (int k = 2; k <= 9; k++) voxelmap_remove(&map, x, z - k, 63 - height - k);
    EXPECT_FLOAT_EQ(model_light_value(x, height, z), 109.0f / 127.0f * 0.5f);
    // Near the top of the map fewer cells lie above.
    EXPECT_FLOAT_EQ(model_light_value(x, 63, z), 0.5f);
    voxelmap_free(&map);
    // Leaves an empty map behind instead of a freed one for whatever test runs next.
    voxelmap_create(&map, MAP_WIDTH, MAP_HEIGHT, MAP_DEPTH, nullptr, 0);
}

TEST(Models, EveryShippedModelLoadsWithinItsLimit) {
    // Starts before models_init so that errors logged while loading are counted below.
    LogCapture log;
    models_init();
    for (const ModelEntry& e : model_table) {
        SCOPED_TRACE(e.path);
        // A file that fails to parse or exceeds its size limit leaves a model with no voxels, so a
        // count above zero covers both.
        EXPECT_GT(e.model->voxel_count, 0u);
        EXPECT_FLOAT_EQ(e.model->scale, e.scale);
    }
    EXPECT_TRUE(model_block.tinted);
    EXPECT_EQ(log.count("ERROR"), 0) << log.text();
}

} // namespace
