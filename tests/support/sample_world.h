// SPDX-License-Identifier: GPL-3.0-or-later
// sample_world.h -- a test window showing the riverside sample map with every chunk meshed
#pragma once

#include "app/render.h"
#include "core/config.h"
#include "core/file.h"
#include "gfx/texture.h"
#include "render/chunk.h"
#include "render/tesselator.h"
#include "support/gl_context.h"
#include "ui/hud.h"
#include "world/map.h"

#include <GLFW/glfw3.h>

#include <chrono>
#include <string>
#include <thread>

/// Whether every chunk has its mesh and no job or result is waiting.
inline bool sample_world_meshed() {
    for (auto& row : chunk_table)
        for (Chunk& c : row)
            if (!c.has_mesh) return false;
    return channel_size(&chunk_jobs) == 0 && channel_size(&chunk_results) == 0;
}

/// Draws frames until every queued chunk is meshed and shown (at most two minutes). Settled when nothing
/// is queued twice in a row, a pause apart: a worker may still hold a job that left the queue.
inline bool sample_world_settle() {
    double end = glfwGetTime() + 120;
    for (int quiet = 0; quiet < 2 && glfwGetTime() < end;) {
        render_frame();
        quiet = sample_world_meshed() ? quiet + 1 : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    render_frame();
    return sample_world_meshed();
}

/// Opens a width × height window with the client's start-up OpenGL state, the textures and the chunk
/// workers, makes `screen` current, loads the sample map and draws frames until it is meshed (at most
/// two minutes). False when any step fails.
inline bool sample_world_open(int width, int height, Hud* screen) {
    settings_defaults(&settings);
    if (!gl_context_open(width, height)) return false;
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CCW);
    glClearDepth(1.0);
    glDepthFunc(GL_LEQUAL);
    glShadeModel(GL_SMOOTH);
    drawbuffer_gl_above_1 =
        drawbuffer_version_above_1(reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    voxelmap_create(&map, MAP_WIDTH, MAP_HEIGHT, MAP_DEPTH, nullptr, 0);
    texture_init();
    chunk_init();
    hud_change(screen);
    size_t length = 0;
    char* bytes = file_load((std::string(GW_SOURCE_DIR) + "/resources/maps/riverside.vxl").c_str(), &length);
    map_replace(bytes, length);
    return sample_world_settle();
}

/// Meshes every chunk again (after a change of the meshing settings) and waits as sample_world_open does.
inline bool sample_world_remesh() {
    chunk_rebuild_all();
    return sample_world_settle();
}
