// SPDX-License-Identifier: GPL-3.0-or-later
// render.cpp -- the frame renderer: fixed-function state, fog, the world pass and the screen's passes
#include "app/render.h"

#include "core/clock.h"
#include "core/config.h"
#include "game/camera.h"
#include "game/grenade.h"
#include "game/particle.h"
#include "game/player.h"
#include "game/player_render.h"
#include "game/weapons.h"
#include "gfx/texture.h"
#include "net/network.h"
#include "render/chunk.h"
#include "render/draw_cost.h"
#include "render/falling_mesh.h"
#include "render/matrix.h"
#include "render/model.h"
#include "ui/hud.h"
#include "ui/ui.h"
#include "world/map.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <shared_mutex>

namespace {

long world_quads = 0; // of this frame

// The player whose eyes the camera uses, or null.
const Player* viewed_player() {
    if (camera_mode == CAMERAMODE_FPS) return &match.players[local_player.id];
    if ((camera_mode == CAMERAMODE_SPECTATOR || camera_mode == CAMERAMODE_BODYVIEW) && follow_first_person &&
        follow_player >= 0 && follow_player < PLAYERS_MAX)
        return &match.players[follow_player];
    return nullptr;
}

bool camera_inside_block() {
    int cell[3];
    render_camera_cell(camera_x, camera_y, camera_z, cell);
    std::shared_lock lock(map_lock);
    return voxelmap_is_solid(&map, cell[0], cell[1], cell[2]);
}

// Lit surfaces fade from their own colour under the camera to the fog colour at the render distance:
// the spotlight's negative ambient cancels the scene ambient where the spot is bright.
void smooth_fog_begin(float r) {
    glm_mat4_identity(matrix_model);
    matrix_upload();
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT1);
    glEnable(GL_COLOR_MATERIAL);
    glColorMaterial(GL_FRONT, GL_DIFFUSE);
    const float scene_ambient[4] = {match.fog_color[0], match.fog_color[1], match.fog_color[2], 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, scene_ambient);
    const float position[4] = {camera_x, 4 * r, camera_z, 1};
    const float direction[3] = {0, -1, 0};
    const float diffuse[4] = {1, 1, 1, 1};
    const float ambient[4] = {-match.fog_color[0], -match.fog_color[1], -match.fog_color[2], 1};
    glLightfv(GL_LIGHT1, GL_POSITION, position);
    glLightfv(GL_LIGHT1, GL_SPOT_DIRECTION, direction);
    glLightfv(GL_LIGHT1, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT1, GL_AMBIENT, ambient);
    glLightf(GL_LIGHT1, GL_SPOT_CUTOFF, 14.6304455f);
    glLightf(GL_LIGHT1, GL_SPOT_EXPONENT, 128);
    glNormal3f(0, 1, 0);
}

void smooth_fog_end() {
    glDisable(GL_COLOR_MATERIAL);
    glDisable(GL_LIGHT1);
    glDisable(GL_LIGHTING);
    const float ambient[4] = {0.2f, 0.2f, 0.2f, 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    glDisable(GL_FOG);
}

// Every surface is blended towards the fog colour by the gradient texel at its horizontal offset from
// the camera: eye-linear planes given under the view map world x and z to the texture's 0..1.
void texture_fog_begin(float r) {
    glActiveTexture(GL_TEXTURE1);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, tex_fog_gradient.gl_name);
    const float env[4] = {match.fog_color[0], match.fog_color[1], match.fog_color[2], 1};
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, env);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_BLEND);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    const float t_plane[4] = {1 / (2 * r), 0, 0, 0.5f - camera_x / (2 * r)};
    const float s_plane[4] = {0, 0, 1 / (2 * r), 0.5f - camera_z / (2 * r)};
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
    glTexGenfv(GL_T, GL_EYE_PLANE, t_plane);
    glTexGenfv(GL_S, GL_EYE_PLANE, s_plane);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    glActiveTexture(GL_TEXTURE0);
}

void texture_fog_end() {
    glActiveTexture(GL_TEXTURE1);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glBindTexture(GL_TEXTURE_2D, 0);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glDisable(GL_TEXTURE_2D);
    glActiveTexture(GL_TEXTURE0);
}

void world_projection() {
    matrix_set_world_projection(matrix_world_fov(render_zoomed()));
    matrix_upload_projection();
    glm_mat4_identity(matrix_view);
    camera_view_matrix(matrix_view);
    glm_mat4_identity(matrix_model);
    matrix_upload();
}

void draw_screen_2d() {
    Hud* hud = hud_current;
    if (!hud->draw_2d) return;
    float scale_x = float(settings.xres) / 800.0f, scale_y = float(settings.yres) / 600.0f;
    ui_frame(hud, scale_x, scale_y);
}

// A model standing at a store position (x, y, z): world (x, 64 − z, y), lit for that point.
void draw_objective(Kv6Model* model, const float pos[3], int team) {
    matrix_push(matrix_model);
    vec3 at = {pos[0], 64 - pos[2], pos[1]};
    glm_translate(matrix_model, at);
    model_light_at(int(at[0]), int(at[1]), int(at[2]));
    matrix_upload();
    kv6_render(model, team);
    matrix_pop(matrix_model);
}

// The first-person item, or the local body in the other views, from the camera's eye height. In first
// person its depth range is squeezed to the front so that walls never hide it.
void render_local_player() {
    Player& p = match.players[local_player.id];
    if (!hud_current->draws_local_player || !p.connected || p.team < 0) return;
    if (window_time() - p.item_switch_time < 0.3f) return; // the switch animation shows nothing
    float height = p.pos_smooth[1];
    p.pos_smooth[1] = camera_view_height;
    if (camera_mode == CAMERAMODE_FPS) glDepthRange(0, 0.05);
    matrix_push(matrix_projection);
    vec3 down = {0, -0.25f, 0};
    glm_translate(matrix_projection, down);
    matrix_upload_projection();
    player_render(&p, local_player.id);
    matrix_pop(matrix_projection);
    glDepthRange(0, 1);
    p.pos_smooth[1] = height;
    matrix_upload_projection();
    matrix_upload();
}

// Everyone else in the game, culled by the view and the render distance.
void render_players() {
    const float reach = settings.render_distance + 2;
    for (int id = 0; id < PLAYERS_MAX; id++) {
        Player& p = match.players[id];
        if (!p.connected || p.team < 0 || id == local_player.id) continue;
        float dx = p.pos[0] - camera_x, dz = p.pos[2] - camera_z;
        if (!camera_box_in_frustum(p.pos[0], p.pos[1], p.pos[2], 1, 2) || dx * dx + dz * dz > reach * reach)
            continue;
        player_render(&p, id);
    }
    matrix_upload();
}

// A model at `pos` turned so that its forward axis (the length of tracers and casings) points along d.
void draw_pointed(Kv6Model* model, const float pos[3], float dx, float dy, float dz) {
    float length = sqrtf(dx * dx + dy * dy + dz * dz);
    if (!(length > 0)) return;
    kv6_draw_at(model, pos[0], pos[1], pos[2], atan2f(dx, dz), -asinf(dy / length), 0, 1, 255);
}

// A cartridge case follows the view it was fired along, tipping flat in its first half second.
void draw_casing(const Particle& casing, float age) {
    Kv6Model* model = model_casing(casing.type);
    float m = std::max(0.0f, 1 - age * 2);
    if (model)
        draw_pointed(model, casing.pos, casing.orientation[0], m * casing.orientation[1],
                     casing.orientation[2]);
}

} // namespace

void render_objectives() {
    if (match.gamemode == GAMEMODE_CTF) {
        for (int t = 0; t < 2; t++)
            if (!(match.ctf.intel_flags & (1 << t))) draw_objective(&model_intel, match.ctf.intel[t].pos, t);
        for (int t = 0; t < 2; t++)
            if (match.ctf.base[t][0] > 0 || match.ctf.base[t][1] > 0)
                draw_objective(&model_territory, match.ctf.base[t], t);
    } else if (match.gamemode == GAMEMODE_TC) {
        // No owner (−1) reads as 255 and is capped to 2, which draws the team voxels black.
        for (int i = 0; i < match.tc.territory_count && i < 16; i++) {
            const Territory& territory = match.tc.territories[i];
            draw_objective(&model_territory, territory.pos, std::min(int(uint8_t(territory.team)), 2));
        }
    }
    matrix_upload();
}

bool render_zoomed() {
    const Player* p = viewed_player();
    return p && p->connected && p->alive && p->held_tool == TOOL_GUN && (p->input_fire & FIRE_SECONDARY) &&
           !(p->input_keys & INPUT_SPRINT);
}

void render_camera_cell(float x, float height, float z, int cell[3]) {
    cell[0] = int(floorf(x));
    cell[1] = int(floorf(z));
    cell[2] = int(floorf(63.0f - height));
}

void render_world() {
    // Opaque first, so that the depth test hides what the chunks cover; then the effects over them.

    // The chunks.
    glShadeModel(settings.ambient_occlusion ? GL_SMOOTH : GL_FLAT);
    matrix_upload();
    long before = draw_stats.quads;
    chunk_draw_visible(camera_x, camera_z);
    world_quads = draw_stats.quads - before;

    // GL fog applies to everything drawn after the chunks.
    if (settings.smooth_fog) {
        glFogi(GL_FOG_MODE, GL_EXP2);
        glFogf(GL_FOG_DENSITY, 0.015f);
        const float color[4] = {match.fog_color[0], match.fog_color[1], match.fog_color[2], 1};
        glFogfv(GL_FOG_COLOR, color);
        glEnable(GL_FOG);
    }

    // Models and effects are lit by light 0 from here on.
    glShadeModel(GL_FLAT);
    const float half[4] = {0.5f, 0.5f, 0.5f, 1};
    glLightfv(GL_LIGHT0, GL_AMBIENT, half);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, half);
    matrix_upload();

    // The cube particles in one batch; cartridge cases as their models.
    tesselator_clear(&particle_tesselator);
    particles_draw(&particle_tesselator, camera_x, camera_z, settings.render_distance, draw_casing);
    matrix_upload();
    tesselator_draw(&particle_tesselator);

    // Tracers along their flight, then the grenades.
    tracers_draw([](const Tracer& t) {
        if (Kv6Model* model = model_tracer(t.weapon))
            draw_pointed(model, t.pos, t.velocity[0], t.velocity[1], t.velocity[2]);
    });
    locked_array_each(&grenades, [](const Grenade& g) {
        kv6_draw_at(&model_grenade, g.pos[0], g.pos[1], g.pos[2], 0, 0, 0, 1, 255);
    });

    render_block_damage(window_time());

    render_objectives();
}

void render_frame() {
    const bool loading = map_transfer.map_loading;
    world_quads = 0;
    if (loading)
        glClearColor(0, 0, 0, 1);
    else
        glClearColor(match.fog_color[0], match.fog_color[1], match.fog_color[2], 1);

    // Screens without the world cover the window themselves.
    if (hud_current->shows_world) {
        glEnable(GL_DEPTH_TEST);
        glDepthRange(0, 1);
        chunk_apply_results();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

        // Lens, view, and light 0 as a direction in world axes (given with the view loaded).
        world_projection();
        const float light0[4] = {0, -1, 1, 0};
        glLightfv(GL_LIGHT0, GL_POSITION, light0);
        camera_update_frustum();

        // While a map arrives the screen stays black.
        if (!loading) {
            const float r = settings.render_distance;
            model_frame = {{match.fog_color[0], match.fog_color[1], match.fog_color[2]},
                           {camera_x, camera_y, camera_z},
                           1 / r};
            if (settings.smooth_fog)
                smooth_fog_begin(r);
            else
                texture_fog_begin(r);

            render_world();

            render_tool_outlines();

            // The first-person item, the others.
            render_local_player();
            render_players();

            // The falling structures, translucent.
            glm_mat4_identity(matrix_model);
            matrix_upload();
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            matrix_push(matrix_model);
            locked_array_update(&falling_structures, [](FallingStructure& s) {
                falling_draw(&s);
                return false;
            });
            matrix_pop(matrix_model);
            glDisable(GL_BLEND);

            // A camera inside a block shows only the fog colour.
            if (camera_inside_block()) glClear(GL_COLOR_BUFFER_BIT);

            if (settings.smooth_fog)
                smooth_fog_end();
            else
                texture_fog_end();
            model_frame.dist_factor = 0; // models of the screens' own overlays are not fogged
        }
    }

    if (hud_current->draw_3d) hud_current->draw_3d();

    matrix_begin_2d();
    draw_screen_2d();

    if (settings.multisamples >= 1) glEnable(GL_MULTISAMPLE);
    draw_cost_frame_end(window_time(), world_quads);
}
