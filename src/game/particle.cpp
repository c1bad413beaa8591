// SPDX-License-Identifier: GPL-3.0-or-later
// particle.cpp -- cube particles, cartridge cases and tracers: creation, steps and the cube batch
#include "game/particle.h"

#include "audio/sound.h"
#include "core/clock.h"
#include "world/map.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <shared_mutex>

LockedArray<Particle> particles;
LockedArray<Tracer> tracers;
float (*effect_clock)() = nullptr;
bool particle_bursts_muted = false;
EffectRayHit (*effect_raycast)(const float origin[3], const float direction[3], float max_distance) = nullptr;

namespace {

// One value 0 … 32767 of the process-wide generator (seeded at start-up), as a fraction 0 … 1.
float random_unit() {
    return float(rand() & 0x7FFF) / 32767.0f;
}

// A direction of three random components in −1 … 1, normalised. The components can never all be 0
// (r / 32767 × 2 − 1 is 0 for no integer r), so the length is never 0.
void random_direction(float d[3]) {
    for (int i = 0; i < 3; i++) d[i] = random_unit() * 2 - 1;
    float length = sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (int i = 0; i < 3; i++) d[i] /= length;
}

// Cell index of a coordinate (floor); far-off values are clamped so that the conversion stays defined.
inline int cell_of(float v) {
    v = v < -1.0e6f ? -1.0e6f : v > 1.0e6f ? 1.0e6f : v;
    int i = int(v);
    return v < float(i) ? i - 1 : i;
}

// The world cell (x, height, z) in the store's axes; map_lock must be held for reading.
bool solid_at(float x, float height, float z) {
    return voxelmap_is_solid(&map, cell_of(x), cell_of(z), int(MAP_DEPTH) - 1 - cell_of(height));
}

// Scaled edge of a cube particle `age` seconds old: it shrinks linearly to nothing in 2 s.
float cube_edge(const Particle& p, float age) {
    return (1 - age * 0.5f) * p.size;
}

void add_cube(uint32_t color, const float pos[3], const float velocity[3], float size, float now) {
    Particle p = {};
    for (int i = 0; i < 3; i++) p.pos[i] = pos[i], p.velocity[i] = velocity[i];
    p.type = PARTICLE_CUBE;
    p.size = size;
    p.created = now;
    p.color = color;
    particle_add(p);
}

// One step of one particle; true when it is gone. map_lock is held for reading.
bool particle_step(Particle& p, float dt, float now) {
    if (!std::isfinite(p.pos[0] + p.pos[1] + p.pos[2] + p.velocity[0] + p.velocity[1] + p.velocity[2]))
        return true;
    if (cube_edge(p, now - p.created) < 0.01f) return true;
    float* v = p.velocity;
    // Gravity only pulls a particle that still moves vertically; one at rest on the ground stays put.
    if (v[1] != 0 && !solid_at(p.pos[0], p.pos[1] - 32 * dt * dt - p.size / 2, p.pos[2])) v[1] -= 32 * dt;
    float d[3] = {v[0] * dt, v[1] * dt, v[2] * dt};
    bool collided = false;
    if (solid_at(p.pos[0] + d[0], p.pos[1], p.pos[2])) {
        v[0] = -0.6f * v[0], d[0] = 0, collided = true;
    }
    if (solid_at(p.pos[0] + d[0], p.pos[1] + d[1], p.pos[2])) {
        v[1] = -0.6f * v[1], d[1] = 0, collided = true;
    }
    if (solid_at(p.pos[0] + d[0], p.pos[1] + d[1], p.pos[2] + d[2])) {
        v[2] = -0.6f * v[2], d[2] = 0, collided = true;
    }
    // Friction fitted per step length: stronger on contact, where slow components come to rest.
    if (collided) {
        float f = dt * (dt * 2.55114f - 2.30093f) + 0.999991f;
        for (int i = 0; i < 3; i++) {
            v[i] *= f;
            if (fabsf(v[i]) < 0.1f) v[i] = 0;
        }
    } else {
        float f = dt * (dt * 0.413432f - 0.916185f) + 1;
        for (int i = 0; i < 3; i++) v[i] *= f;
    }
    for (int i = 0; i < 3; i++) p.pos[i] += d[i];
    return false;
}

// The ray of a tracer when the weapons have not supplied theirs: the first solid block.
EffectRayHit block_raycast(const float origin[3], const float direction[3], float max_distance) {
    EffectRayHit hit = {EFFECT_HIT_NOTHING, 0};
    float scaled[3];
    for (int i = 0; i < 3; i++) scaled[i] = direction[i] * max_distance / 128.0f;
    const MapRaycastResult* r = map_raycast(MAP_RAYCAST_BLOCK, origin, scaled);
    if (!r) return hit;
    hit.kind = EFFECT_HIT_BLOCK;
    hit.distance = effect_cell_entry_distance(origin, direction, r->x, r->height, r->z);
    return hit;
}

} // namespace

void effects_init() {
    // Again (test programs start it per suite): the arrays are kept and emptied.
    if (particles.data) {
        effects_clear();
        return;
    }
    locked_array_create(&particles, 256);
    locked_array_create(&tracers, 256);
}

void effects_clear() {
    locked_array_clear(&particles);
    locked_array_clear(&tracers);
}

float effect_now() {
    return effect_clock ? effect_clock() : window_time();
}

void particle_add(const Particle& particle) {
    locked_array_add(&particles, particle);
}

void particle_cube(const float pos[3], const float velocity[3], float size, uint32_t color) {
    add_cube(color, pos, velocity, size, effect_now());
}

void particle_burst(uint32_t color, float x, float y, float z, float speed, float max_size) {
    if (particle_bursts_muted) return;
    const float pos[3] = {x, y, z};
    float now = effect_now();
    for (int i = 0; i < 8; i++) {
        float d[3];
        random_direction(d);
        const float velocity[3] = {d[0] * speed, d[1] * speed, d[2] * speed};
        add_cube(color, pos, velocity, random_unit() * (max_size - 0.1f) + 0.1f, now);
    }
}

void particle_debris(uint32_t color, float x, float y, float z) {
    const float pos[3] = {x, y, z};
    float now = effect_now();
    for (int i = 0; i < 4; i++) {
        float d[3];
        random_direction(d);
        const float velocity[3] = {d[0] * 2.5f, d[1] * 2.5f, d[2] * 2.5f};
        add_cube(color, pos, velocity, random_unit() * 0.15f + 0.1f, now);
    }
}

void particles_update(float step) {
    float now = effect_now();
    // One read lock for the whole pass, taken inside the list's lock (never the other way round).
    std::shared_lock map_read(map_lock, std::defer_lock);
    locked_array_update(&particles, [&](Particle& p) {
        if (!map_read.owns_lock()) map_read.lock();
        return particle_step(p, step, now);
    });
}

void particles_draw(Tesselator* t, float camera_x, float camera_z, float render_distance,
                    void (*draw_casing)(const Particle& casing, float age)) {
    float now = effect_now();
    float reach = render_distance * render_distance;
    locked_array_update(&particles, [&](Particle& p) {
        float age = now - p.created;
        float edge = cube_edge(p, age);
        if (edge < 0.01f) return true;
        float dx = p.pos[0] - camera_x, dz = p.pos[2] - camera_z;
        if (dx * dx + dz * dz > reach) return false;
        if (p.type != PARTICLE_CUBE) {
            if (draw_casing) draw_casing(p, age);
            return false;
        }
        tesselator_set_color(t, uint8_t(p.color), uint8_t(p.color >> 8), uint8_t(p.color >> 16), 255);
        float h = edge / 2;
        for (int face = 0; face < 6; face++)
            tesselator_add_cube_face(t, face, p.pos[0] - h, p.pos[1] - h, p.pos[2] - h, edge);
        return false;
    });
}

float effect_cell_entry_distance(const float origin[3], const float direction[3], int x, int height, int z) {
    const float low[3] = {float(x), float(height), float(z)};
    float entry = 0;
    for (int i = 0; i < 3; i++) {
        if (direction[i] == 0) continue;
        float near = direction[i] > 0 ? low[i] : low[i] + 1;
        entry = std::max(entry, (near - origin[i]) / direction[i]);
    }
    return entry;
}

void tracer_add(uint8_t weapon, float x, float y, float z, float vx, float vy, float vz) {
    Tracer t = {};
    const float v[3] = {vx, vy, vz};
    const float at[3] = {x, y, z};
    for (int i = 0; i < 3; i++) {
        t.origin[i] = t.pos[i] = at[i] + v[i] * 0.25f;
        t.velocity[i] = v[i];
    }
    t.weapon = weapon;
    t.created = effect_now();
    float length = sqrtf(vx * vx + vy * vy + vz * vz);
    if (length > 0 && std::isfinite(length)) {
        const float direction[3] = {vx / length, vy / length, vz / length};
        t.hit = effect_raycast ? effect_raycast(t.origin, direction, 128)
                               : block_raycast(t.origin, direction, 128);
    }
    locked_array_add(&tracers, t);
}

void tracers_update(float step) {
    float now = effect_now();
    locked_array_update(&tracers, [&](Tracer& t) {
        float d[3] = {t.pos[0] - t.origin[0], t.pos[1] - t.origin[1], t.pos[2] - t.origin[2]};
        float travelled = sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        if (t.hit.kind != EFFECT_HIT_NOTHING && travelled > t.hit.distance) {
            sound_play_named("impact", t.pos);
            return true;
        }
        if (now - t.created > 0.5f) return true;
        for (int i = 0; i < 3; i++) t.pos[i] += t.velocity[i] * 32 * step;
        return false;
    });
}

void tracers_draw(void (*draw)(const Tracer& tracer)) {
    locked_array_each(&tracers, [&](const Tracer& t) { draw(t); });
}
