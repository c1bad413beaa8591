// SPDX-License-Identifier: GPL-3.0-or-later
// chunk_mesh_map.cpp -- what meshing reads, taken from the map store: window copies and whole snapshots
#include "render/chunk_mesh.h"

#include "render/chunk_mesh_local.h"
#include "world/map.h"

#include <algorithm>
#include <bit>
#include <cstring>

// A column's two bitmap words read as one 64-bit word: low word first.
static_assert(std::endian::native == std::endian::little, "columns are read as 64-bit words");

namespace {

constexpr int CHUNK_COLUMNS = 16;

// The 64 solid bits of column (x, y) of a bitmap laid out as bit z + depth × (x + width × y).
inline uint64_t column_bits(const uint32_t* solid, uint32_t width, uint32_t depth, uint32_t x, uint32_t y) {
    size_t first = size_t(depth) * (size_t(x) + size_t(width) * size_t(y));
    if (depth == 64) return uint64_t(solid[first >> 5]) | uint64_t(solid[(first >> 5) + 1]) << 32;
    // Other depths never occur in the game's map; cells below a shallower map count as solid.
    uint64_t bits = 0;
    for (uint32_t z = 0; z < 64; z++) {
        bool s = z >= depth || (solid[(first + z) >> 5] >> ((first + z) & 31) & 1);
        bits |= uint64_t(s) << z;
    }
    return bits;
}

// Meshing straight from a snapshot of the whole bitmap. The snapshot keeps no map height; the map is
// square, so store y wraps by its width.
struct SnapshotSource {
    const ChunkSnapshot* snapshot;
    int cx, cz;
    const MeshEntry* entries;
    int count;

    SnapshotSource(const ChunkSnapshot* s, int x, int y)
        : snapshot(s), cx(x), cz(y), entries(s->entries), count(int(s->count)) {}

    uint64_t column(int lx, int ly) const {
        uint32_t w = snapshot->width;
        return column_bits(snapshot->solid, w, snapshot->depth, voxelmap_wrap(cx + lx, w),
                           voxelmap_wrap(cz + ly, w));
    }
};

} // namespace

void chunk_window_copy(ChunkWindow* w, const VoxelMap* map, int x, int y) {
    w->cx = x;
    w->cz = y;
    w->misses = 0;
    uint32_t xs[MESH_WINDOW_COLUMNS];
    for (int ix = 0; ix < MESH_WINDOW_COLUMNS; ix++)
        xs[ix] = voxelmap_wrap(x + MESH_WINDOW_X0 + ix, map->width);
    bool inner_contiguous = map->depth == 64 && xs[1] + CHUNK_COLUMNS - 1 == xs[CHUNK_COLUMNS];
    for (int iy = 0; iy < MESH_WINDOW_ROWS; iy++) {
        uint32_t sy = voxelmap_wrap(y + MESH_WINDOW_Y0 + iy, map->height);
        uint64_t* row = w->columns[iy];
        if (inner_contiguous) {
            // The chunk's own 16 columns lie side by side in the bitmap: one copy, then the two ring columns.
            const uint32_t* first = map->solid + 2 * (size_t(xs[1]) + size_t(map->width) * sy);
            memcpy(&row[1], first, CHUNK_COLUMNS * sizeof(uint64_t));
            row[0] = column_bits(map->solid, map->width, 64, xs[0], sy);
            row[MESH_WINDOW_COLUMNS - 1] =
                column_bits(map->solid, map->width, 64, xs[MESH_WINDOW_COLUMNS - 1], sy);
        } else {
            for (int ix = 0; ix < MESH_WINDOW_COLUMNS; ix++)
                row[ix] = column_bits(map->solid, map->width, map->depth, xs[ix], sy);
        }
    }
    const BlockList* list = voxelmap_list(map, voxelmap_wrap(x, map->width), voxelmap_wrap(y, map->height));
    chunk_window_reserve(w, int(list->count));
    if (list->count) memcpy(w->entries, list->entries, sizeof(MeshEntry) * list->count);
}

int chunk_mesh(const ChunkSnapshot* snapshot, int cx, int cz, Tesselator* t,
               uint32_t group_start[MESH_GROUPS + 1]) {
    return chunk_mesh_detail::mesh(SnapshotSource(snapshot, cx, cz), t, group_start);
}

void chunk_mesh_merged(const ChunkSnapshot* snapshot, int cx, int cz, Tesselator* t, bool ambient_occlusion,
                       int* height) {
    chunk_mesh_detail::mesh_blocks(SnapshotSource(snapshot, cx, cz), t, ambient_occlusion, height);
    uint32_t groups[MESH_GROUPS + 1];
    chunk_mesh_faces(t, cx, cz, true, groups);
}

void chunk_mesh_blocks(const ChunkSnapshot* snapshot, int cx, int cz, Tesselator* t, bool ambient_occlusion,
                       int* height) {
    chunk_mesh_detail::mesh_blocks(SnapshotSource(snapshot, cx, cz), t, ambient_occlusion, height);
}
