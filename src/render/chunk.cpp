// SPDX-License-Identifier: GPL-3.0-or-later
// chunk.cpp -- the chunk table, the job and result queues, the rebuild order and the worker threads
#include "render/chunk.h"

#include "core/config.h"
#include "core/log.h"
#include "render/matrix.h"
#include "world/map.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <sched.h>
#include <thread>

Chunk chunk_table[CHUNKS_PER_SIDE][CHUNKS_PER_SIDE];
HashTable<Chunk*, ChunkJob> chunk_dirty;
std::mutex chunk_dirty_lock;
Channel<ChunkJob>& chunk_jobs = *new Channel<ChunkJob>();
Channel<ChunkResult>& chunk_results = *new Channel<ChunkResult>();

namespace {
constexpr int CHANNEL_CAPACITY = 1024;
constexpr int OVERVIEW_BYTES = CHUNK_SIZE * CHUNK_SIZE * 4;
constexpr int OVERVIEW_GRID = 64; // blocks between white grid lines on the overview

// Pending jobs are dropped: the whole map follows.
void drop_pending_jobs() {
    std::lock_guard guard(chunk_jobs.lock);
    chunk_jobs.count = 0;
    chunk_jobs.read_index = chunk_jobs.write_index;
}
} // namespace

static void on_map_chunk_changed(int row, int column) {
    chunk_mark_dirty(&chunk_table[row][column]);
}

void chunk_table_init() {
    map_listener = {on_map_chunk_changed, chunk_rebuild_all};
    for (int cz = 0; cz < CHUNKS_PER_SIDE; cz++) {
        for (int cx = 0; cx < CHUNKS_PER_SIDE; cx++) {
            Chunk& c = chunk_table[cz][cx];
            c.mesh = DrawBuffer{};
            c.height = 1;
            c.uploaded_this_frame = false;
            c.has_mesh = false;
            c.shown_snapshot = 0;
            memset(c.group_start, 0, sizeof c.group_start);
            c.cx = cx;
            c.cz = cz;
        }
    }
    {
        std::lock_guard guard(chunk_dirty_lock);
        if (chunk_dirty.buckets)
            hashtable_clear(&chunk_dirty);
        else
            hashtable_create(&chunk_dirty, 8);
    }
    // Fresh queues: pending jobs dropped, finished results freed (tests start over here).
    if (!chunk_jobs.data) channel_create(&chunk_jobs, CHANNEL_CAPACITY);
    if (!chunk_results.data) channel_create(&chunk_results, CHANNEL_CAPACITY);
    drop_pending_jobs();
    ChunkResult result;
    while (channel_size(&chunk_results) > 0) {
        channel_get(&chunk_results, &result);
        chunk_result_free(&result);
    }
}

int chunk_worker_count(int processors) {
    if (processors > 31) return 16;
    if (processors >= 4) return processors / 2;
    return 1;
}

int chunk_announce_workers(int processors) {
    int count = chunk_worker_count(processors);
    log_info("%i cores enabled for chunk generation", count);
    return count;
}

int chunk_usable_processors() {
    // The processors this process may run on (taskset, cgroups), not every one the machine has.
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        int count = CPU_COUNT(&set);
        if (count > 0) return count;
    }
    int all = int(std::thread::hardware_concurrency());
    return all > 0 ? all : 1;
}

void chunk_init() {
    chunk_table_init();
    int workers = chunk_announce_workers(chunk_usable_processors());
    for (int i = 0; i < workers; i++) std::thread(chunk_worker).detach();
}

int chunk_rebuild_order(ChunkJob jobs[CHUNK_REBUILD_JOBS]) {
    int n = 0;
    auto job = [&](int cx, int cz) { jobs[n++] = ChunkJob{cx, cz, &chunk_table[cz][cx]}; };
    for (int k = 0; k < CHUNKS_PER_SIDE / 2; k++) {
        int first = CHUNKS_PER_SIDE / 2 - 1 - k, side = 2 * k + 2, last = first + side - 1;
        for (int i = 0; i < side; i++) {
            job(first + i, first); // top row
            job(first + i, last);  // bottom row
            // The columns without the corners, which the rows have: every chunk is meshed once.
            if (i == 0 || i == side - 1) continue;
            job(first, first + i); // left column
            job(last, first + i);  // right column
        }
    }
    return n;
}

void chunk_rebuild_all() {
    static ChunkJob jobs[CHUNK_REBUILD_JOBS];
    int n = chunk_rebuild_order(jobs);
    drop_pending_jobs();
    for (int i = 0; i < n; i++) channel_put(&chunk_jobs, jobs[i]);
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

void chunk_queue_dirty() {
    std::lock_guard guard(chunk_dirty_lock);
    if (chunk_dirty.entries == 0) return;
    hashtable_each(&chunk_dirty, [](Chunk*, const ChunkJob& job) { channel_put(&chunk_jobs, job); });
    hashtable_clear(&chunk_dirty);
}

void chunk_overview_pixels(const ChunkWindow* window, uint8_t pixels[16 * 16 * 4]) {
    memset(pixels, 0, OVERVIEW_BYTES);
    // Backwards through each column's top-to-bottom entries: the topmost exposed block is written last.
    for (int i = window->count - 1; i >= 0; i--) {
        uint32_t key = window->entries[i].key, color = window->entries[i].color;
        int x = int(key >> 8 & 0xFFF), y = int(key >> 20);
        int lx = x - window->cx, ly = y - window->cz;
        if (unsigned(lx) >= unsigned(CHUNK_SIZE) || unsigned(ly) >= unsigned(CHUNK_SIZE)) continue;
        uint8_t* p = pixels + 4 * (ly * CHUNK_SIZE + lx);
        if (x % OVERVIEW_GRID == 0 || y % OVERVIEW_GRID == 0) {
            p[0] = p[1] = p[2] = 255;
        } else {
            p[0] = uint8_t(color >> 16);
            p[1] = uint8_t(color >> 8);
            p[2] = uint8_t(color);
        }
        p[3] = 255;
    }
}

// Numbers the map copies of all workers in the order they are taken.
static std::atomic<uint64_t> chunk_snapshot_count{0};

void chunk_run_job(const ChunkJob& job, const VoxelMap* map, std::shared_mutex* lock, ChunkWindow* window,
                   ChunkResult* result) {
    result->chunk = job.chunk;
    result->overview = static_cast<uint8_t*>(gw_malloc(OVERVIEW_BYTES));
    tesselator_create(&result->tesselator, VERTEX_INT16, false);
    {
        std::shared_lock guard(*lock);
        // Numbered under the lock: no change can fall between two copies with consecutive numbers.
        result->snapshot = ++chunk_snapshot_count;
        chunk_window_copy(window, map, CHUNK_SIZE * job.cx, CHUNK_SIZE * job.cz);
    }
    result->height = chunk_mesh(window, &result->tesselator, result->group_start);
    chunk_overview_pixels(window, result->overview);
}

void chunk_result_free(ChunkResult* result) {
    tesselator_free(&result->tesselator);
    free(result->overview);
    result->overview = nullptr;
}

void chunk_worker() {
    ChunkWindow window;
    chunk_window_init(&window);
    for (;;) {
        // A few jobs per visit to the queue: one job is tens of microseconds of work, and with many
        // workers the queue's lock, not the meshing, would set the pace.
        ChunkJob jobs[CHUNK_WORKER_BATCH];
        int n = channel_get_some(&chunk_jobs, jobs, CHUNK_WORKER_BATCH);
        for (int i = 0; i < n; i++) {
            if (!jobs[i].chunk) {
                // The stop job ends this worker; the ones taken after it go back for the others.
                for (int k = i + 1; k < n; k++) channel_put(&chunk_jobs, jobs[k]);
                chunk_window_free(&window);
                return;
            }
            ChunkResult result;
            chunk_run_job(jobs[i], &map, &map_lock, &window, &result);
            if (!channel_put(&chunk_results, result)) {
                // The queue could not grow: the mesh is lost, so the chunk goes back for another try.
                chunk_result_free(&result);
                chunk_mark_dirty(jobs[i].chunk);
            }
        }
    }
}

void chunk_apply_results_with(void (*upload)(Chunk* chunk, const ChunkResult* result)) {
    int n = channel_size(&chunk_results);
    if (n <= 0) return;
    ChunkResult* results = static_cast<ChunkResult*>(gw_malloc(sizeof(ChunkResult) * size_t(n)));
    for (int i = 0; i < n; i++) {
        channel_get(&chunk_results, &results[i]);
        results[i].chunk->uploaded_this_frame = false;
    }
    // Newest first: only the latest mesh of a chunk in this frame reaches the GPU, and never one made
    // from an older copy of the map than the mesh it would replace. "Latest" is by map copy, not by
    // arrival: a slow worker's result can arrive after a newer one.
    std::stable_sort(results, results + n,
                     [](const ChunkResult& a, const ChunkResult& b) { return a.snapshot < b.snapshot; });
    for (int i = n - 1; i >= 0; i--) {
        Chunk* chunk = results[i].chunk;
        if (chunk->uploaded_this_frame || results[i].snapshot <= chunk->shown_snapshot) continue;
        chunk->uploaded_this_frame = true;
        chunk->shown_snapshot = results[i].snapshot;
        upload(chunk, &results[i]);
    }
    for (int i = 0; i < n; i++) chunk_result_free(&results[i]);
    free(results);
}

unsigned chunk_faces_toward(float x0, float z0, float x1, float z1, int height, const float eye[3]) {
    // The blocks fill x0 … x1, 0 … height, z0 … z1 (bottoms never lie at 0, which changes nothing).
    const float lo[3] = {x0, 0, z0}, hi[3] = {x1, float(height), z1};
    return tesselator_faces_toward(lo, hi, eye);
}

unsigned chunk_visible_groups(const Chunk* chunk, int offset_x, int offset_z, const float eye[3],
                              float reach) {
    constexpr float Q = MESH_QUARTER_SIZE;
    unsigned groups = 0;
    for (int quarter = 0; quarter < MESH_QUARTERS; quarter++) {
        float x0 = float(CHUNK_SIZE * chunk->cx + 512 * offset_x) + Q * float(quarter & 1);
        float z0 = float(CHUNK_SIZE * chunk->cz + 512 * offset_z) + Q * float(quarter >> 1);
        float x1 = x0 + Q, z1 = z0 + Q;
        if (reach >= 0) {
            float nx = std::max({x0 - eye[0], eye[0] - x1, 0.0f}),
                  nz = std::max({z0 - eye[2], eye[2] - z1, 0.0f});
            if (nx * nx + nz * nz > reach * reach) continue;
        }
        if (camera_box_in_frustum(x0 + Q / 2, 0, z0 + Q / 2, Q / 2, float(chunk->height)) == 0) continue;
        unsigned faces = chunk_faces_toward(x0, z0, x1, z1, chunk->height, eye);
        for (int f = 0; f < 6; f++)
            if (faces >> f & 1) groups |= 1u << (f * MESH_QUARTERS + quarter);
    }
    return groups;
}

int chunk_visible_list(float camera_x, float camera_z, ChunkVisible out[CHUNK_VISIBLE_MAX]) {
    float r = settings.render_distance;
    int b = int((r + 15) / 16 + 1);
    float reach = (r + 22.624f) * (r + 22.624f); // 22.624: about a chunk's diagonal
    // The fog texture is opaque from the render distance on, half a texel of filtering included.
    float fog_reach = settings.smooth_fog ? -1 : r + 1;
    float eye[3];
    matrix_view_eye(eye);
    struct Entry {
        ChunkVisible v;
        float distance;
    };
    static Entry entries[CHUNK_VISIBLE_MAX]; // main thread only
    int n = 0;
    for (int tz = -b; tz < CHUNKS_PER_SIDE + b; tz++) {
        for (int tx = -b; tx < CHUNKS_PER_SIDE + b; tx++) {
            float x = (float(tx) + 0.5f) * CHUNK_SIZE, z = (float(tz) + 0.5f) * CHUNK_SIZE;
            float dx = x - camera_x, dz = z - camera_z;
            if (dx * dx + dz * dz > reach) continue;
            Chunk* chunk = &chunk_table[unsigned(tz) % CHUNKS_PER_SIDE][unsigned(tx) % CHUNKS_PER_SIDE];
            if (!chunk->has_mesh) continue; // nothing to draw until its first mesh arrives
            if (camera_box_in_frustum(x, 0, z, 8, float(chunk->height)) == 0) continue;
            if (n == CHUNK_VISIBLE_MAX) continue;
            int ox = tx < 0 ? -1 : tx >= CHUNKS_PER_SIDE ? 1 : 0;
            int oz = tz < 0 ? -1 : tz >= CHUNKS_PER_SIDE ? 1 : 0;
            unsigned groups = chunk_visible_groups(chunk, ox, oz, eye, fog_reach);
            if (!groups) continue;
            // Sorted by where the chunk is drawn, so that wrapped copies are ordered by their own distance.
            entries[n++] = Entry{ChunkVisible{chunk, ox, oz, groups}, dx * dx + dz * dz};
        }
    }
    std::sort(entries, entries + n, [](const Entry& a, const Entry& b) { return a.distance < b.distance; });
    for (int i = 0; i < n; i++) out[i] = entries[i].v;
    return n;
}
