// SPDX-License-Identifier: GPL-3.0-or-later
// weapons.h -- the four tools in the local player's hands: hit tests against the map and the players,
// guns with spread, recoil and block damage, reloads, the spade, single blocks and block lines, the
// choice of tool
#pragma once

#include "core/containers.h"
#include "game/particle.h"
#include "game/player.h"
#include "sim/protocol.h"

#include <cstddef>
#include <cstdint>

enum RaycastKind : uint8_t { RAYCAST_NOTHING = 0, RAYCAST_BLOCK = 1, RAYCAST_PLAYER = 2 };

/// What a ray met first.
struct RaycastResult {
    uint8_t kind;
    int cell[3];      // a block: its world cell (x, height, z)
    uint8_t player;   // a player: its id
    uint8_t hit_type; // a player: HitType
    float distance;   // from the origin, in blocks
};

constexpr float WEAPON_RAY_LENGTH = 128; // shots
constexpr float SPADE_RAY_LENGTH = 4;

// ---- Hit boxes ----

/// The parts a hit test reports on.
enum HitPart { PART_HEAD, PART_TORSO, PART_LEG_0, PART_LEG_1, PART_ARMS, PART_COUNT };

/// Per part: whether the ray enters it, and at what distance from its origin.
struct PlayerHitParts {
    bool hit[PART_COUNT];
    float distance[PART_COUNT];
};

/// Where a player's models stand: what the renderer places them with.
struct PlayerPose {
    float base[3]; // world: pos_smooth raised by 0.85, or 0.8 crouched
    float look[3]; // unit view direction, world axes
    bool crouched;
    float leg_swing_forward, leg_swing_side;  // degrees, first leg; the second swings the other way
    float tool_swing_angle, tool_swing_pitch; // degrees, about the arms' x and y axes
};

/// The pose of player `id` at `now` (seconds, as window_time), as it is drawn.
void player_pose(int id, float now, PlayerPose* out);

/// A placed hit box, for drawing it: its part and its eight world corners, corner i at the low or high
/// end of the box's across (bit 0), up (bit 1) and forward (bit 2) sides.
struct HitBoxCorners {
    int part;
    float corner[8][3];
};
/// Head, torso, both legs and the arms' two boxes.
constexpr int HIT_BOX_COUNT = 6;
/// The pose's boxes where the hit test places them.
void player_hit_boxes(const PlayerPose& pose, HitBoxCorners out[HIT_BOX_COUNT]);

/// Tests the ray (unit `direction`) against the pose's boxes; true when any part is hit.
bool player_hit_test(const PlayerPose& pose, const float origin[3], const float direction[3],
                     PlayerHitParts* parts);

/// The part that counts of a test's hits: the nearest, in the order arms, legs, torso, head, a later
/// part winning only when strictly nearer. False when nothing was hit.
bool player_hit_choose(const PlayerHitParts& parts, uint8_t* hit_type, float* distance);

/// Walks the map from `origin` along the unit `direction` and tests every other living team player's
/// boxes (never `player`'s own); the nearest within `max_distance` wins.
void raycast(RaycastResult* out, int player, const float origin[3], const float direction[3],
             float max_distance);

/// The player under the crosshair, for the HUD: kind RAYCAST_PLAYER with id, type and distance, or
/// RAYCAST_NOTHING. Rewritten by weapons_crosshair_update.
extern RaycastResult crosshair_target;
/// Tests the camera ray against every other living team player within the render distance + 2.
void weapons_crosshair_update(float now);

// ---- Block damage ----

/// Damage a cell has taken from shots and digs, predicted locally.
struct BlockDamage {
    int32_t damage;     // 0..100
    float last_hit;     // window_time
    float destroy_sent; // window_time of the last destroy request; the lowest float before any
};
/// Keyed by world z << 20 | world x << 8 | height.
extern HashTable<uint32_t, BlockDamage> block_damage;

/// The key of a world cell.
inline uint32_t block_damage_key(int x, int height, int z) {
    return uint32_t(z) << 20 | uint32_t(x) << 8 | uint32_t(height);
}

/// Adds `amount` to a cell (capped at 100). True when the cell has 100 and its destroy may be
/// requested now (more than 5 s since the last request), which this marks as sent.
bool block_damage_add(int x, int height, int z, int amount, float now);

// ---- The local player's tools ----

/// The local weapon's timers and the block line; connection lifetime (weapons_reset).
struct WeaponState {
    float last_shot_time;
    float reload_start_time;
    int block_line_start[3]; // world cell
    bool block_line_active;
    uint32_t spread_seed = 1; // the spread generator's state
    // Spade digs sent and not yet carried out (store cells, oldest overwritten first; x -1 is free): the
    // server gives a block back for each one it carries out, and only for those.
    int32_t spade_digs[8][3] = {{-1}, {-1}, {-1}, {-1}, {-1}, {-1}, {-1}, {-1}};
    int spade_dig_next = 0;
};
extern WeaponState weapon_state;

/// Most pellets one shot casts.
constexpr int WEAPON_PELLETS_MAX = 16;

/// One shot of the local gun as fired: where it left from, where each pellet went and what it met.
/// A demo keeps it, so that playback shows the shot the player saw rather than a new throw of the
/// spread against players who stand a little elsewhere.
struct WeaponShot {
    uint8_t weapon;
    float eye[3];         // world
    float velocity[3];    // the shooter's: the tracers carry it
    float gun_pos[3];     // where the casing leaves the gun
    float gun_dir[3];     // and the way it flies
    float orientation[3]; // the shooter's view: the casing points along it
    int8_t mark;          // the hit mark the shot showed (HitMarkKind), -1 for none
    uint8_t pellet_count;
    struct Pellet {
        float dir[3]; // after the spread
        RaycastResult hit;
    } pellets[WEAPON_PELLETS_MAX];
};

/// The shot's effects as the shooter sees them: tracers, the gun's sound and casing, chips and block
/// damage (with the destroy request when connected), blood and hit sounds, the hit mark.
void weapon_shot_show(const WeaponShot& shot, float now);

/// While a demo plays the local player's gun and blocks act only through the demo's records (its
/// counters too); its fire bits swing the spade, with the chips, cracks and hit mark a swing shows.
extern bool weapons_replaying;

/// What the tools need from the layers above and from the effect and sound modules. Every slot may be
/// null: sends then do not happen (offline), effects are skipped.
struct WeaponHooks {
    /// Messages to the server; called only while `connected` says so. Cells are store cells.
    bool (*connected)();
    /// The fire bits, when they differ from what the state sync last sent (which it then remembers).
    void (*report_fire)(uint8_t fire);
    void (*send_orientation)(const float store_direction[3]);
    void (*send_hit)(uint8_t victim, uint8_t hit_type);
    void (*send_block_action)(uint8_t action, const int32_t cell[3]);
    void (*send_block_line)(const int32_t start[3], const int32_t end[3]);
    void (*send_reload)(uint8_t clip, uint8_t reserve);
    /// The local player's grenade (store axes: position (x, z, 63 − height), velocity (x, z, −vertical)).
    void (*send_grenade)(uint8_t player, float fuse, const float pos[3], const float velocity[3]);
    /// The grenade's pin (press) and throw (release).
    void (*grenade_throw)(bool released);
    /// Whether a menu or the chat input takes the mouse; then guns do not fire.
    bool (*menu_open)();
    /// Every shot of the local gun, after its effects (a recording keeps it); connected or not.
    void (*shot_fired)(const WeaponShot& shot);
};
extern WeaponHooks weapon_hooks;

// ---- The hit mark ----

/// What the local player's last hit on an enemy was: a body part, the head, or (the server says) a kill.
enum HitMarkKind : uint8_t { HIT_MARK_BODY = 0, HIT_MARK_HEAD, HIT_MARK_KILL };
struct HitMark {
    float time; // clock time of the hit; long ago before any
    uint8_t kind;
};
extern HitMark hit_mark;
constexpr float HIT_MARK_SECONDS = 0.3f; // a kill's mark shows twice as long

/// Shows the mark at the crosshair with its sound ("hit", "hithead" or "hitkill"); a body or head hit
/// does not replace a kill's mark while that shows.
void hit_mark_show(uint8_t kind, float now);
/// How long the mark of `kind` shows.
float hit_mark_duration(uint8_t kind);

/// Empties the block damage table and resets the timers (new connection or map).
void weapons_reset();

/// The server carried out a dig of this store cell by the local player: true (once) when it was one of
/// the local spade's, which earns the block back.
bool weapon_spade_dig_done(const int32_t store_cell[3]);

/// Per frame, in the render pass: fires the local gun, advances its reload, swings every player's
/// spade, places single blocks.
void weapons_update(float now);

/// One shot of the local gun: pellets with spread, their hits, recoil, sound and casing.
void weapon_fire(float now);

/// Adds the weapon's spread noise to `direction`; less while aiming and, except with the shotgun,
/// while crouching.
void weapon_spread(const Player& player, float direction[3]);

/// The reload key: starts a reload when the clip can take rounds from the reserve.
void weapon_reload(float now);

/// A mouse button (MOUSE_LEFT, MOUSE_RIGHT) pressed or released in the game.
void tool_button(int button, bool pressed, float now);

/// The scroll wheel: `dy` below 0 selects the next usable tool, above 0 the previous one.
void tool_scroll(double dy, float now);

/// A tool key: `tool` comes into the hand, the one held becomes the previous tool, and the switch
/// animates and is heard. False, and nothing happens, when `tool` is already in hand.
bool tool_select(uint8_t tool, float now);
/// The last-tool key: the held and the previous tool change places; the switch animates.
void tool_select_last(float now);
/// The hand goes down and comes up again (a switch, a colour pick).
void tool_switch_start(float now);

/// The colour the colour-pick key takes from what the crosshair is on: a block's as it shows (a damaged
/// block darker), a player's chosen colour, else the fog's. Red in the low byte.
uint32_t block_color_sampled();

/// The empty cell in front of the first solid cell on the camera ray; false when there is none.
bool block_target(int cell[3]);
/// The same along any direction from the camera (a followed player's view).
bool block_target_along(const float direction[3], int cell[3]);

/// The shots' ray cast for the effects: the map and every player but the local one.
EffectRayHit weapons_effect_raycast(const float origin[3], const float direction[3], float max_distance);

/// Whether a placement target is allowed: height at least 2 and closer than 5 blocks to the camera.
bool block_target_in_reach(const int cell[3]);
