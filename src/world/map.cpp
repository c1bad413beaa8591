// map.cpp -- the world's one map behind its reader-writer lock
#include "world/map.h"
#include "render/chunk.h"

#include <cstdlib>

VoxelMap map;
std::shared_mutex map_lock;

void map_replace(void* bytes, size_t length) {
    {
        std::unique_lock lock(map_lock);
        voxelmap_free(&map);
        voxelmap_create(&map, MAP_WIDTH, MAP_HEIGHT, MAP_DEPTH, bytes, length);
    }
    free(bytes);
    chunk_rebuild_all();
}
