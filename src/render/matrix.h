// SPDX-License-Identifier: GPL-3.0-or-later
// matrix.h -- the projection, view and model matrices, their shared stack and the view frustum
#pragma once

#include <cglm/cglm.h>

constexpr int MATRIX_STACK_DEPTH = 8;

// Main-thread state; column-major as cglm keeps it.
extern mat4 matrix_projection;
extern mat4 matrix_view;
extern mat4 matrix_model;
extern mat4 matrix_stack[MATRIX_STACK_DEPTH];
extern int matrix_stack_index; // matrices saved, 0 … 8
// Planes (a, b, c, d) with unit normals; a point is inside when a x + b y + c z + d > 0.
extern float frustum_planes[6][4];

/// Saves a copy of `matrix`; on a full stack logs "Matrix stack overflow!" and saves nothing.
void matrix_push(mat4 matrix);

/// Restores the most recent saved matrix into `matrix`; on an empty stack logs "Matrix stack underflow!"
/// and leaves `matrix` unchanged.
void matrix_pop(mat4 matrix);

/// Loads view × model into OpenGL's model-view matrix.
void matrix_upload();

/// Loads `matrix_projection` into OpenGL's projection matrix.
void matrix_upload_projection();

/// Field of view in radians for the world pass: `camera_fov` degrees, or about 47.1° when zoomed.
float matrix_world_fov(bool zoomed);

/// Sets `matrix_projection` to the world lens: the given vertical field of view, the window's aspect
/// from the settings, near 0.1 and far at the render distance + 64.
void matrix_set_world_projection(float fov_radians);

/// Sets the 2D pass matrices: an orthographic window-pixel projection with the origin bottom left, and
/// identity view and model. Touches no OpenGL state.
void matrix_set_2d_projection(float width, float height);

/// The whole 2D pass set-up: depth test and multisampling off, the 2D matrices for the window size in
/// the settings, both uploaded.
void matrix_begin_2d();

/// The eye of `matrix_view` in world coordinates (the view is a rotation and a translation).
void matrix_view_eye(float eye[3]);

/// The eye in the coordinates of what the current projection × view × model draws; false when the
/// projection has no eye point (orthographic).
bool matrix_model_eye(float eye[3]);

/// Recomputes `frustum_planes` from projection × view × model.
void camera_update_frustum();

/// Classifies the box [x − r, x + r] × [y − r, y + h] × [z − r, z + r]: 0 outside, 1 partly inside,
/// 2 completely inside the frustum.
int camera_box_in_frustum(float x, float y, float z, float r, float h);
