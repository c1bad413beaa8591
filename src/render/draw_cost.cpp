// SPDX-License-Identifier: GPL-3.0-or-later
// draw_cost.cpp -- per-second means of the frames' draw counts
#include "render/draw_cost.h"

#include "core/log.h"

#include <cstring>

// Sums each frame's counters into the totals of the second in progress, keeps their running means
// in slot 0 of a history, and shifts that history by one slot once a second has passed.
DrawStats draw_stats;
DrawCost draw_cost;

void draw_cost_frame_end(double now, long world_quads) {
    DrawCost& c = draw_cost;
    c.frames++;
    c.quads += draw_stats.quads;
    c.draw_calls += draw_stats.draw_calls;
    c.world_quads += world_quads;
    draw_stats = DrawStats{};
    DrawCostSample& current = c.samples[0];
    current =
        DrawCostSample{int(c.frames), c.quads / c.frames, c.draw_calls / c.frames, c.world_quads / c.frames};
    if (now - c.second_start < 1.0) return;
    log_debug("Frame cost: %ld quads (%ld of them the world's) in %ld draw calls per frame, %d frames",
              current.quads, current.world_quads, current.draw_calls, current.frames);
    // The two ranges overlap, hence memmove; the oldest sample drops off the end and slot 0 is
    // then cleared for the new second.
    memmove(&c.samples[1], &c.samples[0], sizeof(DrawCostSample) * (DRAW_COST_SAMPLES - 1));
    c.samples[0] = DrawCostSample{};
    c.second_start = now;
    c.frames = c.quads = c.draw_calls = c.world_quads = 0;
}
