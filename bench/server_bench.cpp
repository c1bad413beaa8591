// SPDX-License-Identifier: GPL-3.0-or-later
// One tick of the practice server (1/60 s: the bots think, move with the clients' physics, fight, and
// the objectives and the fight's rules run) on the sample map, by the number of bots; the budget for 31
// bots is 2 ms. The one-bot tick is the baseline the others are read against.
#include "server/support/server_sim.h"

#include <benchmark/benchmark.h>

namespace {

void BM_ServerTick(benchmark::State& state) {
    SimServer sim;
    ServerOptions options = sim_options();
    options.bots = int(state.range(0));
    if (!sim_start(&sim, options)) {
        state.SkipWithError("the sample map did not load");
        sim_stop(&sim);
        return;
    }
    sim_run(&sim, 90, 1 / 60.0); // the attackers gather, set out, and the teams meet and fight
    for (auto _ : state) {
        sim.now += 1 / 60.0;
        server_game_update(sim.server, sim.now);
        sim.sent.clear(); // what the tap saw is the test's, not the tick's
    }
    state.counters["bots"] = double(options.bots);
    sim_stop(&sim);
}
BENCHMARK(BM_ServerTick)->Arg(1)->Arg(8)->Arg(31)->Unit(benchmark::kMicrosecond);

} // namespace
