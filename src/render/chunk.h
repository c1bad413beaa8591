// chunk.h -- render chunks of 16 × 16 columns, their dirty set and the meshing workers
#pragma once

#include "core/containers.h"

#include <mutex>

constexpr int CHUNK_SIZE = 16; // columns per chunk side
constexpr int CHUNKS_PER_SIDE = 32;

/// One render chunk: 16 × 16 columns of the map, at table position [cz][cx].
struct Chunk {
    int height;               // 1 + height of the highest block at the last upload; starts at 1
    bool uploaded_this_frame; // set while one frame's results are applied
    bool has_mesh;            // the mesh's GL object exists
    int cx, cz;               // first column is (16 cx, 16 cz) in world x and z
};

/// A meshing request; a job without a chunk ends the worker that takes it.
struct ChunkJob {
    int cx, cz;
    Chunk* chunk;
};

/// Indexed [cz][cx].
extern Chunk chunk_table[CHUNKS_PER_SIDE][CHUNKS_PER_SIDE];

/// Chunks waiting to be meshed, keyed by chunk pointer so repeated changes queue a chunk once.
extern HashTable<Chunk*, ChunkJob> chunk_dirty; // guarded by chunk_dirty_lock
extern std::mutex chunk_dirty_lock;

/// Fills the chunk table and creates the dirty set. Called once at start-up (and by tests).
void chunk_table_init();

/// Queues `chunk` for meshing at the next drain; called by world changes.
void chunk_mark_dirty(Chunk* chunk);

/// Queues every chunk for meshing, after the whole map was replaced.
void chunk_rebuild_all();

/// Number of chunks in the dirty set.
int chunk_dirty_count();
