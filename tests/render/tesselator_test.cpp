// SPDX-License-Identifier: GPL-3.0-or-later
// Quad collection, growth, the face table and the storage choice of draw buffers.
#include "render/tesselator.h"

#include <gtest/gtest.h>

#include <cglm/cglm.h>

// Fills tesselators quad by quad and reads their raw arrays back at computed offsets. A quad is
// four vertices: 12 coordinates in `vertices`, 16 bytes in `colors` and, if created with normals,
// 12 values in `normals`. A colour or normal set beforehand goes to the quads added after it,
// unless a quad brings its own four colours. Each tesselator is created before use and freed at
// the end; clearing resets the quad count but keeps the capacity. The storage test needs no
// tesselator: it passes version strings through the two functions that pick a draw buffer's
// storage.
TEST(Tesselator, GrowsByDoublingAndKeepsEarlierQuads) {
    Tesselator t;
    tesselator_create(&t, VERTEX_INT16, false);
    EXPECT_EQ(t.capacity, 128u);
    for (int i = 0; i < 129; i++) {
        tesselator_set_color(&t, uint8_t(i), 2, 3, 255);
        int16_t v[12];
        for (int k = 0; k < 12; k++) v[k] = int16_t(i * 12 + k);
        tesselator_add_quad_int16(&t, v);
    }
    EXPECT_EQ(t.quad_count, 129u);
    EXPECT_EQ(t.capacity, 256u);
    const int16_t* v = static_cast<const int16_t*>(t.vertices);
    for (int i = 0; i < 129 * 12; i++) ASSERT_EQ(v[i], i);
    for (int q = 0; q < 129; q++)
        for (int k = 0; k < 4; k++) ASSERT_EQ(t.colors[16 * q + 4 * k], uint8_t(q));
    tesselator_clear(&t);
    EXPECT_EQ(t.quad_count, 0u);
    EXPECT_EQ(t.capacity, 256u);
    tesselator_free(&t);
}

TEST(Tesselator, FloatQuadsWithNormalsGrowAllThreeArrays) {
    Tesselator t;
    tesselator_create(&t, VERTEX_FLOAT, true);
    tesselator_set_normal(&t, 0, 127, -1);
    // 256 places are too few for 300 quads, hence the capacity of 512. Face i belongs to a cube of
    // size 0.25 at y = 0.5, so its top lies at 0.75.
    for (int i = 0; i < 300; i++) tesselator_add_cube_face(&t, FACE_POS_Y, float(i), 0.5f, 0, 0.25f);
    EXPECT_EQ(t.capacity, 512u);
    const float* v = static_cast<const float*>(t.vertices);
    EXPECT_FLOAT_EQ(v[12 * 299 + 0], 299.0f);
    EXPECT_FLOAT_EQ(v[12 * 299 + 1], 0.75f);
    // Quad 299 starts at 12 * 299 = 3588; 3 * 3 steps on to its last vertex and + 1 to that
    // vertex's y.
    EXPECT_EQ(t.normals[12 * 299 + 3 * 3 + 1], 127);
    EXPECT_EQ(t.normals[12 * 299 + 3 * 3 + 2], -1);
    tesselator_free(&t);
}

TEST(Tesselator, ColoredQuadKeepsItsFourVertexColours) {
    Tesselator t;
    tesselator_create(&t, VERTEX_INT16, false);
    int16_t v[12] = {};
    uint8_t colors[16];
    for (int i = 0; i < 16; i++) colors[i] = uint8_t(10 * i);
    tesselator_add_quad_colored(&t, v, colors);
    EXPECT_EQ(0, memcmp(t.colors, colors, 16));
    tesselator_free(&t);
}

TEST(FaceTable, TopOfTheUnitCube) {
    Tesselator t;
    tesselator_create(&t, VERTEX_FLOAT, false);
    tesselator_add_cube_face(&t, FACE_POS_Y, 0, 0, 0, 1);
    // The exact corner order counts, including which corner comes first: (0,1,0), (0,1,1),
    // (1,1,1), (1,1,0).
    const float expected[12] = {0, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 0};
    const float* v = static_cast<const float*>(t.vertices);
    for (int i = 0; i < 12; i++) EXPECT_FLOAT_EQ(v[i], expected[i]) << i;
    tesselator_free(&t);
}

TEST(FaceTable, EveryFaceIsCounterClockwiseFromOutsideAndOnItsSide) {
    const float outward[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
    Tesselator t;
    tesselator_create(&t, VERTEX_INT16, false);
    for (int face = 0; face < 6; face++) {
        // Without the clear, each new quad would land behind the earlier ones and v[0..11] would
        // still be the first face.
        tesselator_clear(&t);
        tesselator_add_box_face(&t, face, 10, 20, 30, 2, 3, 4);
        const int16_t* v = static_cast<const int16_t*>(t.vertices);
        vec3 p[4];
        for (int k = 0; k < 4; k++)
            for (int c = 0; c < 3; c++) p[k][c] = v[3 * k + c];
        vec3 a, b, n;
        glm_vec3_sub(p[1], p[0], a);
        glm_vec3_sub(p[2], p[0], b);
        // For corners running counter-clockwise as seen from outside, the cross product of these
        // two edges points outwards; a reversed winding flips its sign.
        glm_vec3_cross(a, b, n);
        glm_vec3_normalize(n);
        for (int c = 0; c < 3; c++) EXPECT_FLOAT_EQ(n[c], outward[face][c]) << "face " << face;
        // All four corners lie on the face's side of the box [10, 12] × [20, 23] × [30, 34].
        const float lo[3] = {10, 20, 30}, hi[3] = {12, 23, 34};
        // Faces come in pairs per axis, the low side first: face 3 gives axis 1 and the high side,
        // so its plane is y = 23.
        int axis = face / 2;
        float plane = face % 2 ? hi[axis] : lo[axis];
        for (int k = 0; k < 4; k++) EXPECT_EQ(p[k][axis], plane) << "face " << face;
    }
    tesselator_free(&t);
}

TEST(DrawBufferStorage, BufferObjectsOnlyAboveVersionOneAndWhenNotForced) {
    struct Case {
        const char* version;
        int force;
        int expected;
    } cases[] = {
        {"4.5 (Compatibility Profile) Mesa 22.3.6", 0, DRAWBUFFER_BUFFER_OBJECT},
        {"4.5 (Compatibility Profile) Mesa 22.3.6", 1, DRAWBUFFER_DISPLAY_LIST},
        {"2.1 Mesa", 0, DRAWBUFFER_BUFFER_OBJECT},
        {"1.5.0", 0, DRAWBUFFER_DISPLAY_LIST},
        {"1.1", 0, DRAWBUFFER_DISPLAY_LIST},
        {"", 0, DRAWBUFFER_DISPLAY_LIST},
        {nullptr, 0, DRAWBUFFER_DISPLAY_LIST},
    };
    for (const Case& c : cases)
        EXPECT_EQ(drawbuffer_storage_choice(drawbuffer_version_above_1(c.version), c.force), c.expected)
            << (c.version ? c.version : "(none)") << " force " << c.force;
}
