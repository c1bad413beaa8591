// SPDX-License-Identifier: GPL-3.0-or-later
// crash.cpp -- quit signals and the crash report
#include "core/crash.h"

#include "core/log.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <initializer_list>
#include <unistd.h>

// Two installers arm the signal handling. One makes the polite signals set a flag for the frame
// loop to read; the other gathers in advance what a fatal signal's handler cannot obtain for
// itself: the folder, the UTC offset, a loaded unwinder and a separate stack. When a fatal signal
// arrives, on_crash turns the clock into calendar fields, builds path, headline and footer in
// fixed buffers, and sends one report to a new file, the daily log and standard error. It then
// restores the default action and raises the signal again.
volatile sig_atomic_t quit_requested = 0;

namespace {

// A copy made at install, so the handler does not depend on the caller's string still being alive.
char crash_folder[256];
long utc_offset = 0;             // seconds east of UTC, read at install: localtime is not signal-safe
char alternate_stack[64 * 1024]; // a stack overflow still gets its report
constexpr int CRASH_FRAMES_MAX = 64;

void on_quit(int) {
    quit_requested = 1;
}

// ---- Signal-safe formatting: fixed buffers, no allocation, no stdio ----

// One field of a local time (0 year, 1 month, 2 day, 3 hours, 4 minutes, 5 seconds), its width, and
// what follows it.
struct TimeField {
    int index, width;
    const char* after;
};
// "MM-DD-YYYY-HHMMSS": the daily log's date, then the time of day.
constexpr TimeField REPORT_NAME_FIELDS[] = {{1, 2, "-"}, {2, 2, "-"}, {0, 4, "-"},
                                            {3, 2, ""},  {4, 2, ""},  {5, 2, ""}};
// "YYYY-MM-DD HH:MM:SS", as the daily log's lines begin.
constexpr TimeField LOG_LINE_FIELDS[] = {{0, 4, "-"}, {1, 2, "-"}, {2, 2, " "},
                                         {3, 2, ":"}, {4, 2, ":"}, {5, 2, ""}};

// Holds up to 511 bytes and a terminator; whatever does not fit is dropped silently. `data` is
// uninitialised until the first add.
struct Text {
    char data[512];
    size_t length = 0;
    void add(const char* s) {
        while (*s && length + 1 < sizeof data) data[length++] = *s++;
        data[length] = 0;
    }
    // Digits come out lowest first and are reversed at the end: 7 with width 2 is stored as '7',
    // '0' and written as "07". The minus sign does not count towards the width.
    void add_number(long value, int width = 0) {
        char digits[24];
        int n = 0;
        bool negative = value < 0;
        // Negated as unsigned because the lowest long has no positive counterpart.
        unsigned long v =
            negative ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
        do {
            digits[n++] = char('0' + v % 10);
            v /= 10;
        } while (v && n < 23);
        while (n < width && n < 23) digits[n++] = '0';
        if (negative) add("-");
        char out[24];
        for (int i = 0; i < n; i++) out[i] = digits[n - 1 - i];
        out[n] = 0;
        add(out);
    }
    template <size_t N>
    void add_time(const int time[6], const TimeField (&fields)[N]) {
        for (const TimeField& field : fields) {
            add_number(time[field.index], field.width);
            add(field.after);
        }
    }
};

void write_all(int fd, const char* data, size_t length) {
    while (length > 0) {
        ssize_t n = write(fd, data, length);
        // A signal that interrupts the write is no failure, and a short write continues with the
        // rest; any other error abandons this destination.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        data += n;
        length -= size_t(n);
    }
}

// Local calendar time of `t` as year, month, day, hours, minutes, seconds (days-from-civil inverse).
void civil_time(time_t t, int out[6]) {
    long long seconds = static_cast<long long>(t) + utc_offset;
    // Rounds down for times before 1970 too: -1 second gives day -1 and, below, rest 86399, which
    // is 23:59:59.
    long long days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
    long long rest = seconds - days * 86400;
    // Counts days from 1 March of year 0, so the leap day falls at the end of a year. Day 0 (1
    // January 1970) becomes 719468: era 4, doe 135080, yoe 369, doy 306, mp 10, hence day 1, month
    // 1.
    days += 719468;
    long long era = (days >= 0 ? days : days - 146096) / 146097;
    long long doe = days - era * 146097;
    long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long long mp = (5 * doy + 2) / 153;
    int day = int(doy - (153 * mp + 2) / 5 + 1);
    int month = int(mp < 10 ? mp + 3 : mp - 9);
    // January and February still belong to the March-based year before, hence the extra 1: 369 + 4
    // * 400 + 1 = 1970.
    out[0] = int(yoe + era * 400 + (month <= 2 ? 1 : 0));
    out[1] = month;
    out[2] = day;
    out[3] = int(rest / 3600);
    out[4] = int(rest / 60 % 60);
    out[5] = int(rest % 60);
}

const char* signal_name(int sig) {
    switch (sig) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGFPE:
        return "SIGFPE";
    case SIGILL:
        return "SIGILL";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "signal";
    }
}

void report_to(int fd, const Text& headline, void* const* frames, int count, const Text& footer) {
    if (fd < 0) return;
    write_all(fd, headline.data, headline.length);
    // Writes straight to the descriptor, where backtrace_symbols would allocate memory.
    backtrace_symbols_fd(frames, count, fd);
    write_all(fd, footer.data, footer.length);
}

void on_crash(int sig) {
    // A different fatal signal raised while the report is being written skips to the default
    // ending instead of starting a second report.
    static volatile sig_atomic_t reporting = 0;
    if (!reporting) {
        reporting = 1;
        void* frames[CRASH_FRAMES_MAX];
        int count = backtrace(frames, CRASH_FRAMES_MAX);
        int now[6];
        civil_time(time(nullptr), now);

        Text path;
        path.add(crash_folder);
        path.add("/crash-");
        path.add_time(now, REPORT_NAME_FIELDS);
        path.add(".txt");

        Text headline;
        headline.add_time(now, LOG_LINE_FIELDS);
        headline.add(" FATAL crash.cpp: Crashed with signal ");
        headline.add_number(sig);
        headline.add(" (");
        headline.add(signal_name(sig));
        headline.add("); backtrace of the crashing thread:\n");

        Text footer;
        footer.add("The daily log held ");
        footer.add_number(log_file_position);
        footer.add(" bytes before this report. Report: ");
        footer.add(path.data);
        footer.add("\n");

        int file = open(path.data, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        report_to(file, headline, frames, count, footer);
        if (file >= 0) close(file);
        // Goes past the stdio buffer; log_message flushes after each line, so completed lines
        // already stand ahead of the report.
        report_to(log_file ? fileno(log_file) : -1, headline, frames, count, footer);
        report_to(STDERR_FILENO, headline, frames, count, footer);
    }
    // The signal's own ending: a core dump where the system keeps them, the right exit status.
    signal(sig, SIG_DFL);
    // The signal is blocked while its own handler runs, so it stays pending and takes effect when
    // on_crash returns.
    raise(sig);
}

} // namespace

void quit_signals_install() {
    struct sigaction action = {};
    action.sa_handler = on_quit;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &action, nullptr);
}

void crash_handlers_install(const char* folder) {
    snprintf(crash_folder, sizeof crash_folder, "%s", folder);
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    utc_offset = local.tm_gmtoff;
    // The first backtrace loads the unwinder; in the handler it must already be there.
    void* warm[1];
    backtrace(warm, 1);
    stack_t stack = {};
    stack.ss_sp = alternate_stack;
    stack.ss_size = sizeof alternate_stack;
    // Applies to the calling thread only; other threads keep their own setting.
    sigaltstack(&stack, nullptr);
    struct sigaction action = {};
    action.sa_handler = on_crash;
    action.sa_flags = SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    // Armed last, once everything the handler reads is in place.
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(sig, &action, nullptr);
}
