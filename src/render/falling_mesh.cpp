// SPDX-License-Identifier: GPL-3.0-or-later
// falling_mesh.cpp -- the outer faces of a falling structure, shaded per direction (no OpenGL here)
#include "render/falling_mesh.h"

#include "core/log.h"

#include <cstdlib>

namespace {

// Neighbour offset (x, height, z), the face it uncovers and the shade, in the order the faces are added.
struct FaceRule {
    int dx, dh, dz;
    int face;
    float factor;
};
constexpr FaceRule FACE_RULES[6] = {
    {0, -1, 0, FACE_NEG_Y, 0.5f}, {0, 1, 0, FACE_POS_Y, 1.0f},  {0, 0, -1, FACE_NEG_Z, 0.7f},
    {0, 0, 1, FACE_POS_Z, 0.6f},  {-1, 0, 0, FACE_NEG_X, 0.9f}, {1, 0, 0, FACE_POS_X, 0.8f},
};

} // namespace

FallingMesh* falling_mesh_build(FallingStructure* s) {
    auto* mesh = static_cast<FallingMesh*>(gw_malloc(sizeof(FallingMesh)));
    mesh->buffer = {};
    mesh->uploaded = false;
    tesselator_create(&mesh->tesselator, VERTEX_FLOAT, false);
    Tesselator* t = &mesh->tesselator;
    CollapseVoxels* voxels = &s->voxels;
    hashtable_each(voxels, [&](uint32_t cell, uint32_t color) {
        int x = collapse_cell_x(cell), h = collapse_cell_height(cell), z = collapse_cell_z(cell);
        float px = float(x) - s->centre[0], ph = float(h) - s->centre[1], pz = float(z) - s->centre[2];
        for (const FaceRule& r : FACE_RULES) {
            int nx = x + r.dx, nh = h + r.dh, nz = z + r.dz;
            // Cells off the map's edge are never part of the structure.
            bool inside = nx >= 0 && nx < 4096 && nh >= 0 && nh < 256 && nz >= 0 && nz < 4096;
            if (inside && hashtable_get(voxels, collapse_pack(nx, nh, nz))) continue;
            tesselator_set_color(t, uint8_t(float(color & 0xFF) * r.factor),
                                 uint8_t(float(color >> 8 & 0xFF) * r.factor),
                                 uint8_t(float(color >> 16 & 0xFF) * r.factor), FALLING_ALPHA);
            tesselator_add_cube_face(t, r.face, px, ph, pz, 1);
        }
    });
    return mesh;
}
