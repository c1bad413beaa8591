// SPDX-License-Identifier: GPL-3.0-or-later
// model_bench.cpp -- loading every model against reading their files, and cube meshing with and
// without face merging
#include "core/file.h"
#include "render/model.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

// Returns a temporary string, so a caller's c_str() pointer is valid only until the end of the
// full expression that makes the call.
std::string model_path(const ModelEntry& e) {
    return std::string(GW_SOURCE_DIR) + "/resources/" + e.path;
}

// Baseline: only reading the files.
void BM_ReadModelFiles(benchmark::State& state) {
    // Building each path and freeing each buffer are timed too. BM_LoadAllModels builds the same
    // paths, so that part cancels out in the comparison.
    for (auto _ : state) {
        for (const ModelEntry& e : model_table) {
            size_t length = 0;
            char* data = file_load(model_path(e).c_str(), &length);
            benchmark::DoNotOptimize(data);
            free(data);
        }
    }
}
BENCHMARK(BM_ReadModelFiles)->Unit(benchmark::kMillisecond);

void BM_LoadAllModels(benchmark::State& state) {
    Kv6Model models[MODEL_COUNT] = {};
    for (auto _ : state) {
        for (size_t i = 0; i < MODEL_COUNT; i++)
            kv6_load(&models[i], model_path(model_table[i]).c_str(), model_table[i].scale);
        benchmark::DoNotOptimize(models);
    }
    for (Kv6Model& m : models) free(m.voxels);
}
BENCHMARK(BM_LoadAllModels)->Unit(benchmark::kMillisecond);

// Building both tesselators of every model on the CPU; argument 1 merges faces.
void BM_MeshAllModels(benchmark::State& state) {
    Kv6Model models[MODEL_COUNT] = {};
    // Loaded once before the timed loop, so file reading stays out of the meshing figure and every
    // iteration meshes the same voxels.
    for (size_t i = 0; i < MODEL_COUNT; i++)
        kv6_load(&models[i], model_path(model_table[i]).c_str(), model_table[i].scale);
    size_t quads = 0;
    for (auto _ : state) {
        // Reset on every pass, so the counter reports the quads of one pass over the models, not a
        // sum that grows with the iteration count.
        quads = 0;
        for (Kv6Model& m : models) {
            // Each model gets a fresh pair, so creating and freeing the tesselators is part of the
            // time.
            Tesselator main, team;
            tesselator_create(&main, VERTEX_INT16, true);
            tesselator_create(&team, VERTEX_INT16, true);
            kv6_build_cubes(&m, state.range(0) != 0, &main, &team);
            // The counts must be read before the tesselators are freed.
            quads += main.quad_count + team.quad_count;
            tesselator_free(&main);
            tesselator_free(&team);
        }
    }
    state.counters["quads"] = double(quads);
    for (Kv6Model& m : models) free(m.voxels);
}
// Runs twice, with 0 for unmerged and 1 for merged faces; the quads counter then shows the mesh
// size beside each time.
BENCHMARK(BM_MeshAllModels)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
