// SPDX-License-Identifier: GPL-3.0-or-later
// camera.cpp -- camera modes, their view matrices, and first-person movement input
#include "game/camera.h"

#include "core/clock.h"
#include "core/config.h"
#include "core/log.h"
#include "game/actions.h"
#include "game/chat.h"
#include "game/player.h"
#include "game/weapons.h"
#include "world/map.h"

#include <cglm/cglm.h>

#include <cmath>
#include <cstring>

// Moves the view one step at a time according to the current camera mode and turns the result into
// a view matrix. camera_update collects the key state and the clock, and camera_update_with hands
// them to the code of one mode, which writes the shared camera position and velocity. The angles
// change separately, through camera_turn, and both the modes and the matrix read them by way of
// camera_direction. The first-person step also fills in the local player's keys, fire bits and
// orientation, so it produces input as well as a view. Death mode changes to body view by itself
// once its bouncing has died down.
int camera_mode = CAMERAMODE_SELECTION;
float camera_x = 256, camera_y = 79, camera_z = 256;
// With both angles near a quarter turn, camera_direction gives about (1, 0, 0): a level view along
// +x.
float camera_rot_x = 1.57075f, camera_rot_y = 1.57075f;
float camera_velocity[3];
float camera_view_height;
int follow_player;
bool follow_first_person;
float follow_distance;
float death_velocity[3];
bool mouse_left_held, mouse_right_held, aim_toggled;
bool mouse_left_click, mouse_right_click;

namespace {

constexpr float TWO_PI = 6.283f;
// The limits stop just short of straight up and straight down. At either extreme the view
// direction would be parallel to the up vector passed to glm_lookat, which then could not work out
// a sideways axis.
constexpr float PITCH_MIN = 0.005f, PITCH_MAX = 3.14f;
constexpr float EYE_HEIGHT = 1.1f, EYE_HEIGHT_CROUCHED = 1.05f;

bool crouched(const Player& p) {
    return p.input_keys & INPUT_CROUCH;
}

float eye_height(const Player& p) {
    return crouched(p) ? EYE_HEIGHT_CROUCHED : EYE_HEIGHT;
}

// A column probe with the movement rules: above the map free, below it and outside blocked.
bool cell_blocked(float x, float z, int store_z) {
    if (!(x >= 0 && x < 512 && z >= 0 && z < 512)) return true; // NaN counts as outside
    if (store_z < 0) return false;
    if (store_z > 63) return true;
    // Store layers count downwards from 0 at the top, and the bottom layer 63 is answered with the
    // contents of layer 62.
    if (store_z == 63) store_z = 62;
    return map_is_solid(int(x), int(z), store_z);
}

// Tests the four corners of the player's footprint at one height only. Height 10.5 becomes 63 -
// 10.5 = 52.5, hence layer 52. The range test comes before the cast because converting a NaN or an
// out-of-range float to int is undefined.
bool corners_free(const Player& p, float height) {
    float cell = 63.0f - height;
    int store_z = cell > -1000.0f && cell < 1000.0f ? int(cell) : -1000; // far above, or NaN: air
    // The footprint is 0.9 wide, narrower than a block, so no column can fit between the corners
    // unnoticed.
    for (float dx : {-0.45f, 0.45f})
        for (float dz : {-0.45f, 0.45f})
            if (cell_blocked(p.pos[0] + dx, p.pos[2] + dz, store_z)) return false;
    return true;
}

bool box_collides(float x, float y, float z, float r) {
    float box[6] = {x - r, y - r, z - r, x + r, y + r, z + r};
    return map_collides_box(box) != 0;
}

// Being alive is not required, so a dead player can be followed. With the local team at -1 anyone
// on a team qualifies, otherwise only players of the same team, the local player included.
bool follow_qualifies(int id) {
    const Player& p = match.players[id];
    if (!p.connected) return false;
    int local_team = match.players[local_player.id].team;
    return local_team == -1 ? p.team != -1 : p.team == local_team;
}

void follow_walk(int start, int direction) {
    for (int i = 0; i < 512; i++) {
        // The remainder of a negative number is negative in C++, hence the added 256: a start of
        // -1 gives id 255. The 512 steps go round the ids twice, and follow_player keeps its value
        // if nobody qualifies.
        int id = ((start + direction * i) % 256 + 256) % 256;
        if (follow_qualifies(id)) {
            follow_player = id;
            return;
        }
    }
}

// Switches away from tools that have run out, in the chain grenade → gun → block → spade.
void drop_empty_tools(Player& p, float now) {
    int start = p.held_tool;
    // given_up ends as the last tool abandoned, not the first. Holding a grenade with no grenades,
    // no ammunition and no blocks ends at the spade with tool_previous set to the block.
    int tool = start, given_up = -1;
    if (tool == TOOL_GRENADE && local_player.grenades == 0) {
        given_up = tool;
        tool = TOOL_GUN;
    }
    if (tool == TOOL_GUN && local_player.ammo_clip == 0 && local_player.ammo_reserve == 0) {
        given_up = tool;
        tool = TOOL_BLOCK;
    }
    if (tool == TOOL_BLOCK && local_player.blocks == 0) {
        given_up = tool;
        tool = TOOL_SPADE;
    }
    // Leaving early when nothing changed keeps the switch timers from being restarted on every
    // step.
    if (tool == start) return;
    local_player.tool_previous = uint8_t(given_up);
    p.held_tool = uint8_t(tool);
    p.item_switch_time = p.item_switch_time_view = now;
    p.item_switching = true;
}

void crouch_input(Player& p, bool crouch_key) {
    // When there is no room to stand, the crouch bit simply stays set. camera_fps carries that bit
    // over to the next step, so standing up is tried again until it succeeds.
    if (crouched(p) && !crouch_key) {
        if (p.airborne) {
            // The legs extend downwards: room below is enough, nothing moves.
            if (corners_free(p, p.pos[1] - 2.25f)) p.input_keys &= ~INPUT_CROUCH;
        } else if (corners_free(p, p.pos[1] + 0.9f + 1.35f)) {
            // On the ground the body rises by 0.9, so the head is tested at the new position plus
            // 1.35. The smoothed position and the view height move by the same amount, which keeps
            // their offsets from the real position unchanged.
            p.pos[1] += 0.9f;
            p.pos_smooth[1] += 0.9f;
            camera_view_height += 0.9f;
            p.input_keys &= ~INPUT_CROUCH;
        }
    } else if (!crouched(p) && crouch_key) {
        // On the ground the body drops as well as the eyes: from y = 10 the eye goes from 11.1 to
        // 9.1 + 1.05 = 10.15. In the air only the eye offset changes, by 0.05.
        if (!p.airborne) {
            p.pos[1] -= 0.9f;
            p.pos_smooth[1] -= 0.9f;
            camera_view_height -= 0.9f;
        }
        p.input_keys |= INPUT_CROUCH;
    }
}

void camera_fps(float step, const CameraInput& in, float now) {
    Player& p = match.players[local_player.id];
    p.alive = p.connected = true;
    drop_empty_tools(p, now);
    camera_view_height = p.pos_smooth[1] - p.velocity[1] * 0.4f;

    if (!in.chat_open) {
        // All bits are rebuilt from the keys except crouch, because crouch_input needs to know the
        // previous stance to decide whether to move the body.
        uint8_t keys = p.input_keys & (INPUT_CROUCH);
        if (in.forward) keys |= INPUT_FORWARD;
        if (in.backward) keys |= INPUT_BACKWARD;
        if (in.left) keys |= INPUT_LEFT;
        if (in.right) keys |= INPUT_RIGHT;
        p.input_keys = keys;
        crouch_input(p, in.crouch);
        if (in.jump) p.input_keys |= INPUT_JUMP;
        if (in.sneak) p.input_keys |= INPUT_SNEAK;
        if (in.sprint) p.input_keys |= INPUT_SPRINT;
        if (in.jump && !p.airborne) p.jump_request = true;
    }

    camera_x = p.pos_smooth[0];
    camera_y = p.pos_smooth[1] + eye_height(p);
    camera_z = p.pos_smooth[2];

    // The switch animation ends when the tool is usable again; a reload keeps restarting it.
    if (p.item_switching && now - p.item_switch_time_view >= ITEM_SWITCH_DURATION) p.item_switching = false;
    if (!in.chat_open && in.sprint) {
        p.item_switch_time = now;
    } else if (now - p.item_switch_time < 0.4f && !p.item_switching) {
        p.item_switch_time_view = now;
        p.item_switching = true;
    }

    if (in.chat_open) {
        // The key block above is skipped while the chat is open, so without this the bits of the
        // last step would stay set and the player would walk on.
        p.input_keys = 0;
        p.input_fire = 0;
    } else {
        uint8_t fire = mouse_left_held || mouse_left_click ? FIRE_PRIMARY : 0;
        // With the gun, the toggled aim counts when hold_down_sights is off or the gun is still
        // being switched; in other cases the right button itself decides.
        bool toggle_mode = p.held_tool == TOOL_GUN && (!settings.hold_down_sights || p.item_switching);
        if (toggle_mode ? aim_toggled : mouse_right_held || mouse_right_click) fire |= FIRE_SECONDARY;
        p.input_fire = fire;
    }

    float target[3];
    camera_direction(target);
    // The exponent makes the smoothing independent of the step length. A step of 1/60 s keeps 0.7
    // of the old direction and one of 1/30 s keeps 0.49, the same as two short steps.
    float k = powf(0.7f, 60.0f * step);
    for (int i = 0; i < 3; i++) p.orientation_smooth[i] = target[i] * (1 - k) + p.orientation_smooth[i] * k;
    float len = sqrtf(p.orientation_smooth[0] * p.orientation_smooth[0] +
                      p.orientation_smooth[1] * p.orientation_smooth[1] +
                      p.orientation_smooth[2] * p.orientation_smooth[2]);
    // Blending opposite directions can cancel to zero; the previous orientation is then kept
    // instead of dividing by zero.
    if (len > 0)
        for (int i = 0; i < 3; i++) p.orientation[i] = p.orientation_smooth[i] / len;
    memcpy(camera_velocity, p.velocity, sizeof camera_velocity);
}

// Looks through the followed player's eyes while that player is alive.
void sit_in_followed() {
    const Player& f = match.players[follow_player];
    // For a dead player the camera stays where the calling mode has just put it.
    if (f.alive) {
        camera_x = f.pos_smooth[0];
        camera_y = f.pos_smooth[1] + eye_height(f);
        camera_z = f.pos_smooth[2];
        memcpy(camera_velocity, f.velocity, sizeof camera_velocity);
    }
}

void camera_spectator(float step, const CameraInput& in) {
    if (!in.chat_open) {
        float dir[3], wish[3] = {0, 0, 0};
        camera_direction(dir);
        if (in.forward)
            for (int i = 0; i < 3; i++) wish[i] += dir[i];
        else if (in.backward)
            for (int i = 0; i < 3; i++) wish[i] -= dir[i];
        if (in.left) {
            // Yaw grows towards the left: at yaw 0 the view runs along +z and this adds +x.
            wish[0] += sinf(camera_rot_x + 1.57f);
            wish[2] += cosf(camera_rot_x + 1.57f);
        } else if (in.right) {
            wish[0] += sinf(camera_rot_x - 1.57f);
            wish[2] += cosf(camera_rot_x - 1.57f);
        }
        if (in.jump)
            wish[1] += 1;
        else if (in.crouch)
            wish[1] -= 1;
        float len = sqrtf(wish[0] * wish[0] + wish[1] * wish[1] + wish[2] * wish[2]);
        // Normalising keeps diagonal flight at the same speed as straight flight. Without a wish
        // the old velocity stays and fades through the decay below, which gives a short glide.
        if (len > 0)
            for (int i = 0; i < 3; i++) camera_velocity[i] = wish[i] / len * 32.0f * step;
    }
    float decay = powf(0.0025f, step);
    for (float& v : camera_velocity)
        if (std::fabs(v) < 1.0f) v *= decay; // |v| < 1: the component truncates to 0

    // Each axis is moved and tested by itself, starting from the axes already moved, so a wall
    // that blocks x still lets the camera slide along z.
    float nx = camera_x + camera_velocity[0];
    if (nx >= 0 && nx <= 512 && !box_collides(nx, camera_y, camera_z, 0.4f))
        camera_x = nx;
    else
        camera_velocity[0] = 0;
    float ny = camera_y + camera_velocity[1];
    if (ny >= 0 && !box_collides(camera_x, ny, camera_z, 0.4f))
        camera_y = ny;
    else
        camera_velocity[1] = 0;
    float nz = camera_z + camera_velocity[2];
    if (nz >= 0 && nz <= 512 && !box_collides(camera_x, camera_y, nz, 0.4f))
        camera_z = nz;
    else
        camera_velocity[2] = 0;

    if (follow_first_person) {
        camera_follow_search();
        sit_in_followed();
    }
}

void camera_bodyview(float step) {
    // Runs on every step because the followed player may have disconnected or changed team since
    // the last one.
    camera_follow_search();
    const Player& f = match.players[follow_player];
    float dir[3];
    camera_direction(dir);
    float lift = f.alive ? 0.0f : 1.0f;
    float base[3] = {f.pos[0], f.pos[1] + lift, f.pos[2]};
    int rear = -1, front = -1; // first step index where the rear box collides / the front box is free
    for (int i = 0; i <= 100 && (rear < 0 || front < 0); i++) {
        float d = i * 0.05f;
        if (rear < 0 && box_collides(base[0] - dir[0] * d, base[1] - dir[1] * d, base[2] - dir[2] * d, 0.2f))
            rear = i;
        if (front < 0 &&
            !box_collides(base[0] + dir[0] * d, base[1] + dir[1] * d, base[2] + dir[2] * d, 0.2f))
            front = i;
    }
    // Backs off 0.1, two probe steps, from the colliding position and never goes below zero: step
    // 20 gives 0.9 and step 1 gives 0.
    auto free_distance = [](int i) { return fmaxf(i * 0.05f - 0.1f, 0.0f); };
    float distance;
    if (rear < 0)
        distance = 5;
    else if (rear == 0)
        distance = -(front < 0 ? 5 : free_distance(front)); // wedged: look from the front
    else
        distance = free_distance(rear);
    // Pulling in is immediate, so the camera does not stay inside a wall, but moving out is
    // limited to 8 blocks per second: from 1 with 5 free, a step of 1/60 s reaches about 1.13.
    if (distance >= follow_distance) distance = fminf(distance, follow_distance + 8 * step);
    follow_distance = distance;
    camera_x = base[0] - dir[0] * distance;
    camera_y = base[1] - dir[1] * distance;
    camera_z = base[2] - dir[2] * distance;
    memcpy(camera_velocity, f.velocity, sizeof camera_velocity);
    if (follow_first_person) sit_in_followed();
}

void camera_death(float step) {
    float* v = death_velocity;
    float c[3] = {camera_x + v[0] * step, camera_y + (v[1] - 32 * step) * step, camera_z + v[2] * step};
    // On a collision the camera keeps its old position and only the velocity changes: (4, -10, 0)
    // becomes (2, 5, 0). Speed halves with each hit, so 10 falls below 0.05 after eight of them.
    if (box_collides(c[0], c[1], c[2], 0.4f)) {
        v[0] *= 0.5f;
        v[1] *= -0.5f;
        v[2] *= 0.5f;
        if (sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) < 0.05f) camera_mode = CAMERAMODE_BODYVIEW;
    } else {
        v[1] -= 32 * step;
        camera_x = c[0];
        camera_y = c[1];
        camera_z = c[2];
    }
    memcpy(camera_velocity, v, sizeof camera_velocity);
}

} // namespace

void camera_direction(float out[3]) {
    out[0] = sinf(camera_rot_x) * sinf(camera_rot_y);
    out[1] = cosf(camera_rot_y);
    out[2] = cosf(camera_rot_x) * sinf(camera_rot_y);
}

CameraInput camera_input_from_keys() {
    // The fields start out indeterminate, so each of them has to be assigned before the return,
    // including any added later.
    CameraInput in;
    in.forward = key_state[action::move_forward];
    in.backward = key_state[action::move_backward];
    in.left = key_state[action::move_left];
    in.right = key_state[action::move_right];
    in.jump = key_state[action::jump];
    in.crouch = key_state[action::crouch];
    in.sneak = key_state[action::sneak];
    in.sprint = key_state[action::sprint];
    // The chat line and the in-match menu both take the keys and buttons from the player.
    in.chat_open = chat_input_mode != 0 || (weapon_hooks.menu_open && weapon_hooks.menu_open());
    return in;
}

void camera_update_with(float step, const CameraInput& input, float now) {
    switch (camera_mode) {
    case CAMERAMODE_SELECTION:
        camera_x = 256;
        camera_y = 79;
        camera_z = 256;
        memset(camera_velocity, 0, sizeof camera_velocity);
        break;
    case CAMERAMODE_FPS:
        camera_fps(step, input, now);
        break;
    case CAMERAMODE_SPECTATOR:
        camera_spectator(step, input);
        break;
    case CAMERAMODE_BODYVIEW:
        camera_bodyview(step);
        break;
    case CAMERAMODE_DEATH:
        camera_death(step);
        break;
    }
}

void camera_update(float step) {
    camera_update_with(step, camera_input_from_keys(), window_time());
}

void camera_apply_mouse(float dx, float dy) {
    // At a sensitivity of 5 a pixel turns the view by 0.002 radians, so 100 pixels give 0.2.
    float scale = settings.mouse_sensitivity / 5.0f * 0.002f;
    camera_turn(dx * scale, dy * scale);
}

void camera_turn(float right, float down) {
    const Player& p = match.players[local_player.id];
    bool aiming = camera_mode == CAMERAMODE_FPS && p.held_tool == TOOL_GUN && (p.input_fire & FIRE_SECONDARY);
    float f = aiming ? 0.5f : 1.0f;
    // Yaw grows to the left, so turning right subtracts. The polar angle is measured from straight
    // up, so turning down adds.
    camera_rot_x -= f * right;
    camera_rot_y += f * (settings.invert_y ? -down : down);
    if (camera_rot_y < PITCH_MIN) camera_rot_y = PITCH_MIN;
    if (camera_rot_y > PITCH_MAX) camera_rot_y = PITCH_MAX;
    while (camera_rot_x > TWO_PI) camera_rot_x -= TWO_PI;
    while (camera_rot_x < 0) camera_rot_x += TWO_PI;
}

void camera_view_matrix(float view[4][4]) {
    mat4 m;
    glm_mat4_identity(m);
    vec3 eye = {camera_x, camera_y, camera_z};
    if (camera_mode == CAMERAMODE_SELECTION) {
        // Straight down onto the map.
        vec3 axis = {1, 0, 0}, offset = {-camera_x, -camera_y, -camera_z};
        // cglm applies these to a point in reverse order: it is first shifted relative to the
        // camera, then turned a quarter about x, which brings what lies below the camera in front
        // of it. The view angles play no part in this mode.
        glm_rotate(m, GLM_PI_2f, axis);
        glm_translate(m, offset);
    } else {
        float dir[3];
        camera_direction(dir);
        vec3 center = {camera_x + dir[0], camera_y + dir[1], camera_z + dir[2]};
        vec3 up = {0, 1, 0};
        glm_lookat(eye, center, up, m);
    }
    memcpy(view, m, sizeof(mat4));
}

void camera_follow_search() {
    follow_walk(follow_player, 1);
}

void camera_follow_next() {
    // Starting one past the current player makes that player the last candidate of the round, so a
    // sole qualifying target stays selected.
    follow_walk(follow_player + 1, 1);
}

void camera_follow_previous() {
    follow_walk(follow_player - 1, -1);
}

// Unlike the other searches this one demands a living player. Distances are measured from the
// camera and compared squared, which needs no root; on a tie the lower id wins, and without a
// candidate follow_player is unchanged.
void camera_follow_nearest() {
    float best = 1e30f;
    for (int id = 0; id < PLAYERS_MAX; id++) {
        if (!follow_qualifies(id) || !match.players[id].alive) continue;
        float dx = match.players[id].pos[0] - camera_x, dy = match.players[id].pos[1] - camera_y,
              dz = match.players[id].pos[2] - camera_z;
        float d = dx * dx + dy * dy + dz * dz;
        if (d < best) {
            best = d;
            follow_player = id;
        }
    }
}

bool camera_offline_key(int binding) {
    Player& me = match.players[local_player.id];
    switch (binding) {
    case action::camera_mode_0:
    case action::camera_mode_1:
    case action::camera_mode_2:
    case action::camera_mode_3:
        // Relies on the four camera actions being numbered consecutively in the order of
        // CameraMode: camera_mode_2 gives 26 - 24 = 2, the spectator mode. Death mode has no key
        // here.
        camera_mode = binding - action::camera_mode_0;
        return true;
    case action::sneak:
        log_debug("%f,%f,%f,%f,%f", double(camera_x), double(camera_y), double(camera_z),
                  double(camera_rot_x), double(camera_rot_y));
        me.pos[0] = 256;
        me.pos[1] = 63;
        me.pos[2] = 256;
        return true;
    case action::crouch:
        // In first-person mode this does not last, since camera_fps marks the local player alive
        // again on every step.
        me.alive = !me.alive;
        return true;
    default:
        return false;
    }
}
