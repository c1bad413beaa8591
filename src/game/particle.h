// SPDX-License-Identifier: GPL-3.0-or-later
// particle.h -- short-lived effects: coloured cube particles, cartridge cases and bullet tracers
#pragma once

#include "core/containers.h"
#include "render/tesselator.h"

#include <cstdint>

/// `type` of a coloured cube; 0, 1, 2 are the cartridge cases of the rifle, SMG and shotgun.
constexpr uint8_t PARTICLE_CUBE = 255;

/// One particle. Positions are world axes (x, height, z); a particle moves by `velocity` × step.
struct Particle {
    float pos[3];
    float velocity[3];
    float orientation[3]; // where a casing points; 0 for cubes
    uint8_t type;
    float size;     // edge length at creation
    float created;  // effect clock at creation
    uint32_t color; // red in the low byte (cubes)
};

enum EffectHitKind : uint8_t { EFFECT_HIT_NOTHING = 0, EFFECT_HIT_BLOCK = 1, EFFECT_HIT_PLAYER = 2 };

/// What a shot's ray met, as far as a tracer needs it.
struct EffectRayHit {
    uint8_t kind;   // EffectHitKind
    float distance; // from the ray's origin, when something was hit
};

/// A bullet in flight from `origin`; it sounds its impact once it has passed the distance of the hit.
struct Tracer {
    EffectRayHit hit;
    float origin[3];
    float pos[3];
    float velocity[3]; // blocks per 1/32 s
    uint8_t weapon;
    float created;
};

/// Main-thread effect lists; every operation takes the list's own lock. Created by effects_init.
extern LockedArray<Particle> particles;
extern LockedArray<Tracer> tracers;

/// The effect clock in seconds; null means window_time (tests set their own).
extern float (*effect_clock)();

/// Casts a shot's ray over `max_distance` blocks from `origin` along the unit `direction`. The weapons
/// set it to their ray cast, which also tests players; null tests the map's blocks only.
extern EffectRayHit (*effect_raycast)(const float origin[3], const float direction[3], float max_distance);

/// Creates both lists (256 entries each); a later call empties them.
void effects_init();

/// Empties both lists (a new map or connection).
void effects_clear();

/// The clock reading effects use for `created`.
float effect_now();

/// While set, particle_burst adds nothing: a demo's seek replays its block changes without debris.
extern bool particle_bursts_muted;

/// Eight cube particles at (x, y, z) flying apart at `speed` with sizes 0.1 … `max_size`.
void particle_burst(uint32_t color, float x, float y, float z, float speed, float max_size);

/// Four small cube chips (speed 2.5, sizes 0.1 … 0.25) for a hit that leaves the block standing.
void particle_debris(uint32_t color, float x, float y, float z);

/// One cube particle created now (the pieces of a falling structure that breaks up).
void particle_cube(const float pos[3], const float velocity[3], float size, uint32_t color);

/// Appends one particle as it is.
void particle_add(const Particle& particle);

/// One variable step of `step` seconds for every particle: shrinking, gravity, bounces, rest.
void particles_update(float step);

/// Adds the cube particles within `render_distance` (horizontally) of the camera to `t`, six faces
/// each, and drops those that have shrunk away. Casings are handed to `draw_casing`, when set.
void particles_draw(Tesselator* t, float camera_x, float camera_z, float render_distance,
                    void (*draw_casing)(const Particle& casing, float age));

/// A tracer of `weapon` starting a quarter of its velocity ahead of (x, y, z); its ray is cast once here.
void tracer_add(uint8_t weapon, float x, float y, float z, float vx, float vy, float vz);

/// One variable step for every tracer: the impact sound past the hit, or the silent end after 0.5 s.
void tracers_update(float step);

/// Hands every tracer to `draw` (the frame renderer's model step).
void tracers_draw(void (*draw)(const Tracer& tracer));

/// The distance along the unit `direction` from `origin` at which the ray enters the unit cell
/// (x, height, z) in world axes; 0 when the origin lies inside it.
float effect_cell_entry_distance(const float origin[3], const float direction[3], int x, int height, int z);
