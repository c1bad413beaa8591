// SPDX-License-Identifier: GPL-3.0-or-later
// log_files.h -- keeping the log folder from growing without end
#pragma once

#include <ctime>

/// Days a daily log or crash report is kept, and how many of them at the most.
constexpr int LOG_KEEP_DAYS = 30;
constexpr int LOG_KEEP_FILES = 50;

/// Removes the logs and crash reports (*.log, *.txt) in `dir` last written more than `keep_days`
/// days before `now`, then the oldest beyond the newest `keep_files`. Other files and folders stay.
/// Returns how many it removed.
int log_prune(const char* dir, time_t now, int keep_days = LOG_KEEP_DAYS, int keep_files = LOG_KEEP_FILES);
