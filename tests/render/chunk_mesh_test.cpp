// SPDX-License-Identifier: GPL-3.0-or-later
// Meshing one chunk: face shading, the shadow diagonal, ambient occlusion, merging, chunk height.
#include "render/chunk_mesh.h"

#include "core/config.h"
#include "support/mesh_oracle.h"
#include "support/mesh_scene.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Colours are written as the store keeps them: blue in the low byte.
constexpr uint32_t bgr(int r, int g, int b) {
    // Nothing is masked, so each channel must lie in 0 to 255: bgr(200, 100, 40) gives 0xC86428.
    return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

// What one run of a mesher produced, copied out so that it outlives the tesselator and window it
// came from.
struct Mesh {
    std::vector<Quad> quads;
    int height = 0;
    // Taken from the window by mesh(); oracle() uses no window and leaves it 0.
    int misses = 0;
};

enum Path { BLOCKS, BLOCKS_AO, GREEDY, GREEDY_AO };

Mesh mesh(const MeshScene& scene, int cx, int cz, Path path) {
    ChunkWindow w;
    chunk_window_init(&w);
    scene.window(cx, cz, &w);
    Tesselator t;
    tesselator_create(&t, VERTEX_INT16, false);
    Mesh m;
    if (path == GREEDY || path == GREEDY_AO)
        chunk_mesh_merged(&w, &t, path == GREEDY_AO, &m.height);
    else
        chunk_mesh_blocks(&w, &t, path == BLOCKS_AO, &m.height);
    m.quads = quads_of(&t);
    m.misses = w.misses;
    tesselator_free(&t);
    chunk_window_free(&w);
    return m;
}

Mesh oracle(const MeshScene& scene, int cx, int cz, Path path) {
    OracleWorld world{[&](int x, int y, int z) { return scene.solid(x, y, z); },
                      [&](int x, int y, int z) { return scene.color(x, y, z); }};
    Tesselator t;
    tesselator_create(&t, VERTEX_INT16, false);
    Mesh m;
    oracle_mesh_blocks(world, scene.entries(cx, cz), path == BLOCKS_AO, &t, &m.height);
    m.quads = quads_of(&t);
    tesselator_free(&t);
    return m;
}

// The face code of a quad from its winding (counter-clockwise seen from outside).
int face_of(const Quad& q) {
    int d1[3], d3[3];
    for (int a = 0; a < 3; a++) d1[a] = q.v[3 + a] - q.v[a], d3[a] = q.v[9 + a] - q.v[a];
    int n[3] = {d1[1] * d3[2] - d1[2] * d3[1], d1[2] * d3[0] - d1[0] * d3[2], d1[0] * d3[1] - d1[1] * d3[0]};
    for (int a = 0; a < 3; a++)
        if (n[a] != 0) return 2 * a + (n[a] > 0);
    return -1;
}

// Every quad cut into the unit faces it covers, each with the quad's colours: a merged mesh draws the
// same picture as the per-block one exactly when the two give the same unit faces. A quad larger than
// one cell must be uniformly coloured.
std::vector<Quad> unit_faces(const std::vector<Quad>& quads) {
    std::vector<Quad> out;
    for (const Quad& q : quads) {
        int face = face_of(q), lo[3], hi[3];
        for (int a = 0; a < 3; a++) {
            lo[a] = std::min({q.v[a], q.v[3 + a], q.v[6 + a], q.v[9 + a]});
            hi[a] = std::max({q.v[a], q.v[3 + a], q.v[6 + a], q.v[9 + a]});
        }
        int axis = face / 2;
        lo[axis] -= face & 1, hi[axis] = lo[axis] + 1; // the block the face belongs to
        bool larger = (hi[0] - lo[0]) * (hi[1] - lo[1]) * (hi[2] - lo[2]) > 1;
        if (larger) {
            for (int k = 4; k < 16; k++) EXPECT_EQ(q.c[k], q.c[k % 4]) << "a merged quad is not uniform";
        }
        for (int x = lo[0]; x < hi[0]; x++)
            for (int h = lo[1]; h < hi[1]; h++)
                for (int z = lo[2]; z < hi[2]; z++) {
                    Quad u;
                    int16_t coords[12];
                    tesselator_face_coords<int16_t>(face, int16_t(x), int16_t(h), int16_t(z), 1, 1, 1,
                                                    coords);
                    std::copy(coords, coords + 12, u.v.begin());
                    u.c = q.c;
                    out.push_back(u);
                }
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The uniform colour of the block's face whose four vertices all have `axis` at `value`.
std::array<int, 3> face_color(const std::vector<Quad>& block_quads, int axis, int value) {
    // Positions are three values per vertex and colours four. The first quad lying in the plane
    // wins, so the list must hold one block's quads only; a neighbour's face in the same plane
    // would match too.
    for (const Quad& q : block_quads) {
        bool on = true;
        for (int k = 0; k < 4; k++) on = on && q.v[3 * k + axis] == value;
        if (on) return {q.c[0], q.c[1], q.c[2]};
    }
    // No colour channel can be −1, so a missing face fails the comparison instead of passing as
    // black.
    return {-1, -1, -1};
}

const MeshScene& terrain() {
    // Built once, on the first call, then shared read-only by later callers.
    static MeshScene scene = [] {
        MeshScene s;
        mesh_scene_terrain(&s, 7);
        return s;
    }();
    return scene;
}

} // namespace

TEST(ChunkMesh, SingleBlockOnAFloorIsShadedByDirection) {
    MeshScene scene;
    scene.floor();
    scene.set(5, 6, 62, bgr(200, 100, 40)); // world (5, 1, 6)
    Mesh m = mesh(scene, 0, 0, BLOCKS);
    std::vector<Quad> block = quads_of_block(m.quads, 5, 1, 6);
    ASSERT_EQ(block.size(), 5u) << "its bottom face lies on the floor";
    using C = std::array<int, 3>;
    EXPECT_EQ(face_color(block, 1, 2), (C{200, 100, 40})); // top
    EXPECT_EQ(face_color(block, 2, 6), (C{175, 87, 35}));  // −z
    EXPECT_EQ(face_color(block, 2, 7), (C{125, 62, 25}));  // +z
    EXPECT_EQ(face_color(block, 0, 5), (C{150, 75, 30}));  // −x
    EXPECT_EQ(face_color(block, 0, 6), (C{150, 75, 30}));  // +x
    for (const Quad& q : block)
        for (int k = 0; k < 4; k++) EXPECT_EQ(q.c[4 * k + 3], 255);
    const Quad* top = nullptr;
    // Three vertices at y = 2 are enough to tell the top, since a side face has only two there.
    for (const Quad& q : block)
        if (q.v[1] == 2 && q.v[4] == 2 && q.v[7] == 2) top = &q;
    ASSERT_NE(top, nullptr);
    // The height is the highest block's world y plus one: the block sits at y = 1.
    EXPECT_EQ(m.height, 2);
}

TEST(ChunkMesh, TopFaceVerticesFollowTheFaceTable) {
    MeshScene scene;
    scene.set(3, 4, 60, bgr(10, 20, 30)); // world (3, 3, 4)
    // Set up by hand instead of through mesh(), because the test reads the tesselator's raw vertex
    // array.
    Tesselator t;
    tesselator_create(&t, VERTEX_INT16, false);
    ChunkWindow w;
    chunk_window_init(&w);
    scene.window(0, 0, &w);
    int height = 0;
    chunk_mesh_blocks(&w, &t, false, &height);
    ASSERT_EQ(t.quad_count, 6u); // a floating block shows all six faces
    const int16_t* v = static_cast<const int16_t*>(t.vertices);
    // Four corners in emission order: (x, z), (x, z + 1), (x + 1, z + 1), (x + 1, z), all at y =
    // 4. The order counts as well as the positions, as the comparison below is bytewise.
    const int16_t top[12] = {3, 4, 4, 3, 4, 5, 4, 4, 5, 4, 4, 4};
    bool found = false;
    // Each quad takes 12 values of 16 bits, which holds only for a VERTEX_INT16 tesselator.
    for (unsigned q = 0; q < t.quad_count; q++) found = found || memcmp(v + 12 * q, top, sizeof top) == 0;
    EXPECT_TRUE(found);
    EXPECT_EQ(height, 4);
    chunk_window_free(&w);
    tesselator_free(&t);
}

TEST(ChunkMesh, ShadowDiagonalDarkensTowardStoreYMinusOne) {
    // The expected shades fit a loss of 20 − 2k for a solid cell at step k: 18 for k = 1, 14 for k
    // = 3, and 90 for all nine, which leaves 127 − 90 = 37.
    struct Case {
        std::vector<int> solid_k; // diagonal cells (x, y − k, z − k) that are solid
        int z;
        int v; // expected shade, out of 127
    } cases[] = {
        {{}, 40, 127},
        {{1, 3}, 40, 95},                      // 127 − 18 − 14
        {{1, 2, 3, 4, 5, 6, 7, 8, 9}, 40, 37}, // the darkest
        {{9}, 8, 127},                         // only k ≤ z is walked
        {{1}, 0, 127},                         // the top layer is never shaded
        {{10}, 40, 127},                       // beyond nine blocks
    };
    for (const Case& c : cases) {
        MeshScene scene;
        int x = 4, y = 12;
        // Red 127 comes out as the shade itself, while the other two channels test the scaling and
        // its truncation: 100 × 95 / 127 = 74.8 gives 74.
        scene.set(x, y, c.z, bgr(127, 254, 100));
        // Cells above the map's top layer do not exist, so the cases with z = 8 and z = 0 place no
        // blocker at all.
        for (int k : c.solid_k)
            if (c.z - k >= 0) scene.set(x, y - k, c.z - k, EARTH);
        Mesh m = mesh(scene, 0, 0, BLOCKS);
        auto top = face_color(quads_of_block(m.quads, x, 63 - c.z, y), 1, 64 - c.z);
        EXPECT_EQ(top[0], 127 * c.v / 127) << c.v;
        EXPECT_EQ(top[1], 254 * c.v / 127) << c.v; // exact: 254 × 95 / 127 is 190, not 189
        EXPECT_EQ(top[2], 100 * c.v / 127) << c.v;
    }
}

TEST(ChunkMesh, TopLayerBlockIsFullyLitWithAmbientOcclusion) {
    MeshScene scene;
    // The neighbours lie level with the block in layer 0. The cells that could darken its top
    // would be above the map and must count as open.
    for (int dy = -1; dy <= 1; dy++)
        for (int dx = -1; dx <= 1; dx++) scene.set(8 + dx, 8 + dy, 0, bgr(90, 60, 30));
    Mesh m = mesh(scene, 0, 0, BLOCKS_AO);
    std::vector<Quad> block = quads_of_block(m.quads, 8, 63, 8);
    bool checked = false;
    for (const Quad& q : block) {
        if (q.v[1] != 64 || q.v[4] != 64 || q.v[7] != 64 || q.v[10] != 64) continue;
        for (int k = 0; k < 4; k++) {
            EXPECT_EQ(q.c[4 * k + 0], 90);
            EXPECT_EQ(q.c[4 * k + 1], 60);
            EXPECT_EQ(q.c[4 * k + 2], 30);
        }
        // Without this flag the test would pass even if the mesher emitted no top face.
        checked = true;
    }
    EXPECT_TRUE(checked);
}

TEST(ChunkMesh, AmbientOcclusionOfATopVertex) {
    // Block at world (5, 1, 5) on the floor; its top vertex (6, 2, 6) looks at the cells above it: edges
    // (6, 2, 5) and (5, 2, 6), corner (6, 2, 6).
    struct Case {
        bool edge_x, edge_z, corner;
        // Two solid edges give 1 whatever the corner holds; otherwise each solid cell takes one
        // quarter from 4.
        int quarters;
    } cases[] = {
        {false, false, false, 4}, {true, false, false, 3}, {false, false, true, 3},
        {true, false, true, 2},   {true, true, false, 1},  {true, true, true, 1},
    };
    for (const Case& c : cases) {
        MeshScene scene;
        scene.floor();
        scene.set(5, 5, 62, bgr(201, 100, 41));
        // Store z = 61 is world y = 2, the layer above the block. None of the three cells lies on
        // the shadow diagonal (5, 5 − k, 62 − k), so only the occlusion differs between cases.
        if (c.edge_x) scene.set(6, 5, 61, EARTH);
        if (c.edge_z) scene.set(5, 6, 61, EARTH);
        if (c.corner) scene.set(6, 6, 61, EARTH);
        Mesh m = mesh(scene, 0, 0, BLOCKS_AO);
        const Quad* top = nullptr;
        std::vector<Quad> block = quads_of_block(m.quads, 5, 1, 5);
        for (const Quad& q : block)
            if (q.v[1] == 2 && q.v[4] == 2 && q.v[7] == 2 && q.v[10] == 2) top = &q;
        ASSERT_NE(top, nullptr);
        int vertex = 2; // face-table order of the top face: (x+1, y+1, z+1) is the third
        // The position is checked before the colour, so a reordered face table fails here and not
        // as a puzzling shade.
        ASSERT_EQ(top->v[3 * vertex], 6);
        ASSERT_EQ(top->v[3 * vertex + 2], 6);
        // Integer division truncates as the mesher must: 201 × 3 / 4 = 150.75 gives 150, where
        // rounding would give 151.
        EXPECT_EQ(top->c[4 * vertex + 0], 201 * c.quarters / 4) << c.quarters;
        EXPECT_EQ(top->c[4 * vertex + 1], 100 * c.quarters / 4) << c.quarters;
        EXPECT_EQ(top->c[4 * vertex + 2], 41 * c.quarters / 4) << c.quarters;
    }
}

TEST(ChunkMesh, AmbientOcclusionTruncatesOnlyTheFinalProduct) {
    // −z side (factor 0.875) with one solid edge cell: 0.875 × 0.75. Channel 201: 201 × 0.875 = 175.875,
    // × 0.75 = 131.906; truncating in between would give 131.25 → 131 as well, but channel 39 shows it:
    // 39 × 0.875 = 34.125 → × 0.75 = 25.59 (25), against trunc(34.125) × 0.75 = 25.5 (25); and channel
    // 73: 63.875 × 0.75 = 47.906 (47) against 63 × 0.75 = 47.25 (47). Use the oracle's exact rule on all.
    MeshScene scene;
    scene.floor();
    scene.set(5, 5, 62, bgr(201, 39, 73));
    scene.set(4, 4, 62, EARTH); // edge cell of the −z face's lower-left vertex layer
    // Comparing whole lists also requires the same quads in the same order, not just the same
    // colours.
    EXPECT_EQ(mesh(scene, 0, 0, BLOCKS_AO).quads, oracle(scene, 0, 0, BLOCKS_AO).quads);
}

TEST(ChunkMesh, FlatFloorIsFourMergedQuadsAgainst256) {
    MeshScene scene;
    scene.floor(bgr(50, 150, 250));
    Mesh greedy = mesh(scene, 32, 48, GREEDY);
    // One quad per quarter of the chunk, which the draw culls on its own.
    ASSERT_EQ(greedy.quads.size(), 4u);
    const Quad& q = greedy.quads[0];
    const int16_t top[12] = {32, 1, 48, 32, 1, 56, 40, 1, 56, 40, 1, 48};
    for (int i = 0; i < 12; i++) EXPECT_EQ(q.v[i], top[i]) << i;
    EXPECT_EQ(q.c[0], 50);
    EXPECT_EQ(q.c[2], 250);
    EXPECT_EQ(greedy.height, 1);
    Mesh blocks = mesh(scene, 32, 48, BLOCKS);
    EXPECT_EQ(blocks.quads.size(), 256u);
    EXPECT_EQ(blocks.height, 1);
}

TEST(ChunkMesh, MergingNeverCrossesAColour) {
    MeshScene scene;
    scene.floor(bgr(10, 10, 10));
    for (int y = 0; y < 16; y++)
        for (int x = 4; x < 16; x++) scene.set(x, y, 63, bgr(10, 10, 11)); // the border inside a quarter
    Mesh m = mesh(scene, 0, 0, GREEDY);
    ASSERT_EQ(m.quads.size(), 6u); // the first quarters split at x = 4, the others whole
    for (const Quad& q : m.quads) {
        int x0 = std::min({q.v[0], q.v[3], q.v[6], q.v[9]}), x1 = std::max({q.v[0], q.v[3], q.v[6], q.v[9]});
        EXPECT_TRUE(x1 <= 4 || x0 >= 4) << x0 << ".." << x1;
        EXPECT_EQ(q.c[2], x0 >= 4 ? 11 : 10);
    }
}

TEST(ChunkMesh, EmptyChunkHasNoQuadsAndHeightOne) {
    MeshScene scene;
    for (Path path : {BLOCKS, BLOCKS_AO, GREEDY, GREEDY_AO}) {
        Mesh m = mesh(scene, 128, 256, path);
        EXPECT_TRUE(m.quads.empty());
        EXPECT_EQ(m.height, 1);
    }
}

TEST(ChunkMesh, FacesAcrossTheMapEdgeWrap) {
    MeshScene scene;
    scene.floor();
    for (int y = 0; y < 512; y++) scene.remove(511, y, 63); // a trench along the far edge
    // Chunk 0 sees the trench across x = 0 as −x faces; merging joins them into a strip per quarter.
    Mesh m = mesh(scene, 0, 0, GREEDY);
    int west = 0;
    for (const Quad& q : m.quads)
        if (q.v[0] == 0 && q.v[3] == 0 && q.v[6] == 0 && q.v[9] == 0) west++;
    EXPECT_EQ(west, 2);
    Mesh blocks = mesh(scene, 0, 0, BLOCKS);
    EXPECT_EQ(blocks.quads.size(), 256u + 16u);
}

TEST(ChunkMesh, FastPathsMatchTheLiteralOnesOnTerrain) {
    const MeshScene& scene = terrain();
    // Edge and corner chunks wrap; the others sample hills, cliffs, holes and overhangs.
    const int chunks[][2] = {{0, 0}, {31, 31}, {0, 31}, {31, 0}, {5, 0}, {12, 17}, {20, 9}, {16, 16}};
    for (const auto& c : chunks) {
        for (Path path : {BLOCKS, BLOCKS_AO}) {
            Mesh fast = mesh(scene, 16 * c[0], 16 * c[1], path);
            Mesh slow = oracle(scene, 16 * c[0], 16 * c[1], path);
            EXPECT_EQ(fast.misses, 0);
            EXPECT_EQ(fast.height, slow.height);
            ASSERT_EQ(fast.quads.size(), slow.quads.size()) << c[0] << "," << c[1] << " path " << path;
            EXPECT_TRUE(fast.quads == slow.quads) << c[0] << "," << c[1] << " path " << path;
        }
    }
}

TEST(ChunkMesh, MergingKeepsEveryFaceAndItsShading) {
    const MeshScene& scene = terrain();
    const int chunks[][2] = {{0, 0}, {31, 31}, {5, 0}, {12, 17}, {20, 9}, {16, 16}};
    for (const auto& c : chunks) {
        for (bool ao : {false, true}) {
            Mesh merged = mesh(scene, 16 * c[0], 16 * c[1], ao ? GREEDY_AO : GREEDY);
            Mesh blocks = mesh(scene, 16 * c[0], 16 * c[1], ao ? BLOCKS_AO : BLOCKS);
            EXPECT_EQ(merged.height, blocks.height);
            EXPECT_LT(merged.quads.size(), blocks.quads.size()) << c[0] << "," << c[1] << " ao " << ao;
            EXPECT_TRUE(unit_faces(merged.quads) == blocks.quads) << c[0] << "," << c[1] << " ao " << ao;
        }
    }
}

TEST(ChunkMesh, MeshIsGroupedByFaceAndQuarter) {
    const MeshScene& scene = terrain();
    const int cx = 16 * 12, cz = 16 * 17;
    ChunkWindow w;
    chunk_window_init(&w);
    scene.window(cx, cz, &w);
    Tesselator t;
    tesselator_create(&t, VERTEX_INT16, false);
    settings_defaults(&settings);
    for (int greedy : {0, 1}) {
        settings.greedy_meshing = greedy;
        tesselator_clear(&t);
        uint32_t group_start[MESH_GROUPS + 1];
        chunk_mesh(&w, &t, group_start);
        EXPECT_EQ(group_start[0], 0u);
        EXPECT_EQ(group_start[MESH_GROUPS], t.quad_count);
        const int16_t* v = static_cast<const int16_t*>(t.vertices);
        for (int g = 0; g < MESH_GROUPS; g++) {
            ASSERT_LE(group_start[g], group_start[g + 1]);
            for (uint32_t q = group_start[g]; q < group_start[g + 1]; q++) {
                Quad quad;
                std::copy(v + 12 * q, v + 12 * q + 12, quad.v.begin());
                std::copy(t.colors + 16 * q, t.colors + 16 * q + 16, quad.c.begin());
                int face = face_of(quad);
                ASSERT_EQ(face, g / MESH_QUARTERS) << "quad " << q << " greedy " << greedy;
                // Every unit face of the quad belongs to a block of the group's quarter.
                for (const Quad& u : unit_faces({quad})) {
                    int lx = std::min({u.v[0], u.v[3], u.v[6], u.v[9]}) - cx - (face == FACE_POS_X);
                    int lz = std::min({u.v[2], u.v[5], u.v[8], u.v[11]}) - cz - (face == FACE_POS_Z);
                    ASSERT_EQ(chunk_mesh_group(face, lx, lz), g) << lx << "," << lz << " greedy " << greedy;
                }
            }
        }
    }
    settings_defaults(&settings);
    tesselator_free(&t);
    chunk_window_free(&w);
}

TEST(ChunkMesh, GreedyEmitsAThirdOfThePerBlockQuadsOnTerraces) {
    MeshScene scene;
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 32; x++) {
            // In the chunk measured, x 16 to 31 and y 0 to 15, the heights run from 10 + 16 / 6 =
            // 12 to 10 + 46 / 6 = 17.
            int height = 10 + (x + y) / 6; // diagonal steps
            // The 8 × 8 checkerboard limits merging further, as quads never join across colours.
            uint32_t color = (x / 8 + y / 8) % 2 ? bgr(60, 140, 40) : bgr(120, 110, 90);
            for (int h = 0; h < height; h++) scene.set(x, y, 63 - h, h == height - 1 ? color : EARTH);
        }
    size_t greedy = mesh(scene, 16, 0, GREEDY).quads.size();
    size_t blocks = mesh(scene, 16, 0, BLOCKS).quads.size();
    // Multiplying avoids the rounding of blocks / 3: 100 greedy quads need at least 300 per-block
    // ones.
    EXPECT_LE(3 * greedy, blocks) << greedy << " greedy against " << blocks;
}

TEST(ChunkMesh, SettingsChooseThePath) {
    MeshScene scene;
    scene.floor();
    ChunkWindow w;
    chunk_window_init(&w);
    scene.window(0, 0, &w);
    Tesselator t;
    tesselator_create(&t, VERTEX_INT16, false);
    settings_defaults(&settings);
    for (int greedy : {0, 1}) {
        settings.greedy_meshing = greedy;
        tesselator_clear(&t);
        EXPECT_EQ(chunk_mesh(&w, &t), 1);
        EXPECT_EQ(t.quad_count, greedy ? 4u : 256u);
    }
    settings_defaults(&settings);
    tesselator_free(&t);
    chunk_window_free(&w);
}
