// SPDX-License-Identifier: GPL-3.0-or-later
// matrix.cpp -- the matrix stack, the lens set-ups and frustum classification (no OpenGL here)
#include "render/matrix.h"

#include "core/config.h"
#include "core/log.h"

#include <cmath>

// Keeps the projection, view and model matrices as shared globals and derives from them the lens
// set-ups, six clip planes for box tests, and the eye position. The planes are a snapshot: after a
// matrix changes, camera_update_frustum must run again before camera_box_in_frustum gives answers
// that match it.
mat4 matrix_projection = GLM_MAT4_IDENTITY_INIT;
mat4 matrix_view = GLM_MAT4_IDENTITY_INIT;
mat4 matrix_model = GLM_MAT4_IDENTITY_INIT;
mat4 matrix_stack[MATRIX_STACK_DEPTH];
int matrix_stack_index = 0;
float frustum_planes[6][4];

namespace {
constexpr float ZOOM_FOV = 0.8228485f; // radians, while aiming down the sights
constexpr float NEAR_PLANE = 0.1f;
constexpr float FAR_BEYOND_RENDER_DISTANCE = 64.0f;
} // namespace

void matrix_push(mat4 matrix) {
    if (matrix_stack_index >= MATRIX_STACK_DEPTH) {
        log_fatal("Matrix stack overflow!");
        return;
    }
    // The index names the next free slot, so a push stores and then increments, while a pop
    // decrements before it reads.
    glm_mat4_copy(matrix, matrix_stack[matrix_stack_index++]);
}

void matrix_pop(mat4 matrix) {
    if (matrix_stack_index <= 0) {
        log_fatal("Matrix stack underflow!");
        return;
    }
    glm_mat4_copy(matrix_stack[--matrix_stack_index], matrix);
}

float matrix_world_fov(bool zoomed) {
    return zoomed ? ZOOM_FOV : settings.camera_fov * float(M_PI) / 180.0f;
}

void matrix_set_world_projection(float fov_radians) {
    // A zero height falls back to a square aspect instead of dividing by zero.
    float aspect = settings.yres > 0 ? float(settings.xres) / float(settings.yres) : 1.0f;
    glm_mat4_identity(matrix_projection);
    glm_perspective(fov_radians, aspect, NEAR_PLANE, settings.render_distance + FAR_BEYOND_RENDER_DISTANCE,
                    matrix_projection);
}

void matrix_set_2d_projection(float width, float height) {
    glm_mat4_identity(matrix_projection);
    glm_ortho(0.0f, width, 0.0f, height, -1.0f, 1.0f, matrix_projection);
    glm_mat4_identity(matrix_view);
    glm_mat4_identity(matrix_model);
}

void camera_update_frustum() {
    mat4 pv, m;
    glm_mat4_mul(matrix_projection, matrix_view, pv);
    glm_mat4_mul(pv, matrix_model, m);
    // cglm is column-major: row i is (m[0][i], m[1][i], m[2][i], m[3][i]).
    auto row = [&](int i, int c) { return m[c][i]; };
    // A point is inside when −w < x, y, z < w in clip space, so each plane is row 3 plus or minus
    // one axis row: p = 0 takes row 0 with sign −1, giving w − x > 0, the right side.
    static const int ROW[6] = {0, 0, 1, 1, 2, 2};
    static const float SIGN[6] = {-1, 1, 1, -1, -1, 1};
    for (int p = 0; p < 6; p++) {
        float* plane = frustum_planes[p];
        for (int c = 0; c < 4; c++) plane[c] = row(3, c) + SIGN[p] * row(ROW[p], c);
        // Dividing d by the normal's length as well leaves the plane where it was and turns its
        // values into distances.
        float length = sqrtf(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
        if (length > 0)
            for (int c = 0; c < 4; c++) plane[c] /= length;
    }
}

int camera_box_in_frustum(float x, float y, float z, float r, float h) {
    const float xs[2] = {x - r, x + r};
    const float ys[2] = {y - r, y + h};
    const float zs[2] = {z - r, z + r};
    int fully_passed = 0;
    for (const float* plane : frustum_planes) {
        // Counts the box's 8 corners on the inner side of this plane. None there proves the box
        // outside; a box that lies beyond a frustum edge without failing a single plane still
        // returns 1.
        int inside = 0;
        for (float cy : ys)
            for (float cx : xs)
                for (float cz : zs)
                    if (plane[0] * cx + plane[1] * cy + plane[2] * cz + plane[3] > 0) inside++;
        if (inside == 0) return 0;
        if (inside == 8) fully_passed++;
    }
    return fully_passed == 6 ? 2 : 1;
}

void matrix_view_eye(float eye[3]) {
    // view = [R | t] maps the eye to the origin: eye = −Rᵀ t.
    for (int i = 0; i < 3; i++)
        eye[i] = -(matrix_view[i][0] * matrix_view[3][0] + matrix_view[i][1] * matrix_view[3][1] +
                   matrix_view[i][2] * matrix_view[3][2]);
}

bool matrix_model_eye(float eye[3]) {
    mat4 pv, m;
    glm_mat4_mul(matrix_projection, matrix_view, pv);
    glm_mat4_mul(pv, matrix_model, m);
    // The eye is the point that projects to clip x = y = w = 0: the vector orthogonal to rows 0, 1 and 3
    // of the matrix (a four-dimensional cross product).
    float r[3][4];
    const int rows[3] = {0, 1, 3};
    for (int i = 0; i < 3; i++)
        for (int c = 0; c < 4; c++) r[i][c] = m[c][rows[i]];
    auto det3 = [&](int a, int b, int c) {
        return r[0][a] * (r[1][b] * r[2][c] - r[1][c] * r[2][b]) -
               r[0][b] * (r[1][a] * r[2][c] - r[1][c] * r[2][a]) +
               r[0][c] * (r[1][a] * r[2][b] - r[1][b] * r[2][a]);
    };
    // Signed 3×3 minors, each leaving out one column; their common scale cancels in the division
    // by e[3].
    float e[4] = {det3(1, 2, 3), -det3(0, 2, 3), det3(0, 1, 3), -det3(0, 1, 2)};
    float scale = fabsf(e[0]) + fabsf(e[1]) + fabsf(e[2]);
    // The threshold is relative because e has no fixed scale. An orthographic row 3 is (0, 0, 0,
    // 1), which makes e[3] zero; the negated comparison also turns away NaN.
    if (!(fabsf(e[3]) > 1e-6f * scale)) return false;
    for (int i = 0; i < 3; i++) eye[i] = e[i] / e[3];
    return true;
}
