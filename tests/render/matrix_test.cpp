// SPDX-License-Identifier: GPL-3.0-or-later
// The shared matrix stack, the world and 2D lenses, and frustum classification.
#include "render/matrix.h"

#include "core/config.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

namespace {

// Checks the matrix stack, the projections and the box-in-frustum test, which all work on shared
// global matrices. This setup puts the camera at the origin looking down −z. camera_update_frustum
// comes last because the planes follow from the matrices set before it, and a test that changes a
// matrix afterwards has to call it again. The stack tests set matrix_stack_index to 0 first, since
// the index is global too.
void look_down_negative_z() {
    settings_defaults(&settings);
    matrix_set_world_projection(matrix_world_fov(false));
    glm_mat4_identity(matrix_view);
    glm_mat4_identity(matrix_model);
    camera_update_frustum();
}

} // namespace

TEST(MatrixStack, NinePushesOverflowAndPopsRestoreInReverse) {
    LogCapture log;
    matrix_stack_index = 0;
    mat4 m;
    // The stack holds eight matrices. The ninth push, i = 8, is logged and dropped, so the pops
    // below return 7 down to 0.
    for (int i = 0; i < 9; i++) {
        glm_mat4_identity(m);
        vec3 by = {float(i), 0, 0};
        glm_translate(m, by);
        matrix_push(m);
    }
    EXPECT_EQ(log.count("Matrix stack overflow!"), 1);
    EXPECT_NE(log.text().find("FATAL"), std::string::npos);
    EXPECT_EQ(matrix_stack_index, 8);
    for (int i = 7; i >= 0; i--) {
        matrix_pop(m);
        EXPECT_FLOAT_EQ(m[3][0], float(i)) << "pop restoring push " << i;
    }
    // A scale of 3 marks the matrix, so that a pop from the empty stack would be noticed if it
    // wrote anything.
    glm_mat4_identity(m);
    glm_scale_uni(m, 3.0f);
    matrix_pop(m);
    EXPECT_EQ(log.count("Matrix stack underflow!"), 1);
    EXPECT_FLOAT_EQ(m[0][0], 3.0f); // left unchanged
    EXPECT_EQ(matrix_stack_index, 0);
}

TEST(MatrixStack, SharedByTheThreeMatrices) {
    matrix_stack_index = 0;
    glm_mat4_identity(matrix_projection);
    glm_mat4_identity(matrix_model);
    vec3 by = {5, 6, 7};
    glm_translate(matrix_model, by);
    matrix_push(matrix_projection);
    matrix_push(matrix_model);
    glm_mat4_identity(matrix_model);
    // Pops must mirror the pushes: the model matrix went in last and comes out first.
    matrix_pop(matrix_model);
    EXPECT_FLOAT_EQ(matrix_model[3][1], 6.0f);
    matrix_pop(matrix_projection);
    EXPECT_FLOAT_EQ(matrix_projection[3][1], 0.0f);
}

TEST(WorldProjection, DefaultsGiveFarPlaneAt192AndAspectFourThirds) {
    settings_defaults(&settings);
    matrix_set_world_projection(matrix_world_fov(false));
    // With these formulas a − 1 = 2f / (n − f) and a + 1 = 2n / (n − f), so dividing b by them
    // leaves n and f.
    float a = matrix_projection[2][2], b = matrix_projection[3][2];
    // Right-handed perspective: a = (f + n) / (n − f), b = 2 f n / (n − f).
    float near = b / (a - 1), far = b / (a + 1);
    EXPECT_NEAR(near, 0.1f, 1e-4);
    EXPECT_NEAR(far, 192.0f, 0.05);
    EXPECT_NEAR(matrix_projection[1][1] / matrix_projection[0][0], 4.0f / 3.0f, 1e-5);
    // Dividing by 360 instead of 180 turns the 70 degrees into radians and halves them in one
    // step.
    EXPECT_NEAR(matrix_projection[1][1], 1.0f / tanf(70.0f * float(M_PI) / 360.0f), 1e-5);
    EXPECT_FLOAT_EQ(matrix_world_fov(true), 0.8228485f);
}

TEST(Frustum, ClassifiesBoxesAroundTheCamera) {
    look_down_negative_z();
    // Expected is 0 for outside, 1 for crossing a plane and 2 for fully inside. At depth 20 the
    // view is 20 · tan 35° · 4/3 ≈ 18.67 wide to each side, so a box at x = 18.7 with radius 1
    // straddles the side plane.
    struct Case {
        const char* what;
        float x, y, z, r, h;
        int expected;
    } cases[] = {
        {"entirely behind", 0, 0, 20, 1, 1, 0},
        {"around the camera", 0, 0, 0, 1, 1, 1},
        {"small, straight ahead", 0, 0, -20, 0.5f, 0.5f, 2},
        {"just inside the far plane", 0, 0, -191.5f, 0.2f, 0.2f, 2},
        {"beyond the far plane", 0, 0, -193, 0.2f, 0.2f, 0},
        {"far to the side", 500, 0, -20, 1, 1, 0},
        {"across the side plane", 18.7f, 0, -20, 1, 1, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(camera_box_in_frustum(c.x, c.y, c.z, c.r, c.h), c.expected) << c.what;
}

TEST(Frustum, PlanesHaveUnitNormals) {
    look_down_negative_z();
    // With unit normals, a point put into the plane equation gives its true distance, which can be
    // compared with box sizes directly.
    for (const float* p : frustum_planes) EXPECT_NEAR(p[0] * p[0] + p[1] * p[1] + p[2] * p[2], 1.0f, 1e-5);
}

TEST(Frustum, ChunkBoxSpansFromEightBelowToItsHeight) {
    // A 2D lens bounds y to [0, top]; the view lifts the box so that its extent in y decides.
    struct Case {
        float lift, top;
        int expected;
    } cases[] = {
        {8.01f, 9.02f, 2}, // [−8, 1] lifted to [0.01, 9.01]: inside
        {8.01f, 9.0f, 1},  // its top pokes out: 1 reaches 9.01
        {7.99f, 9.02f, 1}, // its bottom pokes out: −8 reaches −0.01
    };
    for (const Case& c : cases) {
        matrix_set_2d_projection(100, c.top);
        vec3 by = {0, c.lift, 0};
        glm_translate(matrix_view, by);
        vec3 flatten = {1, 1, 0.1f}; // the box's ±8 in z must fit the lens's depth of ±1
        glm_scale(matrix_view, flatten);
        camera_update_frustum();
        EXPECT_EQ(camera_box_in_frustum(50, 0, 0, 8, 1), c.expected) << c.lift << " " << c.top;
    }
}

TEST(Frustum, ModelMatrixTakesPart) {
    look_down_negative_z();
    vec3 by = {0, 0, 40};
    glm_translate(matrix_model, by); // the box is drawn 40 units further back
    camera_update_frustum();
    // The same box counts as inside with an identity model matrix; here its z of −20 becomes +20,
    // behind the camera.
    EXPECT_EQ(camera_box_in_frustum(0, 0, -20, 0.5f, 0.5f), 0);
    // The matrix is global, so the shift must not reach later tests.
    glm_mat4_identity(matrix_model);
}

TEST(EyePoint, FoundInViewAndModelCoordinatesEvenWithAShiftedLens) {
    settings_defaults(&settings);
    matrix_set_world_projection(matrix_world_fov(false));
    vec3 eye = {30, 12, -7}, centre = {0, 0, 0}, up = {0, 1, 0};
    glm_lookat(eye, centre, up, matrix_view);
    glm_mat4_identity(matrix_model);
    float got[3];
    matrix_view_eye(got);
    for (int i = 0; i < 3; i++) EXPECT_NEAR(got[i], eye[i], 1e-3f) << i;
    ASSERT_TRUE(matrix_model_eye(got));
    for (int i = 0; i < 3; i++) EXPECT_NEAR(got[i], eye[i], 1e-2f) << i;
    // A model placed at (10, 2, 0), turned a quarter about the vertical and scaled by 0.5: the eye in its
    // own units.
    vec3 at = {10, 2, 0}, axis = {0, 1, 0};
    glm_translate(matrix_model, at);
    glm_rotate(matrix_model, GLM_PI_2f, axis);
    glm_scale_uni(matrix_model, 0.5f);
    ASSERT_TRUE(matrix_model_eye(got));
    // World offset (20, 10, −7) turned back a quarter: x' = −z, z' = x, then doubled.
    const float expected[3] = {14, 20, 40};
    for (int i = 0; i < 3; i++) EXPECT_NEAR(got[i], expected[i], 0.05f) << i;
    // The first-person item's lens is shifted down; the eye it sees from rises with it, by 0.25 along the
    // camera's up direction.
    glm_mat4_identity(matrix_model);
    vec3 down = {0, -0.25f, 0};
    glm_translate(matrix_projection, down);
    ASSERT_TRUE(matrix_model_eye(got));
    EXPECT_NEAR(got[1] - eye[1], 0.25f * sqrtf(30 * 30 + 7 * 7) / sqrtf(30 * 30 + 12 * 12 + 7 * 7), 0.01f);
    // An orthographic lens has no eye point.
    glm_ortho(0, 800, 0, 600, -1, 1, matrix_projection);
    EXPECT_FALSE(matrix_model_eye(got));
}
