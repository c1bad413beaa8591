// SPDX-License-Identifier: GPL-3.0-or-later
// tesselator.cpp -- quad collection and the face table (no OpenGL here)
#include "render/tesselator.h"

#include "core/log.h"

#include <cstdlib>
#include <vector>

// Collects quads into growable CPU arrays and can reorder them by face direction; it also decides
// which kind of GPU storage draw buffers use. A tesselator goes through tesselator_create, then
// face or quad appends that call tesselator_grow when full, then tesselator_clear for reuse or
// tesselator_free. The vertex type and normals flag chosen at creation fix the array layouts, so
// later calls must match them.
Tesselator damage_tesselator;
Tesselator particle_tesselator;

namespace {
size_t vertex_bytes_per_quad(int vertex_type) {
    return vertex_type == VERTEX_FLOAT ? 12 * sizeof(float) : 12 * sizeof(int16_t);
}
} // namespace

// Overwrites the three pointers without freeing them, so a tesselator already in use needs
// tesselator_free first.
void tesselator_create(Tesselator* t, int vertex_type, bool with_normals) {
    t->quad_count = 0;
    t->capacity = TESSELATOR_INITIAL_QUADS;
    t->has_normals = with_normals;
    t->vertex_type = vertex_type;
    tesselator_set_color(t, 255, 255, 255, 255);
    tesselator_set_normal(t, 0, 0, 0);
    t->vertices = gw_malloc(vertex_bytes_per_quad(vertex_type) * t->capacity);
    t->colors = static_cast<uint8_t*>(gw_malloc(16 * size_t(t->capacity)));
    t->normals = with_normals ? static_cast<int8_t*>(gw_malloc(12 * size_t(t->capacity))) : nullptr;
}

// Growth is reported under the name of the public operation that triggers it.
#define grow_realloc(ptr, size)                                                                              \
    log_checked_alloc(realloc((ptr), (size)), (size), "tesselator_check_space", __LINE__)

// Doubling needs a nonzero capacity: after tesselator_free has left 0, tesselator_create must run
// before quads are added again.
void tesselator_grow(Tesselator* t) {
    t->capacity *= 2;
    t->vertices = grow_realloc(t->vertices, vertex_bytes_per_quad(t->vertex_type) * t->capacity);
    t->colors = static_cast<uint8_t*>(grow_realloc(t->colors, 16 * size_t(t->capacity)));
    if (t->has_normals) t->normals = static_cast<int8_t*>(grow_realloc(t->normals, 12 * size_t(t->capacity)));
}

void tesselator_add_cube_face(Tesselator* t, int face, float x, float y, float z, float size) {
    float coords[12];
    tesselator_face_coords<float>(face, x, y, z, size, size, size, coords);
    tesselator_add_quad_float(t, coords);
}

void tesselator_add_box_face(Tesselator* t, int face, int16_t x, int16_t y, int16_t z, int16_t sx, int16_t sy,
                             int16_t sz) {
    int16_t coords[12];
    tesselator_face_coords<int16_t>(face, x, y, z, sx, sy, sz, coords);
    tesselator_add_quad_int16(t, coords);
}

void tesselator_clear(Tesselator* t) {
    t->quad_count = 0;
}

void tesselator_free(Tesselator* t) {
    free(t->vertices);
    free(t->colors);
    free(t->normals);
    t->vertices = nullptr;
    t->colors = nullptr;
    t->normals = nullptr;
    t->quad_count = t->capacity = 0;
}

bool drawbuffer_gl_above_1 = false;

// atoi stops at the first character after the leading digits, so "4.5 ..." gives 4 (true) and
// "1.5" gives 1 (false); null or text without a leading number gives false.
bool drawbuffer_version_above_1(const char* version) {
    return version && atoi(version) > 1;
}

int drawbuffer_storage_choice(bool gl_above_1, int force_displaylist) {
    return gl_above_1 && !force_displaylist ? DRAWBUFFER_BUFFER_OBJECT : DRAWBUFFER_DISPLAY_LIST;
}

// A stable counting sort: one pass classifies and counts, a second copies each quad to its face's
// next slot.
void tesselator_group_by_face(Tesselator* t, uint32_t start[7]) {
    const int16_t* v = static_cast<const int16_t*>(t->vertices);
    std::vector<uint8_t> face(t->quad_count);
    uint32_t count[6] = {};
    for (unsigned q = 0; q < t->quad_count; q++) {
        int f = tesselator_quad_face(v + 12 * q);
        face[q] = uint8_t(f < 0 ? 0 : f);
        count[face[q]]++;
    }
    uint32_t next[6];
    start[0] = 0;
    for (int f = 0; f < 6; f++) {
        // Running sums: counts 2, 0, 3 give starts 0, 2, 2, 5, an empty face having equal bounds.
        // `next` is a separate copy because the copying pass advances it.
        next[f] = start[f];
        start[f + 1] = start[f] + count[f];
    }
    Tesselator sorted;
    tesselator_create(&sorted, VERTEX_INT16, t->has_normals);
    while (sorted.capacity < t->quad_count) tesselator_grow(&sorted);
    sorted.quad_count = t->quad_count;
    for (unsigned q = 0; q < t->quad_count; q++) {
        uint32_t to = next[face[q]]++;
        memcpy(static_cast<int16_t*>(sorted.vertices) + 12 * to, v + 12 * q, 12 * sizeof(int16_t));
        memcpy(sorted.colors + 16 * to, t->colors + 16 * q, 16);
        if (t->has_normals) memcpy(sorted.normals + 12 * to, t->normals + 12 * q, 12);
    }
    sorted.color[0] = t->color[0], sorted.color[1] = t->color[1], sorted.color[2] = t->color[2];
    sorted.color[3] = t->color[3];
    // Freed only now because `v` still pointed into the old arrays; the assignment then hands the
    // sorted arrays to `t`, so `sorted` must not be freed.
    tesselator_free(t);
    *t = sorted;
}
