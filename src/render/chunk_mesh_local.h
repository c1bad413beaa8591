// SPDX-License-Identifier: GPL-3.0-or-later
// chunk_mesh_local.h -- the per-block meshing path, written once for any source of solid columns
#pragma once

#include "core/config.h"
#include "render/chunk_mesh.h"

#include <cstdint>
#include <cstring>

// A source gives, for chunk-local column (lx, ly) with lx in −1 … 16 and ly in −9 … 16, the 64 solid
// bits of the wrapped map column (bit z set: solid), and the chunk's colour entries sorted by key.
//   struct Source { int cx, cz; const MeshEntry* entries; int count; uint64_t column(int lx, int ly) const;
//   };

namespace chunk_mesh_detail {

constexpr int DEPTH = 64;
constexpr int SIDE = 16;

// Solid test along a column under the neighbour rules: above the top layer is air, below the bottom
// layer is solid.
inline int cell(uint64_t column, int z) {
    if (z < 0) return 0;
    if (z >= DEPTH) return 1;
    return int(column >> z & 1);
}

// The six faces in the per-block path's order, with the face code of the face table, the neighbour
// cell as a store offset, and the direction factor in eighths.
struct FaceInfo {
    int code;
    int dx, dy, dz;
    int factor8;
};
inline constexpr FaceInfo FACES[6] = {
    {FACE_NEG_Z, 0, -1, 0, 7}, // toward store y − 1: 0.875
    {FACE_POS_Z, 0, 1, 0, 5},  // toward store y + 1: 0.625
    {FACE_NEG_X, -1, 0, 0, 6}, // 0.75
    {FACE_POS_X, 1, 0, 0, 6},  // 0.75
    {FACE_POS_Y, 0, 0, -1, 8}, // top: 1.0
    {FACE_NEG_Y, 0, 0, 1, 4},  // bottom: 0.5
};

static_assert(FACES[0].dy == -1 && FACES[1].dy == 1 && FACES[2].dx == -1 && FACES[3].dx == 1 &&
                  FACES[4].dz == -1 && FACES[5].dz == 1,
              "the per-block path's visibility bits follow this order");

// For face slot f of FACES and vertex v in face-table order, the three cells whose solidity sets the
// vertex's ambient occlusion: edge, edge, corner, as store offsets from the block.
struct AoCells {
    int8_t d[6][4][3][3];
};
const AoCells& ao_cells();

// The unit cube's face corners for each slot of FACES, as offsets to add to (x, h, y) × 4.
struct UnitFaces {
    int16_t d[6][12];
};
inline constexpr UnitFaces UNIT_FACES = [] {
    UnitFaces u{};
    for (int f = 0; f < 6; f++)
        for (int k = 0; k < 4; k++)
            for (int a = 0; a < 3; a++) u.d[f][3 * k + a] = TESSELATOR_FACE_CORNERS[FACES[f].code][k][a];
    return u;
}();

// One unit face of the block whose corner pattern is `base`, uniformly coloured.
inline void add_unit_face(Tesselator* t, const int16_t base[12], int f, uint32_t rgba) {
    tesselator_check_space(t);
    unsigned q = t->quad_count++;
    int16_t* v = static_cast<int16_t*>(t->vertices) + 12 * q;
    for (int k = 0; k < 12; k++) v[k] = int16_t(base[k] + UNIT_FACES.d[f][k]);
    uint32_t* c = reinterpret_cast<uint32_t*>(t->colors + 16 * q);
    c[0] = c[1] = c[2] = c[3] = rgba;
}

inline uint32_t pack_rgba(int r, int g, int b) {
    return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | 0xFF000000u;
}

inline uint32_t shaded(int r, int g, int b, int factor8) {
    return pack_rgba(r * factor8 / 8, g * factor8 / 8, b * factor8 / 8);
}

template <typename Source>
void mesh_blocks(const Source& src, Tesselator* t, bool ambient_occlusion, int* height) {
    const AoCells& ao = ao_cells();
    int max_h = 0;
    uint64_t diagonal[9], diagonal_any = 0;
    int diagonal_lx = -1, diagonal_ly = -1;
    for (int i = 0; i < src.count; i++) {
        uint32_t key = src.entries[i].key;
        int z = int(key & 0xFF);
        int lx = int(key >> 8 & 0xFFF) - src.cx;
        int ly = int(key >> 20) - src.cz;
        // Entries belong to this chunk by construction; anything else is skipped rather than misread.
        if (z >= DEPTH || unsigned(lx) >= unsigned(SIDE) || unsigned(ly) >= unsigned(SIDE)) continue;
        int h = DEPTH - 1 - z;
        if (h > max_h) max_h = h;

        // The shadow diagonal rises one block per block toward store y − 1: bit z of diagonal[k − 1]
        // is cell (x, y − k, z − k). Entries come column by column, so the shifted columns are reused.
        if (lx != diagonal_lx || ly != diagonal_ly) {
            diagonal_lx = lx, diagonal_ly = ly;
            diagonal_any = 0;
            for (int k = 1; k <= 9; k++) {
                diagonal[k - 1] = src.column(lx, ly - k) << k;
                diagonal_any |= diagonal[k - 1];
            }
        }
        int v = 127;
        if (diagonal_any >> z & 1)
            for (int k = 1; k <= 9; k++) v -= int(diagonal[k - 1] >> z & 1) * (20 - 2 * k);
        uint32_t color = src.entries[i].color;
        int r = int(color >> 16 & 0xFF), g = int(color >> 8 & 0xFF), b = int(color & 0xFF);
        if (v != 127) r = r * v / 127, g = g * v / 127, b = b * v / 127;

        // Columns around the block, [dy + 1][dx + 1].
        uint64_t around[3][3];
        around[1][1] = src.column(lx, ly);
        around[0][1] = src.column(lx, ly - 1);
        around[2][1] = src.column(lx, ly + 1);
        around[1][0] = src.column(lx - 1, ly);
        around[1][2] = src.column(lx + 1, ly);
        if (ambient_occlusion) {
            around[0][0] = src.column(lx - 1, ly - 1);
            around[0][2] = src.column(lx + 1, ly - 1);
            around[2][0] = src.column(lx - 1, ly + 1);
            around[2][2] = src.column(lx + 1, ly + 1);
        }
        int x = src.cx + lx, y = src.cz + ly;
        const int16_t base[12] = {int16_t(x), int16_t(h), int16_t(y), int16_t(x), int16_t(h), int16_t(y),
                                  int16_t(x), int16_t(h), int16_t(y), int16_t(x), int16_t(h), int16_t(y)};
        // Bit f set: the neighbour of face slot f is air. Above the top layer is air (the shifted-in 0),
        // below the bottom layer solid (the bit set at 63).
        uint64_t above = around[1][1] << 1, below = around[1][1] >> 1 | 1ull << (DEPTH - 1);
        unsigned visible = unsigned(~around[0][1] >> z & 1) | unsigned(~around[2][1] >> z & 1) << 1 |
                           unsigned(~around[1][0] >> z & 1) << 2 | unsigned(~around[1][2] >> z & 1) << 3 |
                           unsigned(~above >> z & 1) << 4 | unsigned(~below >> z & 1) << 5;
        for (; visible; visible &= visible - 1) {
            int f = __builtin_ctz(visible);
            const FaceInfo& face = FACES[f];
            if (!ambient_occlusion) {
                add_unit_face(t, base, f, shaded(r, g, b, face.factor8));
                continue;
            }
            uint8_t colors[16];
            for (int vtx = 0; vtx < 4; vtx++) {
                const int8_t(*c)[3] = ao.d[f][vtx];
                int e1 = cell(around[c[0][1] + 1][c[0][0] + 1], z + c[0][2]);
                int e2 = cell(around[c[1][1] + 1][c[1][0] + 1], z + c[1][2]);
                int corner = cell(around[c[2][1] + 1][c[2][0] + 1], z + c[2][2]);
                int quarters = e1 && e2 ? 1 : 4 - (e1 + e2 + corner);
                // channel × factor × ao is exact in these units; only the result is truncated.
                int scale = face.factor8 * quarters;
                colors[4 * vtx + 0] = uint8_t(r * scale / 32);
                colors[4 * vtx + 1] = uint8_t(g * scale / 32);
                colors[4 * vtx + 2] = uint8_t(b * scale / 32);
                colors[4 * vtx + 3] = 255;
            }
            int16_t coords[12];
            for (int k = 0; k < 12; k++) coords[k] = int16_t(base[k] + UNIT_FACES.d[f][k]);
            tesselator_add_quad_colored(t, coords, colors);
        }
    }
    *height = max_h + 1;
}

template <typename Source>
int mesh(const Source& src, Tesselator* t, uint32_t group_start[MESH_GROUPS + 1]) {
    int height = 1;
    mesh_blocks(src, t, settings.ambient_occlusion != 0, &height);
    uint32_t ignored[MESH_GROUPS + 1];
    chunk_mesh_faces(t, src.cx, src.cz, settings.greedy_meshing != 0, group_start ? group_start : ignored);
    return height;
}

} // namespace chunk_mesh_detail
