// SPDX-License-Identifier: GPL-3.0-or-later
// render_tools.cpp -- the frame renderer's tool feedback: the block damage overlay, the outline of the
// block or block line about to be built and of the block the spade would strike, muted when out of reach
#include "app/render.h"

#include "game/camera.h"
#include "game/player.h"
#include "game/weapons.h"
#include "render/matrix.h"
#include "render/tesselator.h"
#include "world/map.h"

#include <GL/glew.h>

#include <algorithm>
#include <vector>

namespace {

// The 12 edges of the unit cube at a cell, as 24 line vertices.
void add_cube_edges(std::vector<int16_t>* out, const int cell[3]) {
    // Each row holds the two corner offsets of one edge: first four edges along x, then four along
    // y, then four along z.
    static const int8_t EDGES[12][2][3] = {
        {{0, 0, 0}, {1, 0, 0}}, {{0, 1, 0}, {1, 1, 0}}, {{0, 0, 1}, {1, 0, 1}}, {{0, 1, 1}, {1, 1, 1}},
        {{0, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {1, 1, 0}}, {{0, 0, 1}, {0, 1, 1}}, {{1, 0, 1}, {1, 1, 1}},
        {{0, 0, 0}, {0, 0, 1}}, {{1, 0, 0}, {1, 0, 1}}, {{0, 1, 0}, {0, 1, 1}}, {{1, 1, 0}, {1, 1, 1}},
    };
    for (const auto& edge : EDGES)
        for (const auto& end : edge)
            for (int i = 0; i < 3; i++) out->push_back(int16_t(cell[i] + end[i]));
}

// Outlines show farther than the tools reach, in a muted colour: a player sees why a click does nothing.
constexpr float OUTLINE_SHOWN_SQUARED = 16 * 16;
constexpr float MUTED = 0.45f; // grey of an outline out of reach

void draw_edges(const std::vector<int16_t>& vertices) {
    matrix_upload();
    glLineWidth(1);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_SHORT, 0, vertices.data());
    glDrawArrays(GL_LINES, 0, GLsizei(vertices.size() / 3));
    glDisableClientState(GL_VERTEX_ARRAY);
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
}

float camera_distance_squared(const int cell[3]) {
    float dx = float(cell[0]) + 0.5f - camera_x, dy = float(cell[1]) + 0.5f - camera_y,
          dz = float(cell[2]) + 0.5f - camera_z;
    return dx * dx + dy * dy + dz * dz;
}

// The local player with the spade in first person: the block its swing would strike, in reach or not.
void render_spade_outline() {
    if (camera_mode != CAMERAMODE_FPS || match.players[local_player.id].held_tool != TOOL_SPADE) return;
    float dir[3], origin[3] = {camera_x, camera_y, camera_z};
    camera_direction(dir);
    const MapRaycastResult* hit = map_raycast(MAP_RAYCAST_BLOCK, origin, dir);
    if (!hit) return;
    const int cell[3] = {hit->x, hit->height, hit->z};
    float d2 = camera_distance_squared(cell);
    if (d2 >= OUTLINE_SHOWN_SQUARED) return;
    // The swing reaches SPADE_RAY_LENGTH from the eye to the block's face; the two bottom layers never
    // break.
    float nearest = 0;
    for (int i = 0; i < 3; i++) {
        float d = std::max({float(cell[i]) - origin[i], 0.0f, origin[i] - float(cell[i] + 1)});
        nearest += d * d;
    }
    bool reach = nearest < SPADE_RAY_LENGTH * SPADE_RAY_LENGTH && cell[1] > 1;
    std::vector<int16_t> vertices;
    add_cube_edges(&vertices, cell);
    if (reach)
        glColor3f(1, 1, 1);
    else
        glColor3f(MUTED, MUTED, MUTED);
    draw_edges(vertices);
}

} // namespace

// Darkens faces that are already on screen: a translucent black box goes over each damaged block,
// and the equal-depth test keeps only pixels at exactly the depth drawn before. The chunks must
// therefore be in the depth buffer first, with matching vertex positions.
void render_block_damage(float now) {
    glm_mat4_identity(matrix_model);
    matrix_upload();
    glDepthFunc(GL_EQUAL);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    tesselator_clear(&damage_tesselator);
    if (block_damage.buckets) {
        std::vector<uint32_t> gone;
        hashtable_each(&block_damage, [&](uint32_t key, const BlockDamage& entry) {
            // The key packs z from bit 20 up, x in bits 8 to 19 and height in the low 8 bits. Key
            // 0x00A01405 gives z 10, x 20, height 5, and the map is asked about depth 63 − 5 = 58.
            int z = int(key >> 20), x = int(key >> 8 & 0xFFF), height = int(key & 0xFF);
            if (now - entry.last_hit > 10 || !map_is_solid(x, z, 63 - height)) {
                // Only noted here, because a removal can shrink the table while it is being
                // walked.
                gone.push_back(key);
                return;
            }
            // Opacity grows with damage: 40 gives 76.5, cut to 76, and 100 gives 191, so the block
            // still shows through.
            tesselator_set_color(&damage_tesselator, 0, 0, 0, uint8_t(entry.damage * 1.9125f));
            for (int face : {4, 5, 0, 1, 3, 2})
                tesselator_add_box_face(&damage_tesselator, face, int16_t(x), int16_t(height), int16_t(z), 1,
                                        1, 1);
        });
        for (uint32_t key : gone) hashtable_remove(&block_damage, key); // an emptied table shrinks
    }
    tesselator_draw(&damage_tesselator);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_BLEND);
    matrix_upload();
}

void render_block_outline() {
    bool local_view = camera_mode == CAMERAMODE_FPS;
    const Player* viewer = local_view ? &match.players[local_player.id] : nullptr;
    if (!viewer && (camera_mode == CAMERAMODE_SPECTATOR || camera_mode == CAMERAMODE_BODYVIEW) &&
        follow_first_person && follow_player >= 0 && follow_player < PLAYERS_MAX)
        viewer = &match.players[follow_player];
    if (!viewer || viewer->held_tool != TOOL_BLOCK || (viewer->input_keys & INPUT_SPRINT)) return;

    int target[3];
    bool found = local_view ? block_target(target) : block_target_along(viewer->orientation_smooth, target);
    if (!found || camera_distance_squared(target) >= OUTLINE_SHOWN_SQUARED) return;
    bool reach = block_target_in_reach(target);

    std::vector<int16_t> vertices;
    int cells = 1;
    if (reach && local_view && weapon_state.block_line_active && (viewer->input_fire & FIRE_SECONDARY)) {
        const int* s = weapon_state.block_line_start;
        int start[3] = {s[0], s[2], 63 - s[1]}, end[3] = {target[0], target[2], 63 - target[1]};
        int line[MAP_BLOCK_LINE_MAX][3];
        cells = map_block_line(start, end, line);
        for (int i = cells - 1; i >= 0; i--) {
            int world[3] = {line[i][0], 63 - line[i][2], line[i][1]};
            add_cube_edges(&vertices, world);
        }
    } else {
        add_cube_edges(&vertices, target);
    }
    if (vertices.empty()) return;
    int available = local_view ? local_player.blocks : 50;
    if (!reach)
        glColor3f(MUTED, MUTED, MUTED);
    else if (available >= cells)
        glColor3f(1, 1, 1);
    else
        glColor3f(1, 0, 0);
    draw_edges(vertices);
}

void render_tool_outlines() {
    render_block_outline();
    render_spade_outline();
}
