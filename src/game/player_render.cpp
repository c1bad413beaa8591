// SPDX-License-Identifier: GPL-3.0-or-later
// player_render.cpp -- players assembled from their voxel parts with the matrix stack, and animated
#include "game/player_render.h"

#include "core/clock.h"
#include "core/config.h"
#include "game/camera.h"
#include "gfx/font.h"
#include "render/matrix.h"
#include "render/model.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <GL/glew.h>

float tool_swing_angle, tool_swing_pitch;
float view_recoil, view_grenade_pull;

namespace {

constexpr float DEG = float(M_PI) / 180.0f;
constexpr float WALK_INTERVAL = 0.5f, SPRINT_INTERVAL = 0.3846154f;

// 4p − 1 rising to 1 at one half, then 3 − 4p falling back to −1.
float triangle(float p) {
    return p < 0.5f ? 4 * p - 1 : 3 - 4 * p;
}

float frac(float v) {
    return v - floorf(v);
}

bool crouched(const Player* p) {
    return p->input_keys & INPUT_CROUCH;
}

// The view direction a player's head and arms follow: the local player's own, everyone else's eased.
const float* view_direction(const Player* p, int id) {
    return id == local_player.id ? p->orientation : p->orientation_smooth;
}

void rotate(float angle, float x, float y, float z) {
    vec3 axis = {x, y, z};
    glm_rotate(matrix_model, angle, axis);
}

void translate(float x, float y, float z) {
    vec3 v = {x, y, z};
    glm_translate(matrix_model, v);
}

// Pushes the model matrix and moves it to the base point, turned with the view (or only horizontally)
// and by the quarter turn that points the models' forward axis where the look rotation points +x.
void begin_part(const float base[3], const float dir[3], bool full_direction) {
    matrix_push(matrix_model);
    translate(base[0], base[1], base[2]);
    player_look_rotation(dir[0], full_direction ? dir[1] : 0, dir[2]);
    rotate(float(M_PI) / 2, 0, 1, 0);
}

void draw_part(Kv6Model* model, int team) {
    matrix_upload();
    kv6_render(model, team);
    matrix_pop(matrix_model);
}

// A number without a row moves like the first gun.
const WeaponInfo& weapon_or_first(int weapon) {
    const WeaponInfo* w = weapon_find(weapon);
    return w ? *w : weapon_info[0];
}

// The world point of model-space point `v` under the current model matrix.
void model_point(float x, float y, float z, float out[3]) {
    vec4 in = {x, y, z, 1}, res;
    glm_mat4_mulv(matrix_model, in, res);
    out[0] = res[0], out[1] = res[1], out[2] = res[2];
}

// The point the casings leave from, on the item's left beside its breech, and the way they fly: out to
// the right, one block per unit of the item's frame.
void write_muzzle(Player* p) {
    float port[3], beyond[3];
    model_point(0.1f, 0, -0.3f, port);
    model_point(1.1f, 0, -0.3f, beyond);
    for (int i = 0; i < 3; i++) {
        p->gun_pos[i] = port[i];
        p->gun_dir[i] = port[i] - beyond[i];
    }
}

Kv6Model* held_model(const Player* p) {
    switch (p->held_tool) {
    case TOOL_SPADE:
        return &model_spade;
    case TOOL_BLOCK:
        return &model_block;
    case TOOL_GUN:
        return model_gun(p->weapon);
    case TOOL_GRENADE:
        return &model_grenade;
    default:
        return nullptr;
    }
}

// The first-person item's motion: walking bob, recoil, digging, the grenade pull, sprint and use tilts.
void first_person_motion(const Player* p, int id, float now) {
    translate(0, -0.2f, -0.2f);
    float speed = sqrtf(p->velocity[0] * p->velocity[0] + p->velocity[2] * p->velocity[2]);
    float along = 0.1f * 4 * speed * triangle(frac(now));

    view_recoil = 0;
    if (p->held_tool == TOOL_GUN) {
        const WeaponInfo& w = weapon_or_first(p->weapon);
        float elapsed = now - p->item_use_time, interval = w.interval;
        int clip = id == local_player.id ? local_player.ammo_clip : p->ammo_clip;
        if (elapsed >= 0 && elapsed < interval && clip > 0)
            view_recoil = w.view_recoil * (elapsed - interval) / interval;
    }
    along += view_recoil;
    if (p->held_tool == TOOL_SPADE && p->spade_use_type == 2) {
        float e = now - p->spade_use_time;
        if (e > 0.4f && e <= 0.7f)
            along += (e - 0.4f) / 0.3f * 0.8f;
        else if (e > 0.7f && e < 1.0f)
            along += (1.0f - e) / 0.3f * 0.8f;
    }
    translate(0, 0, along);

    view_grenade_pull = 0;
    if (p->held_tool == TOOL_GRENADE && (p->input_fire & FIRE_PRIMARY)) {
        view_grenade_pull = (now - p->fire_press_time) * 1.3f;
        rotate(view_grenade_pull, 1, 0, 0);
        rotate(view_grenade_pull, 0, 0, 1);
    }
    if ((p->input_keys & INPUT_SPRINT) && !crouched(p)) rotate(float(M_PI) / 4, 1, 0, 0);
    // The block and the grenade dip after they leave the hand and come back up within half a second.
    float since_use = now - p->item_use_time;
    if ((p->held_tool == TOOL_BLOCK || p->held_tool == TOOL_GRENADE) && since_use >= 0 && since_use < 0.5f)
        rotate((45 - since_use * 90) * DEG, 1, 0, 0);
}

void render_legs(const Player* p, const float base[3], const float dir[3], int team, float now) {
    bool crouch = crouched(p);
    Kv6Model* leg = crouch ? &model_playerlegc : &model_playerleg;
    const Kv6Model* torso = crouch ? &model_playertorsoc : &model_playertorso;
    float side = float(torso->xsiz) * 0.1f / 2 - float(leg->xsiz) * 0.1f / 2;
    float drop = float(leg->zsiz) * 0.1f * (crouch ? 0.6f : 1.0f);
    float back = crouch ? drop * 0.75f : 0;

    // Walk swing: forward and sideways speed relative to the facing, as a phase of the step.
    float fx = dir[0], fz = dir[2], f2 = fx * fx + fz * fz;
    float forward = 0, sideways = 0;
    if (f2 > 0) {
        float fl = sqrtf(f2);
        forward = (fx * p->velocity[0] + fz * p->velocity[2]) / f2 * 4;
        // The part of the velocity across the facing, without dividing by one component of it.
        sideways = (-fz * p->velocity[0] + fx * p->velocity[2]) / fl * 4;
    }
    float interval = (p->input_keys & INPUT_SPRINT) ? SPRINT_INTERVAL : WALK_INTERVAL;
    float t = std::clamp((now - p->leg_step_time) / interval, 0.0f, 1.0f);
    float u = p->leg_step_side ? 2 * t - 1 : 1 - 2 * t;

    for (int i = 0; i < 2; i++) {
        float sign = i == 0 ? 1.0f : -1.0f;
        begin_part(base, dir, false);
        translate(sign * side, -drop, -back);
        rotate(forward * u * 45 * sign * DEG, 1, 0, 0);
        rotate(sideways * u * 45 * sign * DEG, 0, 0, 1);
        draw_part(leg, team);
    }
}

void render_carried_intel(const Player* p, int id, const float base[3], const float dir[3]) {
    if (match.gamemode != GAMEMODE_CTF) return;
    bool crouch = crouched(p);
    const Kv6Model* torso = crouch ? &model_playertorsoc : &model_playertorso;
    for (int t = 0; t < 2; t++) {
        if (!(match.ctf.intel_flags & (1 << t)) || match.ctf.intel[t].carrier != id) continue;
        const Kv6Model& intel = model_intel;
        float s = torso->scale;
        begin_part(base, dir, false);
        // On the back: hanging from the shoulders, its front against the torso's back.
        float down =
            float(torso->zsiz) - float(torso->ysiz) / 2 + float(intel.ysiz) * (crouch ? 0.125f : 0.25f);
        translate(0, -down * s, -(torso->ypivot + intel.ypivot) * s);
        glm_scale_uni(matrix_model, s / intel.scale);
        if (crouch) rotate(-float(M_PI) / 4, 1, 0, 0);
        draw_part(&model_intel, t);
    }
}

void render_dead(const Player* p, int team, float now) {
    float y = p->pos[1] + 0.25f;
    // A body floating in the water layer bobs.
    if (fabsf(p->velocity[1]) < 0.05f && p->pos[1] < 1.5f) y += (sinf(1.5f * now) - 1) * 0.1f;
    float base[3] = {p->pos[0], y, p->pos[2]};
    begin_part(base, p->orientation, false);
    model_light_at(int(floorf(p->pos[0])), int(floorf(p->pos[1])), int(floorf(p->pos[2])));
    draw_part(&model_playerdead, team);
}

// The name above a player for a spectator, facing the camera, in the team's colour, over everything.
void render_name_tag(const Player* p, int id) {
    if (camera_mode != CAMERAMODE_SPECTATOR || p->team < 0 || p->team > 1) return;
    if (follow_first_person && id == follow_player) return;
    char name[sizeof p->name + 1];
    memcpy(name, p->name, sizeof p->name);
    name[sizeof p->name] = 0;
    if (!name[0]) return;
    const float size = 64;
    matrix_push(matrix_model);
    translate(p->pos_smooth[0], p->pos_smooth[1] + (crouched(p) ? 1.05f : 1.1f) + 1.25f, p->pos_smooth[2]);
    // The text's plane faces +z; turned by the camera's yaw and polar angle it faces the camera.
    rotate(camera_rot_x + float(M_PI), 0, 1, 0);
    rotate(float(M_PI) / 2 - camera_rot_y, 1, 0, 0);
    glm_scale_uni(matrix_model, 0.010869565f);
    matrix_upload();
    uint32_t c = team_color(p->team);
    glColor3ub(c & 255, (c >> 8) & 255, (c >> 16) & 255);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.5f);
    font_face = 0;
    font_render(name, -font_width(name, size) / 2, size / 2, size);
    glDisable(GL_ALPHA_TEST);
    glEnable(GL_DEPTH_TEST);
    glColor3f(1, 1, 1);
    matrix_pop(matrix_model);
    matrix_upload();
}

} // namespace

bool player_render_first_person(int id) {
    if (camera_mode == CAMERAMODE_FPS) return id == local_player.id;
    return (camera_mode == CAMERAMODE_SPECTATOR || camera_mode == CAMERAMODE_BODYVIEW) &&
           follow_first_person && id == follow_player;
}

void player_base_point(const Player* p, bool first_person, float out[3]) {
    bool crouch = crouched(p);
    float h = first_person ? (crouch ? 1.05f : 1.1f) : (crouch ? 0.8f : 0.85f);
    out[0] = p->pos_smooth[0];
    out[1] = p->pos_smooth[1] + h;
    out[2] = p->pos_smooth[2];
}

void player_look_rotation(float x, float y, float z) {
    float horizontal = sqrtf(x * x + z * z);
    if (horizontal == 0 && y == 0) return;
    // Turning about the vertical axis by a takes +x to (cos a, 0, −sin a).
    rotate(atan2f(-z, x), 0, 1, 0);
    rotate(atan2f(y, horizontal), 0, 0, 1);
}

void tool_animation(const Player* p) {
    tool_animation_at(p, player_render_first_person(int(p - match.players)), window_time());
}

void tool_animation_at(const Player* p, bool first_person, float now) {
    tool_swing_angle = 0;
    tool_swing_pitch = 0;
    float a = now - p->spade_use_time;
    bool running = (p->spade_use_type == 1 && a <= 0.2f) || (p->spade_use_type == 2 && a <= 1.0f);
    if (!running || a < 0) return;
    if (!first_person) {
        float speed = (p->input_fire & FIRE_PRIMARY) ? 2.5f : (p->input_fire & FIRE_SECONDARY) ? 0.5f : 0;
        if (speed > 0) tool_swing_angle = (triangle(frac(a * speed)) + 1) / 2 * 60;
        return;
    }
    if (p->spade_use_type == 1) {
        tool_swing_angle = (1 - frac(5 * a)) * 90;
    } else if (a <= 0.4f) {
        tool_swing_angle = 60 - (1 - frac(2.5f * a)) * 60;
        tool_swing_pitch = -a / 0.4f * 22.5f;
    } else if (a <= 0.7f) {
        tool_swing_angle = 60;
        tool_swing_pitch = -22.5f;
    } else {
        tool_swing_angle = (1 - frac((a - 0.7f) / 0.3f)) * 60;
        tool_swing_pitch = (a - 0.7f) / 0.4f * 22.5f - 22.5f;
    }
}

void player_render(Player* p, int id) {
    int team = p->team;
    float now = window_time();
    if (!p->alive) {
        if (id == local_player.id && camera_mode == CAMERAMODE_DEATH) return;
        render_dead(p, team, now);
        return;
    }
    bool first_person = player_render_first_person(id);
    bool crouch = crouched(p);
    render_name_tag(p, id);
    float base[3];
    player_base_point(p, first_person, base);
    float dir[3];
    const float* view = view_direction(p, id);
    float len = sqrtf(view[0] * view[0] + view[1] * view[1] + view[2] * view[2]);
    for (int i = 0; i < 3; i++) dir[i] = len > 0 ? view[i] / len : (i == 0 ? 1.0f : 0.0f);
    model_light_at(int(floorf(base[0])), int(floorf(base[1])), int(floorf(base[2])));

    if (!first_person) {
        // Head: grows with the eased view vector's length (1 at rest), lifted so that it stays on the neck.
        Kv6Model& head = model_playerhead;
        float lift = (len * head.scale - head.scale) * float(head.zsiz);
        matrix_push(matrix_model);
        translate(base[0], base[1] + lift, base[2]);
        if (len > 0) glm_scale_uni(matrix_model, len);
        player_look_rotation(dir[0], dir[1], dir[2]);
        rotate(float(M_PI) / 2, 0, 1, 0);
        draw_part(&head, team);

        begin_part(base, dir, false);
        draw_part(crouch ? &model_playertorsoc : &model_playertorso, team);
        render_carried_intel(p, id, base, dir);
        render_legs(p, base, dir, team, now);
    }

    // Arms and the held item follow the full view direction.
    begin_part(base, dir, true);
    if (first_person) first_person_motion(p, id, now);
    tool_animation_at(p, first_person, now);
    if (p->held_tool == TOOL_SPADE || p->held_tool == TOOL_BLOCK) {
        rotate(tool_swing_angle * DEG, 1, 0, 0);
        rotate(tool_swing_pitch * DEG, 0, 1, 0);
    }
    if (!first_person || settings.show_player_arms) {
        matrix_upload();
        kv6_render(&model_playerarms, team);
    }
    translate(-0.34f, 0, 1);
    Kv6Model* item = held_model(p);
    if (p->held_tool == TOOL_BLOCK) {
        for (int i = 0; i < 3; i++) model_block.tint[i] = p->block_color[i] / 255.0f;
    }
    bool aiming = first_person && p->held_tool == TOOL_GUN && (p->input_fire & FIRE_SECONDARY);
    if (item && !aiming) {
        matrix_upload();
        kv6_render(item, team);
    }
    write_muzzle(p);
    matrix_pop(matrix_model);
    matrix_upload();
}
