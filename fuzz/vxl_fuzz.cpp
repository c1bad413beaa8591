// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the VXL reader, checks the store it fills, and writes it back out: what the
// writer produces must read back to the same solid cells.
#include "world/map.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Small maps keep each run fast; the reader's logic does not depend on the extents.
constexpr uint32_t SIDE = 16, DEPTH = 64;

void check_lists(const VoxelMap* map) {
    for (uint32_t i = 0; i < map->list_count; i++) {
        const BlockList* list = &map->lists[i];
        if (list->count > list->capacity) abort();
        for (uint32_t j = 0; j < list->count; j++) {
            uint32_t key = list->entries[j].key;
            uint32_t x = (key >> 8) & 0xFFF, y = key >> 20, z = key & 0xFF;
            if (j > 0 && list->entries[j - 1].key >= key) abort();
            if (x >= map->width || y >= map->height || z >= map->depth) abort();
            if (voxelmap_list(map, x, y) != list) abort();
            if (!voxelmap_is_solid(map, int(x), int(y), int(z))) abort(); // no colours for air
        }
    }
}

std::vector<uint8_t> write_all(const VoxelMap* map) {
    VxlWriter writer;
    vxl_writer_begin(&writer, map);
    std::vector<uint8_t> out;
    uint8_t piece[VXL_PIECE_SIZE];
    while (size_t n = vxl_writer_read(&writer, piece)) out.insert(out.end(), piece, piece + n);
    vxl_writer_end(&writer);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact copy, so reading one byte past the input is caught.
    uint8_t* bytes = static_cast<uint8_t*>(malloc(size ? size : 1));
    if (size) memcpy(bytes, data, size);
    VoxelMap map;
    voxelmap_create(&map, SIDE, SIDE, DEPTH, bytes, size);
    free(bytes);
    check_lists(&map);

    std::vector<uint8_t> written = write_all(&map);
    VoxelMap again;
    if (voxelmap_create(&again, SIDE, SIDE, DEPTH, written.data(), written.size()) != 1) abort();
    size_t words = SIDE * SIDE * DEPTH / 32;
    if (memcmp(map.solid, again.solid, words * sizeof(uint32_t)) != 0) abort();
    check_lists(&again);
    voxelmap_free(&again);
    voxelmap_free(&map);
    return 0;
}
