// SPDX-License-Identifier: GPL-3.0-or-later
// clock.cpp -- the client's one clock, read through the source the window layer sets
#include "core/clock.h"

double (*window_clock)() = nullptr;
int fps = 0;

float window_time() {
    return window_clock ? float(window_clock()) : 0.0f;
}
