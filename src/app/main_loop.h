// SPDX-License-Identifier: GPL-3.0-or-later
// main_loop.h -- start-up, one-time initialisation and the frame loop
#pragma once

#include <cstdint>

/// Length of one fixed simulation tick in seconds.
constexpr double TICK = 1.0 / 60.0;
/// The same tick as the single-precision step handed to update functions.
constexpr float TICK_F = 0.016666668f;

/// The whole program: start-up, command line, frame loop. Returns the exit status.
int main_run(int argc, char** argv);

/// One-time initialisation of every subsystem, after the OpenGL context is current.
void init();

/// Runs at process exit: closes the ping sockets, leaves the server politely, ends the window system.
void shutdown_handler();

/// One frame while a connection attempt waits (the network's connect_wait hook): the screen dimmed
/// under "Connecting to HOST:PORT...". False when Escape or the window's close asks to give up.
bool main_connect_wait_frame(const char* host, uint16_t port);

/// Called once per frame after the network is serviced, when set; test drivers script the real client
/// through it.
extern void (*main_frame_hook)();

/// Game time owed to the fixed ticks and the effect steps.
struct FrameClock {
    double tick_accumulator = 0;
    double step_accumulator = 0;
};

/// What one frame of `dt` seconds must simulate.
struct FramePlan {
    int ticks;  // fixed ticks of TICK seconds
    int steps;  // effect steps of `step` seconds each
    float step; // min(dt, TICK)
};

/// Adds `dt` to both accumulators and takes out whole fixed ticks and effect steps, leaving the
/// remainders for the next frame. A frame time of 0 runs no effect step (the step would be 0).
FramePlan frame_plan(FrameClock* clock, double dt);
