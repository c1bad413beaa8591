// map.cpp -- the world's one map behind its reader-writer lock
#include "world/map.h"

VoxelMap map;
std::shared_mutex map_lock;
