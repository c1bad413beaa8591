// SPDX-License-Identifier: GPL-3.0-or-later
// map_vxl.cpp -- VXL map bytes: the reader with its edge pass, the column writer and the streaming writer
#include "core/file.h"
#include "core/log.h"
#include "world/map_local.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

// Clears bits [first, first + count) of the bitmap.
static void bitmap_clear_range(uint32_t* words, size_t first, size_t count) {
    if (count == 0) return;
    if ((first & 63) + count <= 64) {
        // The usual case: a 64-deep column is one aligned 64-bit word (bit n of word n / 32 is the
        // little-endian layout of the pair), cleared with one mask.
        uint32_t* at = words + (first >> 6) * 2;
        uint64_t pair;
        memcpy(&pair, at, sizeof pair);
        uint64_t mask = (~0ull >> (64 - count)) << (first & 63); // count is 1 … 64
        pair &= ~mask;
        memcpy(at, &pair, sizeof pair);
        return;
    }
    while (count > 0) {
        size_t word = first >> 5, shift = first & 31;
        size_t n = 32 - shift < count ? 32 - shift : count;
        uint32_t mask = n == 32 ? 0xFFFFFFFFu : ((1u << n) - 1) << shift;
        words[word] &= ~mask;
        first += n;
        count -= n;
    }
}

// Appends the colours of cells first … first + count − 1 in one go: one capacity check per run.
static inline __attribute__((always_inline)) void append_run(BlockList* list, uint32_t key, uint32_t count,
                                                             const uint8_t* colors) {
    while (list->count + count > list->capacity) blocklist_grow(list);
    BlockEntry* out = list->entries + list->count;
    for (uint32_t i = 0; i < count; i++) out[i] = {key + i, read_le32(colors, 4 * size_t(i))};
    list->count += count;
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
    if (at < list->count && list->entries[at].key == key) return;
    if (list->count == list->capacity) blocklist_grow(list);
    memmove(&list->entries[at + 1], &list->entries[at], sizeof(BlockEntry) * (list->count - at));
    list->entries[at] = {key, MAP_DEFAULT_COLOR};
    list->count++;
}

// edge_fill for the heights where the two columns differ (bit z of `differ`).
static void edge_fill_column(VoxelMap* map, uint32_t ax, uint32_t ay, uint32_t bx, uint32_t by,
                             uint64_t differ) {
    while (differ) {
        uint32_t z = uint32_t(__builtin_ctzll(differ));
        differ &= differ - 1;
        edge_fill(map, ax, ay, bx, by, z);
    }
}

static uint64_t column_bits(const VoxelMap* map, uint32_t x, uint32_t y) {
    uint64_t bits;
    memcpy(&bits, map->solid + size_t(x + map->width * y) * 2, sizeof bits);
    return bits;
}

// VXL gives no colours to blocks that see air only across the map edge, while the store's exposure
// test wraps; those blocks get the default colour. Each decision depends only on the solid bits and
// the cell's own entry, so the order of the visits does not change the result.
static void edge_pass(VoxelMap* map) {
    const uint32_t w = map->width, h = map->height;
    if (map->depth == 64) {
        // A 64-deep column is one 64-bit word: compare whole columns.
        for (uint32_t x = 0; x < w; x++) {
            uint64_t a = column_bits(map, x, 0), b = column_bits(map, x, h - 1);
            edge_fill_column(map, x, 0, x, h - 1, a ^ b);
        }
        for (uint32_t y = 0; y < h; y++) {
            uint64_t a = column_bits(map, 0, y), b = column_bits(map, w - 1, y);
            edge_fill_column(map, 0, y, w - 1, y, a ^ b);
        }
        return;
    }
    for (uint32_t z = 0; z < map->depth; z++) {
        for (uint32_t x = 0; x < w; x++) edge_fill(map, x, 0, x, h - 1, z);
        for (uint32_t y = 0; y < h; y++) edge_fill(map, 0, y, w - 1, y, z);
    }
}

int vxl_read(VoxelMap* map, const uint8_t* data, size_t length) {
    const uint32_t depth = map->depth;
    const size_t words = (size_t(map->width) * map->height * depth + 31) / 32;
    // A 64-deep column is one 64-bit word, built in a register and stored once; other depths start
    // all solid and clear their air runs in place.
    const bool whole_columns = depth == 64;
    if (!whole_columns) memset(map->solid, 0xFF, words * sizeof(uint32_t));
    size_t pos = 0, column = 0;
    uint64_t air = 0;
    int result = 1;
    for (uint32_t y = 0; y < map->height; y++) {
        for (uint32_t x = 0; x < map->width; x++, column++) {
            BlockList* list = voxelmap_list(map, x, y);
            size_t column_bit = size_t(depth) * column;
            air = 0;
            if (pos + 3 >= length) goto short_data;
            for (;;) {
                const uint8_t* span = data + pos;
                uint32_t n = span[0], s = span[1], e = span[2], a = span[3];
                if (!span_valid(s, e, a, depth)) goto bad_span;
                uint32_t tops = e + 1 - s;
                size_t size = n ? 4 * size_t(n) : 4 * size_t(tops + 1);
                if (n && n - 1 < tops) goto bad_span;
                if (pos + size - 1 >= length) goto short_data;
                if (a < s) {
                    if (whole_columns)
                        air |= (~0ull >> (64 - (s - a))) << a;
                    else
                        bitmap_clear_range(map->solid, column_bit + a, s - a);
                }
                const uint8_t* colors = span + 4;
                append_run(list, map_key(x, y, s), tops, colors);
                if (n == 0) {
                    pos += size;
                    break;
                }
                size_t next = pos + size;
                if (next + 3 >= length) goto short_data;
                uint32_t next_a = data[next + 3];
                uint32_t bottoms = n - 1 - tops;
                if (next_a > depth || next_a < e + 1 || next_a - e - 1 < bottoms) goto bad_span;
                // The last `bottoms` words colour the cells just above the next span's air.
                append_run(list, map_key(x, y, next_a - bottoms), bottoms, colors + 4 * size_t(tops));
                pos = next;
            }
            if (whole_columns) {
                uint64_t bits = ~air;
                memcpy(map->solid + 2 * column, &bits, sizeof bits);
            }
        }
    }
    edge_pass(map);
    return 1;
short_data:
    log_error("Map data ended early at byte %zu", pos);
    result = 0;
    goto unread;
bad_span:
    log_error("Map data has an impossible span at byte %zu", pos);
    result = 0;
unread:
    // The column being read keeps the air found so far; every later column stays solid.
    if (whole_columns) {
        uint64_t bits = ~air;
        memcpy(map->solid + 2 * column, &bits, sizeof bits);
        memset(map->solid + 2 * (column + 1), 0xFF, (words - 2 * (column + 1)) * sizeof(uint32_t));
    }
    return result;
}

namespace {

// One column's cells, read once: solid and exposed flags by z.
struct ColumnCells {
    bool solid[128];
    bool exposed[128];
};

// Hands out the written blocks' colours from the column's list, in key order. Entries of blocks that
// are not written (hidden blocks coloured by unusual files) are skipped, and a written block without
// an entry gets the default colour, so the colours never shift onto the wrong blocks.
struct ColorCursor {
    const BlockList* list;
    uint32_t* cursor;
    uint32_t x, y;
    uint32_t next(uint32_t z) {
        uint32_t key = map_key(x, y, z);
        while (*cursor < list->count && list->entries[*cursor].key < key) (*cursor)++;
        uint32_t color = MAP_DEFAULT_COLOR;
        if (*cursor < list->count && list->entries[*cursor].key == key)
            color = list->entries[(*cursor)++].color;
        return (color & 0xFFFFFF) | 0x7F000000;
    }
};

} // namespace

static uint8_t* put_le32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
    return p + 4;
}

size_t vxl_write_column(const VoxelMap* map, uint32_t* cursors, uint32_t x, uint32_t y, uint8_t* out) {
    const uint32_t depth = map->depth;
    ColumnCells cells;
    if (depth == 64) {
        // Whole columns at once: a cell is exposed unless its four sides and the cells above and below
        // are solid; the top layer always is, and below the bottom counts as solid.
        uint32_t w = map->width, h = map->height;
        uint64_t c = column_bits(map, x, y);
        uint64_t covered = column_bits(map, (x + 1) % w, y) & column_bits(map, (x + w - 1) % w, y) &
                           column_bits(map, x, (y + 1) % h) & column_bits(map, x, (y + h - 1) % h) & c << 1 &
                           (c >> 1 | 1ull << 63);
        uint64_t exposed = c & ~covered;
        for (uint32_t z = 0; z < 64; z++) {
            cells.solid[z] = (c >> z) & 1;
            cells.exposed[z] = (exposed >> z) & 1;
        }
    } else {
        // The store refuses depths beyond the cell arrays; the bound is spelled out for the compiler.
        for (uint32_t z = 0; z < depth && z < std::size(cells.solid); z++) {
            cells.solid[z] = voxelmap_is_solid(map, int(x), int(y), int(z));
            cells.exposed[z] = cells.solid[z] && voxelmap_is_exposed(map, int(x), int(y), int(z));
        }
    }
    const BlockList* list = voxelmap_list(map, x, y);
    ColorCursor colors = {list, &cursors[list - map->lists], x, y};
    uint8_t* p = out;
    uint32_t pos = 0;
    for (;;) {
        uint32_t s = pos;
        while (s < depth && !cells.solid[s]) s++;
        if (s == depth) {
            *p++ = 0;
            *p++ = uint8_t(depth);
            *p++ = uint8_t(depth - 1);
            *p++ = uint8_t(pos);
            return size_t(p - out);
        }
        uint32_t e = s;
        while (e < depth && cells.exposed[e]) e++;
        uint32_t h = e;
        while (h < depth && cells.solid[h] && !cells.exposed[h]) h++;
        uint8_t* header = p;
        header[1] = uint8_t(s);
        header[2] = uint8_t(e - 1);
        header[3] = uint8_t(pos);
        p += 4;
        for (uint32_t z = s; z < e; z++) p = put_le32(p, colors.next(z));
        if (h == depth) {
            header[0] = 0;
            return size_t(p - out);
        }
        if (!cells.solid[h]) {
            header[0] = uint8_t(e - s + 1);
            pos = h;
            continue;
        }
        uint32_t b = h;
        while (b < depth && cells.exposed[b]) b++;
        if (b == depth) {
            // The exposed run reaches the bottom: it becomes the top colours of the last span.
            header[0] = uint8_t(e - s + 1);
            pos = h;
            continue;
        }
        header[0] = uint8_t(e - s + b - h + 1);
        for (uint32_t z = h; z < b; z++) p = put_le32(p, colors.next(z));
        pos = b;
    }
}

void vxl_writer_begin(VxlWriter* writer, const VoxelMap* map) {
    writer->map = map;
    writer->cursors = static_cast<uint32_t*>(gw_calloc(map->list_count, sizeof(uint32_t)));
    writer->buffer = static_cast<uint8_t*>(gw_malloc(VXL_PIECE_SIZE + vxl_column_max_bytes(map->depth)));
    writer->buffered = 0;
    writer->x = 0;
    writer->y = 0;
}

size_t vxl_writer_read(VxlWriter* writer, uint8_t* dest) {
    const VoxelMap* map = writer->map;
    while (writer->buffered < VXL_PIECE_SIZE && writer->y < map->height) {
        writer->buffered +=
            vxl_write_column(map, writer->cursors, writer->x, writer->y, writer->buffer + writer->buffered);
        if (++writer->x == map->width) {
            writer->x = 0;
            writer->y++;
        }
    }
    if (writer->buffered < VXL_PIECE_SIZE) {
        size_t n = writer->buffered;
        memcpy(dest, writer->buffer, n);
        writer->buffered = 0;
        return n;
    }
    memcpy(dest, writer->buffer, VXL_PIECE_SIZE);
    writer->buffered -= VXL_PIECE_SIZE;
    memmove(writer->buffer, writer->buffer + VXL_PIECE_SIZE, writer->buffered);
    return VXL_PIECE_SIZE;
}

void vxl_writer_end(VxlWriter* writer) {
    free(writer->cursors);
    free(writer->buffer);
    writer->cursors = nullptr;
    writer->buffer = nullptr;
}

size_t voxelmap_write_file(const VoxelMap* map, const char* path, FileError* error) {
    FileWriter file;
    size_t total = 0;
    if (file_writer_open(&file, path)) {
        VxlWriter writer;
        vxl_writer_begin(&writer, map);
        uint8_t piece[VXL_PIECE_SIZE];
        while (size_t n = vxl_writer_read(&writer, piece)) {
            if (!file_writer_write(&file, piece, n)) break;
            total += n;
        }
        vxl_writer_end(&writer);
    }
    FileError why;
    if (!file_writer_commit(&file, &why)) {
        log_error("Could not write '%s': %s", path, why.text);
        if (error) *error = why;
        return 0;
    }
    return total;
}

std::vector<uint8_t> voxelmap_write_bytes(const VoxelMap* map) {
    std::vector<uint8_t> out;
    VxlWriter writer;
    vxl_writer_begin(&writer, map);
    uint8_t piece[VXL_PIECE_SIZE];
    while (size_t n = vxl_writer_read(&writer, piece)) out.insert(out.end(), piece, piece + n);
    vxl_writer_end(&writer);
    return out;
}
