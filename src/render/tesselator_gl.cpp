// SPDX-License-Identifier: GPL-3.0-or-later
// tesselator_gl.cpp -- drawing tesselators from client arrays and the GPU-side draw buffers
#include "render/tesselator.h"

#include "core/config.h"
#include "render/draw_cost.h"

#include <GL/glew.h>

namespace {

// Draws quads from client memory and keeps meshes on the GPU, either as buffer objects or as
// display lists. An upload compares the storage wanted now with the one the buffer was named for
// and renames it if they differ; drawing and deleting follow the recorded storage alone. In a
// buffer object the positions, colours and normals lie one after another, and upload and draw
// compute the same offsets from the vertex count. Successful draws add to the shared draw_stats.
int current_storage() {
    return drawbuffer_storage_choice(drawbuffer_gl_above_1, settings.force_displaylist);
}

int vertex_size(int mesh_mode) {
    return mesh_mode == MESH_QUADS_INT16 ? 3 * int(sizeof(GLshort)) : 3 * int(sizeof(GLfloat));
}

GLenum vertex_gl_type(int mesh_mode) {
    return mesh_mode == MESH_QUADS_INT16 ? GL_SHORT : GL_FLOAT;
}

GLenum primitive(int mesh_mode) {
    return mesh_mode == MESH_POINTS_FLOAT ? GL_POINTS : GL_QUADS;
}

// Overwrites both names without deleting them, so an existing object must go through delete_name
// first. Capacity 0 makes the next non-empty upload allocate the buffer object's store.
void name_buffer(DrawBuffer* b, int storage) {
    b->storage = uint8_t(storage);
    b->list = 0;
    b->buffer = 0;
    b->capacity = 0;
    if (storage == DRAWBUFFER_BUFFER_OBJECT)
        glGenBuffers(1, &b->buffer);
    else
        b->list = glGenLists(1);
}

// Must run while `storage` still tells the kind of the current name. Zeroing the names makes a
// second call do nothing.
void delete_name(DrawBuffer* b) {
    if (b->storage == DRAWBUFFER_BUFFER_OBJECT) {
        if (b->buffer) glDeleteBuffers(1, &b->buffer);
    } else if (b->list) {
        glDeleteLists(b->list, 1);
    }
    b->list = 0;
    b->buffer = 0;
}

} // namespace

void tesselator_draw(Tesselator* t) {
    glEnableClientState(GL_VERTEX_ARRAY);
    // The pointers are client memory addresses only while no buffer is bound to GL_ARRAY_BUFFER,
    // which is why the upload and bind_arrays both end by binding 0.
    glVertexPointer(3, t->vertex_type == VERTEX_FLOAT ? GL_FLOAT : GL_SHORT, 0, t->vertices);
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, t->colors);
    if (t->has_normals) {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_BYTE, 0, t->normals);
    }
    glDrawArrays(GL_QUADS, 0, GLsizei(4 * t->quad_count));
    draw_stats.quads += long(t->quad_count);
    draw_stats.draw_calls++;
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    if (t->has_normals) glDisableClientState(GL_NORMAL_ARRAY);
}

void drawbuffer_create(DrawBuffer* b, bool has_colors, bool has_normals) {
    b->vertex_count = 0;
    b->has_colors = has_colors;
    b->has_normals = has_normals;
    name_buffer(b, current_storage());
}

// `colors` and `normals` are read only if the matching flag was set at creation. Both storage
// kinds copy the data, so the caller may free its arrays afterwards.
void drawbuffer_upload(DrawBuffer* b, int count, int mesh_mode, const void* colors, const void* vertices,
                       const void* normals) {
    int storage = current_storage();
    if (storage != b->storage) {
        delete_name(b);
        name_buffer(b, storage);
    }
    // Read after a possible rename, which resets it to 0, and before the capacity is raised below;
    // otherwise the growth test would never see a larger count.
    int previous_capacity = b->capacity;
    b->vertex_count = count;
    if (count > b->capacity) b->capacity = count;

    if (storage == DRAWBUFFER_BUFFER_OBJECT) {
        GLsizeiptr vsize = vertex_size(mesh_mode);
        GLsizeiptr csize = b->has_colors ? 4 : 0;
        GLsizeiptr nsize = b->has_normals ? 3 : 0;
        glBindBuffer(GL_ARRAY_BUFFER, b->buffer);
        if (count > previous_capacity)
            glBufferData(GL_ARRAY_BUFFER, count * (vsize + csize + nsize), nullptr, GL_STATIC_DRAW);
        if (count > 0) {
            // Blocks are packed by `count`, not capacity. Eight 16-bit vertices with colours and
            // normals put positions at byte 0, colours at 48 and normals at 80, 104 bytes in all;
            // a smaller later upload moves these offsets, so all blocks are written again.
            glBufferSubData(GL_ARRAY_BUFFER, 0, count * vsize, vertices);
            if (b->has_colors) glBufferSubData(GL_ARRAY_BUFFER, count * vsize, count * 4, colors);
            if (b->has_normals) glBufferSubData(GL_ARRAY_BUFFER, count * (vsize + csize), count * 3, normals);
        }
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        return;
    }

    glEnableClientState(GL_VERTEX_ARRAY);
    if (b->has_colors) glEnableClientState(GL_COLOR_ARRAY);
    if (b->has_normals) glEnableClientState(GL_NORMAL_ARRAY);
    // glNewList replaces the list's old contents, so a count of 0 leaves it empty. Client state
    // and pointer calls are not compiled into a list; glDrawArrays reads the arrays while
    // compiling and stores their vertices.
    glNewList(b->list, GL_COMPILE);
    if (count > 0) {
        glVertexPointer(3, vertex_gl_type(mesh_mode), 0, vertices);
        if (b->has_colors) glColorPointer(4, GL_UNSIGNED_BYTE, 0, colors);
        if (b->has_normals) glNormalPointer(GL_BYTE, 0, normals);
        glDrawArrays(primitive(mesh_mode), 0, count);
    }
    glEndList();
    glDisableClientState(GL_VERTEX_ARRAY);
    if (b->has_colors) glDisableClientState(GL_COLOR_ARRAY);
    if (b->has_normals) glDisableClientState(GL_NORMAL_ARRAY);
}

namespace {

// Binds the buffer object's arrays for drawing; false when there is nothing to draw.
bool bind_arrays(const DrawBuffer* b, int mesh_mode) {
    if (!b->buffer || b->vertex_count <= 0) return false;
    intptr_t vsize = vertex_size(mesh_mode);
    intptr_t csize = b->has_colors ? 4 : 0;
    intptr_t count = b->vertex_count;
    glEnableClientState(GL_VERTEX_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, b->buffer);
    glVertexPointer(3, vertex_gl_type(mesh_mode), 0, nullptr);
    if (b->has_colors) {
        glEnableClientState(GL_COLOR_ARRAY);
        // With a buffer bound, the pointer argument is a byte offset into it; this must match
        // where drawbuffer_upload put the colours.
        glColorPointer(4, GL_UNSIGNED_BYTE, 0, reinterpret_cast<const void*>(count * vsize));
    }
    if (b->has_normals) {
        glEnableClientState(GL_NORMAL_ARRAY);
        glNormalPointer(GL_BYTE, 0, reinterpret_cast<const void*>(count * (vsize + csize)));
    }
    // Each gl*Pointer call has already recorded the buffer it refers to, so the draw still reads
    // from it after this unbinding.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return true;
}

void unbind_arrays(const DrawBuffer* b) {
    glDisableClientState(GL_VERTEX_ARRAY);
    if (b->has_colors) glDisableClientState(GL_COLOR_ARRAY);
    if (b->has_normals) glDisableClientState(GL_NORMAL_ARRAY);
}

// Points count one each in the quad total, while 24 quad vertices count as 6.
void count_draw(int mesh_mode, long vertices) {
    draw_stats.quads += mesh_mode == MESH_POINTS_FLOAT ? vertices : vertices / 4;
    draw_stats.draw_calls++;
}

} // namespace

void drawbuffer_draw(DrawBuffer* b, int mesh_mode) {
    // The buffer's own storage decides, not the setting: until its next upload it keeps its old kind.
    if (b->storage != DRAWBUFFER_BUFFER_OBJECT) {
        if (b->list) {
            glCallList(b->list);
            count_draw(mesh_mode, b->vertex_count);
        }
        return;
    }
    if (!bind_arrays(b, mesh_mode)) return;
    glDrawArrays(primitive(mesh_mode), 0, GLsizei(b->vertex_count));
    count_draw(mesh_mode, b->vertex_count);
    unbind_arrays(b);
}

// `first` and `count` are in vertices, so a quad range starts and ends on multiples of 4.
void drawbuffer_draw_ranges(DrawBuffer* b, int mesh_mode, const int* first, const int* count, int n) {
    if (b->storage != DRAWBUFFER_BUFFER_OBJECT) {
        drawbuffer_draw(b, mesh_mode);
        return;
    }
    long vertices = 0;
    for (int i = 0; i < n; i++) vertices += count[i];
    // A zero total also covers `n` being 0; returning here leaves the client state and the
    // statistics untouched.
    if (vertices == 0 || !bind_arrays(b, mesh_mode)) return;
    if (n == 1)
        glDrawArrays(primitive(mesh_mode), first[0], count[0]);
    else
        glMultiDrawArrays(primitive(mesh_mode), first, count, n);
    count_draw(mesh_mode, vertices);
    unbind_arrays(b);
}

// Leaves no name behind, so draws do nothing until drawbuffer_create names the buffer again.
void drawbuffer_release(DrawBuffer* b) {
    delete_name(b);
    b->vertex_count = 0;
    b->capacity = 0;
}
