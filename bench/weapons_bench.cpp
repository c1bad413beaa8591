// SPDX-License-Identifier: GPL-3.0-or-later
// The crosshair target with 32 players in view and one shotgun shot (8 rays against the map and the
// players) on a sample map; a plain ray through the map alone is the baseline of the same run. The
// budget is 50 µs for each.
#include "core/clock.h"
#include "core/config.h"
#include "game/camera.h"
#include "game/player.h"
#include "game/weapons.h"
#include "world/map.h"

#include "sample_map.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// The local player looks along +x over open ground; 32 enemies stand close beside that line, from 4 to
// 100 blocks out, so that none is skipped before its boxes are tested (the worst case).
void scene() {
    bench_load_sample_map();
    game_reset_players();
    local_player.id = 0;
    const float eye[3] = {200.5f, 60, 256.5f};
    for (int id = 0; id <= 32; id++) {
        Player& p = match.players[id];
        memset(&p, 0, sizeof p);
        p.connected = p.alive = true;
        p.team = id == 0 ? 0 : 1;
        p.held_tool = TOOL_GUN;
        float along = id == 0 ? 0 : 4 + float(id) * 3;
        p.pos[0] = p.pos_smooth[0] = eye[0] + along;
        p.pos[1] = p.pos_smooth[1] = eye[1] - 1.1f;
        p.pos[2] = p.pos_smooth[2] = eye[2] + (id % 2 ? 1.2f : -1.2f);
        p.orientation[0] = id == 0 ? 1.0f : -1.0f;
    }
    camera_mode = CAMERAMODE_FPS;
    camera_x = eye[0], camera_y = eye[1], camera_z = eye[2];
    camera_rot_x = 1.5707964f;
    camera_rot_y = 1.5707964f;
    settings.render_distance = 128;
}

void BM_MapRayBaseline(benchmark::State& state) {
    scene();
    const float origin[3] = {camera_x, camera_y, camera_z}, dir[3] = {1, 0, 0};
    for (auto _ : state) benchmark::DoNotOptimize(map_raycast(MAP_RAYCAST_BLOCK, origin, dir));
}
BENCHMARK(BM_MapRayBaseline)->Unit(benchmark::kMicrosecond);

void BM_CrosshairTarget32Players(benchmark::State& state) {
    scene();
    for (auto _ : state) {
        weapons_crosshair_update(1);
        benchmark::DoNotOptimize(crosshair_target);
    }
}
BENCHMARK(BM_CrosshairTarget32Players)->Unit(benchmark::kMicrosecond);

void BM_ShotgunShot8Rays(benchmark::State& state) {
    scene();
    match.players[0].weapon = WEAPON_SHOTGUN;
    const float origin[3] = {camera_x, camera_y, camera_z};
    for (auto _ : state) {
        for (int pellet = 0; pellet < 8; pellet++) {
            float dir[3] = {1, 0, 0};
            weapon_spread(match.players[0], dir);
            RaycastResult hit;
            raycast(&hit, 0, origin, dir, WEAPON_RAY_LENGTH);
            benchmark::DoNotOptimize(hit);
        }
    }
}
BENCHMARK(BM_ShotgunShot8Rays)->Unit(benchmark::kMicrosecond);

} // namespace
