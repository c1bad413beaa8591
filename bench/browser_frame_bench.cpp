// SPDX-License-Identifier: GPL-3.0-or-later
// The server browser's frames with 5000 listed servers, against a list of three: the UI's own work
// (layout and command list, no drawing) and the whole frame drawn with OpenGL. Needs a display (Xvfb).
#include "bench_gl.h"
#include "core/clock.h"
#include "core/config.h"
#include "gfx/font.h"
#include "gfx/texture.h"
#include "render/matrix.h"
#include "ui/hud.h"
#include "ui/hud_serverlist.h"
#include "ui/server_list.h"
#include "ui/ui.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

std::string list_of(int servers) {
    std::string out = "[";
    char entry[320];
    for (int i = 0; i < servers; i++) {
        snprintf(entry, sizeof entry,
                 R"(%s{"name":"Server number %d","map":"map%d","game_mode":"ctf","players_current":%d,)"
                 R"("players_max":32,"identifier":"oru://10.%d.%d.%d:32887","country":"DE"})",
                 i ? "," : "", i, i % 37, (i * 7919) % 33, i / 65536, i / 256 % 256, i % 256);
        out += entry;
    }
    return out + "]";
}

// One window and the browser's state for the whole program.
bool open_once() {
    static bool ok = [] {
        settings_defaults(&settings);
        // The images and fonts are read from the resources, as from the client's working directory.
        if (chdir(GW_SOURCE_DIR "/resources") != 0) return false;
        if (!bench_gl_window(settings.xres, settings.yres)) return false;
        window_clock = glfwGetTime;
        glViewport(0, 0, settings.xres, settings.yres);
        texture_init();
        font_init();
        hud_serverlist.ui = ui_context_create();
        browser_init();
        hud_current = &hud_serverlist;
        ui_reset(hud_serverlist.ui);
        return true;
    }();
    return ok;
}

void load(int servers) {
    server_list_load(&server_list, list_of(servers), nullptr);
    ui_reset(hud_serverlist.ui);
    // The first frame bakes the font and settles the windows: not what later frames cost.
    matrix_begin_2d();
    ui_frame(&hud_serverlist, 1, 1);
    glFinish();
}

// Layout and commands only: what the UI costs the processor before any drawing.
void ui_only(benchmark::State& state) {
    if (!open_once()) return state.SkipWithError("no display");
    load(int(state.range(0)));
    UiContext* ctx = hud_serverlist.ui;
    for (auto _ : state) {
        ui_style_metrics(ctx->style, settings.yres);
        ui_begin(ctx);
        browser_draw_2d(ctx, 1, 1);
        ui_end(ctx);
        UiCommand cmd;
        int commands = 0;
        while (ui_next_command(ctx, &cmd)) commands++;
        benchmark::DoNotOptimize(commands);
    }
}
BENCHMARK(ui_only)->Name("BM_BrowserUi")->Arg(3)->Arg(5000)->Unit(benchmark::kMicrosecond);

// The whole frame: layout, then every command drawn (Mesa's software renderer under Xvfb).
void whole_frame(benchmark::State& state) {
    if (!open_once()) return state.SkipWithError("no display");
    load(int(state.range(0)));
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        matrix_begin_2d();
        ui_frame(&hud_serverlist, 1, 1);
        glFinish();
    }
}
BENCHMARK(whole_frame)->Name("BM_BrowserFrame")->Arg(3)->Arg(5000)->Unit(benchmark::kMicrosecond);

} // namespace
