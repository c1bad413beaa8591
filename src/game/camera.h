// SPDX-License-Identifier: GPL-3.0-or-later
// camera.h -- where the view is rendered from, and first-person movement input
#pragma once

enum CameraMode {
    CAMERAMODE_SELECTION = 0,
    CAMERAMODE_FPS = 1,
    CAMERAMODE_SPECTATOR = 2,
    CAMERAMODE_BODYVIEW = 3,
    CAMERAMODE_DEATH = 4,
};

extern int camera_mode;
extern float camera_x, camera_y, camera_z; // world axes, y = height
extern float camera_rot_x;                 // yaw in radians, 0..6.283
extern float camera_rot_y;                 // polar angle from straight up, 0.005..3.14
extern float camera_velocity[3];           // for the listener; spectator: displacement per step
extern float camera_view_height;           // the local player's smoothed eye height base
extern int follow_player;
extern bool follow_first_person;
extern float follow_distance;
extern float death_velocity[3]; // blocks per second

/// Mouse buttons as the in-game screen last saw them, and the aim toggled by a right click.
extern bool mouse_left_held, mouse_right_held, aim_toggled;
/// A press the tools have not seen yet: it counts as held for one frame, so that a click released
/// before the next frame (shorter than a frame) still fires once. The tools' update clears them.
extern bool mouse_left_click, mouse_right_click;

/// What the local keyboard asks of the camera in one step.
struct CameraInput {
    bool forward, backward, left, right, jump, crouch, sneak, sprint;
    bool chat_open;
};

/// Reads the key bindings' state and the chat line into a CameraInput.
CameraInput camera_input_from_keys();

/// Advances the current camera mode by `step` seconds with the live key state.
void camera_update(float step);
/// The same with explicit input and clock, for tests and replays.
void camera_update_with(float step, const CameraInput& input, float now);

/// Turns cursor movement in pixels into yaw and pitch.
void camera_apply_mouse(float dx, float dy);
/// Turns the view `right` and `down` radians (halved while aiming down the sights, `down` flipped by
/// `invert_y`), pitch kept in its limits. The mouse and the gamepad's stick both turn through it.
void camera_turn(float right, float down);

/// The keys that act only without a server, for looking around a map: the four camera-mode keys pick
/// that mode, sneak puts the local body at the map's centre (and logs where the camera is), crouch kills
/// or revives it. True when `binding` was one of them.
bool camera_offline_key(int binding);

/// Unit view direction from the camera angles (world axes).
void camera_direction(float out[3]);

/// The view matrix of the current mode (column-major 4 × 4, as cglm's mat4).
void camera_view_matrix(float view[4][4]);

/// Moves `follow_player` to the next (or previous) qualifying player; nearest picks the closest one.
void camera_follow_next();
void camera_follow_previous();
void camera_follow_nearest();

/// The first qualifying follow target from `follow_player` on (the current one when it qualifies,
/// unchanged after 512 steps without one).
void camera_follow_search();
