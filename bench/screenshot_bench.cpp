// SPDX-License-Identifier: GPL-3.0-or-later
// screenshot_bench.cpp -- what F5 costs the frame it is pressed in: reading the 1024 × 768 frame and
// making the PNG file there (argument 0, the frame holds the key's whole work), against reading it and
// handing the rest to the background thread (argument 1, the client's way). The file work of argument
// 1 runs between the timed frames.
#include "app/screenshot.h"
#include "bench_gl.h"
#include "core/background.h"
#include "core/file.h"
#include "core/log.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>
#include <lodepng.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int W = 1024, H = 768;

// A hidden window whose back buffer holds a frame like a match's: a sky gradient over noisy ground.
bool open_frame() {
    static bool opened = [] {
        if (!bench_gl_window(W, H)) return false;
        std::vector<uint8_t> image(size_t(W) * H * 4);
        std::mt19937 rng(7);
        for (int y = 0; y < H; y++)
            for (int x = 0; x < W; x++) {
                uint8_t* p = &image[(size_t(y) * W + x) * 4];
                if (y > H / 2) {
                    p[0] = uint8_t(100 + y / 8), p[1] = uint8_t(150 + y / 10), p[2] = 230;
                } else {
                    uint8_t n = uint8_t(rng() % 24);
                    p[0] = uint8_t(60 + n), p[1] = uint8_t(110 + n + (x / 16 % 3) * 8),
                    p[2] = uint8_t(40 + n);
                }
                p[3] = 255;
            }
        glDrawBuffer(GL_BACK);
        glWindowPos2i(0, 0);
        glDrawPixels(W, H, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
        glFinish();
        return true;
    }();
    return opened;
}

std::vector<uint8_t> read_frame() {
    std::vector<uint8_t> pixels(size_t(W) * H * 4);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

void BM_ScreenshotKeyFrame(benchmark::State& state) {
    if (!open_frame()) {
        state.SkipWithError("no GL context");
        return;
    }
    char folder[] = "/tmp/gw-shot-bench-XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    log_level = LOG_WARN; // not a chat line per saved file
    const bool background = state.range(0) == 1;
    int n = 0;
    for (auto _ : state) {
        std::string stem = std::string(folder) + "/" + std::to_string(n++);
        std::vector<uint8_t> pixels = read_frame();
        if (background) {
            screenshot_write_later(std::move(pixels), W, H, stem);
            state.PauseTiming();
            background_drain();
            state.ResumeTiming();
        } else {
            std::vector<uint8_t> image = screenshot_flip_opaque(pixels.data(), W, H);
            unsigned char* png = nullptr;
            size_t size = 0;
            if (lodepng_encode32(&png, &size, image.data(), W, H) == 0)
                file_write((stem + ".png").c_str(), png, size, nullptr);
            free(png);
        }
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ScreenshotKeyFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
