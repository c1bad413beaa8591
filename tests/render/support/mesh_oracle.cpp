// SPDX-License-Identifier: GPL-3.0-or-later
// mesh_oracle.cpp -- slow, literal meshing for comparisons
#include "mesh_oracle.h"

#include <cmath>
#include <cstring>

namespace {

// Builds the mesh of a list of blocks by asking the world about one cell at a time. For each entry
// the key gives the position, a diagonal walk gives the shadow, and each face with an open
// neighbour goes to the tesselator, either in one colour or with a colour per vertex. Map cells
// count z downwards from the top layer, while faces work in world axes (x, height, map y), and the
// two meet in the height conversion 63 - z. Horizontal coordinates wrap at 512, so -1 reads column
// 511.
bool rule_solid(const OracleWorld& w, int x, int y, int z) {
    if (z < 0) return false; // above the top layer
    if (z > 63) return true; // below the bottom layer
    return w.solid(x & 511, y & 511, z);
}

uint8_t shade(int channel, double factor) {
    return uint8_t(std::trunc(channel * factor));
}

// World-axis description of the six faces: code, outward normal (x, height, z), factor.
struct Face {
    int code;
    int n[3];
    double factor;
};
const Face FACES[6] = {
    {FACE_NEG_Z, {0, 0, -1}, 0.875}, {FACE_POS_Z, {0, 0, 1}, 0.625}, {FACE_NEG_X, {-1, 0, 0}, 0.75},
    {FACE_POS_X, {1, 0, 0}, 0.75},   {FACE_POS_Y, {0, 1, 0}, 1.0},   {FACE_NEG_Y, {0, -1, 0}, 0.5},
};

// Solid test of a world cell (x, height, z).
bool world_solid(const OracleWorld& w, int x, int h, int z) {
    // Height 0 is map layer 63; height 64 becomes z = -1 and counts as air.
    return rule_solid(w, x, z, 63 - h);
}

} // namespace

void oracle_mesh_blocks(const OracleWorld& w, const std::vector<MeshEntry>& entries, bool ao, Tesselator* t,
                        int* height) {
    int max_h = 0;
    for (const MeshEntry& e : entries) {
        // Key layout: z in the low 8 bits, x in the next 12, y from bit 20 up.
        int z = int(e.key & 0xFF), x = int(e.key >> 8 & 0xFFF), y = int(e.key >> 20);
        int h = 63 - z;
        max_h = std::max(max_h, h);
        // Solid cells on the diagonal towards smaller y and z darken the block, nearer ones more:
        // k = 1 takes 18, k = 9 takes 2. All nine take 90, so v stays within 37 to 127.
        int v = 127;
        if (z != 0)
            for (int k = 1; k <= 9 && z - k >= 0; k++)
                if (rule_solid(w, x, y - k, z - k)) v -= 20 - 2 * k;
        // s = v / 127, applied exactly.
        int r = int(e.color >> 16 & 0xFF) * v / 127, g = int(e.color >> 8 & 0xFF) * v / 127,
            b = int(e.color & 0xFF) * v / 127;
        const int block[3] = {x, h, y}; // world
        for (const Face& f : FACES) {
            int nb[3] = {block[0] + f.n[0], block[1] + f.n[1], block[2] + f.n[2]};
            if (world_solid(w, nb[0], nb[1], nb[2])) continue;
            if (!ao) {
                tesselator_set_color(t, shade(r, f.factor), shade(g, f.factor), shade(b, f.factor), 255);
                tesselator_add_box_face(t, f.code, int16_t(x), int16_t(h), int16_t(y), 1, 1, 1);
                continue;
            }
            int16_t coords[12];
            tesselator_face_coords<int16_t>(f.code, int16_t(x), int16_t(h), int16_t(y), 1, 1, 1, coords);
            uint8_t colors[16];
            for (int vtx = 0; vtx < 4; vtx++) {
                const int p[3] = {coords[3 * vtx], coords[3 * vtx + 1], coords[3 * vtx + 2]};
                // The cells of the neighbour's layer whose unit boxes contain the vertex.
                int edges = 0, corner = 0, solid_edges = 0;
                for (int a = -1; a <= 1; a++) {
                    for (int c = -1; c <= 1; c++) {
                        // The two axes without a normal component span the face; a and c step
                        // along them within the neighbour's layer.
                        int q[3] = {nb[0], nb[1], nb[2]};
                        int axis_a = -1, axis_c = -1, k = 0;
                        for (int axis = 0; axis < 3; axis++) {
                            if (f.n[axis] != 0) continue;
                            (k++ == 0 ? axis_a : axis_c) = axis;
                        }
                        q[axis_a] += a;
                        q[axis_c] += c;
                        if (a == 0 && c == 0) continue;
                        bool touches = true;
                        for (int axis = 0; axis < 3; axis++)
                            if (f.n[axis] == 0)
                                touches = touches && q[axis] <= p[axis] && p[axis] <= q[axis] + 1;
                        if (!touches) continue;
                        bool s = world_solid(w, q[0], q[1], q[2]);
                        if (a != 0 && c != 0) {
                            corner += s;
                        } else {
                            edges++;
                            solid_edges += s;
                        }
                    }
                }
                // A vertex of a unit face touches two edge cells and one corner cell besides the
                // neighbour itself.
                if (edges != 2) abort(); // geometry slip in the oracle itself
                // Two solid edges give 0.25 whatever the corner holds; one edge plus the corner
                // gives 0.5.
                double occlusion = solid_edges == 2 ? 0.25 : 1.0 - 0.25 * (solid_edges + corner);
                // The product is truncated once. With r = 9 and both factors 0.75 this gives 5,
                // whereas truncating after each factor would give 4.
                colors[4 * vtx + 0] = uint8_t(std::trunc(r * f.factor * occlusion));
                colors[4 * vtx + 1] = uint8_t(std::trunc(g * f.factor * occlusion));
                colors[4 * vtx + 2] = uint8_t(std::trunc(b * f.factor * occlusion));
                colors[4 * vtx + 3] = 255;
            }
            tesselator_add_quad_colored(t, coords, colors);
        }
    }
    *height = max_h + 1;
}
