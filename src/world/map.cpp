// SPDX-License-Identifier: GPL-3.0-or-later
// map.cpp -- the world's one map behind its reader-writer lock
#include "world/map.h"

#include "core/config.h"
#include "core/log.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

VoxelMap map;
std::shared_mutex map_lock;

void map_load(const void* bytes, size_t length) {
    {
        std::unique_lock lock(map_lock);
        voxelmap_free(&map);
        voxelmap_create(&map, MAP_WIDTH, MAP_HEIGHT, MAP_DEPTH, bytes, length);
    }
    if (map_listener.map_replaced) map_listener.map_replaced();
}

void map_replace(void* bytes, size_t length) {
    map_load(bytes, length);
    free(bytes);
}

MapListener map_listener;

MapRaycastResult map_raycast_result;

bool map_is_solid(int x, int y, int z) {
    std::shared_lock lock(map_lock);
    return voxelmap_is_solid(&map, x, y, z);
}

uint32_t map_get_color(int x, int y, int z) {
    std::shared_lock lock(map_lock);
    return voxelmap_get_color(&map, x, y, z);
}

static bool world_cell_in_map(int x, int height, int z) {
    return uint32_t(x) < MAP_WIDTH && uint32_t(z) < MAP_HEIGHT && uint32_t(height) < MAP_DEPTH;
}

static void mark(int row, int column) {
    if (map_listener.chunk_changed) map_listener.chunk_changed(row, column);
}

// The chunks whose meshes can show world column (x, z): its own, the neighbours it borders (diagonals
// only when ambient occlusion darkens corners across them) and the far side of a wrapping edge.
static void mark_chunks(int x, int z) {
    const int last = int(MAP_WIDTH) - 1, top = int(MAP_HEIGHT) - 1, side = MAP_CHUNK_SIZE;
    int cx = x / side, cz = z / side;
    bool west = x % side == 0 && x > 0, east = x % side == side - 1 && x < last;
    bool north = z % side == 0 && z > 0, south = z % side == side - 1 && z < top;
    mark(cz, cx);
    if (west) mark(cz, (x - 1) / side);
    if (north) mark((z - 1) / side, cx);
    if (east) mark(cz, (x + 1) / side);
    if (south) mark((z + 1) / side, cx);
    if (settings.ambient_occlusion) {
        if (west && north) mark((z - 1) / side, (x - 1) / side);
        if (east && south) mark((z + 1) / side, (x + 1) / side);
        if (west && south) mark((z + 1) / side, (x - 1) / side);
        if (east && north) mark((z - 1) / side, (x + 1) / side);
    }
    // A block's shadow falls on the nine cells after it along the diagonal towards larger z, which can
    // lie in the next row of chunks (the next one across the wrapping edge for the last row).
    if (z % side >= side - 9) mark((z + 9) / side % MAP_CHUNKS_PER_SIDE, cx);
    if (x == 0) mark(cz, MAP_CHUNKS_PER_SIDE - 1);
    if (x == last) mark(cz, 0);
    if (z == 0) mark(MAP_CHUNKS_PER_SIDE - 1, cx);
    if (z == top) mark(0, cx);
}

void map_set_block(int x, int height, int z, uint32_t color) {
    if (!world_cell_in_map(x, height, z)) return;
    uint32_t swapped = (color & 0xFF00FF00u) | (color & 0xFF) << 16 | (color >> 16 & 0xFF);
    {
        std::unique_lock lock(map_lock);
        voxelmap_set(&map, x, z, int(MAP_DEPTH) - 1 - height, swapped);
    }
    mark_chunks(x, z);
}

void map_remove_block(int x, int height, int z) {
    if (!world_cell_in_map(x, height, z)) return;
    {
        std::unique_lock lock(map_lock);
        voxelmap_remove(&map, x, z, int(MAP_DEPTH) - 1 - height);
    }
    mark_chunks(x, z);
}

// Error terms are compared as 32-bit integers; values outside that range count as −2^31, whose size
// is then taken without overflow.
static int64_t error_size(float error) {
    int64_t v = error >= -2147483648.0f && error < 2147483648.0f ? int64_t(int32_t(error)) : INT32_MIN;
    return v < 0 ? -v : v;
}

bool voxelmap_line_of_sight(const VoxelMap* world, const float from[3], const float to[3]) {
    // Every cell the segment passes through, in order (a plain grid walk: the world's ray cast keeps its
    // own tie rules, which may step into a cell beside the segment at an exact corner).
    int cell[3], end[3], step[3];
    float next[3], delta[3];
    for (int i = 0; i < 3; i++) {
        if (!std::isfinite(from[i]) || !std::isfinite(to[i])) return false;
        cell[i] = int(floorf(from[i]));
        end[i] = int(floorf(to[i]));
        float d = to[i] - from[i];
        step[i] = d > 0 ? 1 : d < 0 ? -1 : 0;
        delta[i] = step[i] ? 1.0f / fabsf(d) : INFINITY;
        float edge = step[i] > 0 ? float(cell[i] + 1) - from[i] : from[i] - float(cell[i]);
        next[i] = step[i] ? edge * delta[i] : INFINITY;
    }
    auto solid = [world](const int* c) {
        if (c[1] < 0) return true; // below the bottom
        if (c[0] < 0 || c[0] >= int(MAP_WIDTH) || c[2] < 0 || c[2] >= int(MAP_HEIGHT) ||
            c[1] >= int(MAP_DEPTH))
            return false; // beside or above the map: air
        int x = c[0], y = c[2], z = int(MAP_DEPTH) - 1 - c[1];
        return world ? voxelmap_is_solid(world, x, y, z) : map_is_solid(x, y, z);
    };
    int steps = std::abs(end[0] - cell[0]) + std::abs(end[1] - cell[1]) + std::abs(end[2] - cell[2]);
    for (int n = 0; n <= steps; n++) {
        if (solid(cell)) return false;
        int axis = next[0] <= next[1] && next[0] <= next[2] ? 0 : next[1] <= next[2] ? 1 : 2;
        if (next[axis] > 1.0f) break;
        cell[axis] += step[axis];
        next[axis] += delta[axis];
    }
    return true;
}

bool voxelmap_raycast(const VoxelMap* world, int mode, const float origin[3], const float direction[3],
                      MapRaycastResult* out) {
    int cell[3], end[3], step[3];
    float length[3], error[3];
    for (int i = 0; i < 3; i++) {
        cell[i] = int(floorf(origin[i]));
        end[i] = int(floorf(origin[i] + 128.0f * direction[i]));
        step[i] = end[i] > cell[i] ? 1 : end[i] < cell[i] ? -1 : 0;
        length[i] = 128.0f * direction[i];
        if (length[i] == 0) length[i] = 1;
    }
    for (int i = 0; i < 3; i++) {
        float boundary = float(step[i] == 1 ? cell[i] + 1 : cell[i]);
        error[i] = length[(i + 1) % 3] * length[(i + 2) % 3] * (boundary - origin[i]);
    }
    const int side = int(MAP_WIDTH);
    if (cell[0] < 0 || cell[0] >= side || cell[2] < 0 || cell[2] >= int(MAP_HEIGHT) || cell[1] < 0)
        return false;
    *out = {};
    int prev[3] = {cell[0], cell[1], cell[2]};
    auto solid_at = [world](const int* c) {
        int x = c[0], y = c[2], z = int(MAP_DEPTH) - 1 - c[1];
        return world ? voxelmap_is_solid(world, x, y, z) : map_is_solid(x, y, z);
    };
    bool prev_solid = solid_at(prev);
    // A walk that takes an axis past its end cell (float rounding) can never reach it; this many steps
    // reach the end exactly.
    int steps_left = std::abs(end[0] - cell[0]) + std::abs(end[1] - cell[1]) + std::abs(end[2] - cell[2]);
    for (;;) {
        bool solid = solid_at(cell);
        if (mode == MAP_RAYCAST_BLOCK && solid) {
            *out = {cell[0], cell[1], cell[2], prev[0], prev[1], prev[2]};
            return true;
        }
        if (mode == MAP_RAYCAST_FACE && solid && !prev_solid) {
            out->x = prev[0];
            out->height = prev[1];
            out->z = prev[2];
            return true;
        }
        if ((cell[0] == end[0] && cell[1] == end[1] && cell[2] == end[2]) || steps_left-- == 0) return false;
        int64_t ex = error_size(error[0]), eh = error_size(error[1]), ez = error_size(error[2]);
        bool mx = step[0] != 0, mh = step[1] != 0, mz = step[2] != 0;
        // Ties go to z, then height, then x. An axis that does not move never steps.
        int axis = 2;
        if (mx && (ex < eh || !mh) && (ex < ez || !mz))
            axis = 0;
        else if (mh && (eh < ez || !mz))
            axis = 1;
        prev[0] = cell[0], prev[1] = cell[1], prev[2] = cell[2];
        prev_solid = solid;
        cell[axis] += step[axis];
        error[axis] += float(step[axis]) * length[(axis + 1) % 3] * length[(axis + 2) % 3];
        if (cell[0] < 0 || cell[0] >= side || cell[2] < 0 || cell[2] >= int(MAP_HEIGHT) || cell[1] < 0)
            return false;
    }
}

MapRaycastResult* map_raycast(int mode, const float origin[3], const float direction[3]) {
    // One read lock for the whole walk: taken per cell it cost more than the walk itself.
    std::shared_lock lock(map_lock);
    return voxelmap_raycast(&map, mode, origin, direction, &map_raycast_result) ? &map_raycast_result
                                                                                : nullptr;
}

int map_block_line(const int start[3], const int end[3], int (*cells)[3]) {
    // 64-bit steps: the ends come from the server and may lie anywhere in the 32-bit range.
    int64_t d[3] = {int64_t(end[0]) - start[0], int64_t(end[1]) - start[1], int64_t(end[2]) - start[2]};
    int64_t ax = std::llabs(d[0]), ay = std::llabs(d[1]), az = std::llabs(d[2]);
    int dominant = ax >= ay && ax >= az ? 0 : ay < az ? 2 : 1;
    // Fixed point: 1024 per cell along the dominant axis.
    int64_t increment[3], error[3];
    for (int i = 0; i < 3; i++) {
        int64_t half;
        if (i == dominant) {
            increment[i] = 1024, half = 512;
        } else if (d[i] != 0) {
            increment[i] = std::llabs(d[dominant] * 1024 / d[i]);
            half = increment[i] / 2;
        } else {
            increment[i] = 0x1FFFFF, half = 0xFFFFF; // never steps
        }
        error[i] = d[i] < 0 ? half : increment[i] - half;
    }
    int64_t cur[3] = {start[0], start[1], start[2]};
    int count = 0;
    for (;;) {
        if (cells)
            cells[count][0] = int(cur[0]), cells[count][1] = int(cur[1]), cells[count][2] = int(cur[2]);
        count++;
        if (count == MAP_BLOCK_LINE_MAX) break;
        if (cur[0] == end[0] && cur[1] == end[1] && cur[2] == end[2]) break;
        int axis = error[2] <= std::min(error[0], error[1]) ? 2 : error[0] < error[1] ? 0 : 1;
        cur[axis] += d[axis] < 0 ? -1 : 1;
        error[axis] += increment[axis];
        if (uint64_t(cur[0]) >= MAP_WIDTH || uint64_t(cur[1]) >= MAP_HEIGHT || uint64_t(cur[2]) >= MAP_DEPTH)
            break;
    }
    return count;
}

int map_restore(const MapListCopy* const* lists) {
    int changed = 0;
    bool dirty[MAP_CHUNKS_PER_SIDE][MAP_CHUNKS_PER_SIDE] = {};
    {
        std::unique_lock lock(map_lock);
        for (uint32_t i = 0; i < map.list_count; i++) {
            if (voxelmap_list_matches(&map, i, *lists[i])) continue;
            voxelmap_list_restore(&map, i, *lists[i]);
            changed++;
            // A chunk's mesh shows its neighbours' edge faces too.
            int cz = int(i / map.lists_per_row), cx = int(i % map.lists_per_row);
            for (int dz = -1; dz <= 1; dz++)
                for (int dx = -1; dx <= 1; dx++)
                    dirty[(cz + dz + MAP_CHUNKS_PER_SIDE) % MAP_CHUNKS_PER_SIDE]
                         [(cx + dx + MAP_CHUNKS_PER_SIDE) % MAP_CHUNKS_PER_SIDE] = true;
        }
    }
    for (int row = 0; row < MAP_CHUNKS_PER_SIDE; row++)
        for (int column = 0; column < MAP_CHUNKS_PER_SIDE; column++)
            if (dirty[row][column]) mark(row, column);
    return changed;
}
