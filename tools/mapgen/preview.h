// preview.h -- a picture of a map, for looking at what the generator made
#pragma once

#include "world/map.h"

/// Writes a PNG with a shaded plan view and an oblique view of the map; false when it cannot be written.
bool preview_write(const VoxelMap* map, const char* path);
