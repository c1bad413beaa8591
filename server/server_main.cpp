// SPDX-License-Identifier: GPL-3.0-or-later
// server_main.cpp -- gravelwing-server: command line, start-up and the main loop
#include "server.h"

#include "core/log.h"
#include "core/memory.h"
#include "sim/protocol.h"

#include <atomic>
#include <csignal>
#include <cstdio>

namespace {

std::atomic<bool> stop_requested{false};
std::atomic<bool> reopen_requested{false};

void on_signal(int) {
    stop_requested = true;
}

// A log rotator moved the log file away and asks for a new one; nobody is disconnected.
void on_hangup(int) {
    reopen_requested = true;
}

// The loop wakes at least this often even without traffic, for world updates and time-outs.
constexpr uint32_t SERVICE_TIMEOUT_MS = 10;

} // namespace

int main(int argc, char** argv) {
    memory_keep_heap();   // map snapshots and message buffers come and go every tick
    static Server server; // large (map and clients); lives for the whole run
    char error[256];
    switch (server_parse_options(argc, argv, &server.options, error, sizeof error)) {
    case SERVER_PARSE_HELP:
        fputs(server_usage(), stdout);
        return 0;
    case SERVER_PARSE_VERSION:
        printf("%s\n", protocol_version_line("gravelwing-server").c_str());
        return 0;
    case SERVER_PARSE_ERROR:
        fprintf(stderr, "gravelwing-server: %s (see --help)\n", error);
        return 2;
    case SERVER_PARSE_RUN:
        break;
    }
    log_level = server.options.log_level;
    log_set_console_dates(true);
    if (server.options.log_file[0] && !log_open_file(server.options.log_file)) {
        fprintf(stderr, "gravelwing-server: cannot open the log file %s\n", server.options.log_file);
        return 1;
    }
    if (server.options.hostile)
        server_hostile_start(server.options.hostile_seed, server.options.hostile_rate);
    server_time(); // starts the clock

    if (!server_world_load(&server)) return 1;
    if (enet_initialize() != 0) {
        log_fatal("ENet could not be initialised");
        return 1;
    }
    // The web side first: a bad --list-extra ends the start before anyone could connect.
    if (!server_web_start(&server) || !server_host_start(&server)) {
        server_web_stop(&server);
        enet_deinitialize();
        server_world_free(&server);
        return 1;
    }
    if (!server_bots_start(&server)) {
        server_host_stop(&server);
        server_web_stop(&server);
        enet_deinitialize();
        server_world_free(&server);
        return 1;
    }
    signal(SIGINT, on_signal);
    signal(SIGTERM, on_signal);
    signal(SIGHUP, on_hangup);
    signal(SIGPIPE, SIG_IGN);

    while (!stop_requested) {
        if (reopen_requested.exchange(false)) {
            if (!server.options.log_file[0])
                log_info("SIGHUP: no log file to reopen");
            else if (log_open_file(server.options.log_file))
                log_info("Log file %s reopened", server.options.log_file);
            else
                log_error("SIGHUP: cannot reopen the log file %s; still writing the old one",
                          server.options.log_file);
        }
        server_host_service(&server, SERVICE_TIMEOUT_MS);
        server_game_update(&server, server_time());
        server_hostile_update(&server, server_time());
        server_web_poll(&server);
    }

    server_hostile_stop();
    server_web_stop(&server);
    server_host_stop(&server);
    enet_deinitialize();
    server_bots_free(&server);
    server_world_free(&server);
    log_info("Server stopped");
    return 0;
}
