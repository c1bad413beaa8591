// SPDX-License-Identifier: GPL-3.0-or-later
// draw_cost.h -- what each frame hands the GL driver: quads and draw calls, per frame and per second
#pragma once

constexpr int DRAW_COST_SAMPLES = 40; // seconds kept for the graph

/// Counts of the draws since the last frame ended: quads (points count one each) and draw calls of
/// tesselators and draw buffers. Main thread.
struct DrawStats {
    long quads;
    long draw_calls;
};
extern DrawStats draw_stats;

/// One second of frames, as per-frame means.
struct DrawCostSample {
    int frames;
    long quads;       // per frame
    long draw_calls;  // per frame
    long world_quads; // per frame, the chunks' share of quads
};

/// The last 40 seconds, newest first; sample 0 is the second in progress, sample 1 the last complete one.
struct DrawCost {
    DrawCostSample samples[DRAW_COST_SAMPLES];
    double second_start;
    long frames, quads, draw_calls, world_quads; // sums of the second in progress
};
extern DrawCost draw_cost;

/// Ends a frame at `now` (seconds) whose chunks took `world_quads` of the quads counted: adds it to the
/// second in progress, starts a new second (logging the last one at DEBUG) when one has passed, and
/// resets `draw_stats`.
void draw_cost_frame_end(double now, long world_quads);
