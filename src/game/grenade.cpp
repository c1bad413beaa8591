// SPDX-License-Identifier: GPL-3.0-or-later
// grenade.cpp -- grenades from throw to explosion: flight in store axes, bounces, the blast's particles
#include "game/grenade.h"

#include "audio/sound.h"
#include "game/camera.h"
#include "game/particle.h"
#include "game/player.h"
#include "game/weapons.h"
#include "world/map.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

LockedArray<Grenade> grenades;

namespace {

bool pin_pulled = false; // the local player pressed the button with a grenade in hand

float random_unit() {
    return float(rand() & 0x7FFF) / 32767.0f;
}

int cell_of(float v) {
    return int(floorf(std::clamp(v, -1.0e6f, 1.0e6f)));
}

// The grenade's solid test on a store cell: sides wrap; above the map is air; the water layer (z 63)
// counts as the cell above it, so a grenade sinks into the water; below the map is solid.
bool grenade_solid(int x, int y, int z) {
    if (z < 0) return false;
    if (z > 63) return true;
    if (z == 63) z = 62;
    return map_is_solid(x, y, z);
}

void explode(const Grenade& g, float now) {
    float height = g.pos[1];
    const float at[3] = {g.pos[0], g.pos[1], g.pos[2]};
    sound_play_named(height < 1 ? "waterexplode" : "explode", at);
    uint32_t color = 80 | 80 << 8 | 80 << 16;
    if (height < 1) {
        uint32_t c = map_get_color(cell_of(g.pos[0]), cell_of(g.pos[2]), 63); // blue low
        color = (c >> 16 & 0xFF) | (c & 0xFF00) | (c & 0xFF) << 16;
    }
    for (int i = 0; i < 64; i++) {
        float d[3];
        for (float& v : d) v = random_unit() * 2 - 1;
        float length = sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        Particle p = {};
        p.pos[0] = g.pos[0], p.pos[1] = g.pos[1] + 1.5f, p.pos[2] = g.pos[2];
        p.velocity[0] = 20 * d[0] / length, p.velocity[1] = 30 * d[1] / length,
        p.velocity[2] = 20 * d[2] / length;
        p.type = PARTICLE_CUBE;
        p.size = random_unit() * 0.4f + 0.1f;
        p.created = now;
        p.color = color;
        particle_add(p);
    }
}

// Which store axes to reflect after the step from cell `from` into the solid cell `to`.
void bounce_axes(const int from[3], const int to[3], bool reflect[3]) {
    bool changed[3] = {from[0] != to[0], from[1] != to[1], from[2] != to[2]};
    reflect[0] = reflect[1] = reflect[2] = false;
    int count = changed[0] + changed[1] + changed[2];
    if (count == 1) {
        for (int i = 0; i < 3; i++) reflect[i] = changed[i];
        return;
    }
    // Entering through the floor or the ceiling: the cell beside it at the old height is open.
    if (changed[2] && !grenade_solid(to[0], to[1], from[2])) {
        reflect[2] = true;
        return;
    }
    // A side: probe each horizontal move alone from the old cell.
    bool x_wall = changed[0] && grenade_solid(to[0], from[1], from[2]);
    bool y_wall = changed[1] && grenade_solid(from[0], to[1], from[2]);
    if (x_wall != y_wall) {
        reflect[0] = x_wall, reflect[1] = y_wall;
        return;
    }
    // Both probes solid (an inside corner) or both open (an outside edge): it comes back off both.
    reflect[0] = changed[0], reflect[1] = changed[1];
    if (!changed[0] && !changed[1]) reflect[2] = true;
}

// Releases the local player's grenade: `fuse` seconds left (0 or less: at the feet, at once).
void release(Player& pl, float fuse, float now) {
    local_player.grenades--;
    float pos[3] = {pl.pos[0], pl.pos[1], pl.pos[2]}, velocity[3] = {0, 0, 0};
    if (fuse > 0) {
        for (int i = 0; i < 3; i++) velocity[i] = pl.orientation[i] + pl.velocity[i];
    } else {
        fuse = 0;
    }
    const float store_pos[3] = {pos[0], pos[2], 63 - pos[1]};
    const float store_velocity[3] = {velocity[0], velocity[2], -velocity[1]};
    if (weapon_hooks.send_grenade)
        weapon_hooks.send_grenade(local_player.id, fuse, store_pos, store_velocity);
    grenade_add(pos, velocity, fuse, now);
    pl.item_use_time = now;
}

} // namespace

void grenades_init() {
    locked_array_create(&grenades, 32);
}

void grenades_clear() {
    locked_array_clear(&grenades);
    pin_pulled = false;
}

void grenade_add(const float pos[3], const float velocity[3], float fuse, float now) {
    Grenade g = {};
    g.fuse = fuse;
    g.created = now;
    for (int i = 0; i < 3; i++) g.pos[i] = pos[i], g.velocity[i] = velocity[i];
    locked_array_add(&grenades, g);
}

bool grenade_update(Grenade* g, float step) {
    float now = effect_now();
    if (now - g->created > g->fuse) {
        explode(*g, now);
        return true;
    }
    // Store axes, z down: gravity adds to the vertical speed.
    float p[3] = {g->pos[0], g->pos[2], 63 - g->pos[1]};
    float v[3] = {g->velocity[0], g->velocity[2], -g->velocity[1]};
    v[2] += step;
    float next[3];
    for (int i = 0; i < 3; i++) next[i] = p[i] + v[i] * step * 32;
    int from[3] = {cell_of(p[0]), cell_of(p[1]), cell_of(p[2])};
    int to[3] = {cell_of(next[0]), cell_of(next[1]), cell_of(next[2])};
    if (!grenade_solid(to[0], to[1], to[2])) {
        for (int i = 0; i < 3; i++) p[i] = next[i];
    } else {
        bool loud = fabsf(v[0]) > 0.1f || fabsf(v[1]) > 0.1f || fabsf(v[2]) > 0.1f;
        bool reflect[3];
        bounce_axes(from, to, reflect);
        for (int i = 0; i < 3; i++) v[i] = (reflect[i] ? -v[i] : v[i]) * 0.36f;
        // A slow grenade rolling on the ground settles in silence.
        if (loud) sound_play_named("grenadebounce", g->pos);
    }
    g->pos[0] = p[0], g->pos[1] = 63 - p[2], g->pos[2] = p[1];
    g->velocity[0] = v[0], g->velocity[1] = -v[2], g->velocity[2] = v[1];
    return false;
}

void grenades_tick(float step) {
    float now = effect_now();
    Player& pl = match.players[local_player.id];
    // A grenade no longer in a living hand (death, another tool, another camera) is put away with its
    // pin: nobody can throw it, and the server would refuse it.
    if (pin_pulled && (!pl.alive || pl.held_tool != TOOL_GRENADE || camera_mode != CAMERAMODE_FPS))
        pin_pulled = false;
    // Held too long: it leaves the hand at the feet with no fuse left.
    if (pin_pulled && now - pl.fire_press_time > 3) {
        pin_pulled = false;
        release(pl, 0, now);
        pl.fire_press_time = now;
    }
    locked_array_update(&grenades, [step](Grenade& g) { return grenade_update(&g, step); });
}

void grenade_throw(bool released) {
    Player& pl = match.players[local_player.id];
    float now = effect_now();
    if (released) {
        if (!pin_pulled) return;
        pin_pulled = false;
        release(pl, 3 - (now - pl.fire_press_time), now);
        return;
    }
    if (camera_mode != CAMERAMODE_FPS || pl.held_tool != TOOL_GRENADE || !pl.alive ||
        local_player.grenades == 0 || now - pl.item_use_time < 0.5f)
        return;
    sound_play_named("pin", nullptr);
    pl.fire_press_time = now;
    pin_pulled = true;
}

bool grenade_pin_pulled() {
    return pin_pulled;
}
