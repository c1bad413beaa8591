// SPDX-License-Identifier: GPL-3.0-or-later
// chunk_mesh.h -- turning one 16 × 16 × 64 chunk of the map into shaded quads
#pragma once

#include "render/tesselator.h"
#include "world/map.h"

#include <cstdint>

/// A colour entry exactly as the map store keeps it: key (y << 20) | (x << 8) | z, colour blue, green,
/// red.
using MeshEntry = BlockEntry;

// The cells the mesher reads around chunk (cx, cz), in chunk-local columns: x from −1 to 16 (faces and
// ambient occlusion look one column across the border) and store y from −9 to 16 (the shadow diagonal
// walks up to nine rows towards y − 1).
constexpr int MESH_WINDOW_X0 = -1;
constexpr int MESH_WINDOW_COLUMNS = 18;
constexpr int MESH_WINDOW_Y0 = -9;
constexpr int MESH_WINDOW_ROWS = 26;

/// A worker's private copy of what meshing one chunk reads: the solid bits of the window's columns
/// (horizontally wrapped) and the chunk's colour entries. A few KiB instead of the whole 2 MiB bitmap.
struct ChunkWindow {
    int cx, cz;                                              // first column, multiples of 16
    uint64_t columns[MESH_WINDOW_ROWS][MESH_WINDOW_COLUMNS]; // bit z set: solid
    MeshEntry* entries;                                      // owned, sorted by key
    int count;
    int capacity;
    mutable int misses; // reads outside the window; the mesher never makes any
};

/// An empty window with no entry storage.
void chunk_window_init(ChunkWindow* w);

/// Frees the entry storage.
void chunk_window_free(ChunkWindow* w);

/// Makes room for `count` entries (growing by doubling) and sets the count.
void chunk_window_reserve(ChunkWindow* w, int count);

/// Fills `w` for the chunk whose first column is (x, y): the window's columns, wrapped around the map,
/// and the chunk list's entries. The caller holds the map's read lock.
void chunk_window_copy(ChunkWindow* w, const VoxelMap* map, int x, int y);

// A finished chunk mesh is grouped by face code and by the quarter of the chunk (8 × 8 columns) its
// faces belong to, so that the draw can leave out the faces turned away from the eye and the quarters
// outside the view or the fog.
constexpr int MESH_QUARTER_SIZE = 8;
constexpr int MESH_QUARTERS = 4;
constexpr int MESH_GROUPS = 6 * MESH_QUARTERS;

/// The group of face code `face` in the quarter of chunk-local column (lx, lz): face × 4 + quarter,
/// quarter = 2 × (lz ≥ 8) + (lx ≥ 8).
int chunk_mesh_group(int face, int lx, int lz);

/// Meshes the chunk's faces with `ambient_occlusion` as set, grouped (`group_start[g]` …
/// `group_start[g + 1]` are the quads of group g), merged when `greedy_meshing` is on; returns the chunk
/// height, 1 + the highest block's height (1 without blocks).
int chunk_mesh(const ChunkSnapshot* snapshot, int cx, int cz, Tesselator* t,
               uint32_t group_start[MESH_GROUPS + 1] = nullptr);
int chunk_mesh(const ChunkWindow* window, Tesselator* t, uint32_t group_start[MESH_GROUPS + 1] = nullptr);

/// The per-block faces with equal neighbours merged into rectangles: every face keeps its shading (the
/// shadow diagonal, and ambient occlusion where a face's four corners agree), so the picture is the
/// per-block path's with fewer quads.
void chunk_mesh_merged(const ChunkSnapshot* snapshot, int cx, int cz, Tesselator* t, bool ambient_occlusion,
                       int* height);
void chunk_mesh_merged(const ChunkWindow* window, Tesselator* t, bool ambient_occlusion, int* height);

/// Regroups the quads of chunk (cx, cz) (first column, world x and z) by group, and with `merge` joins
/// uniformly coloured unit faces of one colour on one plane and in one quarter into rectangles. Quads
/// that are not such faces are kept as they are. `group_start` receives the first quad of each group
/// and the total.
void chunk_mesh_faces(Tesselator* t, int cx, int cz, bool merge, uint32_t group_start[MESH_GROUPS + 1]);

/// One quad per visible face of every exposed block, with the shadow diagonal and, optionally, ambient
/// occlusion per vertex.
void chunk_mesh_blocks(const ChunkSnapshot* snapshot, int cx, int cz, Tesselator* t, bool ambient_occlusion,
                       int* height);
void chunk_mesh_blocks(const ChunkWindow* window, Tesselator* t, bool ambient_occlusion, int* height);
