// SPDX-License-Identifier: GPL-3.0-or-later
// One physics tick for 256 living players on a sample map, with the map lock taken per query (as the
// client runs) and against the unlocked store query; the budget is 1/60 s per tick.
#include "game/player.h"
#include "world/map.h"

#include "sample_map.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// 256 players spread over the map, walking in all directions, some sprinting or jumping.
void spawn_players() {
    game_reset_players();
    for (int id = 0; id < PLAYERS_MAX; id++) {
        Player& p = match.players[id];
        memset(&p, 0, sizeof p);
        p.connected = p.alive = true;
        p.pos[0] = 16.5f + float(id % 16) * 30;
        p.pos[2] = 16.5f + float(id / 16) * 30;
        p.pos[1] = 40;
        float angle = float(id) * 0.7f;
        p.orientation[0] = std::cos(angle);
        p.orientation[2] = std::sin(angle);
        p.input_keys =
            uint8_t(INPUT_FORWARD | (id % 3 == 0 ? INPUT_SPRINT : 0) | (id % 5 == 0 ? INPUT_LEFT : 0));
        p.held_tool = TOOL_GUN;
    }
    local_player.id = 0;
}

void BM_PhysicsTick256(benchmark::State& state) {
    bench_load_sample_map();
    spawn_players();
    float now = 1;
    std::vector<TickSound> sounds;
    for (int i = 0; i < 120; i++) physics_tick_at(now += 1 / 60.0f, &sounds); // let everyone land first
    for (auto _ : state) {
        sounds.clear();
        physics_tick_at(now += 1 / 60.0f, &sounds);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PhysicsTick256)->Unit(benchmark::kMicrosecond);

// The per-query cost of the lock: the movement probes' solid tests with and without it.
void BM_SolidLocked(benchmark::State& state) {
    bench_load_sample_map();
    unsigned x = 1;
    for (auto _ : state) {
        x = x * 1103515245u + 12345u;
        benchmark::DoNotOptimize(map_is_solid(int(x >> 8 & 511), int(x >> 17 & 511), int(x & 63)));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SolidLocked);

void BM_SolidUnlocked(benchmark::State& state) {
    bench_load_sample_map();
    unsigned x = 1;
    for (auto _ : state) {
        x = x * 1103515245u + 12345u;
        benchmark::DoNotOptimize(voxelmap_is_solid(&map, int(x >> 8 & 511), int(x >> 17 & 511), int(x & 63)));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SolidUnlocked);

} // namespace
