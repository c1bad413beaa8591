// chunk_mesh_local.h -- the two meshing paths, written once for any source of solid columns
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

// Writes one quad straight into the tesselator: vertex v is (x, h, y) + corner × (sx, sh, sy) for the
// corners of face `code`, all four vertices in `rgba` (bytes red, green, blue, alpha in memory order).
template <int code>
inline void add_face(Tesselator* t, int x, int h, int y, int sx, int sh, int sy, uint32_t rgba) {
    tesselator_check_space(t);
    unsigned q = t->quad_count++;
    int16_t* v = static_cast<int16_t*>(t->vertices) + 12 * q;
    const int16_t corner[3][2] = {
        {int16_t(x), int16_t(x + sx)}, {int16_t(h), int16_t(h + sh)}, {int16_t(y), int16_t(y + sy)}};
#pragma GCC unroll 4
    for (int k = 0; k < 4; k++) {
        v[3 * k + 0] = corner[0][TESSELATOR_FACE_CORNERS[code][k][0]];
        v[3 * k + 1] = corner[1][TESSELATOR_FACE_CORNERS[code][k][1]];
        v[3 * k + 2] = corner[2][TESSELATOR_FACE_CORNERS[code][k][2]];
    }
    uint32_t* c = reinterpret_cast<uint32_t*>(t->colors + 16 * q);
    c[0] = c[1] = c[2] = c[3] = rgba;
}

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

// Colour lookups of the greedy path: the snapshot colour of every cell that shows a face, by position.
// Only those cells are ever read; they are cleared first, so that one without an entry reads 0.
struct CellColors {
    uint32_t at_cell[SIDE][SIDE][DEPTH]; // [ly][lx][z]

    template <typename Source, typename ColumnAt>
    void fill(const Source& src, ColumnAt&& col_at) {
        for (int ly = 0; ly < SIDE; ly++) {
            for (int lx = 0; lx < SIDE; lx++) {
                uint64_t c = col_at(lx, ly);
                uint64_t hidden = col_at(lx - 1, ly) & col_at(lx + 1, ly) & col_at(lx, ly - 1) &
                                  col_at(lx, ly + 1) & c << 1 & (c >> 1 | 1ull << (DEPTH - 1));
                for (uint64_t bits = c & ~hidden; bits; bits &= bits - 1)
                    at_cell[ly][lx][__builtin_ctzll(bits)] = 0;
            }
        }
        for (int i = 0; i < src.count; i++) {
            uint32_t key = src.entries[i].key;
            int z = int(key & 0xFF), lx = int(key >> 8 & 0xFFF) - src.cx, ly = int(key >> 20) - src.cz;
            if (z >= DEPTH || unsigned(lx) >= unsigned(SIDE) || unsigned(ly) >= unsigned(SIDE)) continue;
            at_cell[ly][lx][z] = src.entries[i].color & 0xFFFFFF;
        }
    }
    uint32_t at(int lx, int ly, int z) const { return at_cell[ly][lx][z]; }
};

// A snapshot colour (blue in the low byte) in the direction's shade.
inline uint32_t shaded(uint32_t color, int factor8) {
    return shaded(int(color >> 16 & 0xFF), int(color >> 8 & 0xFF), int(color & 0xFF), factor8);
}

// Bits first … first + n − 1.
inline uint64_t bit_run(int first, int n) {
    uint64_t ones = n >= 64 ? ~0ull : (1ull << n) - 1;
    return ones << first;
}

// One side-face direction of one slice: `open[i]` holds the exposed, solid cells of line i (i along
// the growth direction, bit z), `mark` the cells already covered. Lines are scanned in order, each from
// the lowest height up; every rectangle grows in height first, then along the lines.
template <typename ColorAt, typename Emit>
void greedy_slice(const uint64_t open[SIDE], ColorAt&& color_at, Emit&& emit) {
    uint64_t any = 0;
    for (int i = 0; i < SIDE; i++) any |= open[i];
    if (!any) return; // most slices of flat ground show no side face at all
    uint64_t mark[SIDE] = {};
    for (int i = 0; i < SIDE; i++) {
        uint64_t bits = open[i] & ~mark[i];
        while (bits) {
            int z = 63 - __builtin_clzll(bits);
            uint32_t color = color_at(i, z);
            int n = 1;
            while (z - n >= 0 && ((open[i] & ~mark[i]) >> (z - n) & 1) && color_at(i, z - n) == color) n++;
            uint64_t run = bit_run(z - n + 1, n);
            int w = 1;
            while (i + w < SIDE && (open[i + w] & ~mark[i + w] & run) == run) {
                bool same = true;
                for (int k = 0; k < n && same; k++) same = color_at(i + w, z - k) == color;
                if (!same) break;
                w++;
            }
            for (int k = 0; k < w; k++) mark[i + k] |= run;
            emit(i, DEPTH - 1 - z, w, n, color);
            bits = open[i] & ~mark[i] & ((1ull << z) - 1);
        }
    }
}

template <typename Source>
void mesh_greedy(const Source& src, Tesselator* t, int* height) {
    // The chunk's columns and the ring around them, read once: ring[ly + 1][lx + 1].
    uint64_t ring[SIDE + 2][SIDE + 2];
    for (int ly = -1; ly <= SIDE; ly++)
        for (int lx = -1; lx <= SIDE; lx++) ring[ly + 1][lx + 1] = src.column(lx, ly);
    auto col_at = [&](int lx, int ly) { return ring[ly + 1][lx + 1]; };
    thread_local CellColors colors; // 64 KiB: kept off the stack, one per worker
    colors.fill(src, col_at);
    int max_h = 0;
    for (int ly = 0; ly < SIDE; ly++) {
        for (int lx = 0; lx < SIDE; lx++) {
            uint64_t c = col_at(lx, ly);
            if (c && DEPTH - 1 - __builtin_ctzll(c) > max_h) max_h = DEPTH - 1 - __builtin_ctzll(c);
        }
    }
    const int cx = src.cx, cz = src.cz;

    // Pass 1: faces toward ±z, one slice per store y, lines along x.
    for (int ly = 0; ly < SIDE; ly++) {
        uint64_t neg[SIDE], pos[SIDE];
        for (int lx = 0; lx < SIDE; lx++) {
            neg[lx] = col_at(lx, ly) & ~col_at(lx, ly - 1);
            pos[lx] = col_at(lx, ly) & ~col_at(lx, ly + 1);
        }
        auto color_at = [&](int lx, int z) { return colors.at(lx, ly, z); };
        greedy_slice(neg, color_at, [&](int lx, int h, int w, int n, uint32_t color) {
            add_face<FACE_NEG_Z>(t, cx + lx, h, cz + ly, w, n, 1, shaded(color, 7));
        });
        greedy_slice(pos, color_at, [&](int lx, int h, int w, int n, uint32_t color) {
            add_face<FACE_POS_Z>(t, cx + lx, h, cz + ly, w, n, 1, shaded(color, 5));
        });
    }

    // Pass 2: faces toward ±x, one slice per x, lines along store y.
    for (int lx = 0; lx < SIDE; lx++) {
        uint64_t neg[SIDE], pos[SIDE];
        for (int ly = 0; ly < SIDE; ly++) {
            neg[ly] = col_at(lx, ly) & ~col_at(lx - 1, ly);
            pos[ly] = col_at(lx, ly) & ~col_at(lx + 1, ly);
        }
        auto color_at = [&](int ly, int z) { return colors.at(lx, ly, z); };
        greedy_slice(neg, color_at, [&](int ly, int h, int w, int n, uint32_t color) {
            add_face<FACE_NEG_X>(t, cx + lx, h, cz + ly, 1, n, w, shaded(color, 6));
        });
        greedy_slice(pos, color_at, [&](int ly, int h, int w, int n, uint32_t color) {
            add_face<FACE_POS_X>(t, cx + lx, h, cz + ly, 1, n, w, shaded(color, 6));
        });
    }

    // Pass 3: tops and bottoms, one slice per height; scanned x then store y, grown along x first.
    // Exposed cells bucketed by level: open_cells[face][z][lx] has bit ly set (face 0 top, 1 bottom).
    uint16_t open_cells[2][DEPTH][SIDE];
    memset(open_cells, 0, sizeof open_cells);
    uint64_t levels = 0;
    for (int ly = 0; ly < SIDE; ly++) {
        for (int lx = 0; lx < SIDE; lx++) {
            uint64_t c = col_at(lx, ly);
            uint64_t exposed[2] = {
                c & ~(c << 1),                          // z = 0, or air at z − 1
                c & ~(c >> 1) & ~(1ull << (DEPTH - 1)), // air at z + 1, never the bottom layer
            };
            for (int face = 0; face < 2; face++) {
                levels |= exposed[face];
                for (uint64_t bits = exposed[face]; bits; bits &= bits - 1)
                    open_cells[face][__builtin_ctzll(bits)][lx] |= uint16_t(1u << ly);
            }
        }
    }
    for (; levels; levels &= levels - 1) {
        int z = __builtin_ctzll(levels);
        int h = DEPTH - 1 - z;
        for (int face = 0; face < 2; face++) {
            const uint16_t* open = open_cells[face][z];
            uint16_t mark[SIDE] = {}; // [lx], bit ly
            auto free_at = [&](int lx, int ly) { return (open[lx] & ~mark[lx]) >> ly & 1; };
            for (int lx = 0; lx < SIDE; lx++) {
                unsigned bits = unsigned(open[lx] & ~mark[lx]);
                while (bits) {
                    int ly = __builtin_ctz(bits);
                    uint32_t color = colors.at(lx, ly, z);
                    int w = 1;
                    while (lx + w < SIDE && free_at(lx + w, ly) && colors.at(lx + w, ly, z) == color) w++;
                    int d = 1;
                    while (ly + d < SIDE) {
                        bool row = true;
                        for (int k = 0; k < w && row; k++)
                            row = free_at(lx + k, ly + d) && colors.at(lx + k, ly + d, z) == color;
                        if (!row) break;
                        d++;
                    }
                    uint16_t rows = uint16_t(((1u << d) - 1) << ly);
                    for (int k = 0; k < w; k++) mark[lx + k] = uint16_t(mark[lx + k] | rows);
                    if (face == 0)
                        add_face<FACE_POS_Y>(t, cx + lx, h, cz + ly, w, 1, d, shaded(color, 8));
                    else
                        add_face<FACE_NEG_Y>(t, cx + lx, h, cz + ly, w, 1, d, shaded(color, 4));
                    bits = unsigned(open[lx] & ~mark[lx]) & ~((2u << ly) - 1);
                }
            }
        }
    }
    *height = max_h + 1;
}

template <typename Source>
int mesh(const Source& src, Tesselator* t) {
    int height = 1;
    if (settings.greedy_meshing)
        mesh_greedy(src, t, &height);
    else
        mesh_blocks(src, t, settings.ambient_occlusion != 0, &height);
    return height;
}

} // namespace chunk_mesh_detail
