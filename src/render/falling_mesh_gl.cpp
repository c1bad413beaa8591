// SPDX-License-Identifier: GPL-3.0-or-later
// falling_mesh_gl.cpp -- uploading, drawing and releasing falling structures' meshes (main thread)
#include "render/falling_mesh.h"

#include "render/matrix.h"

#include <GL/glew.h>

#include <cstdlib>

// Handles the GL side of a falling structure's mesh: the first draw moves the tesselator's arrays
// into a draw buffer, and `uploaded` records which of the two holds the data, so that the release
// frees just that one.
void falling_mesh_free(FallingMesh* mesh) {
    if (!mesh) return;
    if (mesh->uploaded)
        drawbuffer_release(&mesh->buffer);
    else
        tesselator_free(&mesh->tesselator);
    free(mesh);
}

void falling_draw(FallingStructure* s) {
    FallingMesh* mesh = s->mesh;
    if (!mesh) return;
    glm_mat4_identity(matrix_model);
    vec3 at = {s->position[0], s->position[1], s->position[2]};
    glm_translate(matrix_model, at);
    vec3 x_axis = {1, 0, 0}, y_axis = {0, 1, 0};
    // cglm multiplies on the right, so a vertex is turned about y first, then about x, and only
    // then moved to the position.
    glm_rotate(matrix_model, glm_rad(s->rotation_x), x_axis);
    glm_rotate(matrix_model, glm_rad(s->rotation_y), y_axis);
    matrix_upload();
    if (!mesh->uploaded) {
        mesh->uploaded = true;
        Tesselator* t = &mesh->tesselator;
        drawbuffer_create(&mesh->buffer, true, false);
        drawbuffer_upload(&mesh->buffer, int(4 * t->quad_count), MESH_QUADS_FLOAT, t->colors, t->vertices,
                          nullptr);
        // The arrays are gone from here on; `uploaded` keeps falling_mesh_free from releasing them
        // a second time.
        tesselator_free(t);
    }
    // Depth first, then colour: of the translucent faces only the front surface shows.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    drawbuffer_draw(&mesh->buffer, MESH_QUADS_FLOAT);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    drawbuffer_draw(&mesh->buffer, MESH_QUADS_FLOAT);
}
