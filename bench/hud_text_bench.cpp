// hud_text_bench.cpp -- the HUD's shadowed text against plain text: a frame's chat and kill feed (twelve
// lines) drawn either way and finished, under the software renderer the tests use
#include "core/config.h"
#include "gfx/font.h"
#include "render/matrix.h"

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
        if (!glfwInit()) return false;
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        GLFWwindow* w = glfwCreateWindow(800, 600, "bench", nullptr, nullptr);
        if (!w) return false;
        glfwMakeContextCurrent(w);
        glewExperimental = GL_TRUE;
        if (glewInit() != GLEW_OK) return false;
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

} // namespace
