// SPDX-License-Identifier: GPL-3.0-or-later
// map_fixture.h -- small maps and invariant checks shared by the world tests
#pragma once

#include "world/map.h"

#include <cstdint>
#include <vector>

/// True when the cell has an entry in its chunk list (the store answers the default colour either way).
bool map_has_entry(const VoxelMap* map, int x, int y, int z);

/// The colour of the cell's entry, or 0 when it has none.
uint32_t map_entry_color(const VoxelMap* map, int x, int y, int z);

/// Makes every cell with z ≥ top solid in colour `color`, the hidden ones without an entry as in a loaded
/// map; cells above that it covers lose theirs.
void map_fill_below(VoxelMap* map, int top, uint32_t color);

/// Checks the store's invariants: every list strictly sorted, an entry for every exposed solid block
/// and none for air, each in its own column's list. Returns the number of entries; failures are gtest
/// failures.
size_t map_expect_consistent(const VoxelMap* map);

/// Deterministic hilly terrain with caves, overhangs and coloured surfaces, built through the store.
void map_make_terrain(VoxelMap* map, uint32_t seed);

/// Total entries over all lists.
size_t map_entry_count(const VoxelMap* map);
