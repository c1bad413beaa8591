// SPDX-License-Identifier: GPL-3.0-or-later
// server_path.cpp -- the bots' way over the map: the standing places of every column (solid ground with
// two free cells above it), and a weighted A* search over them that also digs through walls and
// bridges gaps where that is much shorter; it runs a slice at a time so that no tick waits for it
#include "server_path.h"

#include "world/map.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int SIDE = 512;
constexpr int COLUMNS = SIDE * SIDE;
constexpr int LEVELS = 4;           // standing places kept per column: the top one and the lowest three
constexpr int MADE = LEVELS;        // the extra slot: a place the bot makes itself (dug out or built)
constexpr int SLOTS = LEVELS + 1;   // per column in the search
constexpr int BOTTOM = 63;          // the water layer: the physics lets feet sink one more cell there
constexpr int LOWEST_DIGGABLE = 61; // blocks of the two bottom layers cannot be removed, nor built
constexpr int DROP_SAFE = 8;        // blocks a bot drops without a second thought; falls hurt from 9
constexpr int DROP_LIMIT = 14;      // and at most, at a price: about a third of its health
constexpr float WEIGHT = 1.6f;      // of the heuristic: near-shortest ways, found with far fewer expansions
constexpr int EXPANSION_LIMIT = 20000; // then the way to the nearest place found so far (about 4 ms)
constexpr float DIAGONAL = 1.4142135f;
// Step costs in straight steps of level ground, so that "much shorter" means these many steps.
constexpr float COST_WATER = 1.6f; // wading is slow
constexpr float COST_CROUCH = 1.5f;
constexpr float COST_JUMP = 1.5f;
constexpr float COST_DROP = 0.15f; // per block
constexpr float COST_HURT = 3.0f;  // per block beyond the safe drop
constexpr float COST_DIG = 3.0f;   // and per block dug
constexpr float COST_DIG_BLOCK = 3.0f;
constexpr float COST_BRIDGE = 8.0f;
constexpr float COST_STEP = 6.0f; // per block built under the feet: dearer than digging a thin wall
constexpr int STEPS_LIMIT = 8;    // blocks of rise the built steps climb at most
constexpr float COST_AVOID = 6.0f;

uint64_t range_mask(int top, int bottom) { // cells top..bottom of a column
    top = std::max(top, 0);
    bottom = std::min(bottom, 63);
    if (bottom < top) return 0;
    int n = bottom - top + 1;
    return (n == 64 ? ~0ull : (1ull << n) - 1) << top;
}

bool free_range(uint64_t column, int top, int bottom) {
    return (column & range_mask(top, bottom)) == 0;
}

int feet_of(int z) { // where the feet rest on a place: in the water layer one cell lower
    return z == BOTTOM ? BOTTOM + 1 : z;
}

uint64_t read_column(const VoxelMap* map, int x, int y) {
    size_t word = (size_t(x) + size_t(SIDE) * size_t(y)) * 2; // 64 cells: two words a column
    return uint64_t(map->solid[word]) | uint64_t(map->solid[word + 1]) << 32;
}

} // namespace

struct PathGrid {
    uint64_t column[COLUMNS]; // bit z: the cell at store z is solid
    int8_t z[COLUMNS][LEVELS];
    uint8_t count[COLUMNS];
    uint8_t low[COLUMNS]; // bit k: place k has two free cells only (crouch)
    uint8_t avoid[COLUMNS];
    uint32_t version[COLUMNS]; // the update that last read the column
    uint32_t serial;           // updates so far
};

namespace {

void read_places(PathGrid* grid, const VoxelMap* map, int x, int y) {
    int c = x + SIDE * y;
    uint64_t col = read_column(map, x, y);
    grid->column[c] = col;
    // Solid at z with z-1 and z-2 free; above the map is free.
    uint64_t stand = col & ~(col << 1) & ~(col << 2);
    uint64_t tall = stand & ~(col << 3);
    int found[64], n = 0;
    for (uint64_t bits = stand; bits; bits &= bits - 1) found[n++] = __builtin_ctzll(bits);
    int keep[LEVELS], kept = 0;
    if (n <= LEVELS) {
        for (int i = 0; i < n; i++) keep[kept++] = found[i];
    } else {
        keep[kept++] = found[0]; // the top: roofs and bridges
        for (int i = n - (LEVELS - 1); i < n; i++) keep[kept++] = found[i];
    }
    grid->count[c] = uint8_t(kept);
    grid->low[c] = 0;
    for (int k = 0; k < kept; k++) {
        grid->z[c][k] = int8_t(keep[k]);
        if (!(tall >> keep[k] & 1)) grid->low[c] |= uint8_t(1 << k);
    }
    grid->avoid[c] = 0;
    grid->version[c] = grid->serial;
}

} // namespace

PathGrid* path_grid_create(const VoxelMap* map) {
    PathGrid* grid = static_cast<PathGrid*>(calloc(1, sizeof(PathGrid)));
    if (!grid) return nullptr;
    for (int y = 0; y < SIDE; y++)
        for (int x = 0; x < SIDE; x++) read_places(grid, map, x, y);
    return grid;
}

void path_grid_free(PathGrid* grid) {
    free(grid);
}

void path_grid_update(PathGrid* grid, const VoxelMap* map, int x0, int y0, int x1, int y1) {
    x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, SIDE - 1), y1 = std::min(y1, SIDE - 1);
    grid->serial++;
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++) read_places(grid, map, x, y);
}

uint32_t path_grid_serial(const PathGrid* grid) {
    return grid->serial;
}

uint32_t path_grid_column_version(const PathGrid* grid, int x, int y) {
    if (x < 0 || x >= SIDE || y < 0 || y >= SIDE) return 0;
    return grid->version[x + SIDE * y];
}

void path_grid_avoid(PathGrid* grid, int x, int y) {
    if (x < 0 || x >= SIDE || y < 0 || y >= SIDE) return;
    uint8_t& a = grid->avoid[x + SIDE * y];
    if (a < 8) a++;
}

namespace {

// The place of a column for feet at `feet_z`: the first below (or at) the feet, else the nearest.
int place_index(const PathGrid* grid, int c, float feet_z) {
    int best = -1;
    float best_distance = 1e9f;
    for (int k = 0; k < grid->count[c]; k++) {
        float d = float(feet_of(grid->z[c][k])) - feet_z; // positive: the ground lies below the feet
        float score = d >= -0.6f ? d : 100 - d;
        if (score < best_distance) best = k, best_distance = score;
    }
    return best;
}

} // namespace

int path_grid_place(const PathGrid* grid, int x, int y, float feet_z) {
    if (x < 0 || x >= SIDE || y < 0 || y >= SIDE) return -1;
    int c = x + SIDE * y;
    int k = place_index(grid, c, feet_z);
    return k < 0 ? -1 : grid->z[c][k];
}

struct PathSearch {
    // Per slot (column × SLOTS + place); valid while `stamp` equals the search's.
    float* g;
    uint32_t* parent;
    uint32_t* stamp;
    uint8_t* move;
    // Per column, for the MADE slot: the z of the place and whether it is dug (true) or built.
    int8_t* made_z;
    bool* made_dug;
    uint32_t current;
    struct Open {
        float f;
        float g;
        uint32_t node;
    };
    std::vector<Open> open;
    PathStatus status;
    int goal[3];
    int reach;
    uint32_t start, end, nearest;
    int nearest_h;
    int expanded;
};

PathSearch* path_search_create() {
    PathSearch* s = new PathSearch();
    size_t nodes = size_t(COLUMNS) * SLOTS;
    s->g = static_cast<float*>(malloc(nodes * sizeof(float)));
    s->parent = static_cast<uint32_t*>(malloc(nodes * sizeof(uint32_t)));
    s->stamp = static_cast<uint32_t*>(calloc(nodes, sizeof(uint32_t)));
    s->move = static_cast<uint8_t*>(malloc(nodes));
    s->made_z = static_cast<int8_t*>(malloc(COLUMNS));
    s->made_dug = static_cast<bool*>(malloc(COLUMNS));
    if (!s->g || !s->parent || !s->stamp || !s->move || !s->made_z || !s->made_dug) {
        path_search_free(s);
        return nullptr;
    }
    s->status = PATH_IDLE;
    return s;
}

void path_search_free(PathSearch* s) {
    if (!s) return;
    free(s->g);
    free(s->parent);
    free(s->stamp);
    free(s->move);
    free(s->made_z);
    free(s->made_dug);
    delete s;
}

namespace {

bool open_later(const PathSearch::Open& a, const PathSearch::Open& b) {
    return a.f > b.f;
}

int heuristic_steps(const PathSearch* s, int x, int y) { // in tenths of a straight step
    int dx = std::abs(x - s->goal[0]), dy = std::abs(y - s->goal[1]);
    return 10 * std::max(dx, dy) + 4 * std::min(dx, dy);
}

float heuristic(const PathSearch* s, int x, int y) {
    return WEIGHT * float(heuristic_steps(s, x, y)) / 10.0f;
}

bool at_goal(const PathSearch* s, int x, int y, int z) {
    return std::abs(x - s->goal[0]) <= s->reach && std::abs(y - s->goal[1]) <= s->reach &&
           std::abs(z - s->goal[2]) <= 3;
}

void reach_node(PathSearch* s, uint32_t node, uint32_t from, float g, PathMove move, int x, int y) {
    if (s->stamp[node] == s->current && s->g[node] <= g) return;
    s->stamp[node] = s->current;
    s->g[node] = g;
    s->parent[node] = from;
    s->move[node] = move;
    s->open.push_back({g + heuristic(s, x, y), g, node});
    std::push_heap(s->open.begin(), s->open.end(), open_later);
}

// The column of a node as the bot will find it: a made place is dug out or built first.
uint64_t column_of(const PathSearch* s, const PathGrid* grid, uint32_t node) {
    uint32_t c = node / SLOTS;
    uint64_t col = grid->column[c];
    if (node % SLOTS != MADE) return col;
    int z = s->made_z[c];
    return s->made_dug[c] ? col & ~range_mask(z - 3, z - 1) : col | 1ull << z;
}

int z_of(const PathSearch* s, const PathGrid* grid, uint32_t node) {
    uint32_t c = node / SLOTS;
    int k = int(node % SLOTS);
    return k == MADE ? s->made_z[c] : grid->z[c][k];
}

void expand(PathSearch* s, const PathGrid* grid, uint32_t node, float g) {
    static const int DIRS[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    uint32_t c = node / SLOTS;
    int x = int(c % SIDE), y = int(c / SIDE);
    int zc = z_of(s, grid, node);
    uint64_t here = column_of(s, grid, node);
    for (int d = 0; d < 8; d++) {
        int nx = x + DIRS[d][0], ny = y + DIRS[d][1];
        if (nx < 0 || nx >= SIDE || ny < 0 || ny >= SIDE) continue;
        bool diagonal = d >= 4;
        uint32_t n = uint32_t(nx + SIDE * ny);
        uint64_t there = grid->column[n];
        float base = diagonal ? DIAGONAL : 1.0f;
        base += COST_AVOID * grid->avoid[n];
        bool walked = false;
        for (int k = 0; k < grid->count[n]; k++) {
            int z2 = grid->z[n][k];
            int rise = feet_of(zc) - feet_of(z2);
            bool low = grid->low[n] >> k & 1;
            if (rise > 2) {
                // Steps built under the feet in this column up to a block below the ledge: the body
                // needs room all the way up, and the blocks something to stand on (not the water).
                if (rise > STEPS_LIMIT || diagonal || low || zc - 1 > LOWEST_DIGGABLE ||
                    !free_range(here, z2 - 3, zc - 1))
                    continue;
                float cost = base + COST_JUMP + COST_STEP * float(rise - 1);
                reach_node(s, n * SLOTS + uint32_t(k), node, g + cost, PATH_STEPS, nx, ny);
                continue;
            }
            if (rise < -DROP_LIMIT) continue;
            if (z2 >= zc) {
                if (!free_range(there, zc - 2, z2 - 1)) continue; // across at our height, then down
            } else if (low || !free_range(here, z2 - 3, zc - 1)) {
                // A climb or a jump needs a standing body's room above us and at the top: crouched,
                // nobody climbs (the physics does not).
                continue;
            }
            PathMove move = rise == 2 ? PATH_JUMP : low ? PATH_CROUCH : PATH_WALK;
            if (diagonal) {
                // Both corners passed must leave the body through, and no jumps round a corner.
                int top = std::min(zc, z2);
                if (move == PATH_JUMP || !free_range(grid->column[x + SIDE * ny], top - 2, top - 1) ||
                    !free_range(grid->column[nx + SIDE * y], top - 2, top - 1))
                    continue;
            }
            float cost = base;
            if (z2 == BOTTOM) cost *= COST_WATER;
            if (low) cost += COST_CROUCH;
            if (rise == 2) cost += COST_JUMP;
            if (rise < 0)
                cost += COST_DROP * float(-rise) + COST_HURT * float(std::max(0, -rise - DROP_SAFE));
            walked |= std::abs(rise) <= 1;
            reach_node(s, n * SLOTS + uint32_t(k), node, g + cost, move, nx, ny);
        }
        if (diagonal || walked) continue;
        // No way at our height: dig through what stands in the body's cells, or build the floor.
        int solid_cells = __builtin_popcountll(there & range_mask(zc - 3, zc - 1));
        bool made = false;
        float cost = base;
        bool dug = false;
        if (zc <= BOTTOM - 1 && zc - 3 >= 0 && (there >> zc & 1) && !free_range(there, zc - 2, zc - 1) &&
            zc - 1 <= LOWEST_DIGGABLE) {
            made = true;
            dug = true;
            cost += COST_DIG + COST_DIG_BLOCK * float(solid_cells);
        } else if (zc <= LOWEST_DIGGABLE && free_range(there, zc - 2, zc)) {
            made = true; // a gap: a block at our height in the next column carries us over
            cost += COST_BRIDGE;
        }
        if (!made) continue;
        uint32_t target = n * SLOTS + MADE;
        if (s->stamp[target] == s->current && (s->made_z[n] != zc || s->made_dug[n] != dug)) continue;
        if (s->stamp[target] != s->current || s->g[target] > g + cost) {
            s->made_z[n] = int8_t(zc);
            s->made_dug[n] = dug;
        }
        reach_node(s, target, node, g + cost, dug ? PATH_DIG : PATH_BUILD, nx, ny);
    }
}

} // namespace

PathStatus path_search_start(PathSearch* s, const PathGrid* grid, const float from[3], const float to[3],
                             float reach) {
    s->open.clear();
    s->expanded = 0;
    if (++s->current == 0) { // the stamps wrapped: forget them all
        memset(s->stamp, 0, size_t(COLUMNS) * SLOTS * sizeof(uint32_t));
        s->current = 1;
    }
    s->goal[0] = int(std::floor(to[0]));
    s->goal[1] = int(std::floor(to[1]));
    s->goal[2] = int(std::lround(to[2]));
    s->reach = std::max(0, int(reach));
    int x = int(std::floor(from[0])), y = int(std::floor(from[1]));
    if (x < 0 || x >= SIDE || y < 0 || y >= SIDE) return s->status = PATH_NONE;
    uint32_t c = uint32_t(x + SIDE * y);
    int k = place_index(grid, int(c), from[2]);
    if (k < 0) return s->status = PATH_NONE;
    s->start = s->nearest = c * SLOTS + uint32_t(k);
    s->nearest_h = heuristic_steps(s, x, y);
    s->stamp[s->start] = s->current;
    s->g[s->start] = 0;
    s->parent[s->start] = s->start;
    s->move[s->start] = PATH_WALK;
    s->open.push_back({0, 0, s->start});
    return s->status = PATH_RUNNING;
}

PathStatus path_search_run(PathSearch* s, const PathGrid* grid, int budget) {
    if (s->status != PATH_RUNNING) return s->status;
    while (budget-- > 0) {
        if (s->open.empty() || s->expanded >= EXPANSION_LIMIT) {
            s->end = s->nearest;
            return s->status = s->nearest == s->start ? PATH_NONE : PATH_PARTIAL;
        }
        std::pop_heap(s->open.begin(), s->open.end(), open_later);
        PathSearch::Open top = s->open.back();
        s->open.pop_back();
        if (top.g > s->g[top.node]) continue; // reached more cheaply since
        uint32_t c = top.node / SLOTS;
        int x = int(c % SIDE), y = int(c / SIDE), z = z_of(s, grid, top.node);
        if (at_goal(s, x, y, z)) {
            s->end = top.node;
            return s->status = PATH_FOUND;
        }
        int h = heuristic_steps(s, x, y);
        if (h < s->nearest_h) s->nearest = top.node, s->nearest_h = h;
        s->expanded++;
        expand(s, grid, top.node, top.g);
    }
    return s->status;
}

void path_search_result(const PathSearch* s, const PathGrid* grid, std::vector<PathStep>* out) {
    out->clear();
    if (s->status != PATH_FOUND && s->status != PATH_PARTIAL) return;
    for (uint32_t node = s->end; node != s->start; node = s->parent[node]) {
        uint32_t c = node / SLOTS;
        int z = z_of(s, grid, node);
        out->push_back({int16_t(c % SIDE), int16_t(c / SIDE), int8_t(z), PathMove(s->move[node])});
    }
    std::reverse(out->begin(), out->end());
}

int path_search_expanded(const PathSearch* s) {
    return s->expanded;
}
