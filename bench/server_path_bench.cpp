// SPDX-License-Identifier: GPL-3.0-or-later
// The bots' path search across a whole 512 × 512 sample map, base to base, the worst case (a goal
// nobody can reach: the search runs to its limit), and the reading of every column's standing places
// at a map's start; the budget for one search is 5 ms. The search over an empty floor of the same
// length is the baseline the maps' are read against.
#include "server_path.h"
#include "world/map.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

bool load(VoxelMap* map, const char* name) {
    char path[512];
    snprintf(path, sizeof path, "%s/resources/maps/%s.vxl", GW_SOURCE_DIR, name);
    FILE* file = fopen(path, "rb");
    if (!file) return false;
    std::vector<char> data(1 << 24);
    size_t length = fread(data.data(), 1, data.size(), file);
    fclose(file);
    return voxelmap_create(map, MAP_WIDTH, MAP_HEIGHT, MAP_DEPTH, data.data(), length) == 1;
}

// Blue base to green base on the sample maps (store x, y, feet z); the floor map crosses it too.
void BM_PathAcross(benchmark::State& state, const char* name, float west, float east, float goal_z) {
    VoxelMap map;
    if (name ? !load(&map, name) : !voxelmap_create(&map, MAP_WIDTH, MAP_HEIGHT, MAP_DEPTH, nullptr, 0)) {
        state.SkipWithError("no map");
        return;
    }
    float z = name ? 51 : 63;
    PathGrid* grid = path_grid_create(&map);
    PathSearch* search = path_search_create();
    const float from[3] = {west, 250.5f, z}, to[3] = {east, 262.5f, goal_z < 0 ? z : goal_z};
    std::vector<PathStep> steps;
    int expanded = 0;
    for (auto _ : state) {
        path_search_start(search, grid, from, to, 1);
        while (path_search_run(search, grid, 1 << 20) == PATH_RUNNING) {}
        expanded = path_search_expanded(search);
        path_search_result(search, grid, &steps);
        benchmark::DoNotOptimize(steps.data());
    }
    state.counters["expanded"] = expanded;
    state.counters["steps"] = double(steps.size());
    path_search_free(search);
    path_grid_free(grid);
    voxelmap_free(&map);
}
BENCHMARK_CAPTURE(BM_PathAcross, floor, nullptr, 72.5f, 440.5f, -1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PathAcross, riverside, "riverside", 72.5f, 440.5f, -1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PathAcross, islands, "islands", 104.5f, 408.5f, -1)->Unit(benchmark::kMillisecond);
// A goal high in the air over the green base.
BENCHMARK_CAPTURE(BM_PathAcross, riverside_unreachable, "riverside", 72.5f, 440.5f, 5)
    ->Unit(benchmark::kMillisecond);

void BM_PathGridRead(benchmark::State& state) {
    VoxelMap map;
    if (!load(&map, "riverside")) {
        state.SkipWithError("no map");
        return;
    }
    for (auto _ : state) {
        PathGrid* grid = path_grid_create(&map);
        benchmark::DoNotOptimize(grid);
        path_grid_free(grid);
    }
    voxelmap_free(&map);
}
BENCHMARK(BM_PathGridRead)->Unit(benchmark::kMillisecond);

} // namespace
