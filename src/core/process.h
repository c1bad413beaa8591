// SPDX-License-Identifier: GPL-3.0-or-later
// process.h -- child programs started without a shell: the practice server, the web browser
#pragma once

#include <sys/types.h>

/// Starts `argv[0]` (looked up in PATH when it holds no '/') with the null-terminated `argv`, never
/// through a shell. Standard input reads /dev/null; standard output and error go to `output`
/// (truncated first), or to /dev/null when it is null. The process id, or -1 (logged).
pid_t process_spawn(const char* const* argv, const char* output);

/// Whether the child still runs; one that ended is reaped. False for -1.
bool process_running(pid_t pid);

/// Asks the child to stop (SIGTERM), waits up to `seconds`, then kills it; always reaps it.
void process_stop(pid_t pid, double seconds);
