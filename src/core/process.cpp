// SPDX-License-Identifier: GPL-3.0-or-later
// process.cpp -- child programs started with posix_spawn: arguments passed as they are, no shell
#include "core/process.h"

#include "core/log.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

pid_t process_spawn(const char* const* argv, const char* output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const char* out = output ? output : "/dev/null";
    posix_spawn_file_actions_addopen(&actions, 1, out, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    // posix_spawnp looks the name up in PATH only when it has no slash, as a shell would, but
    // nothing in the arguments is interpreted.
    int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) {
        log_error("Could not start %s: %s", argv[0], strerror(failed));
        return -1;
    }
    return pid;
}

bool process_running(pid_t pid) {
    if (pid <= 0) return false;
    int status;
    pid_t done = waitpid(pid, &status, WNOHANG);
    return done == 0;
}

void process_stop(pid_t pid, double seconds) {
    if (pid <= 0) return;
    if (kill(pid, SIGTERM) != 0 && errno == ESRCH) {
        waitpid(pid, nullptr, WNOHANG);
        return;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(pid, nullptr, WNOHANG) != 0) return; // ended (or not our child any more)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    log_warn("Process %d did not stop in %.1f s; killing it", int(pid), seconds);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}
