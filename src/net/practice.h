// SPDX-License-Identifier: GPL-3.0-or-later
// practice.h -- the "Practice" button's server: gravelwing-server started beside the client, waited
// for, joined, and stopped when the player leaves
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

enum PracticeState : int {
    PRACTICE_OFF = 0,
    PRACTICE_STARTING, // started, not yet answering "HELLO"
    PRACTICE_READY,    // answers: `identifier` can be joined
    PRACTICE_FAILED,   // did not start or stopped answering; see its log
};

/// The one practice server of this client. Main thread only.
struct Practice {
    int state;
    pid_t pid;
    uint16_t port;       // its game port, once it logged it
    char identifier[32]; // "oru://127.0.0.1:PORT" once ready
    double started;      // ping clock
    double last_hello;
    int socket; // the UDP socket of the "HELLO" probes, -1 when closed
};
extern Practice practice;

// Where its output goes, in the client's working directory.
constexpr const char* PRACTICE_LOG = "logs/practice-server.log";

/// The practice server program to start: the file "gravelwing-server" in the folder of the running
/// client. False when there is none. Every place the program may live is looked up here.
bool practice_server_path(char* out, size_t size);

/// Starts the practice server on 127.0.0.1 and a free port, without web documents or LAN answers (the
/// player's own server keeps those), its output in PRACTICE_LOG. A server already running is kept.
/// False (logged) when it cannot be started.
bool practice_start();

/// Follows a starting server: reads its port from its log, then probes it with "HELLO" until it
/// answers "HI". Gives up after 20 s or when the process ends. Returns the state.
int practice_poll();

/// Stops the server (if any) and forgets it.
void practice_stop();
