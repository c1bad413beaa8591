// SPDX-License-Identifier: GPL-3.0-or-later
// server_path.h -- the bots' way over the map: where a player can stand in each column, and a search
// over those places that runs a slice at a time
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct VoxelMap;

/// How a step of a path is taken.
enum PathMove : uint8_t {
    PATH_WALK = 0, // level ground, a one-block step up, or a drop
    PATH_JUMP,     // two blocks up: jump and climb
    PATH_CROUCH,   // two cells of headroom only
    PATH_DIG,      // the body's cells in the next column are solid: dig them out and walk on
    PATH_BUILD,    // a gap: build a block at the feet's height in the next column and walk onto it
    PATH_STEPS,    // a ledge three blocks up or more: build blocks under the feet, jumping, in the
                   // column before until the ledge is a step up, then walk onto it
};

/// One place along a path: the column and the store z of the block the feet stand on.
struct PathStep {
    int16_t x, y;
    int8_t z;
    PathMove move; // how this place is reached from the one before
};

/// Standing places of every column, kept in step with the map by path_grid_update.
struct PathGrid;

/// Reads every column of the map (512 × 512 × 64).
PathGrid* path_grid_create(const VoxelMap* map);
void path_grid_free(PathGrid* grid);
/// Reads the columns [x0, x1] × [y0, y1] again after blocks changed there (clamped to the map).
void path_grid_update(PathGrid* grid, const VoxelMap* map, int x0, int y0, int x1, int y1);
/// Updates so far; a path found now is stale where a column's version later exceeds this.
uint32_t path_grid_serial(const PathGrid* grid);
/// The update that last read the column (0: read at creation only). A path crossing a column read
/// since it was found may be blocked there, or a shorter way may have opened.
uint32_t path_grid_column_version(const PathGrid* grid, int x, int y);
/// Makes a column dearer for later searches (a bot got stuck there); forgotten when it is read again.
void path_grid_avoid(PathGrid* grid, int x, int y);
/// The store z of the standing place of the column nearest to `feet_z` (store z of the feet), or -1
/// when the column has none.
int path_grid_place(const PathGrid* grid, int x, int y, float feet_z);

enum PathStatus : uint8_t { PATH_IDLE, PATH_RUNNING, PATH_FOUND, PATH_PARTIAL, PATH_NONE };

/// A search and its working memory (about 16 MB, kept between searches).
struct PathSearch;

PathSearch* path_search_create();
void path_search_free(PathSearch* search);
/// Begins a search from the standing place under `from_feet` (store x, y and feet z) to within
/// `reach` columns of `to` (store x, y, and the z of the block there). PATH_NONE at once when the
/// start stands nowhere.
PathStatus path_search_start(PathSearch* search, const PathGrid* grid, const float from_feet[3],
                             const float to[3], float reach);
/// Expands at most `budget` more places; PATH_RUNNING while it is not done. A search that has
/// expanded its limit without reaching the goal ends PATH_PARTIAL: the way to the place nearest to it.
PathStatus path_search_run(PathSearch* search, const PathGrid* grid, int budget);
/// The places from the start (excluded) to the end, after PATH_FOUND or PATH_PARTIAL.
void path_search_result(const PathSearch* search, const PathGrid* grid, std::vector<PathStep>* out);
/// Places expanded by the current search so far.
int path_search_expanded(const PathSearch* search);
