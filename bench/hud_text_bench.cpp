// SPDX-License-Identifier: GPL-3.0-or-later
// hud_text_bench.cpp -- the HUD's shadowed text against plain text: a frame's chat and kill feed (twelve
// lines) drawn either way and finished, under the software renderer the tests use; and what laying those
// lines out costs beside drawing them (wrapping to the chat's width, the readable colour of each)
#include "bench_gl.h"
#include "core/config.h"
#include "gfx/font.h"
#include "render/matrix.h"
#include "ui/hud_ingame.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>

namespace {

const char* const LINES[] = {
    "Osprey: on my way to the bridge",  "Harrier: gg",
    "Buzzard: cover the left",          "Saved screenshot as screenshots/1799016642.png",
    "Kite joined the Green team",       "Welcome to the Gravelwing practice server",
    "Harrier killed Merlin (Headshot)", "Osprey killed Kite (Rifle)",
    "Buzzard killed Hobby (SMG)",       "Kite killed Osprey (Grenade)",
    "Merlin killed Harrier (Shotgun)",  "Hobby killed Buzzard (Spade)",
};

bool open_context() {
    static bool opened = [] {
        settings_defaults(&settings);
        if (!bench_gl_window(800, 600)) return false;
        font_init_from(GW_SOURCE_DIR "/resources/fonts");
        matrix_begin_2d();
        return true;
    }();
    return opened;
}

void draw_lines(void (*render)(const char*, float, float, float)) {
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(1, 0.9f, 0.5f);
    float y = 580;
    for (const char* line : LINES) {
        render(line, 11, y, 12);
        y -= 15;
    }
    glFinish();
}

// Baseline: the same lines without the shadow.
void BM_HudLinesPlain(benchmark::State& state) {
    if (!open_context()) {
        state.SkipWithError("no display");
        return;
    }
    for (auto _ : state) draw_lines(font_render);
}
BENCHMARK(BM_HudLinesPlain)->Unit(benchmark::kMicrosecond);

void BM_HudLinesShadowed(benchmark::State& state) {
    if (!open_context()) {
        state.SkipWithError("no display");
        return;
    }
    for (auto _ : state) draw_lines(font_render_shadowed);
}
BENCHMARK(BM_HudLinesShadowed)->Unit(benchmark::kMicrosecond);

// The frame's layout work for the same twelve lines, as the chat does it before drawing: each wrapped to
// the chat's 0.6 of an 800-pixel window (one row each here) and its colour made readable.
void BM_HudLinesLayout(benchmark::State& state) {
    if (!open_context()) {
        state.SkipWithError("no display");
        return;
    }
    font_face = 1;
    uint32_t colors = 0;
    for (auto _ : state) {
        for (const char* line : LINES) {
            char clean[256];
            HudTextRow rows[6];
            benchmark::DoNotOptimize(hud_wrap_text(line, 12, 469, clean, int(sizeof clean), rows, 6));
            colors ^= hud_readable_color(0xE65A28); // a dark team blue: the bisection runs
        }
    }
    benchmark::DoNotOptimize(colors);
    font_face = 0;
}
BENCHMARK(BM_HudLinesLayout)->Unit(benchmark::kMicrosecond);

} // namespace
