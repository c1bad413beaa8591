// SPDX-License-Identifier: GPL-3.0-or-later
// ping.cpp -- the ping thread: "HELLO" round trips to listed servers and the "HELLOLAN" discovery
#include "net/ping.h"

#include "core/log.h"
#include "net/network.h"
#include "web/json.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <vector>

// Measures round trips by sending "HELLO" and waiting for "HI", and finds LAN servers with one
// "HELLOLAN" broadcast. Callers queue a PingRequest on a channel and write a byte to a pipe; the
// ping thread resolves it, sends it and keeps it in the pending table until it is answered or
// given up. Results leave through the callback, which runs on that thread. The table and the sends
// belong to the thread alone, so they need no lock. A service is opened, then started, and its
// null ping socket marks it as closed.
PingService& ping_service = *new PingService();

namespace {

// Ping replies are short; anything longer is cut and still judged by its first bytes.
constexpr size_t PING_REPLY_BYTES = 512;
// A LAN answer is one small JSON object.
constexpr size_t LAN_ANSWER_BYTES = 2048;
// Datagrams read from the ping socket per pass, so that a flood cannot starve the retries.
constexpr int PING_RECEIVES_PER_PASS = 256;

// Host in the low 32 bits, port in bits 32 to 47. The port is widened before the shift, because a
// shift by 32 would not fit an int.
uint64_t address_key(const ENetAddress& address) {
    return uint64_t(address.host) | uint64_t(address.port) << 32;
}

// Sends the characters without their NUL, so "HELLO" is 5 bytes. The result is ignored: a ping
// that was not sent looks like a lost one and is retried.
void send_text(ENetSocket socket, const ENetAddress& to, const char* text) {
    ENetBuffer buffer;
    buffer.data = const_cast<char*>(text);
    buffer.dataLength = strlen(text);
    enet_socket_send(socket, &to, &buffer, 1);
}

bool is_reply(const char* data, int size) {
    if (size == 2) return data[0] == 'H' && data[1] == 'I';
    return size >= 3 && memcmp(data, "HI", 3) == 0; // "HI" and a NUL, then anything
}

// A request from the channel enters the pending table: resolved, sent, timed.
void admit(PingService* s, PingRequest request) {
    if (!request.text[0]) return; // the wake-up of ping_stop
    if (!ping_resolve(request.text, &request.address)) {
        log_warn("Cannot ping %s: unknown address", request.text);
        return;
    }
    request.attempts = 0;
    request.send_time = float(ping_clock());
    send_text(s->ping_socket, request.address, "HELLO");
    hashtable_insert(&s->pending, address_key(request.address), request);
}

// Empties the pipe before the channel. ping_request queues first and writes its byte second, so a
// request that misses this pass leaves its byte behind and the next poll returns at once.
void take_requests(PingService* s) {
    char bytes[64];
    while (read(s->wake[0], bytes, sizeof bytes) > 0) {}
    PingRequest request;
    // The count is taken once, so steady requests cannot hold the pass here. The get must not
    // block, since ping_clear may empty the channel in between.
    for (int n = channel_size(&s->requests); n > 0 && channel_try_get(&s->requests, &request); n--)
        admit(s, request);
}

void wake_thread(PingService* s) {
    if (s->wake[1] < 0) return;
    char byte = 1;
    ssize_t ignored = write(s->wake[1], &byte, 1); // a full pipe wakes the thread as well
    (void)ignored;
}

// Sleeps until a datagram arrives on either socket, a request or a stop comes, or the first pending
// ping is due for its retry.
void wait_for_work(PingService* s) {
    // With nothing pending, -1 makes poll wait without a limit.
    int timeout_ms = -1;
    double now = ping_clock();
    hashtable_each(&s->pending, [&](const uint64_t&, PingRequest& request) {
        double due = double(request.send_time) + s->config.retry_seconds - now;
        // retry_lost needs strictly more than retry_seconds to have passed. With 12.3 ms left this
        // gives 13 + 1 = 14 ms; waking too early would only cost an idle pass.
        int ms = due <= 0 ? 0 : int(std::ceil(due * 1000)) + 1; // just past the deadline
        if (timeout_ms < 0 || ms < timeout_ms) timeout_ms = ms;
    });
    pollfd fds[3] = {
        {int(s->ping_socket), POLLIN, 0}, {int(s->broadcast_socket), POLLIN, 0}, {s->wake[0], POLLIN, 0}};
    poll(fds, 3, timeout_ms);
}

void receive_replies(PingService* s) {
    for (int i = 0; i < PING_RECEIVES_PER_PASS; i++) {
        char data[PING_REPLY_BYTES];
        ENetAddress from;
        ENetBuffer buffer;
        buffer.data = data;
        buffer.dataLength = sizeof data;
        int size = enet_socket_receive(s->ping_socket, &from, &buffer, 1);
        if (size == 0) return;  // nothing waiting
        if (size < 0) continue; // an oversized datagram: dropped by the socket layer
        uint64_t key = address_key(from);
        PingRequest* request = hashtable_get(&s->pending, key);
        // Anything but "HI" is no answer: the entry waits for its retry.
        if (!request || !is_reply(data, size)) continue;
        // Timed from the last send: if the retry went out at 2.0 s and a reply comes at 2.1 s,
        // about 0.1 s is reported, whichever send it answers.
        float elapsed = float(ping_clock()) - request->send_time;
        // Called before the removal, because the text passed on lies inside the table's entry.
        if (PingResultFn fn = s->result.load()) fn(nullptr, elapsed, request->text);
        hashtable_remove(&s->pending, key);
    }
}

// With the default 2 s, a silent server is sent "HELLO" at about 0, 2 and 4 s (attempts 0, 1, 2)
// and forgotten at about 6 s.
void retry_lost(PingService* s) {
    float now = float(ping_clock());
    std::vector<uint64_t> dropped;
    hashtable_each(&s->pending, [&](const uint64_t& key, PingRequest& request) {
        if (now - request.send_time <= s->config.retry_seconds) return;
        if (request.attempts >= 2) {
            dropped.push_back(key); // three sends without an answer: forgotten
            return;
        }
        request.attempts++;
        request.send_time = now;
        log_warn("Ping timeout on %s, retrying", request.text);
        send_text(s->ping_socket, request.address, "HELLO");
    });
    // Removed after the walk, so that the table does not change while it is iterated.
    for (uint64_t key : dropped) hashtable_remove(&s->pending, key);
    s->given_up += int(dropped.size());
}

// One LAN answer per pass; false when none was waiting.
bool receive_lan_answer(PingService* s) {
    char data[LAN_ANSWER_BYTES];
    ENetAddress from;
    ENetBuffer buffer;
    buffer.data = data;
    buffer.dataLength = sizeof data - 1;
    int size = enet_socket_receive(s->broadcast_socket, &from, &buffer, 1);
    if (size == 0) return false;
    if (size < 0) return true; // oversized: dropped
    PingLanEntry entry;
    if (!ping_parse_lan_answer(data, size_t(size), &entry)) return true; // not an object: ignored
    snprintf(entry.identifier, sizeof entry.identifier, "oru://%u:%u", unsigned(from.host),
             unsigned(from.port));
    // Rounded up: 3.1 ms is listed as 4.
    entry.ping = int(std::ceil((ping_clock() - s->lan_sent) * 1000.0));
    if (PingResultFn fn = s->result.load()) fn(&entry, float(ping_clock() - s->lan_sent), nullptr);
    return true;
}

void ping_thread(PingService* s) {
    if (s->config.lan_host) {
        ENetAddress to;
        to.host = s->config.lan_host;
        // By default ten ports, 32882 to 32891, each get one datagram; there is no retry for
        // discovery.
        for (int i = 0; i < s->config.lan_port_count; i++) {
            to.port = uint16_t(s->config.lan_first_port + i);
            send_text(s->broadcast_socket, to, "HELLOLAN");
        }
    }
    s->lan_sent = ping_clock();
    while (!s->stopping) {
        s->passes++;
        take_requests(s);
        // Checked again because the stop may have come while requests were being resolved, which
        // can wait on DNS.
        if (s->stopping) break;
        // Replies are read before the retries, so an answer already waiting is not mistaken for a
        // timeout.
        receive_replies(s);
        retry_lost(s);
        // Bounded like the pings. Datagrams left over keep the socket readable, so the next wait
        // ends immediately.
        for (int i = 0; i < PING_RECEIVES_PER_PASS && receive_lan_answer(s); i++) {}
        wait_for_work(s);
    }
}

ENetSocket open_socket(bool broadcast) {
    ENetSocket socket = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    if (socket == ENET_SOCKET_NULL) return socket;
    // The receive loops run until nothing is waiting; on a blocking socket the last read would
    // hang the thread.
    if (enet_socket_set_option(socket, ENET_SOCKOPT_NONBLOCK, 1) < 0 ||
        (broadcast && enet_socket_set_option(socket, ENET_SOCKOPT_BROADCAST, 1) < 0)) {
        enet_socket_destroy(socket);
        return ENET_SOCKET_NULL;
    }
    return socket;
}

} // namespace

bool ping_resolve(const char* identifier, ENetAddress* out) {
    char host[256];
    uint16_t port;
    if (!network_parse_address(identifier, host, sizeof host, &port) || enet_address_set_host(out, host) < 0)
        return false;
    out->port = port;
    return true;
}

double ping_clock() {
    using namespace std::chrono;
    // Set once, on the first call from whichever thread. The steady clock keeps round trips right
    // when the system time is changed.
    static const steady_clock::time_point start = steady_clock::now();
    return duration<double>(steady_clock::now() - start).count();
}

bool ping_open(PingService* service, const PingConfig& config) {
    service->config = config;
    service->stopping = false;
    service->ping_socket = open_socket(false);
    service->broadcast_socket = open_socket(true);
    // Both sockets or none: the survivor is closed and both become null, so ping_request,
    // ping_clear and ping_stop then do nothing.
    if (service->ping_socket == ENET_SOCKET_NULL || service->broadcast_socket == ENET_SOCKET_NULL) {
        log_error("Could not create the ping sockets");
        if (service->ping_socket != ENET_SOCKET_NULL) enet_socket_destroy(service->ping_socket);
        if (service->broadcast_socket != ENET_SOCKET_NULL) enet_socket_destroy(service->broadcast_socket);
        service->ping_socket = service->broadcast_socket = ENET_SOCKET_NULL;
        return false;
    }
    // Non-blocking lets the draining read in take_requests end and keeps wake_thread from stalling
    // its caller. Close-on-exec keeps the pipe out of programs the client starts.
    if (pipe2(service->wake, O_NONBLOCK | O_CLOEXEC) < 0) {
        log_error("Could not create the ping thread's wake-up pipe");
        enet_socket_destroy(service->ping_socket);
        enet_socket_destroy(service->broadcast_socket);
        service->ping_socket = service->broadcast_socket = ENET_SOCKET_NULL;
        service->wake[0] = service->wake[1] = -1;
        return false;
    }
    channel_create(&service->requests, 64);
    hashtable_create(&service->pending, 64);
    return true;
}

void ping_start(PingService* service, bool detached) {
    ping_clock(); // the clock starts before the thread reads it
    service->thread = std::thread(ping_thread, service);
    if (detached) service->thread.detach();
}

void ping_request(PingService* service, const char* identifier) {
    if (service->ping_socket == ENET_SOCKET_NULL) return;
    PingRequest request = {};
    // Identifiers longer than 63 characters are cut to fit.
    snprintf(request.text, sizeof request.text, "%s", identifier);
    if (!request.text[0]) return;
    channel_put(&service->requests, request);
    wake_thread(service);
}

// Affects only requests the thread has not taken. Those in the pending table go on, so their
// results can still arrive afterwards.
void ping_clear(PingService* service) {
    if (service->ping_socket == ENET_SOCKET_NULL) return;
    channel_clear(&service->requests);
}

// The thread loads the pointer once per result, so its null check and its call see the same
// function. A call already begun may still be running in the old one when this returns.
void ping_set_result(PingService* service, PingResultFn fn) {
    service->result = fn;
}

// The flag is set before the wake-up, so the woken thread sees it. Sockets, pipe and containers go
// only after the join, since the thread uses them all. A service opened but never started is
// closed too, and a second call returns at the null socket.
void ping_stop(PingService* service) {
    if (service->thread.joinable()) {
        service->stopping = true;
        wake_thread(service);
        service->thread.join();
    }
    if (service->ping_socket == ENET_SOCKET_NULL) return;
    enet_socket_destroy(service->ping_socket);
    enet_socket_destroy(service->broadcast_socket);
    service->ping_socket = service->broadcast_socket = ENET_SOCKET_NULL;
    close(service->wake[0]);
    close(service->wake[1]);
    service->wake[0] = service->wake[1] = -1;
    channel_destroy(&service->requests);
    hashtable_destroy(&service->pending);
}

bool ping_parse_lan_answer(const char* data, size_t size, PingLanEntry* out) {
    *out = PingLanEntry{};
    if (size >= 3 && memcmp(data, "\xEF\xBB\xBF", 3) == 0) data += 3, size -= 3;
    // The view carries the length, so the datagram needs no terminating NUL.
    JsonValue* root = json_parse(std::string_view(data, size));
    bool ok = json_kind(root) == JSON_OBJECT;
    if (ok) {
        json_object_copy_string(root, "name", out->name, sizeof out->name);
        json_object_copy_string(root, "map", out->map, sizeof out->map);
        json_object_copy_string(root, "game_mode", out->game_mode, sizeof out->game_mode);
        out->players_current = json_int(json_object_get(root, "players_current"));
        out->players_max = json_int(json_object_get(root, "players_max"));
    }
    json_free(root);
    return ok;
}

bool ping_parse_broadcast(const char* text, PingConfig* config) {
    // The default stands unless the text names a port. When false is returned lan_host is
    // unchanged, though the first port may not be.
    config->lan_first_port = PING_LAN_FIRST_PORT;
    if (!text[0]) {
        config->lan_host = 0;
        return true;
    }
    char host[64];
    const char* colon = strchr(text, ':');
    size_t length = colon ? size_t(colon - text) : strlen(text);
    if (length == 0 || length >= sizeof host) return false;
    memcpy(host, text, length);
    host[length] = 0;
    if (colon) {
        char* end;
        unsigned long port = strtoul(colon + 1, &end, 10);
        // The last probed port must fit as well: 65526 + 10 - 1 = 65535 passes, 65527 does not.
        if (*end || end == colon + 1 || port == 0 || port + PING_LAN_PORT_COUNT - 1 > 65535) return false;
        config->lan_first_port = uint16_t(port);
    }
    ENetAddress address;
    // Takes a numeric address only, so reading the setting never waits on DNS.
    if (enet_address_set_host_ip(&address, host) < 0) return false;
    config->lan_host = address.host;
    return true;
}
