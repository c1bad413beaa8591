// SPDX-License-Identifier: GPL-3.0-or-later
// What a join costs the practice server while someone digs: the map changes between every two joins.
// Baseline: a fresh compressed snapshot for every join (as before); shared: joins take the snapshot of
// the last second, rebuilt at most once a second. One join per 1/60 s tick in both.
#include "server/support/server_sim.h"

#include <benchmark/benchmark.h>

namespace {

void join_while_digging(benchmark::State& state, bool shared) {
    SimServer sim;
    if (!sim_start(&sim, sim_options())) {
        state.SkipWithError("the sample map did not load");
        sim_stop(&sim);
        return;
    }
    Server* server = sim.server;
    int top = server_world_surface(server, 256, 256) - 1;
    const uint8_t colors[2][3] = {{200, 30, 30}, {30, 200, 30}};
    int n = 0;
    for (auto _ : state) {
        sim.now += 1 / 60.0;
        // A block that changes colour every tick: a real change each time.
        server_world_block_action(server, 0, 256, 256, top, colors[n++ % 2]);
        const MapSnapshot* map =
            shared ? server_world_snapshot_ready(server, sim.now) : server_world_snapshot(server);
        benchmark::DoNotOptimize(map);
    }
    sim_stop(&sim);
}

void BM_JoinWhileDigging_RebuildEach(benchmark::State& state) {
    join_while_digging(state, false);
}
void BM_JoinWhileDigging_Shared(benchmark::State& state) {
    join_while_digging(state, true);
}
BENCHMARK(BM_JoinWhileDigging_RebuildEach)->Unit(benchmark::kMillisecond)->Iterations(120);
BENCHMARK(BM_JoinWhileDigging_Shared)->Unit(benchmark::kMillisecond)->Iterations(600);

} // namespace
