// SPDX-License-Identifier: GPL-3.0-or-later
// ui_bench.cpp -- one UI frame (layout and command list, no drawing) of a panel with 5000 rows of five
// cells, mostly outside the clip, against a panel whose 100 rows are all visible
#include "gfx/font.h"
#include "ui/ui.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

struct Row {
    char id[32];
    char cells[5][24];
};

UiContext* context_for_bench() {
    static UiContext* ctx = nullptr;
    if (ctx) return ctx;
    // Text is measured with the real fonts; baking needs no display.
    font_driver = {[] { return 4096; }, [](const uint8_t*, int, int) { return 1u; }, [](uint32_t) {},
                   [](const BakedFont*, const int16_t*, const int16_t*, int) {}};
    font_init_from(GW_SOURCE_DIR "/resources/fonts");
    ctx = ui_context_create();
    return ctx;
}

const Row* rows_for_bench() {
    static std::unique_ptr<Row[]> rows;
    if (!rows) {
        rows = std::make_unique<Row[]>(5000);
        for (int i = 0; i < 5000; i++) {
            Row& r = rows[i];
            snprintf(r.id, sizeof r.id, "oru://10.0.%d.%d:32887", i / 256, i % 256);
            snprintf(r.cells[0], sizeof r.cells[0], "%d/32", i % 33);
            snprintf(r.cells[1], sizeof r.cells[1], "Server number %d", i);
            snprintf(r.cells[2], sizeof r.cells[2], "map%d", i % 17);
            snprintf(r.cells[3], sizeof r.cells[3], "ctf");
            snprintf(r.cells[4], sizeof r.cells[4], "%dms", i % 300);
        }
    }
    return rows.get();
}

// One frame as the server browser builds its list: a window, a panel, a row of five frameless
// buttons per server, each row under its own id.
void list_frame(UiContext* ctx, const Row* rows, int count, int window_height) {
    ui_style_metrics(ctx->style, 600);
    ui_begin(ctx);
    UiContainer* main = ui_get_container(ctx, "Main");
    main->rect = {100, 0, 600, window_height};
    if (ui_begin_window_ex(ctx, "Main", main->rect, UI_OPT_NOTITLE | UI_OPT_NORESIZE | UI_OPT_NOFRAME)) {
        int fill = -1;
        ui_layout_row(ctx, 1, &fill, -1);
        ui_begin_panel(ctx, "Servers");
        int p = ui_get_current_container(ctx)->body.w;
        const int widths[5] = {p * 12 / 100, p * 418 / 1000, p * 22 / 100, p * 117 / 1000, -1};
        ui_layout_row(ctx, 5, widths, 0);
        for (int i = 0; i < count; i++) {
            ui_push_id(ctx, rows[i].id, -1);
            for (const char* cell : rows[i].cells) ui_button_ex(ctx, cell, 0, UI_OPT_NOFRAME);
            ui_pop_id(ctx);
        }
        ui_end_panel(ctx);
        ui_end_window(ctx);
    }
    ui_end(ctx);
}

void BM_UiFrame_5000RowsMostlyClipped(benchmark::State& state) {
    UiContext* ctx = context_for_bench();
    const Row* rows = rows_for_bench();
    for (auto _ : state) list_frame(ctx, rows, 5000, 600);
    state.counters["commands"] = ctx->command_count;
}
BENCHMARK(BM_UiFrame_5000RowsMostlyClipped)->Unit(benchmark::kMicrosecond);

// Baseline: 100 rows in a window tall enough to show every one of them.
void BM_UiFrame_100RowsAllVisible(benchmark::State& state) {
    UiContext* ctx = context_for_bench();
    const Row* rows = rows_for_bench();
    for (auto _ : state) list_frame(ctx, rows, 100, 3000);
    state.counters["commands"] = ctx->command_count;
}
BENCHMARK(BM_UiFrame_100RowsAllVisible)->Unit(benchmark::kMicrosecond);

} // namespace
