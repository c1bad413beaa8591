// SPDX-License-Identifier: GPL-3.0-or-later
// player_render.h -- players drawn from their voxel parts: bodies, the held item, corpses, name tags
#pragma once

#include "game/player.h"

/// Outputs of the last tool_animation, in degrees: the swing about the item's across axis and its pitch
/// about the vertical axis.
extern float tool_swing_angle, tool_swing_pitch;
/// The first-person item's recoil offset along its length (blocks, negative is back) and the grenade
/// pull angle (radians), from the last first-person draw.
extern float view_recoil, view_grenade_pull;

/// Draws one player: the full body, or in first person the arms and the held item; a corpse when dead.
/// Writes the player's `gun_pos` (where casings leave the held item, world axes) and `gun_dir` (the way
/// they fly: a unit vector to the item's right) for living players. Nothing for a dead local player
/// while the camera flies after death.
void player_render(Player* p, int id);

/// The spade and block swing of a player (an element of `players`) now, into tool_swing_angle and
/// tool_swing_pitch; shared with the hit test so that hit boxes and models agree.
void tool_animation(const Player* p);

/// The same at clock `now`; `first_person` picks the local first-person curves over the fire-bit
/// swing that everyone else shows.
void tool_animation_at(const Player* p, bool first_person, float now);

/// Multiplies the model matrix by the rotation that turns the model's +x axis to the direction
/// (x, y, z) (world axes): yaw from the horizontal part, then pitch from the vertical one. A zero
/// direction turns nothing.
void player_look_rotation(float x, float y, float z);

/// Whether the player with this id is seen through its own eyes: the local player in first person, or
/// the player followed in first person by a spectator.
bool player_render_first_person(int id);

/// The base point of a living player's parts (world axes): its smoothed position lifted to the neck,
/// by 1.1 (1.05 crouched) in first person and 0.85 (0.8) otherwise.
void player_base_point(const Player* p, bool first_person, float out[3]);
