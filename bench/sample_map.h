// SPDX-License-Identifier: GPL-3.0-or-later
// sample_map.h -- the benchmarks' map: the riverside sample, read once into the client's store
#pragma once

#include "core/file.h"
#include "world/map.h"

#include <cstdlib>

inline void bench_load_sample_map() {
    static bool loaded = false;
    if (loaded) return;
    size_t length = 0;
    char* bytes = file_load(GW_SOURCE_DIR "/resources/maps/riverside.vxl", &length);
    voxelmap_free(&map);
    voxelmap_create(&map, 512, 512, 64, bytes, length);
    free(bytes);
    loaded = true;
}
