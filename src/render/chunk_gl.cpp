// SPDX-License-Identifier: GPL-3.0-or-later
// chunk_gl.cpp -- uploading finished chunk meshes and drawing the visible chunks (main thread)
#include "render/chunk.h"

#include "gfx/texture.h"
#include "render/matrix.h"

#include <GL/glew.h>

#include <cstring>

namespace {

// Replaces the chunk's mesh, height and group table together, then copies the overview tile into
// the kept pixels and the texture, each only if present.
void upload_result(Chunk* chunk, const ChunkResult* result) {
    if (!chunk->has_mesh) {
        drawbuffer_create(&chunk->mesh, true, false);
        chunk->has_mesh = true;
    }
    chunk->height = result->height;
    // Must change together with the mesh: draw_groups turns these quad numbers into vertex ranges
    // of whatever was uploaded last.
    memcpy(chunk->group_start, result->group_start, sizeof chunk->group_start);
    const Tesselator& t = result->tesselator;
    drawbuffer_upload(&chunk->mesh, int(4 * t.quad_count), MESH_QUADS_INT16, t.colors, t.vertices, nullptr);
    // World z becomes the overview's row, so chunk cx 3, cz 2 fills the 16 × 16 pixels from (48,
    // 32).
    int x = CHUNK_SIZE * chunk->cx, y = CHUNK_SIZE * chunk->cz;
    if (tex_map_overview.pixels) // the kept copy stays what the texture shows
        for (int row = 0; row < CHUNK_SIZE; row++)
            memcpy(tex_map_overview.pixels + 4 * (size_t(y + row) * TEXTURE_OVERVIEW_SIZE + size_t(x)),
                   result->overview + 4 * CHUNK_SIZE * row, 4 * CHUNK_SIZE);
    if (tex_map_overview.gl_name) {
        glBindTexture(GL_TEXTURE_2D, tex_map_overview.gl_name);
        glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, CHUNK_SIZE, CHUNK_SIZE, GL_RGBA, GL_UNSIGNED_BYTE,
                        result->overview);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
}

// The groups in `groups` as vertex ranges of the chunk's mesh, neighbouring groups joined.
void draw_groups(Chunk* chunk, unsigned groups) {
    // Each group adds at most one range, so MESH_GROUPS entries are enough.
    int first[MESH_GROUPS], count[MESH_GROUPS], n = 0;
    for (int g = 0; g < MESH_GROUPS; g++) {
        if (!(groups >> g & 1)) continue;
        int from = int(4 * chunk->group_start[g]), to = int(4 * chunk->group_start[g + 1]);
        if (to <= from) continue;
        // With group_start 0, 5, 9, groups 0 and 1 cover vertices 0 to 20 and 20 to 36 and become
        // one range of 36. An unselected group that holds quads leaves a gap and starts a new
        // range; an empty one does not.
        if (n > 0 && first[n - 1] + count[n - 1] == from) {
            count[n - 1] += to - from;
        } else {
            first[n] = from, count[n] = to - from;
            n++;
        }
    }
    if (n > 0) drawbuffer_draw_ranges(&chunk->mesh, MESH_QUADS_INT16, first, count, n);
}

} // namespace

void chunk_apply_results() {
    chunk_apply_results_with(upload_result);
}

void chunk_draw_visible(float camera_x, float camera_z) {
    static ChunkVisible visible[CHUNK_VISIBLE_MAX]; // main thread only
    int n = chunk_visible_list(camera_x, camera_z, visible);
    for (int i = 0; i < n; i++) {
        // Saved and restored per chunk, so that one chunk's shift does not add to the next.
        matrix_push(matrix_model);
        vec3 offset = {512.0f * float(visible[i].offset_x), 0.0f, 512.0f * float(visible[i].offset_z)};
        glm_translate(matrix_model, offset);
        matrix_upload();
        draw_groups(visible[i].chunk, visible[i].groups);
        matrix_pop(matrix_model);
    }
}
