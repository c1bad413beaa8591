// SPDX-License-Identifier: GPL-3.0-or-later
// log.h -- leveled log lines on the console and in the daily log file
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>

enum LogLevel { LOG_TRACE = 0, LOG_DEBUG, LOG_INFO, LOG_WARN, LOG_ERROR, LOG_FATAL };

// Messages below this level are dropped without formatting. main sets INFO.
extern std::atomic<int> log_level; // read by every thread that logs, set by main and tests
// The daily log file, or null when it could not be opened.
extern FILE* log_file;

/// Bytes of the daily log written so far (after the last line), for the crash report.
extern volatile long log_file_position;

/// A longer message is cut to this many bytes, terminator included.
constexpr int LOG_LINE_MAX = 4096;

/// Replaces every control character by '?' (bytes below 32 and 127, and the 8-bit controls 0x80..0x9F
/// as single bytes or as UTF-8), and every byte that is not part of well-formed UTF-8; the log does so
/// with every message.
void log_clean(char* text);

/// A quota of log lines per interval for lines that someone else's input makes this program write (a
/// server's messages): beyond it lines are only counted, and log_quota_flush sums them up in one line.
/// Used by one thread; it must outlive its use.
struct LogQuota {
    uint32_t lines = 100;        // written per interval
    double interval = 10.0;      // seconds
    double (*clock)() = nullptr; // seconds; null: the monotonic clock
    const char* source = "";     // who caused the lines, for the summary: "the server"
    double window = -1;          // when the current interval began; -1: not yet
    uint32_t total = 0, logged = 0;
    std::thread::id thread{}; // the thread whose lines count, from log_quota_begin on
};

/// From now on this thread's messages below FATAL are counted against the quota (and dropped beyond
/// it), until log_quota_end. Other threads log as before. Around the handling of someone else's input.
void log_quota_begin(LogQuota* quota);
void log_quota_end();

/// Ends the quota's interval when it is over, writing "N lines caused by <source> not logged in the last
/// 10 s" when some were held back; `force` ends it now.
void log_quota_flush(LogQuota* quota, bool force = false);

/// Writes one message, as one unit under the log lock, to the console and to the log file.
void log_message(int level, const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

/// Redirects console output (default: standard error). Colours are written only when `colors` is set.
void log_set_console(FILE* console, bool colors);

/// Console lines carry the date before the time (a server's log is read days later).
void log_set_console_dates(bool dates);

/// Makes `path`, opened for appending, the log file in place of the one before, which is closed (a
/// rotated log is let go). False, with the old file kept, when `path` cannot be opened.
bool log_open_file(const char* path);

/// Base name of a source path: everything after the last slash.
constexpr const char* log_base_name(const char* path) {
    const char* base = path;
    for (const char* p = path; *p; p++)
        if (*p == '/' || *p == '\\') base = p + 1;
    return base;
}

#define log_trace(...) log_message(LOG_TRACE, log_base_name(__FILE__), __LINE__, __VA_ARGS__)
#define log_debug(...) log_message(LOG_DEBUG, log_base_name(__FILE__), __LINE__, __VA_ARGS__)
#define log_info(...) log_message(LOG_INFO, log_base_name(__FILE__), __LINE__, __VA_ARGS__)
#define log_warn(...) log_message(LOG_WARN, log_base_name(__FILE__), __LINE__, __VA_ARGS__)
#define log_error(...) log_message(LOG_ERROR, log_base_name(__FILE__), __LINE__, __VA_ARGS__)
#define log_fatal(...) log_message(LOG_FATAL, log_base_name(__FILE__), __LINE__, __VA_ARGS__)

/// The allocation-failure convention: logs "Critical error: memory allocation failed (func:line)" and
/// ends the process with status 1.
[[noreturn]] void log_alloc_failure(const char* function, int line);

// Checked allocation: a null result (for a non-zero size) ends the program by the convention above.
#define gw_malloc(size) log_checked_alloc(malloc(size), (size), __func__, __LINE__)
#define gw_calloc(count, size)                                                                               \
    log_checked_alloc(calloc((count), (size)), (count) * (size), __func__, __LINE__)
#define gw_realloc(ptr, size) log_checked_alloc(realloc((ptr), (size)), (size), __func__, __LINE__)

inline void* log_checked_alloc(void* ptr, size_t size, const char* function, int line) {
    if (!ptr && size > 0) log_alloc_failure(function, line);
    return ptr;
}

/// The windowing library's error callback: logs the error at FATAL, then waits for one character on a
/// terminal (never on a pipe or a closed input), and lets the program continue.
void log_glfw_error(int code, const char* description);

#include <mutex>

/// The lock held while a line is written to the console and the log file; a reader of the console (a
/// test collecting the log) holds it too, so that no line lands in the middle of its read.
std::mutex& log_console_mutex();
