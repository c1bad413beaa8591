// SPDX-License-Identifier: GPL-3.0-or-later
// chunk_mesh.cpp -- meshing from a worker's window copy, and the tables both meshing sources share
#include "render/chunk_mesh.h"

#include "core/log.h"
#include "render/chunk_mesh_local.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace chunk_mesh_detail {

// Turns a worker's private window into quads without touching the map. The chunk_mesh functions
// wrap the window in a WindowSource, whose column lookup feeds the shared meshing templates, while
// ao_cells gives the per-block path its neighbour offsets. A window is initialised once, then
// reserved, filled and meshed as often as needed, and finally freed.
const AoCells& ao_cells() {
    // Workers may get here together: a local static is initialised once, and the other threads
    // wait for it.
    static const AoCells table = [] {
        AoCells cells{};
        for (int f = 0; f < 6; f++) {
            const FaceInfo& face = FACES[f];
            int normal_axis = face.code / 2; // world axis: 0 x, 1 height, 2 z
            for (int v = 0; v < 4; v++) {
                const uint8_t* corner = TESSELATOR_FACE_CORNERS[face.code][v];
                int tangent[2][3] = {}; // store offsets (dx, dy, dz) toward the vertex
                int k = 0;
                for (int axis = 0; axis < 3; axis++) {
                    if (axis == normal_axis) continue;
                    int d = corner[axis] ? 1 : -1;
                    if (axis == 0) tangent[k][0] = d;  // world x = store x
                    if (axis == 1) tangent[k][2] = -d; // height grows as store z shrinks
                    if (axis == 2) tangent[k][1] = d;  // world z = store y
                    k++;
                }
                const int n[3] = {face.dx, face.dy, face.dz};
                for (int c = 0; c < 3; c++) {
                    // For the top face (0, 0, −1) and a vertex at high x and low world z, the
                    // edges are (1, 0, −1) and (0, −1, −1), the corner (1, −1, −1).
                    cells.d[f][v][0][c] = int8_t(n[c] + tangent[0][c]);
                    cells.d[f][v][1][c] = int8_t(n[c] + tangent[1][c]);
                    cells.d[f][v][2][c] = int8_t(n[c] + tangent[0][c] + tangent[1][c]);
                }
            }
        }
        return cells;
    }();
    return table;
}

namespace {

struct WindowSource {
    const ChunkWindow* window;
    int cx, cz;
    const MeshEntry* entries;
    int count;

    explicit WindowSource(const ChunkWindow* w)
        : window(w), cx(w->cx), cz(w->cz), entries(w->entries), count(w->count) {}

    uint64_t column(int lx, int ly) const {
        // As unsigned, a negative index becomes huge, so one comparison checks both ends: lx = −1
        // gives 0, lx = −2 gives 4294967295.
        unsigned ix = unsigned(lx - MESH_WINDOW_X0), iy = unsigned(ly - MESH_WINDOW_Y0);
        if (ix >= unsigned(MESH_WINDOW_COLUMNS) || iy >= unsigned(MESH_WINDOW_ROWS)) {
            window->misses++;
            return 0;
        }
        return window->columns[iy][ix];
    }
};

} // namespace
} // namespace chunk_mesh_detail

using namespace chunk_mesh_detail;

// Drops the entries pointer without freeing it, so a window that owns storage must go through
// chunk_window_free.
void chunk_window_init(ChunkWindow* w) {
    w->cx = w->cz = 0;
    w->entries = nullptr;
    w->count = w->capacity = 0;
    w->misses = 0;
}

void chunk_window_free(ChunkWindow* w) {
    free(w->entries);
    chunk_window_init(w);
}

void chunk_window_reserve(ChunkWindow* w, int count) {
    if (count > w->capacity) {
        // Doubling starts at 512, so a first request for 1300 entries gives 2048; capacity stays
        // when later chunks need less.
        int capacity = w->capacity > 0 ? w->capacity : 512;
        while (capacity < count) capacity *= 2;
        w->entries = static_cast<MeshEntry*>(gw_realloc(w->entries, sizeof(MeshEntry) * size_t(capacity)));
        w->capacity = capacity;
    }
    w->count = count;
}

int chunk_mesh(const ChunkWindow* window, Tesselator* t, uint32_t group_start[MESH_GROUPS + 1]) {
    return mesh(WindowSource(window), t, group_start);
}

void chunk_mesh_merged(const ChunkWindow* window, Tesselator* t, bool ambient_occlusion, int* height) {
    mesh_blocks(WindowSource(window), t, ambient_occlusion, height);
    uint32_t groups[MESH_GROUPS + 1];
    chunk_mesh_faces(t, window->cx, window->cz, true, groups);
}

void chunk_mesh_blocks(const ChunkWindow* window, Tesselator* t, bool ambient_occlusion, int* height) {
    mesh_blocks(WindowSource(window), t, ambient_occlusion, height);
}

namespace {

// World axis sizes within one chunk: x and z 16 columns, height 64 layers.
constexpr int AXIS_SIZE[3] = {16, 64, 16};
constexpr int QUARTER = MESH_QUARTER_SIZE;

// The two axes of a face's plane: u (rows) and v (runs within a row).
int u_axis_of(int axis) {
    return axis == 0 ? 1 : 0;
}
int v_axis_of(int axis) {
    return axis == 2 ? 1 : 2;
}

// The merge grid of one worker: for every face, plane (the block's cell along the face's axis) and cell
// of the plane, the colour of a uniformly coloured unit face there, 0 for none. Merging consumes the
// cells it covers, so the grid is empty again after every chunk.
struct MergeGrid {
    uint32_t cell[6][16 * 64 * 16];
    uint64_t planes[6];   // bit p: plane p holds a cell
    uint64_t rows[6][64]; // bit u: row u of plane p holds a cell
};

// What one worker reuses from chunk to chunk.
struct MergeScratch {
    MergeGrid grid{};           // 384 KiB, kept empty between chunks
    std::vector<uint32_t> kept; // quads taken over as they are
    std::vector<uint8_t> group_of;
    Tesselator out, sorted;

    MergeScratch() {
        tesselator_create(&out, VERTEX_INT16, false);
        tesselator_create(&sorted, VERTEX_INT16, false);
    }
    ~MergeScratch() {
        tesselator_free(&out);
        tesselator_free(&sorted);
    }
};

// Within a rectangle's run along `axis` from `at`, the cells up to the next quarter border (columns
// only; heights are not split).
int quarter_limit(int axis, int at) {
    return axis == 1 ? AXIS_SIZE[1] : (at / QUARTER + 1) * QUARTER;
}

} // namespace

int chunk_mesh_group(int face, int lx, int lz) {
    return face * MESH_QUARTERS + (lz >= QUARTER) * 2 + (lx >= QUARTER);
}

void chunk_mesh_faces(Tesselator* t, int cx, int cz, bool merge, uint32_t group_start[MESH_GROUPS + 1]) {
    thread_local std::unique_ptr<MergeScratch> scratch = std::make_unique<MergeScratch>();
    MergeGrid& grid = scratch->grid;
    std::vector<uint32_t>& kept = scratch->kept;
    Tesselator &out = scratch->out, &sorted = scratch->sorted;
    const int16_t* vertices = static_cast<const int16_t*>(t->vertices);
    const int origin[3] = {cx, 0, cz};
    kept.clear();
    for (unsigned q = 0; q < t->quad_count; q++) {
        const int16_t* v = vertices + 12 * q;
        int face = tesselator_quad_face(v);
        if (face < 0) continue;
        const uint32_t* c = reinterpret_cast<const uint32_t*>(t->colors + 16 * q);
        int axis = face / 2, u_axis = u_axis_of(axis), v_axis = v_axis_of(axis);
        int lo[3], hi[3];
        for (int a = 0; a < 3; a++) {
            lo[a] = std::min({v[a], v[3 + a], v[6 + a], v[9 + a]}) - origin[a];
            hi[a] = std::max({v[a], v[3 + a], v[6 + a], v[9 + a]}) - origin[a];
        }
        int plane = lo[axis] - (face & 1); // a positive face lies on the far side of its block
        bool unit = hi[u_axis] - lo[u_axis] == 1 && hi[v_axis] - lo[v_axis] == 1;
        bool inside = unsigned(plane) < unsigned(AXIS_SIZE[axis]) &&
                      unsigned(lo[u_axis]) < unsigned(AXIS_SIZE[u_axis]) &&
                      unsigned(lo[v_axis]) < unsigned(AXIS_SIZE[v_axis]);
        bool uniform = c[0] == c[1] && c[0] == c[2] && c[0] == c[3] && c[0] != 0;
        int index = (plane * AXIS_SIZE[u_axis] + lo[u_axis]) * AXIS_SIZE[v_axis] + lo[v_axis];
        // Two faces on one cell never come from the mesher; the second is kept as it is.
        if (!merge || !unit || !inside || !uniform || grid.cell[face][index]) {
            kept.push_back(q);
            continue;
        }
        grid.cell[face][index] = c[0];
        grid.planes[face] |= 1ull << plane;
        grid.rows[face][plane] |= 1ull << lo[u_axis];
    }

    tesselator_clear(&out);
    for (int face = 0; face < 6; face++) {
        int axis = face / 2, u_axis = u_axis_of(axis), v_axis = v_axis_of(axis);
        const int U = AXIS_SIZE[u_axis], V = AXIS_SIZE[v_axis];
        for (uint64_t planes = grid.planes[face]; planes; planes &= planes - 1) {
            int plane = __builtin_ctzll(planes);
            uint32_t* cells = grid.cell[face] + plane * U * V;
            for (uint64_t rows = grid.rows[face][plane]; rows; rows &= rows - 1) {
                int u = __builtin_ctzll(rows);
                int u_end = quarter_limit(u_axis, u);
                for (int w0 = 0; w0 < V; w0++) {
                    uint32_t color = cells[u * V + w0];
                    if (!color) continue;
                    // Grow along the row, then over the following rows, never across a quarter border.
                    int v_end = quarter_limit(v_axis, w0), w = 1;
                    while (w0 + w < v_end && cells[u * V + w0 + w] == color) w++;
                    int d = 1;
                    for (; u + d < u_end; d++) {
                        bool row = true;
                        for (int k = 0; k < w && row; k++) row = cells[(u + d) * V + w0 + k] == color;
                        if (!row) break;
                    }
                    for (int r = 0; r < d; r++)
                        for (int k = 0; k < w; k++) cells[(u + r) * V + w0 + k] = 0;
                    int16_t at[3], size[3];
                    at[axis] = int16_t(origin[axis] + plane), size[axis] = 1;
                    at[u_axis] = int16_t(origin[u_axis] + u), size[u_axis] = int16_t(d);
                    at[v_axis] = int16_t(origin[v_axis] + w0), size[v_axis] = int16_t(w);
                    int16_t coords[12];
                    tesselator_face_coords<int16_t>(face, at[0], at[1], at[2], size[0], size[1], size[2],
                                                    coords);
                    memcpy(out.color, &color, 4);
                    tesselator_add_quad_int16(&out, coords);
                    w0 += w - 1;
                }
            }
            grid.rows[face][plane] = 0;
        }
        grid.planes[face] = 0;
    }
    for (uint32_t q : kept) tesselator_add_quad_colored(&out, vertices + 12 * q, t->colors + 16 * q);

    // Grouped by face and quarter (a counting sort), so that the draw can pick the groups it needs.
    std::vector<uint8_t>& group_of = scratch->group_of;
    group_of.resize(out.quad_count);
    uint32_t count[MESH_GROUPS] = {};
    const int16_t* ov = static_cast<const int16_t*>(out.vertices);
    for (unsigned q = 0; q < out.quad_count; q++) {
        const int16_t* v = ov + 12 * q;
        int face = tesselator_quad_face(v);
        if (face < 0) face = 0;
        // The column of the face's block: a +x or +z face lies on its block's far side.
        int lx = std::min({v[0], v[3], v[6], v[9]}) - cx - (face == FACE_POS_X);
        int lz = std::min({v[2], v[5], v[8], v[11]}) - cz - (face == FACE_POS_Z);
        int g = chunk_mesh_group(face, std::clamp(lx, 0, 15), std::clamp(lz, 0, 15));
        group_of[q] = uint8_t(g);
        count[g]++;
    }
    uint32_t next[MESH_GROUPS];
    group_start[0] = 0;
    for (int g = 0; g < MESH_GROUPS; g++) {
        next[g] = group_start[g];
        group_start[g + 1] = group_start[g] + count[g];
    }
    tesselator_clear(&sorted);
    while (sorted.capacity < out.quad_count) tesselator_grow(&sorted);
    sorted.quad_count = out.quad_count;
    int16_t* sv = static_cast<int16_t*>(sorted.vertices);
    for (unsigned q = 0; q < out.quad_count; q++) {
        uint32_t to = next[group_of[q]]++;
        memcpy(sv + 12 * to, ov + 12 * q, 12 * sizeof(int16_t));
        memcpy(sorted.colors + 16 * to, out.colors + 16 * q, 16);
    }
    std::swap(*t, sorted); // the worker keeps the raw mesh's arrays for the next chunk
}
