// SPDX-License-Identifier: GPL-3.0-or-later
// Collapse and effect figures: finding and removing a floating slab on the worker, the common check
// next to the ground of a sample map, and a step and a draw batch of 10,000 particles. Each set has
// a baseline of the least work the same input needs (one locked solid test per cell; copying the
// particles), measured in the same run, so ratios stay meaningful on any machine.
#include "core/file.h"
#include "game/particle.h"
#include "render/chunk.h"
#include "render/falling_mesh.h"
#include "world/collapse.h"
#include "world/map.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int SLAB = 100; // 100 × 100 blocks at height 20

void fresh_map() {
    if (map.solid) voxelmap_free(&map);
    voxelmap_create(&map, MAP_WIDTH, MAP_HEIGHT, MAP_DEPTH, nullptr, 0);
    static bool ready = false;
    if (!ready) {
        chunk_table_init(); // removals mark chunks through the map listener, as in the client
        collapse_queues_init();
        effects_init();
        collapse_hooks.mesh_build = falling_mesh_build;
        collapse_hooks.mesh_free = falling_mesh_free;
    }
    ready = true;
}

void build_slab() {
    for (int z = 200; z < 200 + SLAB; z++)
        for (int x = 200; x < 200 + SLAB; x++) map_set_block(x, 20, z, 0x808080);
}

void drain_dirty() {
    std::lock_guard guard(chunk_dirty_lock);
    hashtable_clear(&chunk_dirty);
}

void BM_FloatingSlabFoundAndRemoved(benchmark::State& state) {
    fresh_map();
    for (auto _ : state) {
        state.PauseTiming();
        build_slab();
        drain_dirty();
        state.ResumeTiming();
        FallingStructure s;
        bool found = collapse_run_job({200, 20, 200}, &s);
        benchmark::DoNotOptimize(found);
        state.PauseTiming();
        if (found) falling_free(&s);
        state.ResumeTiming();
    }
    state.counters["blocks"] = SLAB * SLAB;
}
BENCHMARK(BM_FloatingSlabFoundAndRemoved)->Unit(benchmark::kMillisecond);

// Baseline: one locked solid test for each cell of the slab.
void BM_SlabBaselineOneLockedTestPerCell(benchmark::State& state) {
    fresh_map();
    build_slab();
    for (auto _ : state) {
        int solid = 0;
        for (int z = 200; z < 200 + SLAB; z++)
            for (int x = 200; x < 200 + SLAB; x++) solid += map_is_solid(x, z, 63 - 20);
        benchmark::DoNotOptimize(solid);
    }
}
BENCHMARK(BM_SlabBaselineOneLockedTestPerCell)->Unit(benchmark::kMillisecond);

// The checks a dig on the ground queues: every solid block two or three above the floor of the
// riverside map, on a grid of columns.
std::vector<CollapseJob> ground_jobs() {
    size_t length = 0;
    char* data = file_try_load(GW_SOURCE_DIR "/resources/maps/riverside.vxl", &length);
    if (map.solid) voxelmap_free(&map);
    voxelmap_create(&map, MAP_WIDTH, MAP_HEIGHT, MAP_DEPTH, data, length);
    free(data);
    std::vector<CollapseJob> jobs;
    for (int z = 8; z < 512; z += 16)
        for (int x = 8; x < 512; x += 16) {
            int top = 0;
            while (top < 63 && !map_is_solid(x, z, top)) top++;
            int height = 63 - top;
            if (height >= 2) jobs.push_back({x, height, z});
        }
    return jobs;
}

void BM_CheckNextToTheGroundOfASampleMap(benchmark::State& state) {
    fresh_map();
    std::vector<CollapseJob> jobs = ground_jobs();
    size_t i = 0;
    for (auto _ : state) {
        FallingStructure s;
        benchmark::DoNotOptimize(collapse_run_job(jobs[i], &s));
        i = (i + 1) % jobs.size();
    }
    state.counters["columns"] = double(jobs.size());
}
BENCHMARK(BM_CheckNextToTheGroundOfASampleMap)->Unit(benchmark::kMicrosecond);

// Baseline for the check: the job's own locked solid test.
void BM_CheckBaselineOneLockedTest(benchmark::State& state) {
    fresh_map();
    std::vector<CollapseJob> jobs = ground_jobs();
    size_t i = 0;
    for (auto _ : state) {
        const CollapseJob& j = jobs[i];
        benchmark::DoNotOptimize(map_is_solid(j.x, j.z, 63 - j.height));
        i = (i + 1) % jobs.size();
    }
}
BENCHMARK(BM_CheckBaselineOneLockedTest)->Unit(benchmark::kMicrosecond);

// 10,000 live particles spread over the riverside map, a third resting on the ground.
float bench_clock() {
    return 0.5f;
}
void fill_particles() {
    effect_clock = bench_clock;
    effects_clear();
    uint32_t r = 1;
    auto next = [&r] { return (r = r * 1103515245u + 12345u) >> 8 & 0xFFFF; };
    for (int i = 0; i < 10000; i++) {
        Particle p = {};
        p.pos[0] = 100 + float(next() % 300), p.pos[1] = float(next() % 40),
        p.pos[2] = 100 + float(next() % 300);
        if (i % 3) {
            p.velocity[0] = float(next() % 100) / 20 - 2.5f;
            p.velocity[1] = float(next() % 100) / 20 - 2.5f;
            p.velocity[2] = float(next() % 100) / 20 - 2.5f;
        }
        p.type = PARTICLE_CUBE;
        p.size = 0.3f;
        p.color = 0x406080;
        particle_add(p);
    }
}

void BM_TenThousandParticlesStep(benchmark::State& state) {
    fresh_map();
    ground_jobs(); // the riverside map under them
    fill_particles();
    std::vector<Particle> saved(particles.data, particles.data + particles.count);
    for (auto _ : state) {
        state.PauseTiming();
        memcpy(static_cast<void*>(particles.data), saved.data(), sizeof(Particle) * saved.size());
        particles.count = int(saved.size());
        state.ResumeTiming();
        particles_update(1.0f / 60);
    }
    state.counters["particles"] = double(saved.size());
}
BENCHMARK(BM_TenThousandParticlesStep)->Unit(benchmark::kMicrosecond);

// The same count as they occur in play: 157 grenade blasts of 64 particles each, scattered over the
// map, every blast's particles within a few blocks of its centre. Neighbouring particles share the
// map's cache lines, where the spread-out set above waits on memory for nearly every one.
void fill_bursts() {
    effect_clock = bench_clock;
    effects_clear();
    uint32_t r = 7;
    auto next = [&r] { return (r = r * 1103515245u + 12345u) >> 8 & 0xFFFF; };
    float centre[3] = {0, 0, 0};
    for (int i = 0; i < 10000; i++) {
        if (i % 64 == 0)
            centre[0] = 100 + float(next() % 300), centre[1] = float(next() % 40),
            centre[2] = 100 + float(next() % 300);
        Particle p = {};
        for (int k = 0; k < 3; k++) p.pos[k] = centre[k] + float(next() % 100) / 25 - 2;
        for (float& v : p.velocity) v = float(next() % 100) / 2.5f - 20;
        p.type = PARTICLE_CUBE;
        p.size = 0.3f;
        p.color = 0x505050;
        particle_add(p);
    }
}

void BM_TenThousandParticlesInBlastsStep(benchmark::State& state) {
    fresh_map();
    ground_jobs(); // the riverside map under them
    fill_bursts();
    std::vector<Particle> saved(particles.data, particles.data + particles.count);
    for (auto _ : state) {
        state.PauseTiming();
        memcpy(static_cast<void*>(particles.data), saved.data(), sizeof(Particle) * saved.size());
        particles.count = int(saved.size());
        state.ResumeTiming();
        particles_update(1.0f / 60);
    }
    state.counters["particles"] = double(saved.size());
}
BENCHMARK(BM_TenThousandParticlesInBlastsStep)->Unit(benchmark::kMicrosecond);

void BM_TenThousandParticlesIntoOneDrawBatch(benchmark::State& state) {
    fresh_map();
    fill_particles();
    Tesselator t;
    tesselator_create(&t, VERTEX_FLOAT, false);
    for (auto _ : state) {
        tesselator_clear(&t);
        particles_draw(&t, 250, 250, 512, nullptr);
        benchmark::DoNotOptimize(t.quad_count);
    }
    // The whole batch then goes to the GPU with one tesselator_draw: one glDrawArrays.
    state.counters["quads"] = double(t.quad_count);
    tesselator_free(&t);
}
BENCHMARK(BM_TenThousandParticlesIntoOneDrawBatch)->Unit(benchmark::kMicrosecond);

// Baseline for both: copying the 10,000 records once.
void BM_ParticlesBaselineCopy(benchmark::State& state) {
    fill_particles();
    std::vector<Particle> copy(size_t(particles.count));
    for (auto _ : state) {
        memcpy(static_cast<void*>(copy.data()), particles.data, sizeof(Particle) * copy.size());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ParticlesBaselineCopy)->Unit(benchmark::kMicrosecond);

} // namespace
