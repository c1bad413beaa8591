// SPDX-License-Identifier: GPL-3.0-or-later
// background.h -- one worker thread for slow jobs that must not hold up a frame (encoding and writing
// files), with their results handed back to the main thread
#pragma once

#include <functional>

/// Runs `work` on the background thread, jobs in the order given; `done`, when given, runs afterwards
/// on the main thread at its next background_finish. The thread starts with the first job.
void background_run(std::function<void()> work, std::function<void()> done = nullptr);

/// Main thread, once a frame: runs the `done` of every finished job, in order.
void background_finish();

/// Waits until every job given so far has run, then runs their `done`s (at exit, and in tests).
void background_drain();
