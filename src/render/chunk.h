// SPDX-License-Identifier: GPL-3.0-or-later
// chunk.h -- render chunks of 16 × 16 columns, their dirty set and the meshing workers
#pragma once

#include "core/containers.h"
#include "render/chunk_mesh.h"
#include "render/tesselator.h"
#include "world/map.h"

#include <cstdint>
#include <mutex>
#include <shared_mutex>

struct VoxelMap;

constexpr int CHUNK_SIZE = MAP_CHUNK_SIZE; // columns per chunk side
constexpr int CHUNKS_PER_SIDE = MAP_CHUNKS_PER_SIDE;
constexpr int CHUNK_REBUILD_JOBS = 1024; // every chunk once
constexpr int CHUNK_WORKER_BATCH = 8;    // jobs a worker takes from the queue at once
constexpr int CHUNK_VISIBLE_MAX = 2048;

/// One render chunk: 16 × 16 columns of the map, at table position [cz][cx]. Written by the main thread
/// only; workers read cx and cz through their job.
struct Chunk {
    DrawBuffer mesh;                       // created with the first result
    int height;                            // 1 + height of the highest block at the last upload; starts at 1
    bool uploaded_this_frame;              // set while one frame's results are applied
    bool has_mesh;                         // the mesh's GL object exists
    int cx, cz;                            // first column is (16 cx, 16 cz) in world x and z
    uint64_t shown_snapshot;               // the map copy the uploaded mesh was made from; 0 before the first
    uint32_t group_start[MESH_GROUPS + 1]; // the mesh's quads of group g: group_start[g] … group_start[g + 1]
};

/// A meshing request; a job without a chunk ends the worker that takes it.
struct ChunkJob {
    int cx, cz;
    Chunk* chunk;
};

/// A finished mesh on its way to the main thread; the arrays and the overview belong to it.
struct ChunkResult {
    Chunk* chunk;
    uint64_t snapshot; // orders the map copies: a larger number saw a later state of the map
    int height;
    Tesselator tesselator;                 // grouped by face code and quarter
    uint32_t group_start[MESH_GROUPS + 1]; // first quad of each group, then the total
    uint8_t* overview;                     // 16 × 16 RGBA pixels, rows of store y
};

/// A chunk to draw, which wrapped copy of the map it is drawn in (−1, 0 or 1 per axis), and which groups
/// of its mesh to draw (bit g, see chunk_mesh_group).
struct ChunkVisible {
    Chunk* chunk;
    int offset_x, offset_z;
    unsigned groups;
};

/// The face codes (bit f) that can face an eye at world (x, height, z) from the columns [x0, x1) ×
/// [z0, z1) of blocks below `height`: a face turned away from the eye is culled by the rasteriser anyway,
/// so it need not be submitted.
unsigned chunk_faces_toward(float x0, float z0, float x1, float z1, int height, const float eye[3]);

/// The groups of a chunk drawn shifted by 512 × (offset x, offset z) worth drawing for an eye at world
/// (x, height, z): faces toward the eye, in quarters that meet the frustum of the current matrices and,
/// when `reach` ≥ 0, lie within `reach` of the eye horizontally.
unsigned chunk_visible_groups(const Chunk* chunk, int offset_x, int offset_z, const float eye[3],
                              float reach);

/// Indexed [cz][cx].
extern Chunk chunk_table[CHUNKS_PER_SIDE][CHUNKS_PER_SIDE];

/// Chunks waiting to be meshed, keyed by chunk pointer so repeated changes queue a chunk once.
extern HashTable<Chunk*, ChunkJob> chunk_dirty; // guarded by chunk_dirty_lock
extern std::mutex chunk_dirty_lock;

// Never destroyed: detached workers still wait on them while the process exits.
extern Channel<ChunkJob>& chunk_jobs;       // any thread puts, workers take
extern Channel<ChunkResult>& chunk_results; // workers put, the main thread takes

/// Fills the chunk table, creates the dirty set and both queues (or empties them), and registers the
/// table as the world map's listener. Called by chunk_init (and by tests).
void chunk_table_init();

/// Start-up: the chunk table, both channels, the dirty set and the worker threads.
void chunk_init();

/// Workers for `processors` logical processors: 16 above 31, half from 4 to 31, else 1.
int chunk_worker_count(int processors);

/// The processors the process may run on: its CPU affinity, else the machine's count.
int chunk_usable_processors();

/// Logs "%i cores enabled for chunk generation" for `processors` and returns the worker count.
int chunk_announce_workers(int processors);

/// Fills `jobs` with the rebuild order: 16 rings from the centre out, four chunks at a time (top row,
/// bottom row, left column, right column; the columns without the rows' corners). Returns
/// CHUNK_REBUILD_JOBS.
int chunk_rebuild_order(ChunkJob jobs[CHUNK_REBUILD_JOBS]);

/// After a map load: drops pending jobs and queues the whole map, centre first.
void chunk_rebuild_all();

/// Queues `chunk` for meshing at the next drain; called by world changes.
void chunk_mark_dirty(Chunk* chunk);

/// Queues every chunk for meshing, after the whole map was replaced.
void chunk_rebuild_all();

/// Number of chunks in the dirty set.
int chunk_dirty_count();

/// Moves every dirty chunk's job into `chunk_jobs` and empties the set.
void chunk_queue_dirty();

/// One job: copies what the mesher reads from `map` under the read side of `lock`, meshes without
/// locks and prepares the overview pixels. `window` is the worker's reusable copy.
void chunk_run_job(const ChunkJob& job, const VoxelMap* map, std::shared_mutex* lock, ChunkWindow* window,
                   ChunkResult* result);

/// Fills the chunk's 16 × 16 overview pixels: each column's topmost exposed block, white on the 64-block
/// grid, transparent where a column has no exposed block.
void chunk_overview_pixels(const ChunkWindow* window, uint8_t pixels[16 * 16 * 4]);

/// Frees a result's arrays and overview.
void chunk_result_free(ChunkResult* result);

/// Thread body of a worker: jobs from `chunk_jobs` on the world's map until a job without a chunk.
void chunk_worker();

/// Main thread, each frame that shows the world: uploads the newest queued result of each chunk,
/// frees all of them.
void chunk_apply_results();

/// The same with another upload step (tests count what would reach the GPU).
void chunk_apply_results_with(void (*upload)(Chunk* chunk, const ChunkResult* result));

/// The chunks to draw from camera (x, z) in world units: within reach and inside the frustum of the
/// current matrices, with a mesh, including wrapped copies beyond the map edges; nearest first. Reach is
/// the render distance, where the fog texture covers everything, measured to the chunk's nearest
/// column; under `smooth_fog`, whose fog never quite closes, it is the centre within the render
/// distance + a chunk's diagonal.
int chunk_visible_list(float camera_x, float camera_z, ChunkVisible out[CHUNK_VISIBLE_MAX]);

/// Main thread: draws the chunks visible from camera (x, z) in world units, with the view and projection
/// already loaded.
void chunk_draw_visible(float camera_x, float camera_z);
