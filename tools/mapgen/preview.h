// SPDX-License-Identifier: GPL-3.0-or-later
// preview.h -- a picture of a map, for looking at what the generator made
#pragma once

#include "world/map.h"

/// Writes a PNG with a shaded plan view and an oblique view of the map; false when it cannot be written.
bool preview_write(const VoxelMap* map, const char* path);

/// Writes a PNG of the square of `size` columns at (x0, y0), seen obliquely from the south and
/// enlarged to fill 1024 pixels across, to look at buildings and bridges up close.
bool preview_write_region(const VoxelMap* map, int x0, int y0, int size, const char* path);
