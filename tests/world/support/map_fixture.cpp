// SPDX-License-Identifier: GPL-3.0-or-later
// map_fixture.cpp -- small maps and invariant checks shared by the world tests
#include "map_fixture.h"

#include <gtest/gtest.h>

// Builds small maps and inspects the store's entry lists directly, below the calls that answer for
// a cell whether or not it has an entry. Lookups compute a cell's key and scan the one list its
// column belongs to. The consistency check walks the lists first and then every cell, comparing
// solidity and exposure with those lookups. The two builders differ: one writes the solid bits
// itself, the other goes through the store's own set and remove calls.
static const BlockEntry* find_entry(const VoxelMap* map, int x, int y, int z) {
    const BlockList* list = voxelmap_list(map, uint32_t(x), uint32_t(y));
    uint32_t key = map_key(uint32_t(x), uint32_t(y), uint32_t(z));
    for (uint32_t i = 0; i < list->count; i++)
        if (list->entries[i].key == key) return &list->entries[i];
    return nullptr;
}

bool map_has_entry(const VoxelMap* map, int x, int y, int z) {
    return find_entry(map, x, y, z) != nullptr;
}

// An entry whose colour is 0 reads the same as a missing one; map_has_entry tells them apart.
uint32_t map_entry_color(const VoxelMap* map, int x, int y, int z) {
    const BlockEntry* e = find_entry(map, x, y, z);
    return e ? e->color : 0;
}

void map_fill_below(VoxelMap* map, int top, uint32_t color) {
    // The bits first, then the colours of the exposed blocks only, as a loaded map has them.
    for (int y = 0; y < int(map->height); y++)
        for (int x = 0; x < int(map->width); x++)
            for (int z = top; z < int(map->depth); z++) {
                // z runs fastest, then x, then y. With depth 64, cell (1, 0, 3) is bit 67, which
                // is bit 3 of word 2.
                size_t bit = size_t(z) + size_t(map->depth) * (size_t(x) + size_t(map->width) * size_t(y));
                map->solid[bit >> 5] |= 1u << (bit & 31);
            }
    // Exposure depends on neighbouring cells, so colours wait until all the bits are set.
    for (int y = 0; y < int(map->height); y++)
        for (int x = 0; x < int(map->width); x++)
            for (int z = 0; z < int(map->depth); z++) {
                // Every cell from top down is passed on, so keeping hidden ones without an entry
                // is left to voxelmap_put_color.
                if (z >= top)
                    voxelmap_put_color(map, x, y, z, color);
                else if (!voxelmap_is_exposed(map, x, y, z))
                    voxelmap_drop_color(map, x, y, z);
            }
}

size_t map_entry_count(const VoxelMap* map) {
    size_t total = 0;
    for (uint32_t i = 0; i < map->list_count; i++) total += map->lists[i].count;
    return total;
}

size_t map_expect_consistent(const VoxelMap* map) {
    size_t total = 0;
    for (uint32_t i = 0; i < map->list_count; i++) {
        const BlockList* list = &map->lists[i];
        EXPECT_LE(list->count, list->capacity);
        for (uint32_t j = 0; j < list->count; j++) {
            uint32_t key = list->entries[j].key;
            if (j > 0) {
                // Strictly rising keys also rule out duplicates.
                EXPECT_LT(list->entries[j - 1].key, key) << "list " << i << " unsorted at " << j;
            }
            // The key holds y in its top 12 bits, x in the next 12 and z in the low 8, so a list
            // is ordered by y, then x, then z.
            uint32_t x = (key >> 8) & 0xFFF, y = key >> 20;
            EXPECT_EQ(voxelmap_list(map, x, y), list) << "entry in the wrong list";
        }
        total += list->count;
    }
    // Every exposed solid block has an entry and no air cell has one; covered blocks may keep theirs.
    for (int y = 0; y < int(map->height); y++)
        for (int x = 0; x < int(map->width); x++)
            for (int z = 0; z < int(map->depth); z++) {
                bool solid = voxelmap_is_solid(map, x, y, z), entry = map_has_entry(map, x, y, z);
                bool exposed = solid && voxelmap_is_exposed(map, x, y, z);
                if ((exposed && !entry) || (!solid && entry)) {
                    // Stops at the first bad cell so that one fault does not flood the log; total
                    // is already complete here.
                    ADD_FAILURE() << "cell " << x << "," << y << "," << z << (entry ? " has" : " lacks")
                                  << " an entry";
                    return total;
                }
            }
    return total;
}

void map_make_terrain(VoxelMap* map, uint32_t seed) {
    // The xorshift below never leaves zero, so the + 1 lets seed 0 start from 1.
    uint32_t state = seed * 2654435761u + 1;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    int w = int(map->width), h = int(map->height), d = int(map->depth);
    // Ground height from a few smooth bumps; columns are written bottom-up so few entries move.
    int bumps[6][3];
    for (auto& b : bumps)
        b[0] = int(next() % uint32_t(w)), b[1] = int(next() % uint32_t(h)), b[2] = int(next() % 24);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            int top = d - 8;
            for (auto& b : bumps) {
                int dx = std::abs(x - b[0]), dy = std::abs(y - b[1]);
                // A bump loses 1 for every 3 cells of distance and lifts the ground by half the
                // rest: size 20 at distance 12 leaves 16, a lift of 8.
                int r = std::max(0, b[2] - (dx + dy) / 3);
                top -= r / 2;
            }
            // Six overlapping bumps can lift up to 11 cells each, so the clamp keeps z 0 and 1 as
            // air.
            if (top < 2) top = 2;
            uint32_t color = 0x7F000000u | uint32_t((x * 7) & 0xFF) | uint32_t((y * 3) & 0xFF) << 8 |
                             uint32_t(top * 5 & 0xFF) << 16;
            for (int z = d - 1; z >= top; z--) voxelmap_set(map, x, y, z, color + uint32_t(z));
        }
    // Caves and overhangs: carve boxes, then float a few slabs in the air.
    for (int i = 0; i < 12; i++) {
        // The deepest cell carved is d - 2, so the bottom layer stays whole.
        int cx = int(next() % uint32_t(w)), cy = int(next() % uint32_t(h)), cz = d - 2 - int(next() % 12);
        // The masks wrap boxes round the map's sides, which needs a width and height that are
        // powers of two: at width 64, x -3 becomes 61.
        for (int z = cz - 2; z <= cz; z++)
            for (int y = cy - 3; y <= cy + 3; y++)
                for (int x = cx - 3; x <= cx + 3; x++) voxelmap_remove(map, x & (w - 1), y & (h - 1), z);
    }
    for (int i = 0; i < 6; i++) {
        // Slabs are one cell thick at z 3 to 12, and wrap like the caves.
        int cx = int(next() % uint32_t(w)), cy = int(next() % uint32_t(h)), cz = 3 + int(next() % 10);
        for (int y = cy; y < cy + 5; y++)
            for (int x = cx; x < cx + 5; x++) voxelmap_set(map, x & (w - 1), y & (h - 1), cz, 0x7F2040C0u);
    }
}
