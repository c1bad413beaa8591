// SPDX-License-Identifier: GPL-3.0-or-later
// x_keys.h -- key presses sent to one process's window, for the windowed test programs
#pragma once

#include <cstdlib>
#include <string>
#include <sys/types.h>

/// Sends `key` (an xdotool key name) to the window of process `pid`, once it is open. The window is
/// found by its process through the shared helper, which skips windows that other tests on the display
/// close meanwhile, and the key goes to that window itself, not through the focus.
inline bool press_key(pid_t pid, const char* key) {
    std::string command = std::string("python3 ") + GW_SOURCE_DIR + "/tests/support/xwindow.py key " +
                          std::to_string(pid) + " " + key;
    return system(command.c_str()) == 0;
}
