// SPDX-License-Identifier: GPL-3.0-or-later
// map_store.cpp -- the voxel map store: bitmap, sorted chunk colour lists and exposure bookkeeping
#include "core/log.h"
#include "world/map_local.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// Keeps a voxel world in two linked forms: one solidity bit per cell, and per map chunk a
// key-sorted list of colours for blocks that have one. Nearly every lookup and edit of a colour
// goes through the binary search here, so the lists must stay sorted with unique keys. Setting a
// block writes its bit before its colour, and removing one drops the colour before the bit,
// because the colour helpers ignore air. List copies, whole-map copies and chunk snapshots
// duplicate both forms.
uint32_t blocklist_lower_bound(const BlockEntry* entries, uint32_t count, uint32_t key) {
    uint32_t lo = 0, hi = count;
    // The answer always lies in [lo, hi]. With keys 3, 8, 12 and key 8, mid 1 gives hi = 1, then
    // mid 0 gives lo = 1, the result. An empty list never enters the loop, so its pointer is not
    // read.
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        if (entries[mid].key < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// May move the array, so pointers into the entries do not survive this call, while indexes do. A
// list with capacity 0 starts at the minimum, since doubling zero would never grow.
void blocklist_grow(BlockList* list) {
    uint32_t capacity = list->capacity ? list->capacity * 2 : MAP_LIST_MIN_CAPACITY;
    list->entries = static_cast<BlockEntry*>(gw_realloc(list->entries, sizeof(BlockEntry) * capacity));
    list->capacity = capacity;
}

void blocklist_put(BlockList* list, uint32_t key, uint32_t color) {
    uint32_t at = blocklist_lower_bound(list->entries, list->count, key);
    if (at < list->count && list->entries[at].key == key) {
        list->entries[at].color = color;
        return;
    }
    if (list->count == list->capacity) blocklist_grow(list);
    // Opens a gap at the insertion point; the ranges overlap, hence memmove. Putting key 10 into
    // 5, 9, 12 gives at = 2 and shifts one entry. `at` is an index, so it still holds after the
    // list has grown.
    memmove(&list->entries[at + 1], &list->entries[at], sizeof(BlockEntry) * (list->count - at));
    list->entries[at] = {key, color};
    list->count++;
}

static void blocklist_remove_at(BlockList* list, uint32_t at) {
    memmove(&list->entries[at], &list->entries[at + 1], sizeof(BlockEntry) * (list->count - at - 1));
    list->count--;
    // Halves the array only once it is at most a quarter full, so it is at most half full
    // afterwards and alternating inserts and removals do not reallocate each time. The capacity
    // never shrinks below the minimum.
    if (list->count * 4 <= list->capacity && list->capacity / 2 >= MAP_LIST_MIN_CAPACITY) {
        list->capacity /= 2;
        list->entries =
            static_cast<BlockEntry*>(gw_realloc(list->entries, sizeof(BlockEntry) * list->capacity));
    }
}

// A negative coordinate becomes a huge unsigned value, so one comparison per axis rejects both
// ends.
static bool in_map(const VoxelMap* map, int x, int y, int z) {
    return uint32_t(x) < map->width && uint32_t(y) < map->height && uint32_t(z) < map->depth;
}

// Cells run down z first, then x, then y, which makes each column a contiguous run of bits. With
// depth 64 and width 512, cell (3, 1, 5) is bit 5 + 64 * 515 = 32965: word 1030, bit 5.
static size_t bit_of(const VoxelMap* map, uint32_t x, uint32_t y, uint32_t z) {
    return size_t(z) + size_t(map->depth) * (size_t(x) + size_t(map->width) * size_t(y));
}

int voxelmap_create(VoxelMap* map, uint32_t width, uint32_t height, uint32_t depth, const void* data,
                    size_t length) {
    // The key packs z in 8 bits, x in 12 and y in 12; y stays below 2048 so keys fit in 31 bits. VXL
    // spans hold the depth and a column's colour count in one byte each.
    if (width == 0 || height == 0 || depth == 0 || width > 4096 || height > 2048 || depth > 128) {
        log_fatal("Invalid map size %ux%ux%u", width, height, depth);
        exit(1);
    }
    map->width = width;
    map->height = height;
    map->depth = depth;
    // Both divisions round up, so a partial chunk at the right or bottom edge still gets a list.
    map->lists_per_row = (width + MAP_LIST_SIDE - 1) / MAP_LIST_SIDE;
    map->list_count = map->lists_per_row * ((height + MAP_LIST_SIDE - 1) / MAP_LIST_SIDE);
    map->lists = static_cast<BlockList*>(gw_malloc(sizeof(BlockList) * map->list_count));
    for (uint32_t i = 0; i < map->list_count; i++) {
        BlockList* list = &map->lists[i];
        list->entries = static_cast<BlockEntry*>(gw_malloc(sizeof(BlockEntry) * MAP_LIST_CAPACITY));
        list->capacity = MAP_LIST_CAPACITY;
        list->count = 0;
    }
    size_t words = (size_t(width) * height * depth + 31) / 32;
    // One spare word when the count is odd: the reader clears runs two words at a time.
    map->solid = static_cast<uint32_t*>(gw_calloc(words + (words & 1), sizeof(uint32_t)));

    // The reader appends to the lists and so needs them empty, as the loop above leaves them. On a
    // result of 0 the arrays stay allocated and still have to be released with voxelmap_free.
    if (data) return vxl_read(map, static_cast<const uint8_t*>(data), length);
    memset(map->solid, 0, words * sizeof(uint32_t));
    // Without data the map is a one-block floor in the last layer, z growing downwards. Nothing
    // covers these blocks from above, so each one is exposed and gets a list entry.
    for (uint32_t y = 0; y < height; y++)
        for (uint32_t x = 0; x < width; x++)
            voxelmap_set(map, int(x), int(y), int(depth - 1), MAP_DEFAULT_COLOR);
    return 1;
}

namespace {

// The first word of row `y` of list `i`'s columns, and the words of one such row.
size_t list_row_word(const VoxelMap* map, uint32_t i, uint32_t y) {
    // The remainder is the list's position within its row of chunks, scaled to its first x. At
    // depth 64 a column takes two words, so the result is 2 * (x0 + width * y).
    uint32_t x0 = i % map->lists_per_row * MAP_LIST_SIDE;
    return size_t(map->depth) * (x0 + size_t(map->width) * y) / 32;
}

size_t list_row_words(const VoxelMap* map) {
    return (size_t(map->depth) * MAP_LIST_SIDE + 31) / 32;
}

uint32_t list_first_row(const VoxelMap* map, uint32_t i) {
    return i / map->lists_per_row * MAP_LIST_SIDE;
}

// The last band of chunks may have fewer rows than MAP_LIST_SIDE; the clamp keeps row loops inside
// the bitmap.
uint32_t list_rows(const VoxelMap* map, uint32_t i) {
    return std::min(MAP_LIST_SIDE, map->height - list_first_row(map, i));
}

} // namespace

// Compares the entries first, then the bitmap row by row. The count test comes before memcmp so
// that neither array is read past its end. The copy must come from the same list index of a map
// with the same dimensions, since the size of its bitmap part is not checked.
bool voxelmap_list_matches(const VoxelMap* map, uint32_t i, const MapListCopy& copy) {
    const BlockList& list = map->lists[i];
    if (list.count != copy.entries.size() ||
        (list.count && memcmp(list.entries, copy.entries.data(), sizeof(BlockEntry) * list.count) != 0))
        return false;
    size_t words = list_row_words(map);
    uint32_t y0 = list_first_row(map, i);
    for (uint32_t r = 0; r < list_rows(map, i); r++)
        if (memcmp(map->solid + list_row_word(map, i, y0 + r), copy.solid.data() + r * words, words * 4) != 0)
            return false;
    return true;
}

void voxelmap_list_copy(const VoxelMap* map, uint32_t i, MapListCopy* out) {
    const BlockList& list = map->lists[i];
    out->entries.assign(list.entries, list.entries + list.count);
    size_t words = list_row_words(map);
    uint32_t y0 = list_first_row(map, i), rows = list_rows(map, i);
    // Rows lie apart in the map but are packed back to back here: row r starts at r * words.
    // Matching and restoring rely on this layout.
    out->solid.resize(words * rows);
    for (uint32_t r = 0; r < rows; r++)
        memcpy(out->solid.data() + r * words, map->solid + list_row_word(map, i, y0 + r), words * 4);
}

// Puts back entries and bits directly, without exposure tests and without touching neighbouring
// lists. The array grows to fit if needed but is never shrunk.
void voxelmap_list_restore(VoxelMap* map, uint32_t i, const MapListCopy& copy) {
    BlockList& list = map->lists[i];
    uint32_t count = uint32_t(copy.entries.size());
    if (list.capacity < count) {
        uint32_t capacity = std::max(count, MAP_LIST_MIN_CAPACITY);
        list.entries = static_cast<BlockEntry*>(gw_realloc(list.entries, sizeof(BlockEntry) * capacity));
        list.capacity = capacity;
    }
    // An empty vector may have a null data pointer, which memcpy must not be given.
    if (count) memcpy(list.entries, copy.entries.data(), sizeof(BlockEntry) * count);
    list.count = count;
    size_t words = list_row_words(map);
    uint32_t y0 = list_first_row(map, i);
    for (uint32_t r = 0; r < list_rows(map, i); r++)
        memcpy(map->solid + list_row_word(map, i, y0 + r), copy.solid.data() + r * words, words * 4);
}

void voxelmap_free(VoxelMap* map) {
    for (uint32_t i = 0; i < map->list_count; i++) free(map->lists[i].entries);
    free(map->lists);
    free(map->solid);
    // With the pointers null and the count zero, a second call does nothing.
    map->lists = nullptr;
    map->solid = nullptr;
    map->list_count = 0;
}

// Returns 0 for air and for cells outside the map; x and y are not wrapped here. A solid block
// without an entry reads as the default colour.
uint32_t voxelmap_get_color(const VoxelMap* map, int x, int y, int z) {
    if (!in_map(map, x, y, z) || !voxelmap_is_solid(map, x, y, z)) return 0;
    const BlockList* list = voxelmap_list(map, uint32_t(x), uint32_t(y));
    uint32_t key = map_key(uint32_t(x), uint32_t(y), uint32_t(z));
    uint32_t at = blocklist_lower_bound(list->entries, list->count, key);
    if (at < list->count && list->entries[at].key == key) return list->entries[at].color;
    return MAP_DEFAULT_COLOR;
}

// Looks only at the neighbours, so callers check separately that the cell itself is solid. The
// sides wrap around the map edge: a block at x = width - 1 is also exposed by air at x = 0.
bool voxelmap_is_exposed(const VoxelMap* map, int x, int y, int z) {
    if (z < 0) return true;
    if (!voxelmap_is_solid(map, x, y + 1, z) || !voxelmap_is_solid(map, x, y - 1, z) ||
        !voxelmap_is_solid(map, x + 1, y, z) || !voxelmap_is_solid(map, x - 1, y, z))
        return true;
    // Below the bottom layer counts as covered, so the test is skipped there, whereas the top
    // layer is always exposed.
    if (uint32_t(z) + 1 < map->depth && !voxelmap_is_solid(map, x, y, z + 1)) return true;
    return z == 0 || !voxelmap_is_solid(map, x, y, z - 1);
}

// Wraps x and y but ignores a z outside the map. The cell's bit must already be set, or the colour
// is discarded.
void voxelmap_put_color(VoxelMap* map, int x, int y, int z, uint32_t color) {
    if (z < 0 || uint32_t(z) >= map->depth) return;
    uint32_t wx = voxelmap_wrap(x, map->width), wy = voxelmap_wrap(y, map->height);
    // Air keeps no entries either, so the lists hold exactly the exposed solid blocks.
    if (!voxelmap_is_solid(map, int(wx), int(wy), z) || !voxelmap_is_exposed(map, int(wx), int(wy), z))
        return;
    blocklist_put(voxelmap_list(map, wx, wy), map_key(wx, wy, uint32_t(z)), color);
}

// Works only while the block is still solid, so it has to run before the bit is cleared.
void voxelmap_drop_color(VoxelMap* map, int x, int y, int z) {
    if (z < 0 || uint32_t(z) >= map->depth) return;
    uint32_t wx = voxelmap_wrap(x, map->width), wy = voxelmap_wrap(y, map->height);
    if (!voxelmap_is_solid(map, int(wx), int(wy), z)) return;
    BlockList* list = voxelmap_list(map, wx, wy);
    uint32_t key = map_key(wx, wy, uint32_t(z));
    uint32_t at = blocklist_lower_bound(list->entries, list->count, key);
    if (at < list->count && list->entries[at].key == key) blocklist_remove_at(list, at);
}

// The six neighbours in the order a removal visits them.
static const int NEIGHBOURS[6][3] = {{0, 1, 0}, {0, -1, 0}, {1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}};

void voxelmap_set(VoxelMap* map, int x, int y, int z, uint32_t color) {
    if (!in_map(map, x, y, z)) return;
    size_t bit = bit_of(map, uint32_t(x), uint32_t(y), uint32_t(z));
    // The upper part of the index picks the 32-bit word, the low five bits the position in it.
    // This comes first because voxelmap_put_color skips air.
    map->solid[bit >> 5] |= 1u << (bit & 31);
    // Neighbours this block covers keep their entries: a block that is covered and later uncovered
    // shows its own colour again, as on the server.
    voxelmap_put_color(map, x, y, z, color);
}

void voxelmap_remove(VoxelMap* map, int x, int y, int z) {
    if (!in_map(map, x, y, z)) return;
    voxelmap_drop_color(map, x, y, z);
    size_t bit = bit_of(map, uint32_t(x), uint32_t(y), uint32_t(z));
    map->solid[bit >> 5] &= ~(1u << (bit & 31));
    // Every solid neighbour is exposed now. One that kept its colour while covered keeps it; one that
    // never had an entry (the map's own interior, whose colours no file holds) becomes earth brown.
    for (const int* d : NEIGHBOURS) {
        int nx = x + d[0], ny = y + d[1], nz = z + d[2];
        // Height does not wrap, but x and y do: removing a block at x = 0 also exposes the one at
        // x = width - 1.
        if (nz < 0 || uint32_t(nz) >= map->depth) continue;
        uint32_t wx = voxelmap_wrap(nx, map->width), wy = voxelmap_wrap(ny, map->height);
        if (!voxelmap_is_solid(map, int(wx), int(wy), nz)) continue;
        const BlockList* list = voxelmap_list(map, wx, wy);
        uint32_t key = map_key(wx, wy, uint32_t(nz));
        uint32_t at = blocklist_lower_bound(list->entries, list->count, key);
        if (at < list->count && list->entries[at].key == key) continue;
        // The removed cell's bit is already clear, so the exposure test inside this call passes
        // for the neighbour.
        voxelmap_put_color(map, nx, ny, nz, MAP_DEFAULT_COLOR);
    }
}

// Makes a deep copy: the assignment takes over the sizes and, briefly, the source's pointers,
// which are then replaced by new arrays. Arrays that `to` held before are not freed.
void voxelmap_copy(const VoxelMap* from, VoxelMap* to) {
    *to = *from;
    size_t words = (size_t(from->width) * from->height * from->depth + 31) / 32;
    size_t solid_bytes = (words + (words & 1)) * sizeof(uint32_t); // with the reader's spare word
    to->solid = static_cast<uint32_t*>(gw_malloc(solid_bytes));
    memcpy(to->solid, from->solid, solid_bytes);
    to->lists = static_cast<BlockList*>(gw_malloc(sizeof(BlockList) * from->list_count));
    for (uint32_t i = 0; i < from->list_count; i++) {
        const BlockList& list = from->lists[i];
        // Room for what is there (at least one entry): a copy that grows later reallocates as usual.
        uint32_t capacity = std::max(list.count, 1u);
        to->lists[i] = BlockList{static_cast<BlockEntry*>(gw_malloc(sizeof(BlockEntry) * capacity)), capacity,
                                 list.count};
        if (list.count) memcpy(to->lists[i].entries, list.entries, sizeof(BlockEntry) * list.count);
    }
}

// Copies the whole bitmap but only the colour list of the chunk containing (x, y), which is
// wrapped into the map. The snapshot owns both arrays, so later map edits do not affect it;
// chunk_snapshot_free releases them.
void voxelmap_copy_chunk(const VoxelMap* map, ChunkSnapshot* snapshot, int x, int y) {
    size_t bytes = (size_t(map->width) * map->height * map->depth + 31) / 32 * sizeof(uint32_t);
    snapshot->width = map->width;
    snapshot->depth = map->depth;
    snapshot->solid = static_cast<uint32_t*>(gw_malloc(bytes));
    memcpy(snapshot->solid, map->solid, bytes);
    const BlockList* list = voxelmap_list(map, voxelmap_wrap(x, map->width), voxelmap_wrap(y, map->height));
    snapshot->count = list->count;
    // One spare entry so an empty list still gives a real allocation.
    snapshot->entries = static_cast<BlockEntry*>(gw_malloc(sizeof(BlockEntry) * (list->count + 1)));
    memcpy(snapshot->entries, list->entries, sizeof(BlockEntry) * list->count);
}

void chunk_snapshot_free(ChunkSnapshot* snapshot) {
    free(snapshot->solid);
    free(snapshot->entries);
    snapshot->solid = nullptr;
    snapshot->entries = nullptr;
    snapshot->count = 0;
}

// Searches the one copied list and strips the top byte of the colour. A block without an entry,
// including any from another chunk, gives 0 and not the default colour that voxelmap_get_color
// returns for solid blocks.
uint32_t chunk_snapshot_get_color(const ChunkSnapshot* snapshot, int x, int y, int z) {
    uint32_t key = map_key(uint32_t(x), uint32_t(y), uint32_t(z));
    uint32_t at = blocklist_lower_bound(snapshot->entries, snapshot->count, key);
    if (at < snapshot->count && snapshot->entries[at].key == key)
        return snapshot->entries[at].color & 0xFFFFFF;
    return 0;
}
