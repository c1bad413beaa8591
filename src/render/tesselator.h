// SPDX-License-Identifier: GPL-3.0-or-later
// tesselator.h -- quads collected on the CPU in GL's array layouts, and GPU-side draw buffers
#pragma once

#include <cstdint>
#include <cstring>

enum VertexType { VERTEX_INT16 = 0, VERTEX_FLOAT = 1 };
enum MeshMode { MESH_QUADS_INT16 = 0, MESH_QUADS_FLOAT = 1, MESH_POINTS_FLOAT = 2 };

// Face codes of the face operations; every face is counter-clockwise seen from outside.
enum CubeFace {
    FACE_NEG_X = 0,
    FACE_POS_X = 1,
    FACE_NEG_Y = 2,
    FACE_POS_Y = 3,
    FACE_NEG_Z = 4,
    FACE_POS_Z = 5
};

constexpr unsigned TESSELATOR_INITIAL_QUADS = 128;

/// Quads in three parallel arrays that glVertexPointer, glColorPointer and glNormalPointer read as
/// they are. Owned by one thread at a time; plain data so that it can travel through a channel.
struct Tesselator {
    void* vertices;  // 4 vertices × (x, y, z) per quad, int16_t or float by vertex_type
    uint8_t* colors; // 4 × RGBA per quad
    int8_t* normals; // 4 × (x, y, z) per quad, only with has_normals
    unsigned quad_count;
    unsigned capacity; // in quads
    bool has_normals;
    uint8_t color[4]; // given to every vertex of the next quads
    int8_t normal[3];
    int vertex_type;
};

// Reused every frame by the frame renderer: block damage overlays (16-bit) and particles (float).
// Created by init.
extern Tesselator damage_tesselator;
extern Tesselator particle_tesselator;

/// Empty tesselator with room for 128 quads; an allocation failure ends the program.
void tesselator_create(Tesselator* t, int vertex_type, bool with_normals);

/// Doubles the capacity and reallocates the arrays; an allocation failure ends the program.
void tesselator_grow(Tesselator* t);

/// Makes room for one more quad, doubling the capacity when full.
inline void tesselator_check_space(Tesselator* t) {
    if (t->quad_count >= t->capacity) tesselator_grow(t);
}

/// Sets the colour of the next quads.
inline void tesselator_set_color(Tesselator* t, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    t->color[0] = r, t->color[1] = g, t->color[2] = b, t->color[3] = a;
}

/// Sets the normal of the next quads.
inline void tesselator_set_normal(Tesselator* t, int8_t x, int8_t y, int8_t z) {
    t->normal[0] = x, t->normal[1] = y, t->normal[2] = z;
}

namespace tesselator_detail {
// Writes the current colour (and normal) to the four vertices of quad `q`.
inline void fill_attributes(Tesselator* t, unsigned q) {
    uint8_t* c = t->colors + 16 * q;
    for (int v = 0; v < 4; v++) memcpy(c + 4 * v, t->color, 4);
    if (t->has_normals) {
        int8_t* n = t->normals + 12 * q;
        for (int v = 0; v < 4; v++) memcpy(n + 3 * v, t->normal, 3);
    }
}
} // namespace tesselator_detail

/// Appends a quad of four 16-bit vertices (x, y, z each) in the given order, in the current colour.
inline void tesselator_add_quad_int16(Tesselator* t, const int16_t coords[12]) {
    tesselator_check_space(t);
    unsigned q = t->quad_count++;
    memcpy(static_cast<int16_t*>(t->vertices) + 12 * q, coords, 12 * sizeof(int16_t));
    tesselator_detail::fill_attributes(t, q);
}

/// Appends a quad of four float vertices in the current colour.
inline void tesselator_add_quad_float(Tesselator* t, const float coords[12]) {
    tesselator_check_space(t);
    unsigned q = t->quad_count++;
    memcpy(static_cast<float*>(t->vertices) + 12 * q, coords, 12 * sizeof(float));
    tesselator_detail::fill_attributes(t, q);
}

/// Appends a 16-bit quad whose vertices get the four given colours (RGBA bytes in memory order).
inline void tesselator_add_quad_colored(Tesselator* t, const int16_t coords[12], const uint8_t colors[16]) {
    tesselator_check_space(t);
    unsigned q = t->quad_count++;
    memcpy(static_cast<int16_t*>(t->vertices) + 12 * q, coords, 12 * sizeof(int16_t));
    memcpy(t->colors + 16 * q, colors, 16);
    if (t->has_normals) {
        int8_t* n = t->normals + 12 * q;
        for (int v = 0; v < 4; v++) memcpy(n + 3 * v, t->normal, 3);
    }
}

/// For each face code, its four vertices as 0/1 offsets along (x, y, z), scaled by the box's extent.
inline constexpr uint8_t TESSELATOR_FACE_CORNERS[6][4][3] = {
    {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}}, // −x
    {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}}, // +x
    {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, // −y (bottom)
    {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}}, // +y (top)
    {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, // −z
    {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}, // +z
};

/// The 12 coordinates of `face` of the box [x, x + sx] × [y, y + sy] × [z, z + sz].
template <typename T>
inline void tesselator_face_coords(int face, T x, T y, T z, T sx, T sy, T sz, T out[12]) {
    for (int v = 0; v < 4; v++) {
        const uint8_t* c = TESSELATOR_FACE_CORNERS[face][v];
        out[3 * v + 0] = T(x + (c[0] ? sx : T(0)));
        out[3 * v + 1] = T(y + (c[1] ? sy : T(0)));
        out[3 * v + 2] = T(z + (c[2] ? sz : T(0)));
    }
}

/// The face code of a 16-bit quad from its winding: the axis on which its four vertices agree, and the
/// sign of the normal (v1 − v0) × (v3 − v0) along it (every face is counter-clockwise seen from
/// outside); −1 for a degenerate quad.
inline int tesselator_quad_face(const int16_t v[12]) {
    int d1[3], d3[3];
    for (int a = 0; a < 3; a++) d1[a] = v[3 + a] - v[a], d3[a] = v[9 + a] - v[a];
    int n[3] = {d1[1] * d3[2] - d1[2] * d3[1], d1[2] * d3[0] - d1[0] * d3[2], d1[0] * d3[1] - d1[1] * d3[0]};
    for (int a = 0; a < 3; a++)
        if (n[a] != 0) return 2 * a + (n[a] > 0);
    return -1;
}

/// The face codes (bit f) of axis-aligned faces within the box [lo, hi] that can face an eye at `eye`
/// (same coordinates): a face toward −x at plane X faces the eye only when the eye's x < X, one toward
/// +x only when it is > X, and likewise on the other axes. A face turned away from the eye is culled by
/// the rasteriser anyway, so it need not be submitted.
inline unsigned tesselator_faces_toward(const float lo[3], const float hi[3], const float eye[3]) {
    unsigned faces = 0;
    for (int a = 0; a < 3; a++) {
        if (eye[a] < hi[a]) faces |= 1u << (2 * a);
        if (eye[a] > lo[a]) faces |= 1u << (2 * a + 1);
    }
    return faces;
}

/// Regroups a 16-bit tesselator's quads (with their colours and normals) by face code: `start[f]` …
/// `start[f + 1]` are the quads of face f. Degenerate quads go with face 0.
void tesselator_group_by_face(Tesselator* t, uint32_t start[7]);

/// Appends one float face of the cube [x, x + size]³ (corner at x, y, z).
void tesselator_add_cube_face(Tesselator* t, int face, float x, float y, float z, float size);

/// Appends one 16-bit face of the box [x, x + sx] × [y, y + sy] × [z, z + sz].
void tesselator_add_box_face(Tesselator* t, int face, int16_t x, int16_t y, int16_t z, int16_t sx, int16_t sy,
                             int16_t sz);

/// Draws the quads straight from the client arrays (main thread).
void tesselator_draw(Tesselator* t);

/// Forgets the quads; the arrays keep their capacity.
void tesselator_clear(Tesselator* t);

/// Frees the three arrays.
void tesselator_free(Tesselator* t);

enum DrawBufferStorage { DRAWBUFFER_DISPLAY_LIST = 0, DRAWBUFFER_BUFFER_OBJECT = 1 };

/// A mesh kept on the GPU. Each buffer remembers the storage its name was made for, so that a change
/// of `force_displaylist` while running never draws or deletes a name as the wrong kind of object.
struct DrawBuffer {
    unsigned list;    // display list name, in DRAWBUFFER_DISPLAY_LIST storage
    unsigned buffer;  // buffer object name, in DRAWBUFFER_BUFFER_OBJECT storage
    int vertex_count; // of the last upload: 4 per quad, 1 per point
    int capacity;     // vertices the buffer object is sized for; 0 when new
    uint8_t has_normals;
    uint8_t has_colors;
    uint8_t storage; // DrawBufferStorage of the current name
};

/// Whether the context offers buffer objects (its version's major number is above 1); set at start-up.
extern bool drawbuffer_gl_above_1;

/// True when a GL version string such as "4.5 (Compatibility Profile) Mesa 22.3.6" has a major
/// version above 1.
bool drawbuffer_version_above_1(const char* version);

/// The storage new uploads use: buffer objects when available and `force_displaylist` is off.
int drawbuffer_storage_choice(bool gl_above_1, int force_displaylist);

/// Names a new buffer in the current storage, capacity 0.
void drawbuffer_create(DrawBuffer* b, bool has_colors, bool has_normals);

/// Stores `count` vertices on the GPU; a buffer object is re-specified only when it must grow. When the
/// storage setting changed since the buffer was named, the old object is deleted and one of the new kind
/// is made first.
void drawbuffer_upload(DrawBuffer* b, int count, int mesh_mode, const void* colors, const void* vertices,
                       const void* normals);

/// Draws the last upload.
void drawbuffer_draw(DrawBuffer* b, int mesh_mode);

/// Draws `n` ranges of the last upload (first vertex, vertex count) in one call. A display list holds
/// its whole upload and draws all of it.
void drawbuffer_draw_ranges(DrawBuffer* b, int mesh_mode, const int* first, const int* count, int n);

/// Deletes the GPU object.
void drawbuffer_release(DrawBuffer* b);
