// SPDX-License-Identifier: GPL-3.0-or-later
// client_process.h -- the real client binary as a child process in a throw-away working directory
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

/// One client process, started with "-oru://127.0.0.1:<port>" in a folder laid out like the run script's
/// (resources linked, config.ini copied). Its standard output and error go to `log_path`. The destructor
/// ends it and removes the folder unless the test failed.
struct ClientProcess {
    pid_t pid = -1;
    std::string dir;
    std::string log_path;

    ClientProcess();
    ~ClientProcess();
    /// `environment`: extra "NAME=value" entries for the client, on top of the test's own.
    bool start(const std::string& binary, uint16_t port, const std::vector<std::string>& environment = {});
    /// Starts the client with these arguments (none: on the server browser).
    bool start_with(const std::string& binary, std::vector<std::string> args,
                    const std::vector<std::string>& environment = {});
    /// Everything the client logged so far.
    std::string log() const;
    /// Waits until the log contains `text` after byte `from`, up to `seconds`; false when the client
    /// ends first.
    bool wait_log(const std::string& text, double seconds, size_t from = 0);
    /// Whether the process is still there.
    bool running();
    /// How the process ended, as waitpid reports it, once running() found it gone; −1 before.
    int exit_status = -1;
    /// Runs `xdotool <command>` with "%1" standing for this client's window (found by process id, so
    /// that other windows on the same display are never touched). True when xdotool succeeded.
    bool xdotool(const std::string& command);
    /// Presses and releases `key` (an X key name such as "F5") in this client's window itself, with
    /// the X server's time on the events: a key sent with xdotool to a window that has lost the focus
    /// carries time 0, which GLFW drops once it has seen a real press of that key. True when sent.
    bool key(const std::string& name);

    /// Sends `keys` (an xdotool command, "key --window %1 F5" by default) and reads the screenshot the
    /// client then reports saving ("Saved screenshot as ..."), waiting up to `seconds`. True when read.
    bool screenshot(std::vector<unsigned char>* rgba, unsigned* w, unsigned* h, double seconds,
                    const std::string& keys = "key --window %1 F5");
    /// Answers the first run's name box of a client started on its browser: waits for it, focuses the
    /// window, replaces the offered name with `name` (empty: keeps the offer), types Enter and waits
    /// until the client took the name. True then.
    bool answer_name_box(const std::string& name = "");

  private:
    std::string window; // the window's id once found
    bool find_window();
};
