// SPDX-License-Identifier: GPL-3.0-or-later
// The mesh of a falling structure: outer faces only, shaded per direction, translucent.
#include "render/falling_mesh.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

namespace {

// A structure of the given world cells, all of one colour, centred as the worker centres it.
FallingStructure structure_of(std::initializer_list<std::array<int, 3>> cells, uint32_t color) {
    FallingStructure s = {};
    hashtable_create(&s.voxels, 256);
    s.voxels.hash = hash_int;
    s.voxels.compare = compare_int;
    float sum[3] = {0, 0, 0};
    for (const auto& c : cells) {
        hashtable_insert(&s.voxels, collapse_pack(c[0], c[1], c[2]), color);
        for (int i = 0; i < 3; i++) sum[i] += float(c[i]);
    }
    for (int i = 0; i < 3; i++) s.centre[i] = sum[i] / float(cells.size()) + 0.5f;
    return s;
}

TEST(FallingMesh, OnlyOuterFacesShadedPerDirectionAndTranslucent) {
    // Two blocks side by side along x: 12 faces minus the two they share.
    FallingStructure s = structure_of({{10, 20, 30}, {11, 20, 30}}, 0x0000C8); // red 200
    FallingMesh* mesh = falling_mesh_build(&s);
    const Tesselator& t = mesh->tesselator;
    ASSERT_EQ(t.quad_count, 10u);
    std::map<int, int> reds; // red channel → faces
    const float* v = static_cast<const float*>(t.vertices);
    for (unsigned q = 0; q < t.quad_count; q++) {
        EXPECT_EQ(t.colors[16 * q + 3], FALLING_ALPHA);
        EXPECT_EQ(t.colors[16 * q + 1], 0);
        reds[t.colors[16 * q]]++;
        for (int k = 0; k < 4; k++) {
            // Around the centre (11, 20.5, 30.5): x in −1 … 1, height and z in −0.5 … 0.5.
            EXPECT_LE(std::abs(v[12 * q + 3 * k]), 1.0f);
            EXPECT_LE(std::abs(v[12 * q + 3 * k + 1]), 0.5f);
            EXPECT_LE(std::abs(v[12 * q + 3 * k + 2]), 0.5f);
        }
    }
    // bottom 0.5, top 1.0, −z 0.7, +z 0.6 twice each; −x 0.9 and +x 0.8 once.
    auto shade = [](float f) { return int(uint8_t(200.0f * f)); }; // truncated, as the mesh does
    std::map<int, int> want = {{shade(0.5f), 2}, {shade(1.0f), 2}, {shade(0.7f), 2},
                               {shade(0.6f), 2}, {shade(0.9f), 1}, {shade(0.8f), 1}};
    EXPECT_EQ(reds, want);
    falling_mesh_free(mesh);
    hashtable_destroy(&s.voxels);
}

} // namespace
