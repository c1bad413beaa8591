// SPDX-License-Identifier: GPL-3.0-or-later
// log_capture.h -- what the log said while a piece of a test ran
#pragma once

#include "core/log.h"

#include <cstdio>
#include <functional>
#include <string>

/// Runs `run` with the log's console output going to a temporary file, and returns that text.
inline std::string log_captured(const std::function<void()>& run) {
    FILE* file = tmpfile();
    if (!file) return {};
    log_set_console(file, false);
    run();
    log_set_console(stderr, false);
    std::string text;
    rewind(file);
    for (int c; (c = fgetc(file)) != EOF;) text += char(c);
    fclose(file);
    return text;
}
