// SPDX-License-Identifier: GPL-3.0-or-later
// terrain.h -- the map generator: terrain, water, buildings, bridges, arches and two team bases
#pragma once

#include "world/map.h"

#include <cstdint>
#include <vector>

/// The kinds of map the generator makes.
enum MapStyle {
    MAP_STYLE_RIVER,   // rolling hills split by a river with bridges over it
    MAP_STYLE_ISLANDS, // two islands in a shallow sea, joined by long bridges
};

/// Fills `map` (created 512 × 512 × 64 by the caller) with a map made from `seed`. The same seed and
/// style give the same map on every run.
void terrain_generate(VoxelMap* map, uint32_t seed, MapStyle style);

/// The map as VXL bytes, through the map store's streaming writer.
std::vector<uint8_t> terrain_encode_vxl(const VoxelMap* map);
