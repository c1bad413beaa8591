// SPDX-License-Identifier: GPL-3.0-or-later
// crash.h -- what the program leaves behind when it is stopped by a signal: a clean exit for the
// polite ones, a crash report for the fatal ones
#pragma once

#include <csignal>

/// Set by SIGTERM, SIGINT and SIGHUP once quit_signals_install ran; the frame loop then ends the
/// program as closing the window does.
extern volatile sig_atomic_t quit_requested;

/// Turns SIGTERM, SIGINT and SIGHUP into `quit_requested`.
void quit_signals_install();

/// On SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT writes the signal, a backtrace of the crashing
/// thread and how far the daily log got into the daily log (when open), into
/// `<folder>/crash-<date>-<time>.txt` and onto standard error, then ends the process with the
/// signal's default action. Only async-signal-safe calls run in the handler.
void crash_handlers_install(const char* folder);
