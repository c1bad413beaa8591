// SPDX-License-Identifier: GPL-3.0-or-later
// main.cpp -- download_timing: connects to a server like the client does and reports how long the end
// of the map download takes, from the PacketStateData to every chunk meshed, uploaded and drawn.
// Usage (from the build folder, under a display): download_timing oru://127.0.0.1:PORT
#include "app/main_loop.h"
#include "app/window.h"
#include "core/config.h"
#include "core/log.h"
#include "core/memory.h"
#include "game/actions.h"
#include "net/network.h"
#include "render/chunk.h"
#include "render/tesselator.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <thread>

namespace {

PacketHandler state_data_handler = nullptr, map_start_handler = nullptr;
double map_start_time = -1;              // when the PacketMapStart arrived: the transfer runs from there
std::atomic<double> state_data_time{-1}; // when the PacketStateData arrived
double map_ready_time = -1; // when its handler returned: inflated, read into the store, rebuild queued
std::set<Chunk*> uploaded;  // chunks with a mesh made after the PacketStateData
double upload_seconds = 0;  // main-thread time spent uploading those meshes
// When the workers had put out a result for every rebuild job, timed by watching the result queue so
// that the meshing is told apart from the main thread's uploading: the results taken by the main
// thread since the PacketStateData plus those still queued.
std::atomic<double> all_results_time{-1};
std::atomic<int> results_taken{0};

void timed_map_start(std::span<const uint8_t> payload) {
    map_start_time = glfwGetTime();
    map_start_handler(payload);
}

void timed_state_data(std::span<const uint8_t> payload) {
    state_data_time = glfwGetTime();
    uploaded.clear();
    results_taken = 0;
    state_data_handler(payload);
    map_ready_time = glfwGetTime();
}

// The client's upload, counted; the overview texture is left out.
void counted_upload(Chunk* chunk, const ChunkResult* result) {
    if (!chunk->has_mesh) {
        drawbuffer_create(&chunk->mesh, true, false);
        chunk->has_mesh = true;
    }
    chunk->height = result->height;
    memcpy(chunk->group_start, result->group_start, sizeof chunk->group_start);
    const Tesselator& t = result->tesselator;
    drawbuffer_upload(&chunk->mesh, int(4 * t.quad_count), MESH_QUADS_INT16, t.colors, t.vertices, nullptr);
    if (state_data_time >= 0) uploaded.insert(chunk);
}

void draw_every_chunk() {
    glViewport(0, 0, 800, 600);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 512, 0, 512, -1000, 1000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(90, 1, 0, 0); // the map seen from above
    for (auto& row : chunk_table)
        for (Chunk& c : row)
            if (c.has_mesh) drawbuffer_draw(&c.mesh, MESH_QUADS_INT16);
    glFinish();
}

} // namespace

int main(int argc, char** argv) {
    memory_keep_heap(); // as the client does: the timings are the client's
    if (argc < 2) {
        fprintf(stderr, "usage: download_timing oru://127.0.0.1:PORT\n");
        return 2;
    }
    settings_defaults(&settings);
    log_level = LOG_WARN;
    config_reload(ACTION_BINDINGS);
    if (!glfwInit()) return 1;
    window_clock = glfwGetTime;
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 1);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
    window = glfwCreateWindow(800, 600, "download timing", nullptr, nullptr);
    if (!window) return 1;
    glfwMakeContextCurrent(window);
    glewExperimental = GL_TRUE;
    glewInit();
    init();

    // Let the meshing of the start-up map finish, so no stale result counts.
    for (int quiet = 0; quiet < 50;) {
        quiet = channel_size(&chunk_jobs) == 0 && channel_size(&chunk_results) == 0 ? quiet + 1 : 0;
        chunk_apply_results();
        glfwWaitEventsTimeout(0.002);
    }

    std::atomic<bool> watching{true};
    std::thread watcher([&watching] {
        while (watching) {
            int n = results_taken + channel_size(&chunk_results);
            if (state_data_time >= 0 && all_results_time < 0 && n >= CHUNK_REBUILD_JOBS)
                all_results_time = glfwGetTime();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    state_data_handler = packet_handlers[PACKET_STATE_DATA];
    packet_handlers[PACKET_STATE_DATA] = timed_state_data;
    map_start_handler = packet_handlers[PACKET_MAP_START];
    packet_handlers[PACKET_MAP_START] = timed_map_start;
    if (!network_connect_address(argv[1])) {
        fprintf(stderr, "could not connect to %s\n", argv[1]);
        return 1;
    }
    double deadline = glfwGetTime() + 60;
    while (uploaded.size() < size_t(CHUNKS_PER_SIDE * CHUNKS_PER_SIDE)) {
        if (glfwGetTime() > deadline) {
            fprintf(stderr, "timed out: %zu chunks meshed\n", uploaded.size());
            return 1;
        }
        network_update();
        double before = glfwGetTime();
        int queued = channel_size(&chunk_results);
        chunk_apply_results_with(counted_upload); // takes exactly the results queued now
        if (state_data_time >= 0) {
            results_taken += queued;
            // The last results were all there when this frame took them, if the watcher has not seen it.
            double unseen = -1;
            if (results_taken >= CHUNK_REBUILD_JOBS) all_results_time.compare_exchange_strong(unseen, before);
        }
        if (state_data_time >= 0) upload_seconds += glfwGetTime() - before;
        glfwPollEvents();
    }
    double meshed = glfwGetTime();
    watching = false;
    watcher.join();
    draw_every_chunk();
    double drawn = glfwGetTime();
    double t0 = state_data_time;
    if (map_start_time >= 0) printf("map transfer (map start to state data): %.3f s\n", t0 - map_start_time);
    printf("map in the store: %.3f s\n", map_ready_time - t0);
    if (all_results_time >= 0) printf("every chunk meshed by the workers: %.3f s\n", all_results_time - t0);
    printf("every chunk meshed and uploaded: %.3f s (uploading: %.3f s)\nevery chunk drawn: %.3f s\n",
           meshed - t0, upload_seconds, drawn - t0);
    network_disconnect();
    return 0;
}
