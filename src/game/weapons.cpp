// SPDX-License-Identifier: GPL-3.0-or-later
// weapons.cpp -- hit tests, guns, reloads, the spade, blocks and the choice of tool
#include "game/weapons.h"

#include "audio/sound.h"
#include "core/clock.h"
#include "core/config.h"
#include "core/input.h"
#include "game/camera.h"
#include "game/chat.h"
#include "game/particle.h"
#include "game/player_render.h"
#include "render/model.h"
#include "world/map.h"

#include <cglm/cglm.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

RaycastResult crosshair_target = {};
HashTable<uint32_t, BlockDamage> block_damage = {};
WeaponState weapon_state = {};
HitMark hit_mark = {-1000, HIT_MARK_BODY};
WeaponHooks weapon_hooks = {};
bool weapons_replaying = false;

namespace {

constexpr float SPADE_DAMAGE = 50;
constexpr float DESTROY_REPEAT = 5.0f;            // seconds between two destroy requests for one cell
constexpr float USE_DELAY = ITEM_SWITCH_DURATION; // after item_use_time or item_switch_time
// Equal to the 0.2 s that tool_animation_at runs a type 1 swing, so a new stroke cannot start
// before the previous curve has ended.
constexpr float SPADE_SWING = 0.2f;
// Equal to the 1.0 s length of the type 2 curve in tool_animation_at, so the dig lands as the
// drawn motion finishes.
constexpr float SPADE_DIG = 1.0f;
constexpr float SHELL_TIME = 0.5f; // the shotgun loads one shell this often
constexpr float RELOAD_TIME = 2.5f;
constexpr float EYE_STANDING = 1.1f, EYE_CROUCHED = 1.05f;
// These must equal the third-person heights in player_base_point; otherwise the boxes sit above or
// below the drawn body.
constexpr float BASE_STANDING = 0.85f, BASE_CROUCHED = 0.8f;
// Blocks per voxel, the same 0.1 that the renderer uses to place the legs.
constexpr float MODEL_SCALE = 0.1f;
// Five blocks, kept squared so that block_target_in_reach needs no square root.
constexpr float BLOCK_REACH_SQUARED = 25;
// Blood rises from where the part sits: torso, head, arms, legs (by hit type).
const float PART_HEIGHT[4] = {0, 1.0f, 0.25f, -1.0f};

// ---- Hit boxes, in model voxels, as the player models are placed ----

struct HitBox {
    float pivot[3]; // x, y, z as a model's pivot: x across, y forward, z up from the bottom
    // Same axis order as the pivot; a box runs from -pivot to size - pivot. The head's x goes from
    // -2.5 to 3.5 voxels, which is -0.25 to 0.35 blocks.
    float size[3];
};
const HitBox BOX_HEAD = {{2.5f, 2.5f, 0.5f}, {6, 6, 6}};
const HitBox BOX_TORSO = {{1, 1.5f, 12}, {3, 5, 12}};
const HitBox BOX_TORSO_CROUCHED = {{1, 1.5f, 7}, {3, 7, 8}};
const HitBox BOX_LEGS = {{3.5f, 1.5f, 9.5f}, {8, 4, 9}};
const HitBox BOX_LEGS_CROUCHED = {{3.5f, 6.5f, 6.5f}, {8, 8, 7}};
// Two boxes move together under the single PART_ARMS transform. PlacedBoxes::box holds the first;
// place, test_boxes and player_hit_boxes add the second by hand, so a change to this array touches
// those three.
const HitBox BOX_ARMS[2] = {{{5.5f, -0.5f, 5.5f}, {2, 9, 6}}, {{-3.5f, 4.25f, 1.5f}, {3, 14, 2}}};

float elapsed(float now, float then) {
    return now - then;
}

// An unset hook counts as offline.
bool connected() {
    return weapon_hooks.connected && weapon_hooks.connected();
}

// Messages go out only while connected; offline a tool only has its local effects.
template <class Slot, class... Args>
void send(Slot slot, Args... args) {
    // A slot left null is skipped silently, so callers carry on with their local effects whether
    // or not a message went out.
    if (connected() && slot) slot(args...);
}

void sound_at(const char* name, const float pos[3]) {
    sound_play_named(name, pos);
}

void sound_local(const char* name) {
    sound_play_named(name, nullptr);
}

// The model matrix of a part turned to look along the unit `dir`: the look rotation (the model's +x
// turned to the direction, yaw from its horizontal part, pitch from its vertical part) followed by the
// quarter turn about the vertical that brings the model's +z (forward) there. Built from the direction
// itself: the model's x goes across, y up and z forward.
void look_frame(mat4 m, const float base[3], const float dir[3]) {
    float dx = dir[0], dy = dir[1], dz = dir[2];
    float h = sqrtf(dx * dx + dz * dz);
    // Without this a vertical look would divide 0 by 0. For (0, 1, 0) the across axis becomes (0,
    // 0, -1) and the heading falls to +x.
    if (h < 1e-6f) dx = 1e-6f, h = 1e-6f; // straight up or down: any yaw will do
    // Each row here is one matrix column, since cglm indexes m[column][row]. Looking along (0, 0,
    // 1) gives the identity; looking along (1, 0, 0) gives across (0, 0, -1), up (0, 1, 0) and
    // forward (1, 0, 0).
    const float columns[3][3] = {
        {dz / h, 0, -dx / h},
        {-dy * dx / h, h, -dy * dz / h},
        {dx, dy, dz},
    };
    glm_mat4_identity(m);
    for (int c = 0; c < 3; c++)
        for (int r = 0; r < 3; r++) m[c][r] = columns[c][r];
    m[3][0] = base[0], m[3][1] = base[1], m[3][2] = base[2];
}

// Axis 0 is across, 1 up, 2 forward. The turn is applied in the part's own, already turned frame,
// so the order of successive calls changes the result.
void rotate_degrees(mat4 m, float degrees, int axis) {
    if (degrees == 0) return;
    float a = glm_rad(degrees);
    if (axis == 0)
        glm_rotate_x(m, a, m);
    else if (axis == 1)
        glm_rotate_y(m, a, m);
    else
        glm_rotate_z(m, a, m);
}

// Where the ray enters a box whose rigid placement has the inverse `inverse` (the box spans the
// pivot-relative voxel range scaled to blocks, voxel (x, y, z) at (X, up, Z)), as a distance along the
// world ray; false when it misses or lies behind the origin.
bool ray_box(mat4 inverse, const HitBox& box, const float origin[3], const float dir[3], float* distance) {
    // The w of 1 lets the translation act on the origin, and the w of 0 keeps it off the
    // direction.
    vec4 o = {origin[0], origin[1], origin[2], 1}, d = {dir[0], dir[1], dir[2], 0};
    vec4 lo, ld;
    glm_mat4_mulv(inverse, o, lo);
    // A rigid inverse keeps lengths, so a distance found in the box's frame is equally valid along
    // the world ray.
    glm_mat4_mulv(inverse, d, ld);
    const float low[3] = {-box.pivot[0] * MODEL_SCALE, -box.pivot[2] * MODEL_SCALE,
                          -box.pivot[1] * MODEL_SCALE};
    const float size[3] = {box.size[0] * MODEL_SCALE, box.size[2] * MODEL_SCALE, box.size[1] * MODEL_SCALE};
    // Starting the entry at 0 rejects boxes behind the origin, and makes the distance 0 when the
    // ray starts inside the box.
    float t_in = 0, t_out = FLT_MAX;
    for (int i = 0; i < 3; i++) {
        float from = lo[i] - low[i];
        // A ray parallel to this pair of sides never crosses them: it either runs between them the
        // whole way or misses, and the division below is avoided.
        if (fabsf(ld[i]) < 1e-12f) {
            if (from < 0 || from > size[i]) return false;
            continue;
        }
        // Distances to the two sides on this axis. For the head's across range -0.25 to 0.35, an
        // origin at 1 looking along -1 gives 1.25 and 0.65, which the swap turns into entry 0.65
        // and exit 1.25.
        float a = -from / ld[i], b = (size[i] - from) / ld[i];
        if (a > b) std::swap(a, b);
        t_in = std::max(t_in, a);
        t_out = std::min(t_out, b);
        // The ray must be between the sides on all three axes at once; when the latest entry
        // passes the earliest exit, no such stretch remains.
        if (t_in > t_out) return false;
    }
    *distance = t_in;
    return true;
}

// A pose's boxes placed in the world, each with the inverse of its rigid transform; the arms' two boxes
// share one. `low` and `high` bound them all along the world axes.
struct PlacedBoxes {
    // World to part. The transforms carry rotation and translation alone; voxel scaling is applied
    // separately through MODEL_SCALE, because glm_inv_tr does not handle scale.
    mat4 inverse[PART_COUNT];
    // Points at the constant boxes above, so a PlacedBoxes can be copied or cached without the
    // pointers going stale.
    const HitBox* box[PART_COUNT];
    float low[3], high[3];
};

// The world corners of a box placed by `m`: corner i at the low or high end of its across (bit 0), up
// (bit 1) and forward (bit 2) sides, which are the voxels' x, z and y.
void box_corners(mat4 m, const HitBox& box, float out[8][3]) {
    const float low[3] = {-box.pivot[0], -box.pivot[2], -box.pivot[1]};
    const float size[3] = {box.size[0], box.size[2], box.size[1]};
    for (int i = 0; i < 8; i++) {
        vec4 local = {0, 0, 0, 1}, world;
        // For example i = 5, binary 101, is high across, low up and high forward.
        for (int k = 0; k < 3; k++) local[k] = (low[k] + (i >> k & 1 ? size[k] : 0)) * MODEL_SCALE;
        glm_mat4_mulv(m, local, world);
        for (int k = 0; k < 3; k++) out[i][k] = world[k];
    }
}

// Stores the inverse for ray tests and widens the shared bounds by the box's corners. The bounds
// must already hold place_boxes' starting values.
void place(mat4 m, PlacedBoxes* out, int part, const HitBox& box) {
    glm_mat4_copy(m, out->inverse[part]);
    glm_inv_tr(out->inverse[part]);
    out->box[part] = &box;
    float corners[8][3];
    // The arms' second box has no slot of its own but must still widen the bounds, or ray_bounds
    // would discard rays that hit just that box.
    for (const HitBox* b : {&box, part == PART_ARMS ? &BOX_ARMS[1] : nullptr}) {
        if (!b) continue;
        box_corners(m, *b, corners);
        for (const auto& c : corners)
            for (int k = 0; k < 3; k++)
                out->low[k] = std::min(out->low[k], c[k]), out->high[k] = std::max(out->high[k], c[k]);
    }
}

// Whether the ray from `origin` along `dir` passes through the bounds at or after its origin: most rays
// that come near a player miss all of its boxes, and this spares them the boxes' transforms.
bool ray_bounds(const PlacedBoxes& boxes, const float origin[3], const float dir[3]) {
    // The same side-by-side clipping as ray_box, but on world axes and therefore without a matrix.
    // Passing it means a hit is possible, not that there is one.
    float t_in = 0, t_out = FLT_MAX;
    for (int i = 0; i < 3; i++) {
        if (fabsf(dir[i]) < 1e-12f) {
            if (origin[i] < boxes.low[i] || origin[i] > boxes.high[i]) return false;
            continue;
        }
        float a = (boxes.low[i] - origin[i]) / dir[i], b = (boxes.high[i] - origin[i]) / dir[i];
        if (a > b) std::swap(a, b);
        t_in = std::max(t_in, a);
        t_out = std::min(t_out, b);
        if (t_in > t_out) return false;
    }
    return true;
}

// The head and arms follow the full look, while the torso and legs follow its horizontal part, as
// begin_part does for the models. `pose.look` is expected to have unit length, since look_frame
// uses it unscaled.
void place_boxes(const PlayerPose& pose, PlacedBoxes* out) {
    // The bounds start inside out, so the first corner placed sets both ends.
    for (int k = 0; k < 3; k++) out->low[k] = FLT_MAX, out->high[k] = -FLT_MAX;
    float flat[3] = {pose.look[0], 0, pose.look[2]};
    float h = sqrtf(flat[0] * flat[0] + flat[2] * flat[2]);
    // A vertical look has no horizontal part to normalise; +x is the heading look_frame falls back
    // to as well.
    if (h < 1e-6f)
        flat[0] = 1, flat[2] = 0;
    else
        flat[0] /= h, flat[2] /= h;

    mat4 m;
    look_frame(m, pose.base, pose.look);
    place(m, out, PART_HEAD, BOX_HEAD);

    const HitBox& torso_box = pose.crouched ? BOX_TORSO_CROUCHED : BOX_TORSO;
    mat4 body;
    look_frame(body, pose.base, flat);
    place(body, out, PART_TORSO, torso_box);

    const HitBox& leg_box = pose.crouched ? BOX_LEGS_CROUCHED : BOX_LEGS;
    // The legs hang where the renderer puts the leg models: beside the middle by half the difference of
    // the torso's and the leg's widths, down by the leg's height. Without loaded models (a program that
    // draws nothing) the boxes' own sizes stand in.
    const Kv6Model& torso_model = pose.crouched ? model_playertorsoc : model_playertorso;
    const Kv6Model& leg_model = pose.crouched ? model_playerlegc : model_playerleg;
    bool drawn = torso_model.xsiz > 0 && leg_model.xsiz > 0;
    float torso_width = drawn ? float(torso_model.xsiz) : torso_box.size[0];
    float leg_width = drawn ? float(leg_model.xsiz) : leg_box.size[0];
    float leg_height = drawn ? float(leg_model.zsiz) : leg_box.size[2];
    // With the boxes' own crouched sizes (torso 3 wide, leg 8 wide and 7 high) this gives side
    // -0.25, down 0.7 * 0.6 = 0.42 and back 0.315.
    float side = torso_width * MODEL_SCALE / 2 - leg_width * MODEL_SCALE / 2;
    float down = leg_height * MODEL_SCALE * (pose.crouched ? 0.6f : 1.0f);
    float back = pose.crouched ? down * 0.75f : 0;
    for (int leg = 0; leg < 2; leg++) {
        // Each leg starts from a fresh copy of the body frame, because the translation and turns
        // below accumulate in the matrix.
        glm_mat4_copy(body, m);
        vec3 offset = {leg == 0 ? side : -side, -down, -back};
        glm_translate(m, offset);
        // The legs mirror each other: as one swings forward, the other swings back by the same
        // angle.
        float sign = leg == 0 ? 1.0f : -1.0f;
        // Turning after the translation swings the leg about its own pivot, not the body's. The
        // forward turn comes before the sideways one, as in render_legs.
        rotate_degrees(m, pose.leg_swing_forward * sign, 0);
        rotate_degrees(m, pose.leg_swing_side * sign, 2);
        place(m, out, PART_LEG_0 + leg, leg_box);
    }

    look_frame(m, pose.base, pose.look);
    // Swing first, then pitch, the order player_render uses for the arms; reversed, the two turns
    // would give another pose.
    rotate_degrees(m, pose.tool_swing_angle, 0);
    rotate_degrees(m, pose.tool_swing_pitch, 1);
    place(m, out, PART_ARMS, BOX_ARMS[0]);
}

bool test_boxes(PlacedBoxes& boxes, const float origin[3], const float dir[3], PlayerHitParts* parts) {
    *parts = PlayerHitParts{};
    if (!ray_bounds(boxes, origin, dir)) return false;
    bool any = false;
    for (int part = 0; part < PART_COUNT; part++) {
        const HitBox* list[2] = {boxes.box[part], part == PART_ARMS ? &BOX_ARMS[1] : nullptr};
        for (const HitBox* box : list) {
            float d;
            if (!box || !ray_box(boxes.inverse[part], *box, origin, dir, &d)) continue;
            // Keeps the nearer entry when both arm boxes are hit; other parts have one box and
            // take the first branch.
            if (!parts->hit[part] || d < parts->distance[part]) parts->distance[part] = d;
            parts->hit[part] = any = true;
        }
    }
    return any;
}

// Placed boxes by player, kept while the pose stays the same (the pellets of one shot, the crosshair
// of the same frame).
struct BoxCache {
    // Static storage starts as false, so a player's first lookup places the boxes.
    bool valid;
    PlayerPose pose;
    PlacedBoxes boxes;
};
BoxCache box_cache[PLAYERS_MAX];

// The reference points into the cache and is overwritten when the same player is looked up with a
// changed pose.
PlacedBoxes& boxes_of(int id, float now) {
    PlayerPose pose;
    player_pose(id, now, &pose);
    BoxCache& c = box_cache[id];
    // Compares raw bytes. A difference in padding merely costs another placement, while equal
    // bytes mean the pose values are equal too. Time needs no entry of its own, as it acts through
    // the swing angles in the pose.
    if (!c.valid || memcmp(&c.pose, &pose, sizeof pose) != 0) {
        c.pose = pose;
        place_boxes(pose, &c.boxes);
        c.valid = true;
    }
    return c.boxes;
}

// Entry distance of the ray into the unit cube of a world cell.
float cell_distance(const int cell[3], const float origin[3], const float dir[3]) {
    // Assumes the ray is already known to reach the cell, as there is no miss test. An origin
    // inside the cell gives 0.
    float t_in = 0;
    for (int i = 0; i < 3; i++) {
        if (fabsf(dir[i]) < 1e-12f) continue;
        float a = (float(cell[i]) - origin[i]) / dir[i], b = (float(cell[i]) + 1 - origin[i]) / dir[i];
        // The smaller value is the entry on this axis, and the latest entry is the face that is
        // struck. From (0.5, 0.5, 0.5) along +x, cell (3, 0, 0) gives 2.5 and 3.5, so the distance
        // is 2.5.
        t_in = std::max(t_in, std::min(a, b));
    }
    return t_in;
}

// Every box of a player, swinging legs and arms included, lies within 2 blocks of the middle of its body: a
// ray that passes farther off, or whose nearer end is beyond `reach`, cannot hit it.
bool near_ray(const Player& p, const float origin[3], const float dir[3], float reach) {
    float to[3] = {p.pos_smooth[0] - origin[0], p.pos_smooth[1] + 0.2f - origin[1],
                   p.pos_smooth[2] - origin[2]};
    // The distance along the ray to the point nearest the body's middle; this reading relies on
    // `dir` having unit length.
    float along = to[0] * dir[0] + to[1] * dir[1] + to[2] * dir[2];
    // Squared distance from the ray by Pythagoras, compared below with 4, the square of the
    // 2-block radius.
    float off2 = to[0] * to[0] + to[1] * to[1] + to[2] * to[2] - along * along;
    return along >= -2 && along <= reach + 2 && off2 <= 4;
}

// A team value other than 0 or 1 makes a player neither a target nor a spade user here.
bool is_fighter(const Player& p) {
    return p.connected && p.alive && (p.team == 0 || p.team == 1);
}

// Uses the same heights as the first-person branch of player_base_point, but works for any player
// because it does not read the camera.
void eye_of(const Player& p, float out[3]) {
    bool crouched = p.input_keys & INPUT_CROUCH;
    out[0] = p.pos_smooth[0];
    out[1] = p.pos_smooth[1] + (crouched ? EYE_CROUCHED : EYE_STANDING);
    out[2] = p.pos_smooth[2];
}

// Store cell (x, y, z) of a world cell (x, height, z).
void to_store(const int world[3], int32_t out[3]) {
    // The store swaps the last two axes and counts height downward from 63: world (10, 5, 20)
    // becomes store (10, 20, 58).
    out[0] = world[0];
    out[1] = world[2];
    out[2] = 63 - world[1];
}

uint32_t cell_color(const int world[3]) {
    uint32_t stored = map_get_color(world[0], world[2], 63 - world[1]); // blue low
    // Swaps the outer bytes, giving the red-low order the particle calls use: stored 0xFF8000
    // becomes 0x0080FF.
    return (stored & 0xFF) << 16 | (stored & 0xFF00) | (stored >> 16 & 0xFF);
}

void cell_centre(const int cell[3], float out[3]) {
    for (int i = 0; i < 3; i++) out[i] = float(cell[i]) + 0.5f;
}

uint32_t next_random() {
    // A linear congruential step that wraps at 32 bits, so a given seed repeats its sequence. Bits
    // 16 to 30 are returned, 0 to 32767; seed 1 yields 41 first.
    weapon_state.spread_seed = weapon_state.spread_seed * 214013u + 2531011u;
    return weapon_state.spread_seed >> 16 & 0x7FFF;
}

Player& local() {
    return match.players[local_player.id];
}

bool menus_open() {
    return weapon_hooks.menu_open && weapon_hooks.menu_open();
}

// A block hit by the local player: damage, then a destroy request or chips.
void hit_block(const int cell[3], int amount, float now, bool spade) {
    if (block_damage_add(cell[0], cell[1], cell[2], amount, now)) {
        if (cell[1] > 1) {
            if (connected()) {
                int32_t store[3];
                to_store(cell, store);
                if (spade) {
                    int32_t* slot = weapon_state.spade_digs[weapon_state.spade_dig_next];
                    memcpy(slot, store, sizeof store);
                    weapon_state.spade_dig_next = (weapon_state.spade_dig_next + 1) % 8;
                }
                send(weapon_hooks.send_block_action, BLOCK_DESTROY, store);
            } else if (spade && local_player.blocks < 50 && !weapons_replaying) {
                local_player.blocks++; // offline, the spade's dig is all there is (a demo has its count)
            }
        }
        return;
    }
    float centre[3];
    cell_centre(cell, centre);
    particle_debris(cell_color(cell), centre[0], centre[1], centre[2]);
}

void blood_at(const Player& victim, uint8_t hit_type) {
    // The mask keeps the index within PART_HEIGHT's four entries whatever hit type arrives.
    float pos[3] = {victim.pos_smooth[0], victim.pos_smooth[1] + PART_HEIGHT[hit_type & 3],
                    victim.pos_smooth[2]};
    particle_burst(0x0000FF, pos[0], pos[1], pos[2], 3.5f, 0.4f);
}

// Guns: the local player, first person, nothing in the way of the mouse.
void update_gun(float now) {
    Player& me = local();
    if (weapons_replaying) return; // the demo's shot records fire
    if (camera_mode != CAMERAMODE_FPS || menus_open() || !me.alive || me.held_tool != TOOL_GUN) return;
    if (!(me.input_fire & FIRE_PRIMARY) || elapsed(now, me.item_switch_time) < USE_DELAY) return;
    if (me.weapon >= WEAPON_COUNT || local_player.ammo_clip == 0) return; // the click shows the hint
    if (elapsed(now, weapon_state.last_shot_time) < weapon_info[me.weapon].interval) return;
    weapon_fire(now);
    local_player.ammo_clip--;
    weapon_state.last_shot_time = now;
    me.item_use_time = now;
}

void update_reload(float now) {
    Player& me = local();
    if (!local_player.reloading || me.weapon >= WEAPON_COUNT) return;
    int clip_size = weapon_clip_size(me.weapon);
    if (weapon_info[me.weapon].loads_by_shell) {
        if (elapsed(now, weapon_state.reload_start_time) >= SHELL_TIME) {
            if (local_player.ammo_reserve > 0 && local_player.ammo_clip < clip_size) {
                local_player.ammo_clip++;
                local_player.ammo_reserve--;
            }
            if (local_player.ammo_clip < clip_size && local_player.ammo_reserve > 0) {
                weapon_state.reload_start_time = now;
                sound_at(weapon_info[me.weapon].reload_sound, me.pos);
            } else {
                local_player.reloading = false;
                sound_local("cock");
            }
        }
    } else if (elapsed(now, weapon_state.reload_start_time) >= RELOAD_TIME) {
        int amount = std::max(0, std::min({clip_size, int(local_player.ammo_reserve),
                                           clip_size - int(local_player.ammo_clip)}));
        local_player.ammo_clip = uint8_t(local_player.ammo_clip + amount);
        local_player.ammo_reserve = uint8_t(local_player.ammo_reserve - amount);
        local_player.reloading = false;
    }
    if (local_player.reloading && me.held_tool == TOOL_GUN) {
        me.item_switch_time = me.item_switch_time_view = now;
        me.item_switching = true;
    }
}

// Every player holding the spade swings it; only the local player's swings reach the server.
void update_spade(int id, float now) {
    Player& p = match.players[id];
    bool is_local = id == local_player.id;
    if (!p.input_fire) {
        p.spade_used = false;
        if (p.spade_use_type == 1) p.spade_use_type = 0;
        if (p.spade_use_type == 2) p.spade_use_time = 0;
        return;
    }
    float eye[3];
    eye_of(p, eye);
    if (p.input_fire & FIRE_PRIMARY) {
        if (elapsed(now, p.item_use_time) < USE_DELAY || elapsed(now, p.spade_use_time) <= SPADE_SWING)
            return;
        RaycastResult hit;
        raycast(&hit, id, eye, p.orientation, SPADE_RAY_LENGTH);
        if (hit.kind == RAYCAST_BLOCK && hit.cell[1] == 0) hit.kind = RAYCAST_NOTHING; // the water floor
        if (hit.kind == RAYCAST_BLOCK) {
            float centre[3];
            cell_centre(hit.cell, centre);
            sound_at("hitground", centre);
            if (is_local)
                hit_block(hit.cell, int(SPADE_DAMAGE), now, true);
            else
                particle_debris(cell_color(hit.cell), centre[0], centre[1], centre[2]);
        } else if (hit.kind == RAYCAST_PLAYER) {
            sound_at("whack", p.pos);
            blood_at(match.players[hit.player], HIT_TORSO);
            if (is_local) send(weapon_hooks.send_hit, hit.player, HIT_MELEE);
            if (is_local && match.players[hit.player].team != p.team) hit_mark_show(HIT_MARK_BODY, now);
        } else {
            sound_at("woosh", p.pos);
        }
        p.spade_used = true;
        p.spade_use_type = 1;
        p.spade_use_time = now;
    } else {
        // The dig winds up for a second before it takes effect, then repeats while the button is held.
        if (p.spade_use_type == 2 && p.spade_use_time != 0 && elapsed(now, p.spade_use_time) > SPADE_DIG) {
            RaycastResult hit;
            raycast(&hit, id, eye, p.orientation, SPADE_RAY_LENGTH);
            if (hit.kind == RAYCAST_BLOCK && hit.cell[1] > 1) {
                float centre[3];
                cell_centre(hit.cell, centre);
                sound_at("hitground", centre);
                int32_t store[3];
                to_store(hit.cell, store);
                if (is_local) send(weapon_hooks.send_block_action, BLOCK_DESTROY_COLUMN, store);
            }
            p.spade_use_time = now;
        } else if (p.spade_use_type != 2 || p.spade_use_time == 0) {
            p.spade_use_time = now;
        }
        p.spade_use_type = 2;
    }
}

// How many cells of the line from `start` to `end` (store cells) are empty and would be filled.
int block_line_fills(const int start[3], const int end[3]) {
    int cells[MAP_BLOCK_LINE_MAX][3];
    int count = map_block_line(start, end, cells), fills = 0;
    for (int i = 0; i < count; i++) fills += !map_is_solid(cells[i][0], cells[i][1], cells[i][2]);
    return fills;
}

bool camera_cell_excludes(const int cell[3]) {
    int cam[3] = {int(lroundf(camera_x)), int(lroundf(camera_y)), int(lroundf(camera_z))};
    bool own = cell[0] == cam[0] && cell[1] == cam[1] && cell[2] == cam[2];
    bool below = cell[0] == cam[0] && cell[1] == cam[1] - 1 && cell[2] == cam[2];
    return own || below;
}

void update_blocks(float now) {
    Player& me = local();
    if (weapons_replaying) return; // the recorded server's block actions build
    if (camera_mode != CAMERAMODE_FPS || menus_open() || !me.alive || me.held_tool != TOOL_BLOCK) return;
    if (!(me.input_fire & FIRE_PRIMARY) || local_player.blocks == 0 ||
        elapsed(now, me.item_use_time) < USE_DELAY)
        return;
    int cell[3];
    if (!block_target(cell) || !block_target_in_reach(cell) || camera_cell_excludes(cell)) return;
    int32_t store[3];
    to_store(cell, store);
    send(weapon_hooks.send_block_action, BLOCK_BUILD, store);
    local_player.blocks--;
    me.item_use_time = now;
}

bool tool_usable(int tool) {
    switch (tool) {
    case TOOL_BLOCK:
        return local_player.blocks > 0;
    case TOOL_GUN:
        return local_player.ammo_clip > 0 || local_player.ammo_reserve > 0;
    case TOOL_GRENADE:
        return local_player.grenades > 0;
    default:
        return true;
    }
}

} // namespace

// ---- Hit tests ----

void player_pose(int id, float now, PlayerPose* out) {
    const Player& p = match.players[id];
    *out = PlayerPose{};
    out->crouched = p.input_keys & INPUT_CROUCH;
    out->base[0] = p.pos_smooth[0];
    out->base[1] = p.pos_smooth[1] + (out->crouched ? BASE_CROUCHED : BASE_STANDING);
    out->base[2] = p.pos_smooth[2];
    // Others are drawn looking along their eased view; the local player along its own.
    const float* view = id == local_player.id ? p.orientation : p.orientation_smooth;
    float length = sqrtf(view[0] * view[0] + view[1] * view[1] + view[2] * view[2]);
    if (length == 0)
        view = p.orientation, length = sqrtf(view[0] * view[0] + view[1] * view[1] + view[2] * view[2]);
    if (length > 0)
        for (int i = 0; i < 3; i++) out->look[i] = view[i] / length;
    else
        out->look[0] = 1;
    // Walk swing as the legs are drawn: speed along and across the facing, as a phase of the step.
    float fx = out->look[0], fz = out->look[2];
    float f2 = fx * fx + fz * fz;
    if (f2 > 1e-8f) {
        float forward = (fx * p.velocity[0] + fz * p.velocity[2]) / f2 * 4;
        float side = (-fz * p.velocity[0] + fx * p.velocity[2]) / sqrtf(f2) * 4;
        float interval = (p.input_keys & INPUT_SPRINT) ? 0.3846154f : 0.5f;
        float t = std::clamp((now - p.leg_step_time) / interval, 0.0f, 1.0f);
        float u = p.leg_step_side ? 2 * t - 1 : 1 - 2 * t;
        out->leg_swing_forward = forward * u * 45;
        out->leg_swing_side = side * u * 45;
    }
    // The spade and the block swing the arms; as everyone else sees them.
    if (p.held_tool == TOOL_SPADE || p.held_tool == TOOL_BLOCK) {
        tool_animation_at(&p, false, now);
        out->tool_swing_angle = tool_swing_angle;
        out->tool_swing_pitch = tool_swing_pitch;
    }
}

void player_hit_boxes(const PlayerPose& pose, HitBoxCorners out[HIT_BOX_COUNT]) {
    PlacedBoxes boxes;
    place_boxes(pose, &boxes);
    const struct {
        int part;
        const HitBox* box;
    } list[HIT_BOX_COUNT] = {{PART_HEAD, boxes.box[PART_HEAD]},   {PART_TORSO, boxes.box[PART_TORSO]},
                             {PART_LEG_0, boxes.box[PART_LEG_0]}, {PART_LEG_1, boxes.box[PART_LEG_1]},
                             {PART_ARMS, &BOX_ARMS[0]},           {PART_ARMS, &BOX_ARMS[1]}};
    for (int b = 0; b < HIT_BOX_COUNT; b++) {
        mat4 placed;
        glm_mat4_copy(boxes.inverse[list[b].part], placed);
        // The stored matrix is world to part; inverting it again recovers the placement that
        // box_corners needs.
        glm_inv_tr(placed);
        out[b].part = list[b].part;
        box_corners(placed, *list[b].box, out[b].corner);
    }
}

// Tests a pose supplied by the caller, placing its boxes anew and bypassing the per-player cache.
bool player_hit_test(const PlayerPose& pose, const float origin[3], const float direction[3],
                     PlayerHitParts* parts) {
    PlacedBoxes boxes;
    place_boxes(pose, &boxes);
    return test_boxes(boxes, origin, direction, parts);
}

bool player_hit_choose(const PlayerHitParts& parts, uint8_t* hit_type, float* distance) {
    struct Choice {
        int part;
        uint8_t type;
    };
    const Choice order[] = {{PART_ARMS, HIT_ARMS},
                            {PART_LEG_0, HIT_LEGS},
                            {PART_LEG_1, HIT_LEGS},
                            {PART_TORSO, HIT_TORSO},
                            {PART_HEAD, HIT_HEAD}};
    bool found = false;
    for (const Choice& c : order) {
        if (!parts.hit[c.part] || (found && parts.distance[c.part] >= *distance)) continue;
        found = true;
        *hit_type = c.type;
        *distance = parts.distance[c.part];
    }
    return found;
}

void raycast(RaycastResult* out, int player, const float origin[3], const float direction[3],
             float max_distance) {
    *out = RaycastResult{};
    float nearest = max_distance;
    if (const MapRaycastResult* hit = map_raycast(MAP_RAYCAST_BLOCK, origin, direction)) {
        int cell[3] = {hit->x, hit->height, hit->z};
        float d = cell_distance(cell, origin, direction);
        if (d <= nearest) {
            nearest = d;
            out->kind = RAYCAST_BLOCK;
            memcpy(out->cell, cell, sizeof cell);
            out->distance = d;
        }
    }
    float now = window_time();
    for (int id = 0; id < PLAYERS_MAX; id++) {
        const Player& p = match.players[id];
        if (id == player || !is_fighter(p)) continue;
        if (!near_ray(p, origin, direction, nearest)) continue;
        PlayerHitParts parts;
        uint8_t type;
        float d;
        if (!test_boxes(boxes_of(id, now), origin, direction, &parts) || !player_hit_choose(parts, &type, &d))
            continue;
        if (d >= nearest && !(out->kind == RAYCAST_PLAYER && d == nearest)) continue;
        if (d > max_distance) continue;
        nearest = d;
        out->kind = RAYCAST_PLAYER;
        out->player = uint8_t(id);
        out->hit_type = type;
        out->distance = d;
    }
}

void weapons_crosshair_update(float now) {
    crosshair_target = RaycastResult{};
    float origin[3] = {camera_x, camera_y, camera_z}, dir[3];
    camera_direction(dir);
    float range = float(settings.render_distance) + 2;
    float nearest = FLT_MAX;
    // A spectator looking through a player's eyes starts the ray inside that player's head.
    bool through_eyes =
        (camera_mode == CAMERAMODE_SPECTATOR || camera_mode == CAMERAMODE_BODYVIEW) && follow_first_person;
    for (int id = 0; id < PLAYERS_MAX; id++) {
        const Player& p = match.players[id];
        if (id == local_player.id || (through_eyes && id == follow_player) || !is_fighter(p)) continue;
        float dx = p.pos_smooth[0] - camera_x, dz = p.pos_smooth[2] - camera_z;
        if (dx * dx + dz * dz > range * range || !near_ray(p, origin, dir, nearest)) continue;
        PlayerHitParts parts;
        uint8_t type;
        float d;
        if (!test_boxes(boxes_of(id, now), origin, dir, &parts) || !player_hit_choose(parts, &type, &d) ||
            d >= nearest)
            continue;
        nearest = d;
        crosshair_target = {RAYCAST_PLAYER, {0, 0, 0}, uint8_t(id), type, d};
    }
}

// ---- Block damage ----

bool block_damage_add(int x, int height, int z, int amount, float now) {
    if (!block_damage.buckets) hashtable_create(&block_damage, 64);
    uint32_t key = block_damage_key(x, height, z);
    BlockDamage* entry = hashtable_get(&block_damage, key);
    if (!entry) {
        // The oldest possible send time lets the first request through as soon as the damage
        // reaches 100.
        hashtable_insert(&block_damage, key, BlockDamage{std::min(amount, 100), now, -FLT_MAX});
        entry = hashtable_get(&block_damage, key);
        // If the insertion failed there is nothing to track, and the hit is reported as not
        // destroying the cell.
        if (!entry) return false;
    } else {
        entry->damage = std::min(100, entry->damage + amount);
        entry->last_hit = now;
    }
    // Two hits of 50 at 0 s and 0.2 s return true on the second; further hits return false until
    // more than 5 s after that, when the request is repeated.
    if (entry->damage < 100 || elapsed(now, entry->destroy_sent) <= DESTROY_REPEAT) return false;
    entry->destroy_sent = now;
    return true;
}

// ---- The local player's tools ----

float hit_mark_duration(uint8_t kind) {
    return kind == HIT_MARK_KILL ? 2 * HIT_MARK_SECONDS : HIT_MARK_SECONDS;
}

void hit_mark_show(uint8_t kind, float now) {
    bool kill_showing =
        hit_mark.kind == HIT_MARK_KILL && now - hit_mark.time < hit_mark_duration(HIT_MARK_KILL);
    if (kind != HIT_MARK_KILL && kill_showing) return;
    hit_mark = {now, kind};
    sound_local(kind == HIT_MARK_KILL ? "hitkill" : kind == HIT_MARK_HEAD ? "hithead" : "hit");
}

void weapons_reset() {
    if (block_damage.buckets) hashtable_clear(&block_damage);
    weapon_state = WeaponState{};
    hit_mark = {-1000, HIT_MARK_BODY};
    crosshair_target = RaycastResult{};
}

bool weapon_spade_dig_done(const int32_t store_cell[3]) {
    for (auto& dig : weapon_state.spade_digs)
        if (memcmp(dig, store_cell, sizeof dig) == 0) {
            dig[0] = -1;
            return true;
        }
    return false;
}

void weapon_spread(const Player& player, float direction[3]) {
    const WeaponInfo* info = weapon_find(player.weapon);
    if (!info) return;
    float spread = info->spread;
    if (player.input_fire & FIRE_SECONDARY) spread *= 0.5f;
    if ((player.input_keys & INPUT_CROUCH) && info->crouch_steadies) spread *= 0.5f;
    for (int i = 0; i < 3; i++) {
        int r1 = int(next_random()), r2 = int(next_random());
        direction[i] += float(r1 - r2) / 16383.0f * spread;
    }
}

void weapon_fire(float now) {
    Player& me = local();
    if (me.weapon >= WEAPON_COUNT) return;
    const WeaponInfo& info = weapon_info[me.weapon];
    WeaponShot shot = {};
    shot.weapon = me.weapon;
    eye_of(me, shot.eye);
    memcpy(shot.velocity, me.velocity, sizeof shot.velocity);
    memcpy(shot.gun_pos, me.gun_pos, sizeof shot.gun_pos);
    memcpy(shot.gun_dir, me.gun_dir, sizeof shot.gun_dir);
    memcpy(shot.orientation, me.orientation, sizeof shot.orientation);
    shot.pellet_count = uint8_t(std::clamp(info.pellets, 0, WEAPON_PELLETS_MAX));
    int mark = -1; // the best of the shot's hits on an enemy: one mark a shot, a head hit above all
    for (int i = 0; i < shot.pellet_count; i++) {
        WeaponShot::Pellet& pellet = shot.pellets[i];
        memcpy(pellet.dir, me.orientation, sizeof pellet.dir);
        weapon_spread(me, pellet.dir);
        raycast(&pellet.hit, local_player.id, shot.eye, pellet.dir, WEAPON_RAY_LENGTH);
        if (pellet.hit.kind == RAYCAST_PLAYER && match.players[pellet.hit.player].team != me.team)
            mark = std::max(mark, int(pellet.hit.hit_type == HIT_HEAD ? HIT_MARK_HEAD : HIT_MARK_BODY));
    }
    shot.mark = int8_t(mark);
    weapon_shot_show(shot, now);
    if (weapon_hooks.shot_fired) weapon_hooks.shot_fired(shot);

    // Recoil: a sideways kick that alternates with the clock, and an upward one.
    int m = int(now * 1000);
    float horizontal = (float(m & 0x1FF) - 255.5f) * info.kick_horizontal;
    if (!(m & 0x200)) horizontal = -horizontal;
    float vertical = info.kick_vertical;
    bool moving = me.input_keys & (INPUT_FORWARD | INPUT_BACKWARD | INPUT_LEFT | INPUT_RIGHT);
    if (moving && !(me.input_fire & FIRE_SECONDARY)) horizontal *= 2, vertical *= 2;
    if (me.airborne)
        horizontal *= 2, vertical *= 2;
    else if (me.input_keys & INPUT_CROUCH)
        horizontal *= 0.5f, vertical *= 0.5f;
    float y = me.orientation[1];
    camera_rot_x += horizontal * sqrtf(std::max(0.0f, 1 - y * y * y * y));
    camera_rot_y = std::clamp(camera_rot_y - vertical, 0.005f, 3.14f);
    camera_rot_x = fmodf(camera_rot_x, 6.283f);
    if (camera_rot_x < 0) camera_rot_x += 6.283f;
}

void weapon_shot_show(const WeaponShot& shot, float now) {
    if (shot.weapon >= WEAPON_COUNT) return;
    const WeaponInfo& info = weapon_info[shot.weapon];
    const Player& me = local();
    int count = std::min(int(shot.pellet_count), WEAPON_PELLETS_MAX);
    for (int i = 0; i < count; i++) {
        const WeaponShot::Pellet& pellet = shot.pellets[i];
        const float* dir = pellet.dir;
        // Offline (a demo, the practice map) these sends do nothing.
        send(weapon_hooks.report_fire, uint8_t(me.input_fire & 3));
        const float store_dir[3] = {dir[0], dir[2], -dir[1]};
        send(weapon_hooks.send_orientation, store_dir);
        if (pellet.hit.kind == RAYCAST_BLOCK) {
            hit_block(pellet.hit.cell, info.block_damage, now, false);
        } else if (pellet.hit.kind == RAYCAST_PLAYER && pellet.hit.player < PLAYERS_MAX) {
            const Player& victim = match.players[pellet.hit.player];
            sound_at(pellet.hit.hit_type == HIT_HEAD ? "whack" : "hitplayer", victim.pos);
            blood_at(victim, pellet.hit.hit_type);
            send(weapon_hooks.send_hit, pellet.hit.player, pellet.hit.hit_type);
        }
        tracer_add(shot.weapon, shot.eye[0], shot.eye[1], shot.eye[2], dir[0] * 8 + shot.velocity[0],
                   dir[1] * 8 + shot.velocity[1], dir[2] * 8 + shot.velocity[2]);
    }

    if (shot.mark >= 0 && shot.mark <= HIT_MARK_HEAD) hit_mark_show(uint8_t(shot.mark), now);

    sound_local(info.shot_sound);
    Particle casing = {};
    for (int i = 0; i < 3; i++) {
        casing.pos[i] = shot.gun_pos[i];
        casing.velocity[i] = shot.gun_dir[i] * 3.5f;
        casing.orientation[i] = shot.orientation[i];
    }
    casing.type = shot.weapon;
    casing.size = 0.1f;
    casing.created = effect_now();
    particle_add(casing);
}

void weapon_reload(float now) {
    Player& me = local();
    if (me.weapon >= WEAPON_COUNT || local_player.ammo_reserve == 0 || local_player.reloading) return;
    int clip_size = weapon_clip_size(me.weapon);
    if (std::min({int(local_player.ammo_reserve), clip_size, clip_size - int(local_player.ammo_clip)}) <= 0)
        return;
    local_player.reloading = true;
    weapon_state.reload_start_time = now;
    sound_at(weapon_info[me.weapon].reload_sound, me.pos);
    send(weapon_hooks.send_reload, local_player.ammo_clip, local_player.ammo_reserve);
}

void weapons_update(float now) {
    update_gun(now);
    update_reload(now);
    update_blocks(now);
    for (int id = 0; id < PLAYERS_MAX; id++) {
        const Player& p = match.players[id];
        if (is_fighter(p) && p.held_tool == TOOL_SPADE) update_spade(id, now);
    }
    // This frame's fire bits have been acted on: a click shorter than a frame has had its one frame.
    mouse_left_click = mouse_right_click = false;
}

void tool_button(int button, bool pressed, float now) {
    Player& me = local();
    if (!me.alive || camera_mode != CAMERAMODE_FPS) return;
    if (button == MOUSE_LEFT && pressed && me.held_tool == TOOL_GUN) {
        if (me.weapon < WEAPON_COUNT && weapon_info[me.weapon].loads_by_shell && local_player.reloading) {
            local_player.reloading = false; // shells loaded so far stay
        } else if (local_player.ammo_clip == 0 && elapsed(now, me.item_use_time) >= USE_DELAY) {
            sound_local("empty");
            center_message_show("RELOAD", 0x0000FF, 0.4f);
        }
    }
    if (button == MOUSE_LEFT && me.held_tool == TOOL_GRENADE && weapon_hooks.grenade_throw)
        weapon_hooks.grenade_throw(!pressed);
    if (button == MOUSE_RIGHT && me.held_tool == TOOL_GUN && pressed && !settings.hold_down_sights &&
        !me.item_switching)
        aim_toggled = !aim_toggled;
    if (button == MOUSE_RIGHT && me.held_tool == TOOL_BLOCK) {
        int cell[3];
        bool target = block_target(cell) && block_target_in_reach(cell);
        if (pressed) {
            weapon_state.block_line_active = target;
            if (target) memcpy(weapon_state.block_line_start, cell, sizeof cell);
            // Servers take a line only from a secondary press they saw with the block tool; a click
            // within one frame would never reach the state sync.
            send(weapon_hooks.report_fire, uint8_t((me.input_fire | FIRE_SECONDARY) & 3));
        } else if (weapon_state.block_line_active) {
            weapon_state.block_line_active = false;
            if (local_player.blocks > 0 && target) {
                int32_t a[3], b[3];
                to_store(weapon_state.block_line_start, a);
                to_store(cell, b);
                int start[3] = {a[0], a[1], a[2]}, end[3] = {b[0], b[1], b[2]};
                int count = map_block_line(start, end, nullptr);
                if (local_player.blocks >= count) {
                    send(weapon_hooks.send_block_line, a, b);
                    // The server takes the blocks the line fills, not the cells already solid.
                    local_player.blocks = uint8_t(local_player.blocks - block_line_fills(start, end));
                }
                me.item_use_time = now;
            }
        }
    }
}

bool tool_select(uint8_t tool, float now) {
    Player& me = local();
    if (me.held_tool == tool) return false;
    local_player.tool_previous = me.held_tool;
    me.held_tool = tool;
    sound_local("switch");
    tool_switch_start(now);
    return true;
}

void tool_select_last(float now) {
    std::swap(local().held_tool, local_player.tool_previous);
    tool_switch_start(now);
}

void tool_switch_start(float now) {
    Player& me = local();
    me.item_switch_time = me.item_switch_time_view = now;
    me.item_switching = true;
}

uint32_t block_color_sampled() {
    float origin[3] = {camera_x, camera_y, camera_z}, dir[3];
    camera_direction(dir);
    RaycastResult hit;
    raycast(&hit, local_player.id, origin, dir, WEAPON_RAY_LENGTH);
    if (hit.kind == RAYCAST_PLAYER) {
        const uint8_t* c = match.players[hit.player].block_color;
        return c[0] | c[1] << 8 | c[2] << 16;
    }
    if (hit.kind != RAYCAST_BLOCK)
        return uint32_t(match.fog_color[0] * 255) | uint32_t(match.fog_color[1] * 255) << 8 |
               uint32_t(match.fog_color[2] * 255) << 16;
    const int* cell = hit.cell;
    uint32_t stored = map_get_color(cell[0], cell[2], 63 - cell[1]); // blue in the low byte
    uint32_t color = (stored >> 16 & 0xFF) | (stored & 0xFF00) | (stored & 0xFF) << 16;
    // A damaged block gives the darker colour it shows.
    const BlockDamage* damage =
        block_damage.buckets ? hashtable_get(&block_damage, block_damage_key(cell[0], cell[1], cell[2]))
                             : nullptr;
    if (!damage) return color;
    float k = float(100 - damage->damage) / 100 * 0.75f + 0.25f;
    uint32_t darker = 0;
    for (int shift = 0; shift < 24; shift += 8) darker |= uint32_t(float(color >> shift & 0xFF) * k) << shift;
    return darker;
}

void tool_scroll(double dy, float now) {
    Player& me = local();
    if (camera_mode != CAMERAMODE_FPS || !me.alive || dy == 0) return;
    int step = dy < 0 ? 1 : -1;
    int tool = me.held_tool;
    for (int tries = 0; tries < 4; tries++) {
        tool = (tool + step + 4) % 4;
        if (tool_usable(tool)) break;
    }
    if (tool == me.held_tool) return;
    sound_local("switch");
    if (!me.item_switching) local_player.tool_previous = me.held_tool;
    me.held_tool = uint8_t(tool);
    me.item_switch_time = me.item_switch_time_view = now;
    me.item_switching = true;
}

bool block_target(int cell[3]) {
    float dir[3];
    camera_direction(dir);
    return block_target_along(dir, cell);
}

// `cell` is written only when a face is found; callers must check the result before reading it.
bool block_target_along(const float direction[3], int cell[3]) {
    float origin[3] = {camera_x, camera_y, camera_z};
    const float* dir = direction;
    const MapRaycastResult* hit = map_raycast(MAP_RAYCAST_FACE, origin, dir);
    if (!hit) return false;
    cell[0] = hit->x;
    cell[1] = hit->height;
    cell[2] = hit->z;
    return true;
}

bool block_target_in_reach(const int cell[3]) {
    float dx = float(cell[0]) + 0.5f - camera_x, dy = float(cell[1]) + 0.5f - camera_y,
          dz = float(cell[2]) + 0.5f - camera_z;
    // Measured from the camera to the cell's centre, with the limit itself excluded: an offset of
    // (3, 0, 4) gives 25 and is out of reach. Heights 0 and 1 are never build targets.
    return cell[1] >= 2 && dx * dx + dy * dy + dz * dz < BLOCK_REACH_SQUARED;
}

EffectRayHit weapons_effect_raycast(const float origin[3], const float direction[3], float max_distance) {
    RaycastResult hit;
    raycast(&hit, local_player.id, origin, direction, max_distance);
    EffectRayHit out = {};
    out.kind = hit.kind == RAYCAST_BLOCK    ? EFFECT_HIT_BLOCK
               : hit.kind == RAYCAST_PLAYER ? EFFECT_HIT_PLAYER
                                            : EFFECT_HIT_NOTHING;
    out.distance = hit.distance;
    return out;
}
