// SPDX-License-Identifier: GPL-3.0-or-later
// sample_maps.h -- maps for whole-map tests and benchmarks: the committed sample maps and a generated one
#pragma once

#include "world/map.h"

#include <string>
#include <vector>

/// Paths of the VXL maps under resources/maps/ (none until they are committed).
std::vector<std::string> sample_map_paths();

/// Reads a VXL file into `map`; false when the file is missing or short.
bool sample_map_load(VoxelMap* map, const std::string& path);

/// A 512 × 512 × 64 map of hills, cliffs, holes and overhangs, built through the store's own changes.
void sample_map_generate(VoxelMap* map, uint32_t seed);
