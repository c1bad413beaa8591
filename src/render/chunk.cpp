// chunk.cpp -- render chunks of 16 × 16 columns, their dirty set and the meshing workers
#include "render/chunk.h"

Chunk chunk_table[CHUNKS_PER_SIDE][CHUNKS_PER_SIDE];
HashTable<Chunk*, ChunkJob> chunk_dirty;
std::mutex chunk_dirty_lock;

void chunk_table_init() {
    for (int cz = 0; cz < CHUNKS_PER_SIDE; cz++) {
        for (int cx = 0; cx < CHUNKS_PER_SIDE; cx++) {
            Chunk& c = chunk_table[cz][cx];
            c.height = 1;
            c.uploaded_this_frame = false;
            c.has_mesh = false;
            c.cx = cx;
            c.cz = cz;
        }
    }
    std::lock_guard guard(chunk_dirty_lock);
    if (chunk_dirty.buckets)
        hashtable_clear(&chunk_dirty);
    else
        hashtable_create(&chunk_dirty, 8);
}

void chunk_mark_dirty(Chunk* chunk) {
    ChunkJob job = {chunk->cx, chunk->cz, chunk};
    std::lock_guard guard(chunk_dirty_lock);
    hashtable_insert(&chunk_dirty, chunk, job);
}

int chunk_dirty_count() {
    std::lock_guard guard(chunk_dirty_lock);
    return chunk_dirty.entries;
}

// Stand-in until the worker pipeline owns the full rebuild: queue every chunk.
void chunk_rebuild_all() {
    for (auto& row : chunk_table)
        for (Chunk& c : row) chunk_mark_dirty(&c);
}
