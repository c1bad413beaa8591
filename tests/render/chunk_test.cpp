// SPDX-License-Identifier: GPL-3.0-or-later
// The chunk pipeline without a window: worker count, rebuild order, dirty set, workers, results, culling.
#include "render/chunk.h"

#include "core/config.h"
#include "render/matrix.h"
#include "support/log_capture.h"
#include "world/map.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <set>
#include <thread>
#include <vector>

namespace {

struct Queues : ::testing::Test {
    void SetUp() override {
        settings_defaults(&settings);
        chunk_table_init();
        if (!chunk_jobs.data) channel_create(&chunk_jobs, 1024);
        if (!chunk_results.data) channel_create(&chunk_results, 1024);
        drain_jobs();
    }
    void TearDown() override {
        drain_jobs();
        chunk_apply_results_with([](Chunk*, const ChunkResult*) {});
    }
    static void drain_jobs() {
        ChunkJob job;
        while (channel_size(&chunk_jobs) > 0) channel_get(&chunk_jobs, &job);
    }
    static std::vector<ChunkJob> take_jobs() {
        std::vector<ChunkJob> jobs(size_t(channel_size(&chunk_jobs)));
        for (ChunkJob& job : jobs) channel_get(&chunk_jobs, &job);
        return jobs;
    }
    // A result whose tesselator holds `quads` quads, as a worker would send it.
    static ChunkResult result_for(Chunk* chunk, int quads) {
        static uint64_t snapshots = 0; // each result copies a later map state, like the workers'
        ChunkResult r;
        r.chunk = chunk;
        r.snapshot = ++snapshots;
        r.height = quads + 1;
        tesselator_create(&r.tesselator, VERTEX_INT16, false);
        for (int i = 0; i < quads; i++) tesselator_add_box_face(&r.tesselator, FACE_POS_Y, 0, 0, 0, 1, 1, 1);
        r.overview = static_cast<uint8_t*>(malloc(16 * 16 * 4));
        return r;
    }
};

struct Upload {
    Chunk* chunk;
    unsigned quads;
    int height;
};
std::vector<Upload> uploads;
void record_upload(Chunk* chunk, const ChunkResult* r) {
    uploads.push_back({chunk, r->tesselator.quad_count, r->height});
}

} // namespace

TEST(ChunkWorkers, CountFollowsTheProcessors) {
    const int cases[][2] = {{1, 1}, {2, 1}, {3, 1}, {4, 2}, {8, 4}, {15, 7}, {31, 15}, {32, 16}, {64, 16}};
    for (const auto& c : cases) EXPECT_EQ(chunk_worker_count(c[0]), c[1]) << c[0] << " processors";
    LogCapture log;
    EXPECT_EQ(chunk_announce_workers(8), 4);
    EXPECT_EQ(log.count("INFO"), 1);
    EXPECT_EQ(log.count("4 cores enabled for chunk generation"), 1);
}

TEST(ChunkWorkers, OnlyTheProcessorsTheProcessMayUseCount) {
    cpu_set_t saved;
    ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
    EXPECT_EQ(chunk_usable_processors(), CPU_COUNT(&saved));
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; cpu++)
        if (CPU_ISSET(cpu, &saved)) {
            CPU_SET(cpu, &one);
            break;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(chunk_usable_processors(), 1);
    ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
}

TEST_F(Queues, RebuildStartsAtTheCentreAndQueuesEveryChunkOnce) {
    channel_put(&chunk_jobs, ChunkJob{3, 3, &chunk_table[3][3]}); // pending: dropped by the rebuild
    chunk_rebuild_all();
    std::vector<ChunkJob> jobs = take_jobs();
    ASSERT_EQ(jobs.size(), 1024u);
    const int first[4][2] = {{15, 15}, {15, 16}, {16, 15}, {16, 16}};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(jobs[size_t(i)].cx, first[i][0]) << i;
        EXPECT_EQ(jobs[size_t(i)].cz, first[i][1]) << i;
    }
    std::set<Chunk*> seen;
    for (const ChunkJob& job : jobs) {
        ASSERT_EQ(job.chunk, &chunk_table[job.cz][job.cx]);
        seen.insert(job.chunk);
    }
    EXPECT_EQ(seen.size(), 1024u);
    // The outermost ring (4 × 31 chunks) comes last, and nothing of it before.
    for (size_t i = 0; i < jobs.size(); i++) {
        bool edge = jobs[i].cx == 0 || jobs[i].cx == 31 || jobs[i].cz == 0 || jobs[i].cz == 31;
        EXPECT_EQ(edge, i >= 1024 - 124) << i;
    }
}

TEST_F(Queues, DirtyChunksAreQueuedOnceEach) {
    for (int i = 0; i < 3; i++) chunk_mark_dirty(&chunk_table[2][5]);
    chunk_mark_dirty(&chunk_table[31][0]);
    EXPECT_EQ(chunk_dirty_count(), 2);
    chunk_queue_dirty();
    EXPECT_EQ(chunk_dirty_count(), 0);
    std::vector<ChunkJob> jobs = take_jobs();
    ASSERT_EQ(jobs.size(), 2u);
    std::set<std::pair<int, int>> cells;
    for (const ChunkJob& job : jobs) {
        EXPECT_EQ(job.chunk, &chunk_table[job.cz][job.cx]);
        cells.insert({job.cx, job.cz});
    }
    EXPECT_EQ(cells, (std::set<std::pair<int, int>>{{5, 2}, {0, 31}}));
}

TEST_F(Queues, OnlyTheNewestResultOfAChunkIsUploadedPerFrame) {
    Chunk* a = &chunk_table[4][4];
    Chunk* b = &chunk_table[9][1];
    channel_put(&chunk_results, result_for(a, 1));
    channel_put(&chunk_results, result_for(b, 3));
    channel_put(&chunk_results, result_for(a, 2)); // newer mesh of a
    uploads.clear();
    chunk_apply_results_with(record_upload); // every result is freed: the leak checker watches
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(uploads[0].chunk, a);
    EXPECT_EQ(uploads[0].quads, 2u);
    EXPECT_EQ(uploads[1].chunk, b);
    EXPECT_EQ(channel_size(&chunk_results), 0);
    // The next frame applies a again.
    channel_put(&chunk_results, result_for(a, 5));
    uploads.clear();
    chunk_apply_results_with(record_upload);
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].quads, 5u);
    // A slow worker's mesh from an older copy of the map arrives after newer ones: within a frame the
    // newest copy wins whatever the arrival order, and later it never replaces what is shown.
    ChunkResult older = result_for(a, 7), newer = result_for(a, 8);
    channel_put(&chunk_results, newer);
    channel_put(&chunk_results, older);
    uploads.clear();
    chunk_apply_results_with(record_upload);
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].quads, 8u);
    ChunkResult stale = result_for(a, 9);
    stale.snapshot = 1;
    channel_put(&chunk_results, stale);
    uploads.clear();
    chunk_apply_results_with(record_upload);
    EXPECT_TRUE(uploads.empty());
}

TEST(ChunkJobRun, MeshesTheChunkAndPaintsItsOverview) {
    settings_defaults(&settings);
    chunk_table_init();
    VoxelMap m;
    voxelmap_create(&m, 512, 512, 64, nullptr, 0); // a floor of earth at z = 63
    voxelmap_set(&m, 70, 20, 62, 0x00C86428);      // red 200, green 100, blue 40, on the floor
    voxelmap_set(&m, 70, 20, 61, 0x00102030);      // and one above it: the top one colours the pixel
    voxelmap_remove(&m, 75, 25, 63);               // a hole down to the solid ground below the map
    std::shared_mutex lock;
    ChunkWindow w;
    chunk_window_init(&w);
    ChunkResult r;
    chunk_run_job(ChunkJob{4, 1, &chunk_table[1][4]}, &m, &lock, &w, &r);
    EXPECT_EQ(r.chunk, &chunk_table[1][4]);
    EXPECT_EQ(r.height, 3);
    EXPECT_GT(r.tesselator.quad_count, 250u);
    auto pixel = [&](int x, int y) {
        const uint8_t* p = r.overview + 4 * ((y - 16) * 16 + (x - 64));
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    };
    EXPECT_EQ(pixel(70, 20), 0xFF302010u); // red 0x10, green 0x20, blue 0x30
    EXPECT_EQ(pixel(71, 20), 0xFF284067u); // the earth floor
    EXPECT_EQ(pixel(64, 20), 0xFFFFFFFFu); // grid line at x = 64
    EXPECT_EQ(pixel(75, 25), 0x00000000u); // no exposed block in the column: transparent
    chunk_result_free(&r);
    chunk_window_free(&w);
    voxelmap_free(&m);
}

TEST_F(Queues, WorkersMeshTheWholeMapAndStopOnAnEmptyJob) {
    voxelmap_create(&map, MAP_WIDTH, MAP_HEIGHT, MAP_DEPTH, nullptr, 0);
    std::vector<std::thread> workers;
    for (int i = 0; i < 3; i++) workers.emplace_back(chunk_worker);
    chunk_rebuild_all();
    while (channel_size(&chunk_results) < CHUNK_REBUILD_JOBS) std::this_thread::yield();
    for (size_t i = 0; i < workers.size(); i++) channel_put(&chunk_jobs, ChunkJob{0, 0, nullptr});
    for (std::thread& t : workers) t.join();
    uploads.clear();
    chunk_apply_results_with(record_upload);
    EXPECT_EQ(uploads.size(), 1024u);
    for (const Upload& u : uploads) EXPECT_EQ(u.quads, 256u); // per-block by default: one top per column
    std::set<Chunk*> chunks;
    for (const Upload& u : uploads) chunks.insert(u.chunk);
    EXPECT_EQ(chunks.size(), 1024u);
    voxelmap_free(&map);
}

namespace {

// Every chunk drawable; the camera at (x, 4, z), just above a floor, looks along (dx, 0, dz).
void look(float x, float z, float dx, float dz) {
    settings_defaults(&settings);
    chunk_table_init();
    for (auto& row : chunk_table)
        for (Chunk& c : row) c.has_mesh = true;
    matrix_set_world_projection(matrix_world_fov(false));
    glm_mat4_identity(matrix_view);
    vec3 eye = {x, 4, z}, centre = {x + dx, 4, z + dz}, up = {0, 1, 0};
    glm_lookat(eye, centre, up, matrix_view);
    glm_mat4_identity(matrix_model);
    camera_update_frustum();
}

} // namespace

TEST(ChunkVisibility, CameraNearTheEdgeSeesTheWrappedColumn) {
    look(2, 256, -1, 0);
    static ChunkVisible list[CHUNK_VISIBLE_MAX];
    int n = chunk_visible_list(2, 256, list);
    ASSERT_GT(n, 0);
    int wrapped = 0;
    for (int i = 0; i < n; i++) {
        EXPECT_NE(list[i].offset_x, 1);
        EXPECT_EQ(list[i].offset_z, 0);
        if (list[i].chunk->cx == 31 && list[i].offset_x == -1) wrapped++;
        // Looking toward −x: the chunks behind the camera are within reach but not drawn.
        EXPECT_FALSE(list[i].offset_x == 0 && list[i].chunk->cx >= 2) << list[i].chunk->cx;
    }
    EXPECT_GT(wrapped, 0);
    // Nearest first, by where each copy is drawn.
    auto distance = [&](const ChunkVisible& v) {
        float x = 16.0f * float(v.chunk->cx) + 8 + 512.0f * float(v.offset_x) - 2;
        float z = 16.0f * float(v.chunk->cz) + 8 + 512.0f * float(v.offset_z) - 256;
        return x * x + z * z;
    };
    for (int i = 1; i < n; i++) EXPECT_LE(distance(list[i - 1]), distance(list[i]));
}

TEST(ChunkVisibility, DistanceAndMissingMeshesCull) {
    look(256, 256, 0, -1);
    chunk_table[10][16].has_mesh = false; // straight ahead, not yet meshed
    static ChunkVisible list[CHUNK_VISIBLE_MAX];
    int n = chunk_visible_list(256, 256, list);
    float reach = 128 + 22.624f;
    for (int i = 0; i < n; i++) {
        const Chunk* c = list[i].chunk;
        EXPECT_NE(c, &chunk_table[10][16]);
        float dx = 16.0f * float(c->cx) + 8 - 256, dz = 16.0f * float(c->cz) + 8 - 256;
        EXPECT_LE(dx * dx + dz * dz, reach * reach);
        EXPECT_EQ(list[i].offset_x, 0);
    }
    bool ahead = false;
    for (int i = 0; i < n; i++) ahead = ahead || list[i].chunk == &chunk_table[9][16];
    EXPECT_TRUE(ahead);
}

TEST(ChunkVisibility, FacesTurnedAwayFromTheEyeAreLeftOut) {
    // Columns [0, 16) × [0, 16) with blocks below height 10.
    struct Case {
        float eye[3];
        unsigned faces;
    } cases[] = {
        {{-5, 20, 8}, 1u << FACE_NEG_X | 1u << FACE_POS_Y | 1u << FACE_NEG_Z | 1u << FACE_POS_Z},
        {{30, 5, -3}, 1u << FACE_POS_X | 1u << FACE_POS_Y | 1u << FACE_NEG_Y | 1u << FACE_NEG_Z},
        {{8, 30, 8}, 0x3Fu & ~(1u << FACE_NEG_Y)}, // above the middle: every side, no bottom
        {{8, -1, 20}, 1u << FACE_NEG_X | 1u << FACE_POS_X | 1u << FACE_NEG_Y | 1u << FACE_POS_Z},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chunk_faces_toward(0, 0, 16, 16, 10, c.eye), c.faces)
            << c.eye[0] << "," << c.eye[1] << "," << c.eye[2];
}

TEST(ChunkVisibility, QuartersBeyondTheFogAndFacesTurnedAwayAreNotDrawn) {
    look(256, 256, 0, -1); // at (256, 4, 256) looking toward −z
    static ChunkVisible list[CHUNK_VISIBLE_MAX];
    int n = chunk_visible_list(256, 256, list);
    const Chunk* edge = &chunk_table[7][16]; // z 112 … 128: its nearer quarters end 128 away, its farther 136
    unsigned groups = 0;
    for (int i = 0; i < n; i++)
        if (list[i].chunk == edge && list[i].offset_x == 0 && list[i].offset_z == 0) groups = list[i].groups;
    unsigned expected = 0;
    for (int face : {FACE_NEG_X, FACE_POS_Y, FACE_POS_Z}) // the eye's x is the chunk's first column
        for (int quarter : {2, 3}) expected |= 1u << (face * MESH_QUARTERS + quarter);
    EXPECT_EQ(groups, expected);
}
