// SPDX-License-Identifier: GPL-3.0-or-later
// clock.h -- the client's one clock for time stamps and animations, readable from every layer
#pragma once

/// Seconds since the windowing library was initialised, in single precision; 0 before the window layer
/// has set `window_clock`.
float window_time();

/// The clock's source, set by the window layer right after the windowing library starts (its
/// high-resolution timer); null until then.
extern double (*window_clock)();

/// Frames per second of the last frame (1 / frame time, truncated), written by the frame loop.
extern int fps;
