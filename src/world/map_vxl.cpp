// map_vxl.cpp -- VXL map bytes: the reader with its edge pass, the column writer and the streaming writer
#include "core/file.h"
#include "core/log.h"
#include "world/map_local.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Clears bits [first, first + count) of the bitmap.
static void bitmap_clear_range(uint32_t* words, size_t first, size_t count) {
    while (count > 0) {
        size_t word = first >> 5, shift = first & 31;
        size_t n = 32 - shift < count ? 32 - shift : count;
        uint32_t mask = n == 32 ? 0xFFFFFFFFu : ((1u << n) - 1) << shift;
        words[word] &= ~mask;
        first += n;
        count -= n;
    }
}

// The reader rejects spans that no writer can produce, instead of clamping them: a span whose
// numbers do not fit the column is treated like the end of the data. Checked per span:
//   E + 1 ≥ S, S ≤ depth, E < depth, A ≤ S (the air run cannot end before it starts);
//   N ≠ 0: at least as many words as top colours, the next span's air start A′ below the depth and
//   not beyond the depth and after the top colours, and the bottom colours fitting between the top colours
//   and A′.
// Accepted data therefore sets entries in strictly ascending z within a column, only for solid cells,
// and changes no bit outside the column.
static bool span_valid(uint32_t s, uint32_t e, uint32_t a, uint32_t depth) {
    return e + 1 >= s && s <= depth && e < depth && a <= s;
}

static void edge_fill(VoxelMap* map, uint32_t ax, uint32_t ay, uint32_t bx, uint32_t by, uint32_t z) {
    bool a_solid = voxelmap_is_solid(map, int(ax), int(ay), int(z));
    bool b_solid = voxelmap_is_solid(map, int(bx), int(by), int(z));
    if (a_solid == b_solid) return;
    uint32_t x = a_solid ? ax : bx, y = a_solid ? ay : by;
    BlockList* list = voxelmap_list(map, x, y);
    uint32_t key = map_key(x, y, z);
    uint32_t at = blocklist_lower_bound(list->entries, list->count, key);
    if (at == list->count || list->entries[at].key != key) blocklist_put(list, key, MAP_DEFAULT_COLOR);
}

// VXL gives no colours to blocks that see air only across the map edge, while the store's exposure
// test wraps; those blocks get the default colour.
static void edge_pass(VoxelMap* map) {
    for (uint32_t z = 0; z < map->depth; z++) {
        for (uint32_t x = 0; x < map->width; x++) edge_fill(map, x, 0, x, map->height - 1, z);
        for (uint32_t y = 0; y < map->height; y++) edge_fill(map, 0, y, map->width - 1, y, z);
    }
}

int vxl_read(VoxelMap* map, const uint8_t* data, size_t length) {
    const uint32_t depth = map->depth;
    size_t pos = 0;
    for (uint32_t y = 0; y < map->height; y++) {
        for (uint32_t x = 0; x < map->width; x++) {
            BlockList* list = voxelmap_list(map, x, y);
            size_t column_bit = size_t(depth) * (size_t(x) + size_t(map->width) * y);
            if (pos + 3 >= length) goto short_data;
            for (;;) {
                const uint8_t* span = data + pos;
                uint32_t n = span[0], s = span[1], e = span[2], a = span[3];
                if (!span_valid(s, e, a, depth)) goto bad_span;
                uint32_t tops = e + 1 - s;
                size_t size = n ? 4 * size_t(n) : 4 * size_t(tops + 1);
                if (n && n - 1 < tops) goto bad_span;
                if (pos + size - 1 >= length) goto short_data;
                if (a < s) bitmap_clear_range(map->solid, column_bit + a, s - a);
                const uint8_t* colors = span + 4;
                for (uint32_t z = s; z <= e; z++)
                    blocklist_append(list, map_key(x, y, z), read_le32(colors, 4 * (z - s)));
                if (n == 0) {
                    pos += size;
                    break;
                }
                size_t next = pos + size;
                if (next + 3 >= length) goto short_data;
                uint32_t next_a = data[next + 3];
                uint32_t bottoms = n - 1 - tops;
                if (next_a > depth || next_a < e + 1 || next_a - e - 1 < bottoms) goto bad_span;
                for (uint32_t z = next_a - bottoms; z < next_a; z++)
                    blocklist_append(list, map_key(x, y, z), read_le32(colors, 4 * (n - 1 - (next_a - z))));
                pos = next;
            }
        }
    }
    edge_pass(map);
    return 1;
short_data:
    log_error("Map data ended early at byte %zu", pos);
    return 0;
bad_span:
    log_error("Map data has an impossible span at byte %zu", pos);
    return 0;
}
