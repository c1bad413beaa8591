// chunk_mesh.cpp -- meshing from a worker's window copy, and the tables both meshing sources share
#include "render/chunk_mesh.h"

#include "core/log.h"
#include "render/chunk_mesh_local.h"

#include <cstdlib>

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

int chunk_mesh(const ChunkWindow* window, Tesselator* t) {
    return mesh(WindowSource(window), t);
}

void chunk_mesh_greedy(const ChunkWindow* window, Tesselator* t, int* height) {
    mesh_greedy(WindowSource(window), t, height);
}

void chunk_mesh_blocks(const ChunkWindow* window, Tesselator* t, bool ambient_occlusion, int* height) {
    mesh_blocks(WindowSource(window), t, ambient_occlusion, height);
}
