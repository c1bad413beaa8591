// SPDX-License-Identifier: GPL-3.0-or-later
// log.cpp -- leveled log lines on the console and in the daily log file
#include "core/log.h"

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <unistd.h>

std::atomic<int> log_level = LOG_INFO;
FILE* log_file = nullptr;
volatile long log_file_position = 0;

namespace {

struct LevelInfo {
    const char* name;
    const char* color; // ANSI equivalent of the console attribute
};

// Indexed by level number. Attributes: 10 bright green, 11 bright cyan, 6 dark yellow, 12 bright red.
constexpr LevelInfo LEVELS[] = {
    {"TRACE", "\x1b[92m"}, {"DEBUG", "\x1b[96m"}, {"INFO", "\x1b[92m"},
    {"WARN", "\x1b[33m"},  {"ERROR", "\x1b[91m"}, {"FATAL", "\x1b[91m"},
};

constexpr const char* COLOR_TIME = "\x1b[37m";  // attribute 7, light grey
constexpr const char* COLOR_PLACE = "\x1b[90m"; // attribute 8, dark grey
constexpr const char* COLOR_RESET = "\x1b[0m";  // the attributes before the message

std::mutex log_lock;
FILE* log_console = nullptr;    // guarded by log_lock; null means standard error
int log_console_colors = -1;    // guarded by log_lock; -1 = decide by whether the console is a terminal
bool log_console_dates = false; // guarded by log_lock

} // namespace

void log_set_console(FILE* console, bool colors) {
    std::lock_guard guard(log_lock);
    log_console = console;
    log_console_colors = colors ? 1 : 0;
}

void log_set_console_dates(bool dates) {
    std::lock_guard guard(log_lock);
    log_console_dates = dates;
}

bool log_open_file(const char* path) {
    FILE* file = fopen(path, "a");
    if (!file) return false;
    std::lock_guard guard(log_lock);
    if (log_file) fclose(log_file);
    log_file = file;
    long position = ftell(log_file);
    log_file_position = position >= 0 ? position : 0;
    return true;
}

namespace {

// The quota in force and, inside it, the one thread it applies to. An atomic, not a thread_local: other
// threads only look whether it is theirs.
std::atomic<LogQuota*> log_quota{nullptr};

double quota_now(const LogQuota* b) {
    if (b->clock) return b->clock();
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

void log_quota_flush(LogQuota* b, bool force) {
    double now = quota_now(b);
    if (b->window < 0) b->window = now;
    if (!force && now - b->window < b->interval) return;
    uint32_t held = b->total - b->logged;
    b->window = now;
    b->total = b->logged = 0;
    if (held == 0) return;
    LogQuota* saved = log_quota.exchange(nullptr); // the summary itself is always written
    log_message(LOG_WARN, "log.cpp", __LINE__, "%u lines caused by %s not logged in the last %.0f s", held,
                b->source, b->interval);
    log_quota.store(saved);
}

void log_quota_begin(LogQuota* quota) {
    quota->thread = std::this_thread::get_id();
    log_quota.store(quota, std::memory_order_release);
}

void log_quota_end() {
    log_quota.store(nullptr, std::memory_order_release);
}

void log_message(int level, const char* file, int line, const char* format, ...) {
    if (level < log_level) return;
    LogQuota* b = log_quota.load(std::memory_order_acquire);
    if (b && level < LOG_FATAL && b->thread == std::this_thread::get_id()) {
        log_quota_flush(b);
        b->total++;
        if (b->logged >= b->lines) return;
        b->logged++;
    }
    if (level < LOG_TRACE || level > LOG_FATAL) level = LOG_FATAL;

    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);

    const LevelInfo& info = LEVELS[level];
    char clock[16], stamp[32];
    strftime(clock, sizeof clock, "%H:%M:%S", &local);
    strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);

    std::lock_guard guard(log_lock);

    FILE* console = log_console ? log_console : stderr;
    if (log_console_colors < 0) log_console_colors = isatty(fileno(stderr)) ? 1 : 0;
    bool colors = log_console_colors == 1;
    const char* pad = info.name[4] ? " " : "  "; // the level field is six characters wide

    // The text is formatted once and cleaned: a server's chat line or a name with escape sequences or
    // line breaks in it must neither drive the terminal nor split the line.
    char text[LOG_LINE_MAX];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    log_clean(text);

    fprintf(console, "%s%s %s%s%s%s%s:%d: %s%s\n", colors ? COLOR_TIME : "",
            log_console_dates ? stamp : clock, colors ? info.color : "", info.name, pad,
            colors ? COLOR_PLACE : "", file, line, colors ? COLOR_RESET : "", text);

    if (log_file) {
        fprintf(log_file, "%s %-5s %s:%d: %s\n", stamp, info.name, file, line, text);
        // Every line reaches the file at once: after a crash or a kill the log is what is left.
        fflush(log_file);
        long position = ftell(log_file);
        if (position >= 0) log_file_position = position;
    }
}

namespace {

// Length of the well-formed UTF-8 sequence at `c` (shortest form, no surrogates, at most U+10FFFF),
// 0 when there is none; `code` receives its code point.
int utf8_sequence(const unsigned char* c, uint32_t* code) {
    int length = c[0] >= 0xF0 ? 4 : c[0] >= 0xE0 ? 3 : c[0] >= 0xC0 ? 2 : 0;
    if (length == 0 || c[0] > 0xF4) return 0;
    uint32_t value = c[0] & (0x7F >> length);
    for (int i = 1; i < length; i++) {
        if ((c[i] & 0xC0) != 0x80) return 0; // also stops at the terminator
        value = value << 6 | (c[i] & 0x3F);
    }
    static const uint32_t SHORTEST[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < SHORTEST[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    *code = value;
    return length;
}

} // namespace

void log_clean(char* text) {
    // Control characters of both sets: C0 and DEL as bytes, C1 (U+0080..U+009F) whether written as UTF-8
    // or as single bytes 0x80..0x9F, which a terminal in an 8-bit mode takes as commands (0x9B is CSI).
    // Other well-formed UTF-8 stays; any other byte of 0x80 and above is not text and goes as well.
    for (unsigned char* c = reinterpret_cast<unsigned char*>(text); *c;) {
        if (*c < 0x80) {
            if (*c < 32 || *c == 127) *c = '?';
            c++;
            continue;
        }
        uint32_t code = 0;
        int length = utf8_sequence(c, &code);
        if (length == 0 || (code >= 0x80 && code <= 0x9F)) {
            for (int i = 0; i < (length ? length : 1); i++) c[i] = '?';
            c += length ? length : 1;
            continue;
        }
        c += length;
    }
}

void log_alloc_failure(const char* function, int line) {
    log_fatal("Critical error: memory allocation failed (%s:%d)", function, line);
    exit(1);
}

void log_glfw_error(int code, const char* description) {
    log_fatal("Major error occured: [%i] %s", code, description ? description : "");
    // Waiting for a key only makes sense when someone can press one.
    if (isatty(fileno(stdin))) (void)getchar();
}

std::mutex& log_console_mutex() {
    return log_lock;
}
