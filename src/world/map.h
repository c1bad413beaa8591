// SPDX-License-Identifier: GPL-3.0-or-later
// map.h -- the voxel map store: solid bitmap, per-chunk colour lists and snapshots for meshing
#pragma once

#include <cstddef>
#include <cstdint>
#include <shared_mutex>
#include <vector>

// Store coordinates: x, y span the ground plane, z is vertical with 0 the top layer (next to the sky)
// and depth − 1 the bottom. Colours are 32-bit words in VXL byte order: blue in bits 0–7, green 8–15,
// red 16–23, and a fourth byte that the store keeps but never interprets.

/// Colour of a solid block without an entry, of hidden blocks without a colour that a removal uncovers
/// (the map's own interior) and of the empty floor.
constexpr uint32_t MAP_DEFAULT_COLOR = 0x674028;
/// Columns per side of the square that one chunk list covers.
constexpr uint32_t MAP_LIST_SIDE = 16;
/// Entries a chunk list is created with.
constexpr uint32_t MAP_LIST_CAPACITY = 512;
/// A shrinking list never goes below this many entries, so it always has room for the next insert.
constexpr uint32_t MAP_LIST_MIN_CAPACITY = 16;

struct BlockEntry {
    uint32_t key;   // (y << 20) | (x << 8) | z
    uint32_t color; // VXL byte order
};

/// The colour entries of one chunk's 16 × 16 columns, sorted by ascending key: row by row, each
/// column's blocks from top to bottom.
struct BlockList {
    BlockEntry* entries;
    uint32_t capacity;
    uint32_t count;
};

/// Solid bitmap plus colour entries: one for every exposed solid block, and one for every covered block
/// that had a colour when it was covered (the writer skips those, so files stay canonical).
struct VoxelMap {
    uint32_t width, height, depth;
    uint32_t* solid;        // bit z + depth × (x + width × y); 1 = solid
    BlockList* lists;       // list x / 16 + (y / 16) × lists_per_row
    uint32_t lists_per_row; // (width + 15) / 16
    uint32_t list_count;
};

/// A private copy for one meshing job: the whole bitmap and one chunk list's entries.
struct ChunkSnapshot {
    uint32_t width, depth;
    uint32_t* solid;
    BlockEntry* entries;
    uint32_t count;
};

/// Key of cell (x, y, z) in a chunk list.
constexpr uint32_t map_key(uint32_t x, uint32_t y, uint32_t z) {
    return (y << 20) | (x << 8) | z;
}

/// Creates the map. Without data (null): all air plus a floor of default-coloured blocks at
/// z = depth − 1; result 1. With data: reads the bytes as a VXL map; result 1 when every column was
/// read, 0 when the bytes ended early or described an impossible span. Extents up to 4096 × 2048 × 128.
int voxelmap_create(VoxelMap* map, uint32_t width, uint32_t height, uint32_t depth, const void* data,
                    size_t length);

/// Frees the lists and the bitmap.
void voxelmap_free(VoxelMap* map);

/// One chunk list's share of a map, kept apart from it: the list's colour entries and the solid bits
/// of its columns (a row of 16 columns after another). Copies of a map at several moments share the
/// lists that did not change between them.
struct MapListCopy {
    std::vector<BlockEntry> entries;
    std::vector<uint32_t> solid;
};

/// Whether list `i` of `map` holds what `copy` holds.
bool voxelmap_list_matches(const VoxelMap* map, uint32_t i, const MapListCopy& copy);

/// A copy of list `i` of `map`.
void voxelmap_list_copy(const VoxelMap* map, uint32_t i, MapListCopy* out);

/// Puts `copy` back into list `i` of `map`.
void voxelmap_list_restore(VoxelMap* map, uint32_t i, const MapListCopy& copy);

/// Horizontal wrap as unsigned numbers, so −1 becomes extent − 1 for power-of-two extents.
inline uint32_t voxelmap_wrap(int v, uint32_t extent) {
    uint32_t u = uint32_t(v);
    return (extent & (extent - 1)) == 0 ? u & (extent - 1) : u % extent;
}

/// Air above the map (z < 0), solid below it (z ≥ depth), wrapped horizontally.
inline bool voxelmap_is_solid(const VoxelMap* map, int x, int y, int z) {
    if (z < 0) return false;
    if (uint32_t(z) >= map->depth) return true;
    size_t bit = size_t(z) + size_t(map->depth) * (voxelmap_wrap(x, map->width) +
                                                   size_t(map->width) * voxelmap_wrap(y, map->height));
    return (map->solid[bit >> 5] >> (bit & 31)) & 1;
}

/// 0 outside the map (no wrap) or for air; the block's entry, or MAP_DEFAULT_COLOR when it has none.
uint32_t voxelmap_get_color(const VoxelMap* map, int x, int y, int z);

/// Makes the cell solid with `color` (kept only when the cell is exposed); neighbours it covers keep
/// their colours. Ignored outside.
void voxelmap_set(VoxelMap* map, int x, int y, int z, uint32_t color);

/// Makes the cell air; neighbours it uncovers keep their colour, or get MAP_DEFAULT_COLOR when they have
/// none. Ignored outside the map.
void voxelmap_remove(VoxelMap* map, int x, int y, int z);

/// True when z < 0, z = 0, or one of the six neighbours (sides wrapped) is air; the cell itself is not
/// looked at. Below the bottom layer counts as solid.
bool voxelmap_is_exposed(const VoxelMap* map, int x, int y, int z);

/// Inserts or replaces the cell's entry when it is solid and exposed (x, y wrapped; z in range).
void voxelmap_put_color(VoxelMap* map, int x, int y, int z, uint32_t color);

/// Removes the cell's entry when it has one (x, y wrapped; z in range).
void voxelmap_drop_color(VoxelMap* map, int x, int y, int z);

/// The chunk list holding column (x, y), which must lie inside the map.
inline BlockList* voxelmap_list(const VoxelMap* map, uint32_t x, uint32_t y) {
    return &map->lists[x / MAP_LIST_SIDE + (y / MAP_LIST_SIDE) * map->lists_per_row];
}

// ---- VXL bytes: columns of run-length spans, y outer, x inner ----

/// The streaming writer produces the map in pieces of this many bytes.
constexpr size_t VXL_PIECE_SIZE = 1024;

/// State of one streaming write. The map must not change while it runs (hold map_lock for reading).
struct VxlWriter {
    const VoxelMap* map;
    uint32_t* cursors; // per chunk list: entries consumed by the columns written so far
    uint8_t* buffer;   // one piece plus room for the column that crosses the piece's end
    size_t buffered;
    uint32_t x, y; // the next column to write
};

/// Starts a write of the whole map.
void vxl_writer_begin(VxlWriter* writer, const VoxelMap* map);

/// Writes the next piece (at most VXL_PIECE_SIZE bytes) to `dest`; 0 once the whole map has been given.
size_t vxl_writer_read(VxlWriter* writer, uint8_t* dest);

/// Frees the writer's buffers.
void vxl_writer_end(VxlWriter* writer);

/// Writes column (x, y) to `out` and advances the column's list cursor; returns the bytes written, at
/// most vxl_column_max_bytes(map->depth). Every colour is written with 0x7F as its fourth byte.
size_t vxl_write_column(const VoxelMap* map, uint32_t* cursors, uint32_t x, uint32_t y, uint8_t* out);

/// Room one column can need: a header and at most one colour per cell, at least two cells per span.
constexpr size_t vxl_column_max_bytes(uint32_t depth) {
    return 4 * (size_t(depth) + depth / 2 + 2);
}

struct FileError;

/// Writes the map as a VXL file, whole or not at all (an older file of that name stays on failure);
/// returns the bytes written, 0 on failure with the reason in `error` when given.
size_t voxelmap_write_file(const VoxelMap* map, const char* path, FileError* error = nullptr);

/// The map's VXL bytes in memory.
std::vector<uint8_t> voxelmap_write_bytes(const VoxelMap* map);

/// Fills `snapshot` with a copy of the bitmap and of the list holding column (x, y), the chunk's first
/// column. Free it with chunk_snapshot_free.
void voxelmap_copy_chunk(const VoxelMap* map, ChunkSnapshot* snapshot, int x, int y);

/// A whole copy of `from` in `to` (freed with voxelmap_free), for work on the map away from its lock.
void voxelmap_copy(const VoxelMap* from, VoxelMap* to);

/// Frees the snapshot's copies.
void chunk_snapshot_free(ChunkSnapshot* snapshot);

/// The entry's colour without its fourth byte (colour & 0xFFFFFF), or 0 when the block has no entry.
uint32_t chunk_snapshot_get_color(const ChunkSnapshot* snapshot, int x, int y, int z);

/// The bit of the copied bitmap. No wrap or range check: x, y must lie in the map, z in 0..depth−1.
inline bool chunk_snapshot_is_solid(const ChunkSnapshot* snapshot, int x, int y, int z) {
    size_t bit = size_t(z) + size_t(snapshot->depth) * (size_t(x) + size_t(snapshot->width) * size_t(y));
    return (snapshot->solid[bit >> 5] >> (bit & 31)) & 1;
}

// ---- The world's one map and its lock ----

/// Extents of the world's map.
constexpr uint32_t MAP_WIDTH = 512;  // store x
constexpr uint32_t MAP_HEIGHT = 512; // store y (world z)
constexpr uint32_t MAP_DEPTH = 64;   // store z (world height = 63 − store z)

/// The process-wide map, always 512 × 512 × 64; created by init() before any other thread starts.
extern VoxelMap map; // guarded by map_lock
/// Read side for queries and snapshots, write side for changes and replacement. No other lock is taken
/// while it is held.
extern std::shared_mutex map_lock;

/// Render chunks: squares of 16 × 16 columns, 32 per side, at [row][column] = [z / 16][x / 16].
constexpr int MAP_CHUNK_SIZE = 16;
constexpr int MAP_CHUNKS_PER_SIDE = int(MAP_WIDTH) / MAP_CHUNK_SIZE;

/// Who hears of changes to the world's map, on the thread that made them, after the write lock is
/// released: the render layer registers its chunk table here at start-up. Either may be null.
struct MapListener {
    void (*chunk_changed)(int row, int column); // a cell that chunk [row][column] shows has changed
    void (*map_replaced)();                     // the whole map was replaced: rebuild every chunk
};
extern MapListener map_listener;

/// Replaces the world's map with one read from VXL bytes (512 × 512 × 64) under the write lock, then
/// frees `bytes` (allocated with malloc; ownership passes here) and has every render chunk rebuilt.
/// Bytes that end early leave the columns read so far and solid rock after them.
void map_replace(void* bytes, size_t length);

/// The same, leaving `bytes` to the caller.
void map_load(const void* bytes, size_t length);

/// Makes the world's map equal a copy of all its lists (`lists[i]` for list i, from another moment)
/// under the write lock, touching only the lists that differ; the chunks they show are remeshed.
/// Returns how many lists changed.
int map_restore(const MapListCopy* const* lists);

/// Read-locked voxelmap_is_solid, store coordinates.
bool map_is_solid(int x, int y, int z);

/// Read-locked voxelmap_get_color, store coordinates; the colour in store byte order (blue low).
uint32_t map_get_color(int x, int y, int z);

/// Places a block at world (x, height, z) with a colour in player byte order (red low), then marks the
/// touched render chunks. Ignored outside the map.
void map_set_block(int x, int height, int z, uint32_t color);

/// Removes the block at world (x, height, z), then marks the touched render chunks. Ignored outside.
void map_remove_block(int x, int height, int z);

/// Ray cast modes: the first solid cell, or the empty cell in front of the first solid face.
constexpr int MAP_RAYCAST_FACE = 0;
constexpr int MAP_RAYCAST_BLOCK = 1;

/// Cells in world coordinates (x, height, z).
struct MapRaycastResult {
    int x, height, z;                // the hit (block mode) or the empty cell before it (face mode)
    int prev_x, prev_height, prev_z; // block mode: the cell walked before the hit; face mode: 0
};

/// The last hit of map_raycast; main thread only, valid until the next call.
extern MapRaycastResult map_raycast_result;

/// Walks the grid from world `origin` along 128 × `direction`; returns &map_raycast_result on a hit, or
/// null when the walk ends, leaves the map sideways or goes below height 0. Heights above 63 are air.
MapRaycastResult* map_raycast(int mode, const float origin[3], const float direction[3]);

/// The same walk through `world` (null: the world's map under its lock) into `out`; true on a hit. Any
/// thread, for maps of its own.
bool voxelmap_raycast(const VoxelMap* world, int mode, const float origin[3], const float direction[3],
                      MapRaycastResult* out);

/// Whether the straight segment between the world points `from` and `to` crosses no solid cell of
/// `world` (null: the world's map under its lock), the cells of both ends included: the test of sight
/// between a player's eye and another's body. Any thread.
bool voxelmap_line_of_sight(const VoxelMap* world, const float from[3], const float to[3]);

/// Most cells a block line yields.
constexpr int MAP_BLOCK_LINE_MAX = 64;

/// The cells of a block line between two store-coordinate cells, start first, cut after 64 cells and
/// at the map's sides; returns their count. With `cells` null it only counts.
int map_block_line(const int start[3], const int end[3], int (*cells)[3]);
