// SPDX-License-Identifier: GPL-3.0-or-later
// ping.h -- round-trip times of listed servers and discovery of servers on the local network
#pragma once

#include "core/containers.h"

#include <enet/enet.h>

#include <atomic>
#include <cstdint>
#include <thread>

// LAN discovery probes this many ports from the first one.
constexpr uint16_t PING_LAN_FIRST_PORT = 32882;
constexpr int PING_LAN_PORT_COUNT = 10;

/// One server to ping: an element of the request channel, then of the pending table.
struct PingRequest {
    ENetAddress address; // filled by the ping thread when it resolves `text`
    char text[64];       // the server's identifier, as the browser lists it
    uint8_t attempts;    // sends so far minus one
    float send_time;     // seconds on the ping clock at the last send
};
static_assert(sizeof(PingRequest) == 80);

/// A server that answered the LAN discovery.
struct PingLanEntry {
    char identifier[32]; // "oru://%u:%u": the sender's host as one number (lowest byte first), port
    char name[32];
    char map[21];
    char game_mode[8];
    int players_current; // 0 when absent or not a number
    int players_max;
    int ping; // milliseconds since the discovery broadcast, rounded up
};

/// Called on the ping thread: (null, seconds since the last send, identifier) for an answered ping, or
/// (entry, seconds since the discovery broadcast, null) for a LAN server.
using PingResultFn = void (*)(const PingLanEntry* lan, float seconds, const char* identifier);

/// Where and how the service pings.
struct PingConfig {
    uint32_t lan_host = 0xFFFFFFFFu; // destination of "HELLOLAN" (network order); 0 = no discovery
    uint16_t lan_first_port = PING_LAN_FIRST_PORT;
    int lan_port_count = PING_LAN_PORT_COUNT;
    float retry_seconds = 2.0f; // an unanswered ping is sent again after this long, twice
};

/// The two sockets, the request channel and the thread. The client has one (`ping_service`); tests
/// make their own.
struct PingService {
    PingConfig config;
    ENetSocket ping_socket = ENET_SOCKET_NULL;      // "HELLO" out, "HI" in
    ENetSocket broadcast_socket = ENET_SOCKET_NULL; // "HELLOLAN" out, LAN answers in
    Channel<PingRequest> requests;                  // main thread -> ping thread
    std::atomic<PingResultFn> result{nullptr};
    std::atomic<bool> stopping{false};
    std::atomic<int> given_up{0}; // pings forgotten after three unanswered sends
    std::atomic<int> passes{0};   // times the thread woke to look for work
    std::thread thread;
    int wake[2] = {-1, -1}; // a pipe: a byte written ends the thread's wait for datagrams
    // Owned by the ping thread.
    HashTable<uint64_t, PingRequest> pending; // keyed by host | port << 32
    double lan_sent = 0;                      // ping clock at the discovery broadcast
};

/// The client's service: never destroyed, since its detached thread may still wait on it while the
/// process exits.
extern PingService& ping_service;

/// Creates the two non-blocking sockets (the second may broadcast) and the request channel. False
/// (logged) when a socket cannot be made. ENet must be initialised.
bool ping_open(PingService* service, const PingConfig& config);

/// Starts the ping thread: it broadcasts the LAN discovery once, then serves requests until stopped.
/// A detached thread runs until the process ends; tests keep theirs joinable for ping_stop.
void ping_start(PingService* service, bool detached = false);

/// Queues a ping of the server named by `identifier` ("oru://host[:port]", host dotted, a name, or a
/// 32-bit number lowest byte first; port 32887 by default). The ping thread resolves and sends it.
void ping_request(PingService* service, const char* identifier);

/// Drops every queued request and wakes the thread.
void ping_clear(PingService* service);

/// Installs the result callback (null: results are dropped).
void ping_set_result(PingService* service, PingResultFn fn);

/// Stops and joins the thread and closes the sockets (tests; the client's service runs until exit).
void ping_stop(PingService* service);

/// The address a ping of `identifier` goes to (host names are looked up: may wait on DNS). False when
/// it holds no "oru://" or the host is unknown.
bool ping_resolve(const char* identifier, ENetAddress* out);

/// Seconds on the ping clock (monotonic, from the first call).
double ping_clock();

/// Reads a LAN answer: JSON, optionally after a UTF-8 byte-order mark. False when it is not an object.
bool ping_parse_lan_answer(const char* data, size_t size, PingLanEntry* out);

/// The destination of the LAN discovery from the `lan_broadcast` setting: "host" or "host:port" (the
/// first of the ten probed ports). Empty turns discovery off (host 0). False for an unreadable text.
bool ping_parse_broadcast(const char* text, PingConfig* config);
