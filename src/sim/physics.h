// SPDX-License-Identifier: GPL-3.0-or-later
// physics.h -- the 1/60 s movement step of a living body, the same in the client and the practice
// server, and the box test against the map
#pragma once

#include "sim/body.h"

struct VoxelMap;

// One tick moves by velocity × 32 × 1/60 (velocities are blocks per 1/32 s).
constexpr float PHYSICS_STEP_FACTOR = 0.53333336f;
constexpr float PHYSICS_GRAVITY = 0.016666668f; // added to the fall speed each tick, before the drag
constexpr float PHYSICS_AIR_DRAG = 1.0166667f;  // the fall speed is divided by it each tick

/// A sound a step asks for: a sample name (a static string) and where, in world axes.
struct PhysicsSound {
    const char* name;
    float pos[3];
};

/// A step makes at most a jump, a landing and a footstep.
constexpr int PHYSICS_SOUNDS_MAX = 3;

/// What a step did besides moving the body: its sounds in the order they happened.
struct PhysicsEvents {
    int count;
    PhysicsSound sounds[PHYSICS_SOUNDS_MAX];
};

/// One 1/60 s movement step of one living player at the clock reading `now` (seconds) through `world`
/// (null: the world's map under its lock). Who hears the sounds is the caller's choice.
PhysicsEvents physics_step_living(Player* p, const VoxelMap* world, float now);

/// Returns the value of the first solid cell of the world's map overlapping the box (min x, min height,
/// min z, max x, max height, max z; world axes), or 0.
int map_collides_box(const float box[6]);
