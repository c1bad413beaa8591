// chunk_mesh_local.h -- the two meshing paths, written once for any source of solid columns
#pragma once

#include "core/config.h"
#include "render/chunk_mesh.h"

#include <cstdint>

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

// For face slot f of FACES and vertex v in face-table order, the three cells whose solidity sets the
// vertex's ambient occlusion: edge, edge, corner, as store offsets from the block.
struct AoCells {
    int8_t d[6][4][3][3];
};
const AoCells& ao_cells();

inline void add_face(Tesselator* t, int code, int x, int h, int y, int sx, int sh, int sy) {
    int16_t coords[12];
    tesselator_face_coords<int16_t>(code, int16_t(x), int16_t(h), int16_t(y), int16_t(sx), int16_t(sh),
                                    int16_t(sy), coords);
    tesselator_add_quad_int16(t, coords);
}

inline void set_shaded(Tesselator* t, int r, int g, int b, int factor8) {
    tesselator_set_color(t, uint8_t(r * factor8 / 8), uint8_t(g * factor8 / 8), uint8_t(b * factor8 / 8),
                         255);
}

template <typename Source>
void mesh_blocks(const Source& src, Tesselator* t, bool ambient_occlusion, int* height) {
    const AoCells& ao = ao_cells();
    int max_h = 0;
    for (int i = 0; i < src.count; i++) {
        uint32_t key = src.entries[i].key;
        int z = int(key & 0xFF);
        int lx = int(key >> 8 & 0xFFF) - src.cx;
        int ly = int(key >> 20) - src.cz;
        // Entries belong to this chunk by construction; anything else is skipped rather than misread.
        if (z >= DEPTH || unsigned(lx) >= unsigned(SIDE) || unsigned(ly) >= unsigned(SIDE)) continue;
        int h = DEPTH - 1 - z;
        if (h > max_h) max_h = h;

        // The shadow diagonal rises one block per block toward store y − 1.
        int v = 127;
        for (int k = 1; k <= 9 && z - k >= 0; k++)
            if (src.column(lx, ly - k) >> (z - k) & 1) v -= 20 - 2 * k;
        uint32_t color = src.entries[i].color;
        int r = int(color >> 16 & 0xFF) * v / 127;
        int g = int(color >> 8 & 0xFF) * v / 127;
        int b = int(color & 0xFF) * v / 127;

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
        for (int f = 0; f < 6; f++) {
            const FaceInfo& face = FACES[f];
            if (cell(around[face.dy + 1][face.dx + 1], z + face.dz)) continue;
            if (!ambient_occlusion) {
                set_shaded(t, r, g, b, face.factor8);
                add_face(t, face.code, x, h, y, 1, 1, 1);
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
            tesselator_face_coords<int16_t>(face.code, int16_t(x), int16_t(h), int16_t(y), 1, 1, 1, coords);
            tesselator_add_quad_colored(t, coords, colors);
        }
    }
    *height = max_h + 1;
}

// Colour lookups of the greedy path: each chunk column's run of entries, searched by z.
struct ColumnColors {
    const MeshEntry* entries;
    uint16_t begin[SIDE][SIDE]; // [ly][lx]
    uint16_t end[SIDE][SIDE];

    template <typename Source>
    explicit ColumnColors(const Source& src) : entries(src.entries), begin{}, end{} {
        for (int i = 0; i < src.count; i++) {
            uint32_t key = src.entries[i].key;
            int lx = int(key >> 8 & 0xFFF) - src.cx, ly = int(key >> 20) - src.cz;
            if (unsigned(lx) >= unsigned(SIDE) || unsigned(ly) >= unsigned(SIDE)) continue;
            if (end[ly][lx] == 0) begin[ly][lx] = uint16_t(i);
            end[ly][lx] = uint16_t(i + 1);
        }
    }
    // The snapshot colour of cell (lx, ly, z) without its fourth byte, 0 without an entry.
    uint32_t at(int lx, int ly, int z) const {
        int lo = begin[ly][lx], hi = end[ly][lx];
        while (lo < hi) {
            int mid = (lo + hi) / 2;
            int mz = int(entries[mid].key & 0xFF);
            if (mz == z) return entries[mid].color & 0xFFFFFF;
            if (mz < z)
                lo = mid + 1;
            else
                hi = mid;
        }
        return 0;
    }
};

inline void set_color_shaded(Tesselator* t, uint32_t color, int factor8) {
    set_shaded(t, int(color >> 16 & 0xFF), int(color >> 8 & 0xFF), int(color & 0xFF), factor8);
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
    ColumnColors colors(src);
    uint64_t col[SIDE][SIDE]; // [ly][lx]
    int max_h = 0;
    for (int ly = 0; ly < SIDE; ly++) {
        for (int lx = 0; lx < SIDE; lx++) {
            uint64_t c = src.column(lx, ly);
            col[ly][lx] = c;
            if (c && DEPTH - 1 - __builtin_ctzll(c) > max_h) max_h = DEPTH - 1 - __builtin_ctzll(c);
        }
    }
    const int cx = src.cx, cz = src.cz;

    // Pass 1: faces toward ±z, one slice per store y, lines along x.
    for (int ly = 0; ly < SIDE; ly++) {
        uint64_t neg[SIDE], pos[SIDE];
        for (int lx = 0; lx < SIDE; lx++) {
            neg[lx] = col[ly][lx] & ~src.column(lx, ly - 1);
            pos[lx] = col[ly][lx] & ~src.column(lx, ly + 1);
        }
        auto color_at = [&](int lx, int z) { return colors.at(lx, ly, z); };
        greedy_slice(neg, color_at, [&](int lx, int h, int w, int n, uint32_t color) {
            set_color_shaded(t, color, 7);
            add_face(t, FACE_NEG_Z, cx + lx, h, cz + ly, w, n, 1);
        });
        greedy_slice(pos, color_at, [&](int lx, int h, int w, int n, uint32_t color) {
            set_color_shaded(t, color, 5);
            add_face(t, FACE_POS_Z, cx + lx, h, cz + ly, w, n, 1);
        });
    }

    // Pass 2: faces toward ±x, one slice per x, lines along store y.
    for (int lx = 0; lx < SIDE; lx++) {
        uint64_t neg[SIDE], pos[SIDE];
        for (int ly = 0; ly < SIDE; ly++) {
            neg[ly] = col[ly][lx] & ~src.column(lx - 1, ly);
            pos[ly] = col[ly][lx] & ~src.column(lx + 1, ly);
        }
        auto color_at = [&](int ly, int z) { return colors.at(lx, ly, z); };
        greedy_slice(neg, color_at, [&](int ly, int h, int w, int n, uint32_t color) {
            set_color_shaded(t, color, 6);
            add_face(t, FACE_NEG_X, cx + lx, h, cz + ly, 1, n, w);
        });
        greedy_slice(pos, color_at, [&](int ly, int h, int w, int n, uint32_t color) {
            set_color_shaded(t, color, 6);
            add_face(t, FACE_POS_X, cx + lx, h, cz + ly, 1, n, w);
        });
    }

    // Pass 3: tops and bottoms, one slice per height; scanned x then store y, grown along x first.
    uint64_t top[SIDE][SIDE], bottom[SIDE][SIDE]; // [lx][ly]
    uint64_t levels = 0;
    for (int ly = 0; ly < SIDE; ly++) {
        for (int lx = 0; lx < SIDE; lx++) {
            uint64_t c = col[ly][lx];
            top[lx][ly] = c & ~(c << 1);                             // z = 0, or air at z − 1
            bottom[lx][ly] = c & ~(c >> 1) & ~(1ull << (DEPTH - 1)); // air at z + 1, never the bottom layer
            levels |= top[lx][ly] | bottom[lx][ly];
        }
    }
    for (; levels; levels &= levels - 1) {
        int z = __builtin_ctzll(levels);
        int h = DEPTH - 1 - z;
        for (int face = 0; face < 2; face++) {
            uint64_t(*exposed)[SIDE] = face == 0 ? top : bottom;
            uint16_t open[SIDE], mark[SIDE] = {}; // [lx], bit ly
            for (int lx = 0; lx < SIDE; lx++) {
                uint16_t m = 0;
                for (int ly = 0; ly < SIDE; ly++) m = uint16_t(m | (exposed[lx][ly] >> z & 1) << ly);
                open[lx] = m;
            }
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
                    if (face == 0) {
                        set_color_shaded(t, color, 8);
                        add_face(t, FACE_POS_Y, cx + lx, h, cz + ly, w, 1, d);
                    } else {
                        set_color_shaded(t, color, 4);
                        add_face(t, FACE_NEG_Y, cx + lx, h, cz + ly, w, 1, d);
                    }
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
