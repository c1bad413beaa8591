// SPDX-License-Identifier: GPL-3.0-or-later
// The crash report a fatal signal leaves behind, and the quit flag the polite signals set.
#include "core/crash.h"
#include "core/log.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs in the death test's child: a daily log with a few lines, the handlers, then the fault.
[[noreturn]] void crash_after_logging(const fs::path& folder, int sig) {
    log_file = fopen((folder / "daily.log").c_str(), "a");
    log_info("first line");
    log_info("second line");
    crash_handlers_install(folder.c_str());
    if (sig == SIGSEGV) {
        // A real fault on a page that cannot be read, not a raised signal.
        void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        volatile int* p = static_cast<volatile int*>(page);
        *p = 1;
    } else if (sig == SIGABRT) {
        abort();
    } else {
        raise(sig);
    }
    _exit(0);
}

} // namespace

TEST(Crash, FatalSignalsLeaveAReportAndEndWithTheSignal) {
    struct Case {
        int sig;
        const char* name;
    };
    for (Case c : {Case{SIGSEGV, "SIGSEGV"}, Case{SIGABRT, "SIGABRT"}, Case{SIGFPE, "SIGFPE"}}) {
        SCOPED_TRACE(c.name);
        fs::path folder = fs::temp_directory_path() / ("gw-crash-" + std::to_string(getpid()) + c.name);
        fs::remove_all(folder);
        fs::create_directories(folder);

        EXPECT_EXIT(crash_after_logging(folder, c.sig), testing::KilledBySignal(c.sig),
                    std::string("Crashed with signal [0-9]+ \\(") + c.name + "\\)");

        std::string log = read_file(folder / "daily.log");
        size_t report_start = log.find("Crashed with signal");
        ASSERT_NE(report_start, std::string::npos) << log;
        // The position the report names is where the log's own lines ended.
        size_t lines_end = log.rfind('\n', report_start) + 1;
        EXPECT_NE(log.find("The daily log held " + std::to_string(lines_end) + " bytes"), std::string::npos)
            << log;
        EXPECT_NE(log.find("second line"), std::string::npos);

        int reports = 0;
        for (const auto& entry : fs::directory_iterator(folder)) {
            std::string name = entry.path().filename().string();
            if (name.rfind("crash-", 0) != 0) continue;
            reports++;
            // crash-MM-DD-YYYY-HHMMSS.txt
            EXPECT_EQ(name.size(), std::string("crash-12-22-2026-101500.txt").size()) << name;
            std::string report = read_file(entry.path());
            EXPECT_NE(report.find(std::string("(") + c.name + ")"), std::string::npos) << report;
            // backtrace_symbols_fd names the program for every frame of ours.
            EXPECT_NE(report.find("test_core"), std::string::npos) << report;
            EXPECT_NE(report.find("Report: " + folder.string() + "/" + name), std::string::npos) << report;
        }
        EXPECT_EQ(reports, 1);
        fs::remove_all(folder);
    }
}

TEST(Crash, QuitSignalsOnlySetTheFlag) {
    quit_signals_install();
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        quit_requested = 0;
        raise(sig);
        EXPECT_EQ(quit_requested, 1) << sig;
    }
    quit_requested = 0;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) signal(sig, SIG_DFL);
}
