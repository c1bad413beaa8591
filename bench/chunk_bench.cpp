// SPDX-License-Identifier: GPL-3.0-or-later
// chunk_bench.cpp -- meshing throughput per path, snapshot copies against meshing, whole-map rebuilds
#include "core/config.h"
#include "core/file.h"
#include "core/log.h"
#include "render/chunk.h"
#include "render/chunk_mesh.h"
#include "world/map.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

// Smooth hills of four colours with cliffs and a few overhangs, for when no sample map is committed.
void generate(VoxelMap* m) {
    voxelmap_create(m, 512, 512, 64, nullptr, 0);
    const uint32_t palette[4] = {0x3C8C28, 0x2E6E1E, 0x808080, 0xA0A050};
    for (int y = 0; y < 512; y++) {
        for (int x = 0; x < 512; x++) {
            int height = 24 + int(10 * std::sin(x * 0.04) + 8 * std::cos(y * 0.05 + 1.0));
            if ((x / 24 + y / 24) % 7 == 0) height += 6; // plateaus with cliffs
            uint32_t color = palette[(x / 40 + 3 * (y / 40)) % 4];
            for (int h = 1; h < height; h++)
                voxelmap_set(m, x, y, 63 - h, h == height - 1 ? color : MAP_DEFAULT_COLOR);
            if ((x / 8) % 9 == 0 && (y / 8) % 11 == 0)
                for (int h = height + 5; h < height + 7; h++) voxelmap_set(m, x, y, 63 - h, palette[2]);
        }
    }
}

// The first committed sample map, or the generated one.
const VoxelMap* bench_map() {
    static VoxelMap m;
    static bool ready = false;
    if (ready) return &m;
    ready = true;
    std::vector<std::string> paths;
    std::error_code error;
    for (const auto& e :
         std::filesystem::directory_iterator(std::string(GW_SOURCE_DIR) + "/resources/maps", error))
        if (e.path().extension() == ".vxl") paths.push_back(e.path().string());
    std::sort(paths.begin(), paths.end());
    if (!paths.empty()) {
        size_t length = 0;
        char* bytes = file_try_load(paths[0].c_str(), &length);
        if (bytes && voxelmap_create(&m, 512, 512, 64, bytes, length) == 1) {
            fprintf(stderr, "map: %s\n", paths[0].c_str());
            free(bytes);
            return &m;
        }
        free(bytes);
    }
    fprintf(stderr, "map: generated hills\n");
    generate(&m);
    return &m;
}

// The same terrain in few colours: every entry takes the colour of its strongest channel.
const VoxelMap* few_color_map() {
    static VoxelMap m;
    static bool ready = false;
    if (ready) return &m;
    ready = true;
    const VoxelMap* source = bench_map();
    m = *source;
    size_t bits = (size_t(m.width) * m.height * m.depth + 31) / 32;
    m.solid = static_cast<uint32_t*>(malloc(bits * 4));
    memcpy(m.solid, source->solid, bits * 4);
    m.lists = static_cast<BlockList*>(malloc(sizeof(BlockList) * m.list_count));
    for (uint32_t i = 0; i < m.list_count; i++) {
        const BlockList& from = source->lists[i];
        BlockList& to = m.lists[i];
        to = from;
        to.entries = static_cast<BlockEntry*>(malloc(sizeof(BlockEntry) * from.capacity));
        for (uint32_t e = 0; e < from.count; e++) {
            uint32_t c = from.entries[e].color;
            int r = int(c >> 16 & 0xFF), g = int(c >> 8 & 0xFF), b = int(c & 0xFF);
            uint32_t few = r >= g && r >= b ? 0x8C5A3C : g >= b ? 0x3C8C28 : 0x28508C;
            to.entries[e] = BlockEntry{from.entries[e].key, few};
        }
    }
    return &m;
}

// One window per chunk, copied once, so that the meshing benchmarks time meshing alone.
std::vector<ChunkWindow>& windows(int map_kind) {
    static std::vector<ChunkWindow> all[2];
    if (all[map_kind].empty()) {
        const VoxelMap* m = map_kind ? few_color_map() : bench_map();
        all[map_kind].resize(1024);
        for (int i = 0; i < 1024; i++) {
            chunk_window_init(&all[map_kind][size_t(i)]);
            chunk_window_copy(&all[map_kind][size_t(i)], m, 16 * (i % 32), 16 * (i / 32));
        }
    }
    return all[map_kind];
}

enum Path { BLOCKS, BLOCKS_AO, GREEDY };

void per_chunk_counter(benchmark::State& state) {
    state.counters["us_per_chunk"] = benchmark::Counter(
        1024e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_MeshAllChunks(benchmark::State& state) {
    Path path = Path(state.range(0));
    std::vector<ChunkWindow>& all = windows(int(state.range(1)));
    Tesselator t;
    tesselator_create(&t, VERTEX_INT16, false);
    int64_t quads = 0;
    for (auto _ : state) {
        quads = 0;
        for (const ChunkWindow& w : all) {
            tesselator_clear(&t);
            int height;
            if (path == GREEDY)
                chunk_mesh_merged(&w, &t, false, &height);
            else
                chunk_mesh_blocks(&w, &t, path == BLOCKS_AO, &height);
            quads += t.quad_count;
            benchmark::DoNotOptimize(t.vertices);
        }
    }
    tesselator_free(&t);
    state.counters["quads"] = double(quads);
    state.counters["quads_per_s"] =
        benchmark::Counter(double(quads), benchmark::Counter::kIsIterationInvariantRate);
    per_chunk_counter(state);
}
// few_colors 0: the sample map as it is; 1: its terrain in three colours.
BENCHMARK(BM_MeshAllChunks)
    ->ArgNames({"path", "few_colors"})
    ->ArgsProduct({{BLOCKS, BLOCKS_AO, GREEDY}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// What a worker copies per job: the window (used) against a whole-bitmap snapshot (what it replaces).
void BM_CopyAllChunks(benchmark::State& state) {
    const VoxelMap* m = bench_map();
    bool whole = state.range(0) != 0;
    ChunkWindow w;
    chunk_window_init(&w);
    for (auto _ : state) {
        for (int i = 0; i < 1024; i++) {
            if (whole) {
                ChunkSnapshot s;
                voxelmap_copy_chunk(m, &s, 16 * (i % 32), 16 * (i / 32));
                benchmark::DoNotOptimize(s.solid);
                chunk_snapshot_free(&s);
            } else {
                chunk_window_copy(&w, m, 16 * (i % 32), 16 * (i / 32));
                benchmark::DoNotOptimize(w.columns);
            }
        }
    }
    chunk_window_free(&w);
    per_chunk_counter(state);
}
BENCHMARK(BM_CopyAllChunks)->ArgName("whole_bitmap")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Whole jobs as a worker runs them (tesselator, locked copy, meshing, overview), on one thread.
void BM_JobsAllChunks(benchmark::State& state) {
    const VoxelMap* m = bench_map();
    std::shared_mutex lock;
    ChunkWindow w;
    chunk_window_init(&w);
    chunk_table_init();
    for (auto _ : state) {
        for (int i = 0; i < 1024; i++) {
            ChunkResult r;
            chunk_run_job(ChunkJob{i % 32, i / 32, &chunk_table[i / 32][i % 32]}, m, &lock, &w, &r);
            benchmark::DoNotOptimize(r.tesselator.vertices);
            chunk_result_free(&r);
        }
    }
    chunk_window_free(&w);
    per_chunk_counter(state);
}
BENCHMARK(BM_JobsAllChunks)->Unit(benchmark::kMillisecond);

// chunk_rebuild_all on the world's map, from queuing the first job to receiving the last result.
// Argument 0 stands for the default worker count of this machine.
void BM_RebuildAll(benchmark::State& state) {
    int workers = int(state.range(0));
    if (workers == 0) workers = chunk_worker_count(int(std::thread::hardware_concurrency()));
    map = *bench_map(); // shares the bench map's storage; only read while workers run
    chunk_table_init();
    if (!chunk_jobs.data) channel_create(&chunk_jobs, 1024);
    if (!chunk_results.data) channel_create(&chunk_results, 1024);
    std::vector<std::thread> threads;
    for (int i = 0; i < workers; i++) threads.emplace_back(chunk_worker);
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        chunk_rebuild_all();
        // Looking every 50 µs, as a frame loop looks once a frame: a reader spinning on the queue would
        // compete for the very lock the workers put their results under.
        while (channel_size(&chunk_results) < CHUNK_REBUILD_JOBS)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        chunk_apply_results_with([](Chunk*, const ChunkResult*) {});
    }
    for (int i = 0; i < workers; i++) channel_put(&chunk_jobs, ChunkJob{0, 0, nullptr});
    for (std::thread& t : threads) t.join();
    state.counters["workers"] = workers;
}
BENCHMARK(BM_RebuildAll)
    ->ArgName("workers")
    ->Arg(1)
    ->Arg(2)
    ->Arg(7)
    ->Arg(8)
    ->Arg(16)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
