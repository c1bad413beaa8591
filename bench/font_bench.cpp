// SPDX-License-Identifier: GPL-3.0-or-later
// font_bench.cpp -- measuring a 40-character line at a baked size, against a plain walk over its bytes
#include "gfx/font.h"

#include <benchmark/benchmark.h>

namespace {

const char LINE[] = "Gravelwing 0.1.5: 12 players on 3 server"; // 40 characters

void bake_without_display() {
    static bool done = false;
    if (done) return;
    done = true;
    font_driver = {[] { return 4096; }, [](const uint8_t*, int, int) { return 1u; }, [](uint32_t) {},
                   [](const BakedFont*, const int16_t*, const int16_t*, int) {}};
    font_init_from(GW_SOURCE_DIR "/resources/fonts");
    font_find(16);
}

void BM_FontWidth(benchmark::State& state) {
    bake_without_display();
    for (auto _ : state) {
        benchmark::DoNotOptimize(font_width(LINE, 16));
    }
    state.SetItemsProcessed(state.iterations() * 40);
}
BENCHMARK(BM_FontWidth);

// Baseline: the same bytes summed, the least any per-character measurement has to do.
void BM_ByteWalkBaseline(benchmark::State& state) {
    for (auto _ : state) {
        const char* text = LINE;
        benchmark::DoNotOptimize(text);
        float sum = 0;
        for (int i = 0; text[i]; i++) sum += float(text[i]);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 40);
}
BENCHMARK(BM_ByteWalkBaseline);

} // namespace
