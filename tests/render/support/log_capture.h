// SPDX-License-Identifier: GPL-3.0-or-later
// log_capture.h -- collects log output of a test into a string
#pragma once

#include "core/log.h"

#include <cstdio>
#include <string>

// Routes the console log into a temporary file for the object's lifetime and reads it back on
// demand. The destructor detaches the log before closing the file, so nothing writes to a closed
// stream.
struct LogCapture {
    FILE* console = tmpfile();
    LogCapture() { log_set_console(console, false); }
    ~LogCapture() {
        log_set_console(nullptr, false);
        fclose(console);
    }
    std::string text() {
        std::lock_guard guard(log_console_mutex()); // other threads log too
        fflush(console);
        // Reading to the end leaves the position there, so later log lines append.
        rewind(console);
        std::string all;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, console)) > 0) all.append(buf, n);
        return all;
    }
    int count(const std::string& needle) {
        std::string all = text();
        int n = 0;
        // Overlapping matches count: "aa" occurs twice in "aaa".
        for (size_t at = all.find(needle); at != std::string::npos; at = all.find(needle, at + 1)) n++;
        return n;
    }
};
