// SPDX-License-Identifier: GPL-3.0-or-later
// practice.cpp -- the practice server the browser starts: spawned, probed with "HELLO", stopped
#include "net/practice.h"

#include "core/file.h"
#include "core/log.h"
#include "core/process.h"
#include "net/ping.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Runs one local server process and tracks it in a single global state. practice_start spawns it
// and returns at once; repeated calls of practice_poll then find its port in the log, send it
// "HELLO" and turn the state to ready on "HI", or to failed. Nothing here waits for the server to
// come up, so progress depends on the caller polling. practice_stop resets everything and also
// clears the remains of an earlier run before a new start.
Practice practice = {PRACTICE_OFF, -1, 0, "", 0, 0, -1};

namespace {

constexpr double PRACTICE_START_SECONDS = 20.0; // a map load on a busy machine takes a few
constexpr double PRACTICE_PROBE_SECONDS = 0.1;

void close_socket() {
    if (practice.socket >= 0) close(practice.socket);
    practice.socket = -1;
}

// The port stays as it was; practice_stop, which the next start runs first, clears it.
void fail(const char* why) {
    log_error("The practice server %s (see %s)", why, PRACTICE_LOG);
    process_stop(practice.pid, 2.0);
    practice.pid = -1;
    close_socket();
    practice.state = PRACTICE_FAILED;
}

// The port it logged once bound, or 0.
uint16_t logged_port() {
    size_t length = 0;
    char* text = file_try_load(PRACTICE_LOG, &length);
    if (!text) return 0;
    const char* marker = "Listening on 127.0.0.1:";
    const char* at = strstr(text, marker);
    unsigned long port = at ? strtoul(at + strlen(marker), nullptr, 10) : 0;
    free(text);
    return port <= 65535 ? uint16_t(port) : 0;
}

void probe() {
    if (practice.socket < 0) {
        practice.socket = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        // last_hello is left alone, so the next poll tries again without a pause.
        if (practice.socket < 0) return;
    }
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(practice.port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sendto(practice.socket, "HELLO", 5, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    practice.last_hello = ping_clock();
}

// Reads datagrams until one matches or none is waiting; it never blocks.
bool answered() {
    char reply[16];
    sockaddr_in from;
    socklen_t length = sizeof from;
    ssize_t n;
    while ((n = recvfrom(practice.socket, reply, sizeof reply, 0, reinterpret_cast<sockaddr*>(&from),
                         &length)) >= 0) {
        // The source port must be the server's, so that a "HI" from another local program does not
        // count. Replies longer than 16 bytes are cut, which leaves these two intact.
        if (n >= 2 && memcmp(reply, "HI", 2) == 0 && ntohs(from.sin_port) == practice.port) return true;
        // recvfrom overwrites the length, so it is restored for the next call.
        length = sizeof from;
    }
    return false;
}

} // namespace

bool practice_server_path(char* out, size_t size) {
    char self[4096];
    // readlink writes no NUL; one byte is kept free for it.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return false;
    self[n] = 0;
    char* slash = strrchr(self, '/');
    if (!slash) return false;
    *slash = 0;
    // snprintf returns the length it needed, so a path that was cut is refused rather than tried.
    if (snprintf(out, size, "%s/gravelwing-server", self) >= int(size)) return false;
    return access(out, X_OK) == 0;
}

bool practice_start() {
    if (practice.state == PRACTICE_STARTING ||
        (practice.state == PRACTICE_READY && process_running(practice.pid)))
        return true;
    // Reached when off, failed, or ready with a process that has ended.
    practice_stop();
    char path[4096];
    if (!practice_server_path(path, sizeof path)) {
        log_error("No practice server beside the client (gravelwing-server)");
        practice.state = PRACTICE_FAILED;
        return false;
    }
    // A practice match has somebody to play against: seven bots, as the run script starts it.
    const char* argv[] = {path, "--port", "0", "--no-http", "--no-lan", "--bots", "7", nullptr};
    practice.pid = process_spawn(argv, PRACTICE_LOG);
    if (practice.pid < 0) {
        practice.state = PRACTICE_FAILED;
        return false;
    }
    log_info("Practice server started (process %d, log %s)", int(practice.pid), PRACTICE_LOG);
    practice.state = PRACTICE_STARTING;
    // The server was told to use port 0 and picks its own; 0 here makes practice_poll look for it
    // in the log.
    practice.port = 0;
    practice.identifier[0] = 0;
    practice.started = ping_clock();
    practice.last_hello = 0;
    return true;
}

// Only a starting server is followed. Whether a ready one still runs is checked by practice_start.
int practice_poll() {
    if (practice.state != PRACTICE_STARTING) return practice.state;
    if (!process_running(practice.pid)) {
        practice.pid = -1; // reaped
        fail("ended before it answered");
        return practice.state;
    }
    // The limit counts from the spawn and so covers the wait for the port as well.
    if (ping_clock() - practice.started > PRACTICE_START_SECONDS) {
        fail("did not answer in time");
        return practice.state;
    }
    if (practice.port == 0) practice.port = logged_port();
    if (practice.port == 0) return practice.state;
    // Answers are looked for before the next probe, so a reply is seen one call or more after its
    // "HELLO". The socket does not exist until the first probe.
    if (practice.socket >= 0 && answered()) {
        snprintf(practice.identifier, sizeof practice.identifier, "oru://127.0.0.1:%u",
                 unsigned(practice.port));
        practice.state = PRACTICE_READY;
        close_socket();
        log_info("Practice server ready at %s", practice.identifier);
        return practice.state;
    }
    // Limits the probes: polled every 16 ms, every seventh call sends one (7 x 16 = 112 ms).
    if (ping_clock() - practice.last_hello >= PRACTICE_PROBE_SECONDS) probe();
    return practice.state;
}

// Works from every state, including failed, which it turns back to off.
void practice_stop() {
    if (practice.pid > 0) {
        process_stop(practice.pid, 3.0);
        log_info("Practice server stopped");
    }
    practice.pid = -1;
    close_socket();
    practice.state = PRACTICE_OFF;
    practice.port = 0;
    practice.identifier[0] = 0;
}
