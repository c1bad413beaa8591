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
    {"Rifle",
     "rifle",
     10,
     50,
     0.5f,
     1,
     0.006f,
     {49, 100, 34, 34},
     128,
     128,
     1.0f,
     50,
     0.05f,
     0.0001f,
     0.3f,
     false,
     true,
     "semishoot",
     "semireload",
     "kv6/semi.kv6",
     "kv6/semitracer.kv6",
     "kv6/semicasing.kv6",
     "png/semi.png",
     "png/semiammo.png"},
    {"SMG",
     "SMG",
     30,
     120,
     0.1f,
     1,
     0.012f,
     {29, 75, 18, 18},
     32,
     128,
     0.25f,
     34,
     0.0125f,
     0.00005f,
     0.125f,
     false,
     true,
     "smgshoot",
     "smgreload",
     "kv6/smg.kv6",
     "kv6/smgtracer.kv6",
     "kv6/smgcasing.kv6",
     "png/smg.png",
     "png/smgammo.png"},
    {"Shotgun",
     "shotgun",
     6,
     48,
     1.0f,
     8,
     0.024f,
     {27, 40, 16, 16},
     8,
     64,
     0.1f,
     20,
     0.1f,
     0.0002f,
     0.75f,
     true,
     false,
     "shotgunshoot",
     "shotgunreload",
     "kv6/shotgun.kv6",
     "kv6/shotguntracer.kv6",
     "kv6/shotguncasing.kv6",
     "png/shotgun.png",
     "png/shotgunammo.png"},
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
