// SPDX-License-Identifier: GPL-3.0-or-later
// physics.cpp -- the 1/60 s movement step of a living body and the box test against the map
#include "sim/physics.h"

#include "world/map.h"

#include <cmath>
#include <cstdlib>

namespace {

constexpr float STEP_FACTOR = PHYSICS_STEP_FACTOR;
constexpr float GRAVITY = PHYSICS_GRAVITY;
constexpr float AIR_DRAG = PHYSICS_AIR_DRAG;
constexpr float FRICTION_GROUND = 1.0666667f;
constexpr float FRICTION_AIR = 1.0166667f;
constexpr float FRICTION_WATER = 1.1f;
constexpr float JUMP_VELOCITY = -0.36f;
constexpr float HALF_WIDTH = 0.45f;
constexpr float PROBE_STEP = 0.9f;
constexpr float PROBE_FLOOR = -1.36f;
constexpr float CLIMB_PROBE_START = 0.35f;
constexpr float CLIMB_LIMIT = -2.36f;
constexpr float CLIMB_SMOOTHING = 0.25f; // seconds the camera lags behind a climb
constexpr float LAND_SOUND_SPEED = 0.24f;
constexpr float LAND_HURT_SPEED = 0.58f;
constexpr float FOOTSTEP_INTERVAL = 0.5f;
constexpr float FOOTSTEP_INTERVAL_SPRINT = 0.3846154f;
constexpr float FOOTSTEP_MIN_SPEED2 = 0.015625f;

struct Acceleration {
    float straight, diagonal;
};

// In order of precedence: the first state that applies decides.
constexpr Acceleration ACCEL_AIRBORNE = {0.0016666668f, 0.0011785114f};
constexpr Acceleration ACCEL_CROUCH = {0.0050000004f, 0.003535534f};
constexpr Acceleration ACCEL_SLOW = {0.008333334f, 0.0058925566f}; // aiming or sneaking
constexpr Acceleration ACCEL_SPRINT = {0.021666666f, 0.015320647f};
constexpr Acceleration ACCEL_WALK = {0.016666668f, 0.011785113f};

// The cell index of a height, safe for any float: far outside the map (or NaN) stays far outside.
int cell_of(float v) {
    if (!(v > -1000.0f)) return -1000;
    if (v > 1000.0f) return 1000;
    return int(v);
}

void play(PhysicsEvents* events, const char* name, const float pos[3]) {
    if (events->count >= PHYSICS_SOUNDS_MAX) return;
    PhysicsSound& s = events->sounds[events->count++];
    s.name = name;
    for (int i = 0; i < 3; i++) s.pos[i] = pos[i];
}

// A store cell for the movement probes: above the map is free, the bottom layer counts as the one
// above it, below the map and outside it horizontally is blocked.
// `world` null: the world's map under its lock.
bool probe_cell_blocked(const VoxelMap* world, float px, float py, int cz) {
    if (!(px >= 0 && px < 512 && py >= 0 && py < 512)) return true; // NaN counts as outside

    if (cz < 0) return false;
    if (cz > 63) return true;
    if (cz == 63) cz = 62;
    return world ? voxelmap_is_solid(world, int(px), int(py), cz) : map_is_solid(int(px), int(py), cz);
}

// Probes two points of a column from height `h` down to `floor`, alternating the points at each
// height. True when all are free. `h_end` receives the height after the last probe.
bool probe_column(const VoxelMap* world, float ax, float ay, float bx, float by, float nz, float h,
                  float floor, int max_probes, float* h_end = nullptr) {
    int probes = 0;
    for (; h >= floor && probes < max_probes; h -= PROBE_STEP, probes++) {
        int cz = cell_of(nz + h);
        if (probe_cell_blocked(world, ax, ay, cz) || probe_cell_blocked(world, bx, by, cz)) {
            if (h_end) *h_end = h;
            return false;
        }
    }
    if (h_end) *h_end = h;
    return true;
}

// The climb test: the same two points from 0.35 down for at most four heights.
bool climb_free(const VoxelMap* world, float ax, float ay, float bx, float by, float nz) {
    float h_end;
    return probe_column(world, ax, ay, bx, by, nz, CLIMB_PROBE_START, CLIMB_LIMIT, 4, &h_end) &&
           h_end < CLIMB_LIMIT;
}

void to_store(const float w[3], float s[3], bool position) {
    float x = w[0], h = w[1], z = w[2];
    s[0] = x;
    s[1] = z;
    s[2] = position ? 63.0f - h : -h;
}

void to_world(const float s[3], float w[3], bool position) {
    float x = s[0], y = s[1], z = s[2];
    w[0] = x;
    w[1] = position ? 63.0f - z : -z;
    w[2] = y;
}

} // namespace

PhysicsEvents physics_step_living(Player* p, const VoxelMap* world, float now) {
    PhysicsEvents events = {};
    float pos[3], vel[3], dir[3];
    to_store(p->pos, pos, true);
    to_store(p->velocity, vel, false);
    to_store(p->orientation, dir, false);
    uint8_t keys = p->input_keys;
    bool crouch = keys & INPUT_CROUCH, sprint = keys & INPUT_SPRINT, sneak = keys & INPUT_SNEAK;

    if (p->jump_request) {
        play(&events, p->wade ? "waterjump" : "jump", p->pos);
        p->jump_request = false;
        vel[2] = JUMP_VELOCITY;
    }

    bool aiming = (p->input_fire & FIRE_SECONDARY) && p->held_tool == TOOL_GUN;
    const Acceleration& table = p->airborne         ? ACCEL_AIRBORNE
                                : crouch            ? ACCEL_CROUCH
                                : (aiming || sneak) ? ACCEL_SLOW
                                : sprint            ? ACCEL_SPRINT
                                                    : ACCEL_WALK;
    bool diagonal = (keys & (INPUT_FORWARD | INPUT_BACKWARD)) && (keys & (INPUT_LEFT | INPUT_RIGHT));
    float a = diagonal ? table.diagonal : table.straight;
    float ox = dir[0], oy = dir[1];
    float len = sqrtf(ox * ox + oy * oy);
    if (keys & INPUT_FORWARD) {
        vel[0] += ox * a;
        vel[1] += oy * a;
    } else if (keys & INPUT_BACKWARD) {
        vel[0] -= ox * a;
        vel[1] -= oy * a;
    }
    // Looking straight up or down leaves no horizontal direction to strafe against.
    if (len > 0) {
        if (keys & INPUT_LEFT) {
            vel[0] += oy * a / len;
            vel[1] += -ox * a / len;
        } else if (keys & INPUT_RIGHT) {
            vel[0] += -oy * a / len;
            vel[1] += ox * a / len;
        }
    }

    vel[2] = (vel[2] + GRAVITY) / AIR_DRAG;
    float fall_speed = vel[2];

    float friction = p->wade ? FRICTION_WATER : p->airborne ? FRICTION_AIR : FRICTION_GROUND;
    vel[0] /= friction;
    vel[1] /= friction;

    float nx = pos[0] + vel[0] * STEP_FACTOR;
    float ny = pos[1] + vel[1] * STEP_FACTOR;
    float offset = crouch ? 0.45f : 0.9f;
    float body = crouch ? 0.9f : 1.35f;
    float nz = pos[2] + offset;
    bool no_climb = crouch || sprint || dir[2] >= 0.5f;

    bool climbing = false;
    float side = vel[0] < 0 ? -HALF_WIDTH : HALF_WIDTH;
    if (probe_column(world, nx + side, pos[1] - HALF_WIDTH, nx + side, pos[1] + HALF_WIDTH, nz, body,
                     PROBE_FLOOR, 1 << 30)) {
        pos[0] = nx;
    } else if (!no_climb &&
               climb_free(world, nx + side, pos[1] - HALF_WIDTH, nx + side, pos[1] + HALF_WIDTH, nz)) {
        climbing = true;
        pos[0] = nx;
    } else {
        vel[0] = 0;
    }

    side = vel[1] < 0 ? -HALF_WIDTH : HALF_WIDTH;
    if (probe_column(world, pos[0] - HALF_WIDTH, ny + side, pos[0] + HALF_WIDTH, ny + side, nz, body,
                     PROBE_FLOOR, 1 << 30)) {
        pos[1] = ny;
    } else if (climbing) {
        // y stays; the step goes on as the climb the x move started
    } else if (!no_climb &&
               climb_free(world, pos[0] - HALF_WIDTH, ny + side, pos[0] + HALF_WIDTH, ny + side, nz)) {
        climbing = true;
        pos[1] = ny;
    } else {
        vel[1] = 0;
    }

    float probe_offset, candidate;
    if (climbing) {
        vel[0] *= 0.5f;
        vel[1] *= 0.5f;
        p->climb_time = now;
        probe_offset = -1.35f;
        candidate = nz - 1.0f;
    } else {
        probe_offset = vel[2] < 0 ? -body : body;
        candidate = nz + vel[2] * STEP_FACTOR;
    }
    p->airborne = true;
    int cz = cell_of(candidate + probe_offset);
    bool blocked = false;
    for (float dx : {-HALF_WIDTH, HALF_WIDTH})
        for (float dy : {-HALF_WIDTH, HALF_WIDTH})
            blocked = blocked || probe_cell_blocked(world, pos[0] + dx, pos[1] + dy, cz);
    if (!blocked) {
        pos[2] = candidate - offset;
    } else {
        if (vel[2] >= 0) {
            p->airborne = false;
            p->wade = pos[2] > 61;
        }
        vel[2] = 0;
    }

    float smooth[3] = {pos[0], pos[1], pos[2]};
    if (now - p->climb_time < CLIMB_SMOOTHING && !crouch)
        smooth[2] += (p->climb_time - now + CLIMB_SMOOTHING) * 4.0f;

    if (vel[2] == 0 && fall_speed > LAND_SOUND_SPEED) {
        vel[0] *= 0.5f;
        vel[1] *= 0.5f;
        float world_pos[3];
        to_world(pos, world_pos, true);
        play(&events, fall_speed > LAND_HURT_SPEED ? "fallhurt" : p->wade ? "waterland" : "land", world_pos);
    }

    to_world(pos, p->pos, true);
    to_world(smooth, p->pos_smooth, true);
    to_world(vel, p->velocity, false);

    if (keys & (INPUT_FORWARD | INPUT_BACKWARD | INPUT_LEFT | INPUT_RIGHT)) {
        float interval = sprint ? FOOTSTEP_INTERVAL_SPRINT : FOOTSTEP_INTERVAL;
        float speed2 = p->velocity[0] * p->velocity[0] + p->velocity[2] * p->velocity[2];
        if (now - p->footstep_time > interval && !crouch && !sneak && !p->airborne &&
            speed2 > FOOTSTEP_MIN_SPEED2) {
            static const char* const DRY[] = {"footstep1", "footstep2", "footstep3", "footstep4"};
            static const char* const WET[] = {"wade1", "wade2", "wade3", "wade4"};
            int pick = rand() % 4;
            play(&events, p->wade ? WET[pick] : DRY[pick], p->pos);
            p->footstep_time = now;
        }
        if (now - p->leg_step_time > interval) {
            p->leg_step_time = now;
            p->leg_step_side = !p->leg_step_side;
        }
    }
    return events;
}

int map_collides_box(const float box[6]) {
    auto range = [](float lo, float hi, int limit, int* from, int* to) {
        // Clamped before the conversion, so a box far outside the map (or NaN) scans nothing.
        lo = fminf(fmaxf(lo, -2.0f), float(limit) + 2);
        hi = fminf(fmaxf(hi, -2.0f), float(limit) + 2);
        *from = int(floorf(lo)) - 1;
        *to = int(ceilf(hi)) + 1;
        if (*from < 0) *from = 0;
        if (*to > limit) *to = limit;
    };
    int x0, x1, h0, h1, z0, z1;
    range(box[0], box[3], 512, &x0, &x1);
    range(box[1], box[4], 64, &h0, &h1);
    range(box[2], box[5], 512, &z0, &z1);
    for (int x = x0; x <= x1; x++) {
        if (!(x < box[3] && x + 1 > box[0])) continue;
        for (int z = z0; z <= z1; z++) {
            if (!(z < box[5] && z + 1 > box[2])) continue;
            for (int h = h0; h <= h1; h++) {
                if (!(h < box[4] && h + 1 > box[1])) continue;
                if (map_is_solid(x, z, 63 - h)) return 1;
            }
        }
    }
    return 0;
}
