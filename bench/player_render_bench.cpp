// SPDX-License-Identifier: GPL-3.0-or-later
// player_render_bench.cpp -- building every model's meshes on the GPU, drawing 32 players with their
// tools, and the frames of a walk through the world with them, under a real GL context (Xvfb). The main
// thread's CPU time is what counts; llvmpipe rasterises on its own threads, and the time glFinish waits for
// it is reported beside as "raster_ms". llvmpipe also transforms vertices on the calling thread;
// GALLIUM_NOOP=1 drops the driver's work and leaves the client's own CPU time with Mesa's state tracking.
#include "bench_gl.h"
#include "core/config.h"
#include "core/file.h"
#include "game/camera.h"
#include "game/player.h"
#include "game/player_render.h"
#include "render/chunk.h"
#include "render/draw_cost.h"
#include "render/matrix.h"
#include "render/model.h"
#include "world/map.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <time.h>
#include <vector>

namespace {

bool open_context() {
    static bool opened = [] {
        // The models load from the resources, as the client does from its working directory.
        std::filesystem::current_path(std::string(GW_SOURCE_DIR) + "/resources");
        settings_defaults(&settings);
        if (!bench_gl_window(800, 600)) return false;
        drawbuffer_gl_above_1 =
            drawbuffer_version_above_1(reinterpret_cast<const char*>(glGetString(GL_VERSION)));
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
        models_init();
        model_team_color_hook = team_color;
        return true;
    }();
    return opened;
}

void look_at_ring() {
    glm_perspective(1.2f, 4.0f / 3.0f, 0.1f, 200, matrix_projection);
    matrix_upload_projection();
    vec3 eye = {256, 40, 236}, centre = {256, 30, 256}, up = {0, 1, 0};
    glm_lookat(eye, centre, up, matrix_view);
    glm_mat4_identity(matrix_model);
    matrix_upload();
}

// The riverside sample map meshed into the chunk table (once), for the world's frame beside the players.
bool load_world() {
    static bool loaded = [] {
        chunk_table_init();
        size_t length = 0;
        char* bytes = file_try_load(GW_SOURCE_DIR "/resources/maps/riverside.vxl", &length);
        if (!bytes) return false;
        map_replace(bytes, length);
        settings.greedy_meshing = 1; // the shipped meshing
        ChunkWindow window;
        chunk_window_init(&window);
        for (auto& row : chunk_table)
            for (Chunk& c : row) {
                ChunkResult result;
                chunk_run_job(ChunkJob{c.cx, c.cz, &c}, &map, &map_lock, &window, &result);
                channel_put(&chunk_results, result);
            }
        chunk_window_free(&window);
        chunk_apply_results();
        return true;
    }();
    return loaded;
}

// Standing on the river bank, looking across the water at the far bank and the hills behind.
void look_across_world() {
    matrix_set_world_projection(matrix_world_fov(false));
    matrix_upload_projection();
    float ground = 0;
    for (int z = 0; z < 64; z++)
        if (map_is_solid(190, 300, z)) {
            ground = float(64 - z);
            break;
        }
    vec3 eye = {190, ground + 2.5f, 300}, centre = {190 + 0.86f, ground + 2.4f, 300 - 0.52f}, up = {0, 1, 0};
    camera_x = eye[0], camera_y = eye[1], camera_z = eye[2];
    glm_lookat(eye, centre, up, matrix_view);
    glm_mat4_identity(matrix_model);
    matrix_upload();
    camera_update_frustum();
}

// 32 remote players in a ring, each with another tool, some crouching and some walking.
void place_players() {
    game_reset_players();
    local_player.id = 255;
    camera_mode = CAMERAMODE_SPECTATOR;
    for (int id = 0; id < 32; id++) {
        Player& p = match.players[id];
        p.connected = p.alive = true;
        p.team = int8_t(id % 2);
        p.held_tool = uint8_t(id % 4);
        p.weapon = uint8_t(id % 3);
        float a = float(id) / 32 * 6.2831853f;
        p.pos[0] = 256 + 8 * cosf(a), p.pos[1] = 30, p.pos[2] = 256 + 8 * sinf(a);
        memcpy(p.pos_smooth, p.pos, sizeof p.pos);
        p.orientation[0] = -cosf(a), p.orientation[2] = -sinf(a);
        memcpy(p.orientation_smooth, p.orientation, sizeof p.orientation);
        p.input_keys = id % 3 == 0 ? INPUT_CROUCH : INPUT_FORWARD;
        p.velocity[0] = 0.1f;
        p.name[0] = 0;
    }
}

// GPU meshes of all 21 models in the cube style: the CPU build and the upload.
void BM_BuildAllMeshes(benchmark::State& state) {
    if (!open_context()) {
        state.SkipWithError("no GL context");
        return;
    }
    settings.greedy_meshing = int(state.range(0));
    look_at_ring();
    for (auto _ : state) {
        models_release_all();
        for (const ModelEntry& e : model_table) kv6_render(e.model, 0);
    }
    glFinish();
    settings.greedy_meshing = 1;
}
BENCHMARK(BM_BuildAllMeshes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Times the draws on the main thread, then waits for the rasteriser outside the timing ("raster_ms");
// counts what reached the driver per frame.
template <class Draw>
void time_draws(benchmark::State& state, Draw draw) {
    double raster = 0;
    draw_stats = DrawStats{};
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        draw();
        state.PauseTiming();
        auto t0 = std::chrono::steady_clock::now();
        glFinish();
        raster += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        state.ResumeTiming();
    }
    state.counters["raster_ms"] = raster / double(state.iterations());
    state.counters["quads"] = double(draw_stats.quads) / double(state.iterations());
    state.counters["draw_calls"] = double(draw_stats.draw_calls) / double(state.iterations());
}

// 32 players in the ring, drawn by `draw`; the style and the merging from the arguments.
template <class Draw>
void run_frames(benchmark::State& state, Draw draw) {
    if (!open_context()) {
        state.SkipWithError("no GL context");
        return;
    }
    settings.point_models = int(state.range(0));
    settings.greedy_meshing = int(state.range(1));
    models_release_all();
    place_players();
    look_at_ring();
    draw(); // builds the meshes
    glFinish();
    time_draws(state, draw);
    settings.point_models = 0;
}

// The world's own frame at a standard view: every chunk the view and the fog let through, for the
// players' cost to be compared with in the same run.
void BM_WorldFrame(benchmark::State& state) {
    if (!open_context() || !load_world()) {
        state.SkipWithError("no GL context or no sample map");
        return;
    }
    time_draws(state, [] {
        look_across_world();
        chunk_draw_visible(camera_x, camera_z);
    });
}
BENCHMARK(BM_WorldFrame)->Unit(benchmark::kMillisecond);

// A walk along the river bank at a player's pace (60 frames a second of game time, 600 frames), each
// frame the world and the 32 players: the spread of the frames' main-thread CPU time, its median
// (p50_ms) and 99th percentile (p99_ms), shows whether moving through the map makes some frames
// costlier than the rest (the view's chunks and faces change as the eye moves). CPU time, not the
// clock: other programs on a busy machine stretch the clock, not the work.
void BM_WalkFrames(benchmark::State& state) {
    if (!open_context() || !load_world()) {
        state.SkipWithError("no GL context or no sample map");
        return;
    }
    settings.point_models = 0;
    models_release_all();
    place_players();
    for (int id = 0; id < 32; id++) player_render(&match.players[id], id); // builds the meshes
    glFinish();
    std::vector<double> frames;
    int frame = 0;
    auto cpu_ms = [] {
        timespec t;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
    };
    for (auto _ : state) {
        double t0 = cpu_ms();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // Walking 5 blocks a second along the bank, turning slowly as a person looks around.
        float t = float(frame++) / 60, yaw = -0.55f + 0.3f * sinf(t * 0.7f);
        float x = 150 + 5 * t, z = 300;
        float ground = 0;
        for (int h = 0; h < 64; h++)
            if (map_is_solid(int(x), int(z), h)) {
                ground = float(64 - h);
                break;
            }
        matrix_set_world_projection(matrix_world_fov(false));
        matrix_upload_projection();
        vec3 eye = {x, ground + 2.5f, z}, centre = {x + cosf(yaw), ground + 2.4f, z + sinf(yaw)},
             up = {0, 1, 0};
        camera_x = eye[0], camera_y = eye[1], camera_z = eye[2];
        glm_lookat(eye, centre, up, matrix_view);
        glm_mat4_identity(matrix_model);
        matrix_upload();
        camera_update_frustum();
        chunk_draw_visible(camera_x, camera_z);
        for (int id = 0; id < 32; id++) player_render(&match.players[id], id);
        glFlush();
        frames.push_back(cpu_ms() - t0);
        state.PauseTiming();
        glFinish();
        state.ResumeTiming();
    }
    std::sort(frames.begin(), frames.end());
    auto at = [&](double q) {
        return frames[std::min(frames.size() - 1, size_t(q * double(frames.size())))];
    };
    state.counters["p50_ms"] = at(0.5);
    state.counters["p99_ms"] = at(0.99);
    state.counters["p99_over_p50"] = at(0.99) / at(0.5);
}
BENCHMARK(BM_WalkFrames)->Iterations(600)->Unit(benchmark::kMillisecond);

// Baseline: one torso per player, the cost of a single model draw.
void BM_Draw32Torsos(benchmark::State& state) {
    run_frames(state, [] {
        for (int id = 0; id < 32; id++) {
            matrix_push(matrix_model);
            vec3 at = {match.players[id].pos[0], match.players[id].pos[1], match.players[id].pos[2]};
            glm_translate(matrix_model, at);
            matrix_upload();
            kv6_render(&model_playertorso, match.players[id].team);
            matrix_pop(matrix_model);
        }
    });
}
BENCHMARK(BM_Draw32Torsos)->Args({0, 1})->Unit(benchmark::kMillisecond);

// The whole assembly: head, torso, legs, arms and tool of every player, argument 1 in point style.
void BM_Draw32Players(benchmark::State& state) {
    run_frames(state, [] {
        for (int id = 0; id < 32; id++) player_render(&match.players[id], id);
    });
}
BENCHMARK(BM_Draw32Players)->Args({0, 0})->Args({0, 1})->Args({1, 0})->Unit(benchmark::kMillisecond);

} // namespace
