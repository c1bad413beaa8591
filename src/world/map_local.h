// SPDX-License-Identifier: GPL-3.0-or-later
// map_local.h -- helpers shared by the map store's own files only
#pragma once

#include "world/map.h"

/// Index of the first entry whose key is not below `key` (count when there is none).
uint32_t blocklist_lower_bound(const BlockEntry* entries, uint32_t count, uint32_t key);

/// Inserts the entry in key order, or replaces the colour of the entry with this key.
void blocklist_put(BlockList* list, uint32_t key, uint32_t color);

/// Grows the list's array to twice its capacity.
void blocklist_grow(BlockList* list);

/// Reads VXL bytes into a map with empty lists; fills the whole bitmap (cells no span declares as air are
/// solid). Result 1 when every
/// column was read, 0 when the bytes ended early or described an impossible span.
int vxl_read(VoxelMap* map, const uint8_t* data, size_t length);
