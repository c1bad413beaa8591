// SPDX-License-Identifier: GPL-3.0-or-later
// weapon_table.h -- every gun, once: its numbers for both programs and the names of its sounds, models
// and pictures
#pragma once

#include <cstdint>

/// One gun. Damage is indexed by hit type (torso, head, arms, legs) and applies up to `full_range`
/// blocks; from there it falls linearly to `far_factor` of itself at `far_range`, and stays there.
struct WeaponInfo {
    const char* name;     // as the player reads it
    const char* log_name; // in the practice server's log lines
    int clip, reserve;    // full magazine and full reserve
    float interval;       // seconds between shots
    int pellets;          // rays one shot casts, and hits it may report
    float spread;
    uint8_t damage[4];
    float full_range, far_range, far_factor;
    int block_damage; // per pellet, out of a block's 100
    float kick_vertical, kick_horizontal;
    float view_recoil;    // how far the first-person model jumps back after a shot
    bool loads_by_shell;  // a reload loads one round at a time and a shot interrupts it
    bool crouch_steadies; // crouching halves the spread
    const char* shot_sound;
    const char* reload_sound;
    const char* model;  // the gun in a hand
    const char* tracer; // the flying shot
    const char* casing; // the spent case
    const char* sight;  // the picture while aiming
    const char* ammo;   // the HUD's round
};

// The weapon number is the row: the wire's weapon field, the team screen's choice, the bots' cycle.
// Rifle: one head shot or three body shots. SMG: four torso hits in a third of a second close up, but
// at long range the rifle kills sooner. Shotgun: eight pellets, a kill close up with half of them.
inline constexpr WeaponInfo weapon_info[] = {
    {
        .name = "Rifle",
        .log_name = "rifle",
        .clip = 10,
        .reserve = 50,
        .interval = 0.5f,
        .pellets = 1,
        .spread = 0.006f,
        .damage = {49, 100, 34, 34},
        .full_range = 128,
        .far_range = 128,
        .far_factor = 1.0f,
        .block_damage = 50,
        .kick_vertical = 0.05f,
        .kick_horizontal = 0.0001f,
        .view_recoil = 0.3f,
        .loads_by_shell = false,
        .crouch_steadies = true,
        .shot_sound = "semishoot",
        .reload_sound = "semireload",
        .model = "kv6/semi.kv6",
        .tracer = "kv6/semitracer.kv6",
        .casing = "kv6/semicasing.kv6",
        .sight = "png/semi.png",
        .ammo = "png/semiammo.png",
    },
    {
        .name = "SMG",
        .log_name = "SMG",
        .clip = 30,
        .reserve = 120,
        .interval = 0.1f,
        .pellets = 1,
        .spread = 0.012f,
        .damage = {29, 75, 18, 18},
        .full_range = 32,
        .far_range = 128,
        .far_factor = 0.25f,
        .block_damage = 34,
        .kick_vertical = 0.0125f,
        .kick_horizontal = 0.00005f,
        .view_recoil = 0.125f,
        .loads_by_shell = false,
        .crouch_steadies = true,
        .shot_sound = "smgshoot",
        .reload_sound = "smgreload",
        .model = "kv6/smg.kv6",
        .tracer = "kv6/smgtracer.kv6",
        .casing = "kv6/smgcasing.kv6",
        .sight = "png/smg.png",
        .ammo = "png/smgammo.png",
    },
    {
        .name = "Shotgun",
        .log_name = "shotgun",
        .clip = 6,
        .reserve = 48,
        .interval = 1.0f,
        .pellets = 8,
        .spread = 0.024f,
        .damage = {27, 40, 16, 16},
        .full_range = 8,
        .far_range = 64,
        .far_factor = 0.1f,
        .block_damage = 20,
        .kick_vertical = 0.1f,
        .kick_horizontal = 0.0002f,
        .view_recoil = 0.75f,
        .loads_by_shell = true,
        .crouch_steadies = false,
        .shot_sound = "shotgunshoot",
        .reload_sound = "shotgunreload",
        .model = "kv6/shotgun.kv6",
        .tracer = "kv6/shotguntracer.kv6",
        .casing = "kv6/shotguncasing.kv6",
        .sight = "png/shotgun.png",
        .ammo = "png/shotgunammo.png",
    },
};

/// Weapon numbers run 0 .. WEAPON_COUNT - 1; a number from the wire is checked against it.
constexpr int WEAPON_COUNT = int(sizeof weapon_info / sizeof weapon_info[0]);

/// Names for the rows that code refers to by name.
enum Weapon : uint8_t { WEAPON_RIFLE = 0, WEAPON_SMG = 1, WEAPON_SHOTGUN = 2 };

/// Body part names by hit type below HIT_MELEE, as the HUD and the logs write them.
inline constexpr const char* HIT_PART_NAMES[4] = {"torso", "head", "arms", "legs"};

/// The row of a weapon number, or null for a number without one.
inline const WeaponInfo* weapon_find(int weapon) {
    return weapon >= 0 && weapon < WEAPON_COUNT ? &weapon_info[weapon] : nullptr;
}
/// Name of a weapon ("Rifle", "SMG", "Shotgun"), or null for a number without a row.
inline const char* weapon_name(int weapon) {
    const WeaponInfo* w = weapon_find(weapon);
    return w ? w->name : nullptr;
}
/// Full magazine of a weapon; 0 for a number without a row.
inline int weapon_clip_size(int weapon) {
    const WeaponInfo* w = weapon_find(weapon);
    return w ? w->clip : 0;
}
/// Full reserve of a weapon; 0 for a number without a row.
inline int weapon_reserve_size(int weapon) {
    const WeaponInfo* w = weapon_find(weapon);
    return w ? w->reserve : 0;
}
