// SPDX-License-Identifier: GPL-3.0-or-later
// hud_overlay.cpp -- the in-game screen's 3D overlay: the tool bar, the selection previews and the carried
// objective, drawn over the world in a lens of their own
#include "core/clock.h"
#include "core/config.h"
#include "game/camera.h"
#include "game/player.h"
#include "game/player_render.h"
#include "net/network.h"
#include "render/matrix.h"
#include "render/model.h"
#include "ui/hud_ingame.h"

#include <GL/glew.h>

#include <cmath>

namespace {

constexpr float TOOL_BAR_FACTOR = 0.05f;

// Draws `model` centred at (x, y, z) of the overlay's eye space, turned by `yaw` degrees about the
// vertical axis; `factor` turns the model's size and pivot into overlay units.
void draw_model(Kv6Model* model, float x, float y, float z, float yaw, float factor, float scale, int team) {
    if (!model) return;
    matrix_push(matrix_model);
    vec3 at = {x, y, z}, up = {0, 1, 0};
    glm_translate(matrix_model, at);
    glm_rotate(matrix_model, glm_rad(yaw), up);
    // The model's height is its z axis.
    vec3 centre = {(model->xpivot - model->xsiz / 2.0f) * factor,
                   (model->zpivot - model->zsiz / 2.0f) * factor,
                   (model->ypivot - model->ysiz / 2.0f) * factor};
    glm_translate(matrix_model, centre);
    if (scale != 1) glm_scale_uni(matrix_model, scale);
    matrix_upload();
    kv6_render(model, team);
    matrix_pop(matrix_model);
}

void draw_tool_bar(Player& me, float now) {
    me.input_fire &= uint8_t(~FIRE_SECONDARY); // aiming stops while the tools are shown
    Kv6Model* models[4] = {&model_spade, local_player.blocks > 0 ? &model_block : nullptr,
                           local_player.ammo_clip + local_player.ammo_reserve > 0 ? model_gun(me.weapon)
                                                                                  : nullptr,
                           local_player.grenades > 0 ? &model_grenade : nullptr};
    for (int c = 0; c < 3; c++) model_block.tint[c] = me.block_color[c] / 255.0f;
    for (int k = 0; k < 4; k++) {
        bool in_hand = me.held_tool == k;
        draw_model(models[k], -2.25f + 1.5f * float(k), in_hand ? -2.0f : -1.5f, -6, now * 57.4f,
                   TOOL_BAR_FACTOR, in_hand ? 1.5f : 1.0f, me.team);
    }
}

// The team screen's two players, standing side by side and turned towards each other. The records are
// blank (alive, looking along +x, spade in hand) and stand at a point off the map, so that they are lit
// as in the open whatever the map holds where the camera is; the matrix moves them into the overlay.
void draw_team_preview() {
    static const float AT[2][3] = {{-1.4f, -2, -3}, {1.4f, -2, -3}};
    static const float YAW[2] = {-1.1780972f, -1.9634954f};
    static const float OFF_MAP[3] = {-16, 0, -16};
    for (int team = 0; team < 2; team++) {
        Player p = {};
        p.connected = true;
        p.alive = true;
        p.team = int8_t(team);
        p.orientation[0] = p.orientation_smooth[0] = 1;
        for (int i = 0; i < 3; i++) p.pos[i] = p.pos_smooth[i] = OFF_MAP[i];
        matrix_push(matrix_model);
        vec3 at = {AT[team][0], AT[team][1], AT[team][2]}, up = {0, 1, 0};
        vec3 back = {-OFF_MAP[0], -OFF_MAP[1], -OFF_MAP[2]};
        glm_translate(matrix_model, at);
        glm_rotate(matrix_model, YAW[team], up);
        glm_translate(matrix_model, back);
        // An id no slot has: never the local player, never the followed one, never an intel's carrier.
        player_render(&p, PLAYERS_MAX);
        matrix_pop(matrix_model);
    }
    matrix_upload();
}

void draw_weapon_preview(float now) {
    for (int w = 0; w < WEAPON_COUNT; w++) {
        Kv6Model* model = model_gun(w);
        float x = 1.5f * (float(w) - float(WEAPON_COUNT - 1) / 2); // centred, 1.5 apart
        draw_model(model, x, -1.25f, -3.25f, now * 90, model->scale, 1, -1);
    }
}

// The objective the local player stands at or carries, or null.
Kv6Model* objective(int* team) {
    const Player& me = match.players[local_player.id];
    if (match.gamemode == GAMEMODE_TC) {
        for (int i = 0; i < match.tc.territory_count && i < 16; i++) {
            if (!hud_territory_near(match.tc.territories[i])) continue;
            *team = match.tc.territories[i].team;
            return &model_territory;
        }
    } else if (match.gamemode == GAMEMODE_CTF && (me.team == 0 || me.team == 1)) {
        int other = 1 - me.team;
        if ((match.ctf.intel_flags >> other & 1) && match.ctf.intel[other].carrier == local_player.id) {
            *team = other;
            return &model_intel;
        }
    }
    return nullptr;
}

void draw_objective(float now, float w, float h) {
    int team = -1;
    Kv6Model* model = objective(&team);
    if (!model) return;
    // Shown in the upper left: the whole view shifted, then put back.
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glViewport(GLint(-0.4f * w), GLint(0.2f * h), viewport[2], viewport[3]);
    float y = -(model->zsiz / 2.0f + model->zpivot) * model->scale;
    draw_model(model, 0, y, -10, now * 90, model->scale, 1, team);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

} // namespace

void hud_ingame_draw_3d() {
    float w = float(settings.xres), h = float(settings.yres), now = window_time();
    glDepthRange(0, 0.05);
    glm_perspective(1.2217305f, h > 0 ? w / h : 1, 0.1f, 128, matrix_projection);
    matrix_upload_projection();
    glm_mat4_identity(matrix_view);
    glm_mat4_identity(matrix_model);
    matrix_upload();
    if (!map_transfer.map_loading) {
        Player& me = match.players[local_player.id];
        model_light_at(int(floorf(camera_x)), int(floorf(camera_y)), int(floorf(camera_z)));
        if (camera_mode == CAMERAMODE_FPS && me.item_switching) draw_tool_bar(me, now);
        if (hud_selection == HUD_SELECTION_TEAM) {
            draw_team_preview();
            model_light_at(int(floorf(camera_x)), int(floorf(camera_y)), int(floorf(camera_z)));
        }
        if (hud_selection == HUD_SELECTION_WEAPON) draw_weapon_preview(now);
        draw_objective(now, w, h);
    }
    glDepthRange(0, 1);
}
