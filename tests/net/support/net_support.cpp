// SPDX-License-Identifier: GPL-3.0-or-later
// net_support.cpp -- log capture and the scripted ENet server of the network tests
#include "net/support/net_support.h"

#include "core/log.h"
#include "world/map.h"

#include <libdeflate.h>

#include <chrono>

// Gives the network tests a log they can read back, a clock, a real ENet server on loopback and a
// generated map to compare with. A test sets the server's callbacks before start(), since the
// service thread reads them without a lock, then reaches that thread through post() and reads its
// results through packets(). test_vxl() and world_is_test_vxl() work from the same top and colour
// formulas, so the map sent and the map checked agree.
LogCapture::LogCapture(int level) : console(tmpfile()), saved_level(log_level) {
    log_level = level;
    log_set_console(console, false);
}

LogCapture::~LogCapture() {
    // Detached before fclose, or the log would be left holding a closed FILE.
    log_set_console(nullptr, false);
    log_level = saved_level;
    fclose(console);
}

std::string LogCapture::text() {
    std::lock_guard guard(log_console_mutex()); // other threads log too
    fflush(console);
    // Writing and reading share one file position, so each call starts from the beginning and
    // returns everything captured so far.
    rewind(console);
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, console)) > 0) out.append(buf, n);
    fseek(console, 0, SEEK_END);
    return out;
}

float test_clock() {
    // Set on the first call, so the seconds start near 0, where a float still resolves small
    // steps.
    static const auto start = std::chrono::steady_clock::now();
    return std::chrono::duration<float>(std::chrono::steady_clock::now() - start).count();
}

void ScriptedServer::start() {
    static bool initialised = enet_initialize() == 0;
    (void)initialised;
    ENetAddress address;
    enet_address_set_host(&address, "127.0.0.1");
    // Port 0 lets the system pick a free port, which is read back from the bound socket before the
    // thread starts.
    address.port = 0;
    host = enet_host_create(&address, 4, 1, 0, 0);
    // The client must use the range coder too, or neither end can read the other's compressed
    // packets.
    enet_host_compress_with_range_coder(host);
    ENetAddress bound;
    enet_socket_get_address(host->socket, &bound);
    port = bound.port;
    thread = std::thread([this] {
        while (!stop) {
            std::vector<std::function<void()>> pending;
            // The client counts as connected before this side has seen the handshake end: actions wait
            // for it, so they always have a peer.
            if (last_peer) {
                std::lock_guard guard(lock);
                // The queue is taken under the lock but run after its release, so an action may
                // call post() or packets() without deadlocking.
                pending.swap(actions);
            }
            for (auto& action : pending) action();
            ENetEvent event;
            // Waits at most 5 ms, so an idle server still notices new actions and the stop flag
            // soon.
            if (enet_host_service(host, &event, 5) <= 0) continue;
            if (event.type == ENET_EVENT_TYPE_CONNECT) {
                {
                    std::lock_guard guard(lock);
                    // On a connect event, data is the number the client passed to its connect
                    // call.
                    connect_versions.push_back(event.data);
                }
                last_peer = event.peer;
                if (on_connect) on_connect(event.peer, event.data);
            } else if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                // Copied because the packet is destroyed before the callback runs.
                std::vector<uint8_t> data(event.packet->data, event.packet->data + event.packet->dataLength);
                enet_packet_destroy(event.packet);
                {
                    std::lock_guard guard(lock);
                    received.push_back(data);
                }
                if (on_receive) on_receive(event.peer, data);
            }
        }
    });
}

ScriptedServer::~ScriptedServer() {
    stop = true;
    // The thread services the host, so it must end before the host is destroyed. It is not
    // joinable if start() never ran.
    if (thread.joinable()) thread.join();
    if (host) enet_host_destroy(host);
}

void ScriptedServer::post(std::function<void()> action) {
    std::lock_guard guard(lock);
    actions.push_back(std::move(action));
}

std::vector<std::vector<uint8_t>> ScriptedServer::packets(uint8_t id) {
    std::lock_guard guard(lock);
    std::vector<std::vector<uint8_t>> out;
    for (auto& p : received)
        if (!p.empty() && p[0] == id) out.push_back(p);
    return out;
}

// ENet hosts are not thread-safe, so call this on the server thread, from a callback or a posted
// action.
void server_send(ENetPeer* peer, uint8_t id, const std::vector<uint8_t>& payload) {
    ENetPacket* packet = enet_packet_create(nullptr, payload.size() + 1, ENET_PACKET_FLAG_RELIABLE);
    packet->data[0] = id;
    if (!payload.empty()) memcpy(packet->data + 1, payload.data(), payload.size());
    enet_peer_send(peer, 0, packet);
}

namespace {

int test_top(int x, int y, int seed) {
    // Column (1, 2) with seed 0 gives 20 + 13 = 33; tops stay within 20..49 for non-negative
    // input.
    return 20 + (x * 7 + y * 3 + seed) % 30;
}

uint32_t test_color(int x, int y, int seed) {
    return uint32_t(x * 13 + seed) % 256 | uint32_t(y * 5) % 256 << 8 | uint32_t(seed * 41) % 256 << 16;
}

} // namespace

std::vector<uint8_t> test_vxl(int seed) {
    std::vector<uint8_t> out;
    out.reserve(512 * 512 * 8);
    for (int y = 0; y < 512; y++) {
        for (int x = 0; x < 512; x++) {
            int top = test_top(x, y, seed);
            uint32_t color = test_color(x, y, seed) | 0x7F000000u;
            // The leading 0 marks the column's last span; top appears twice as the first and last
            // coloured cell, and the colour follows low byte first.
            uint8_t span[8] = {0,
                               uint8_t(top),
                               uint8_t(top),
                               0,
                               uint8_t(color),
                               uint8_t(color >> 8),
                               uint8_t(color >> 16),
                               uint8_t(color >> 24)};
            out.insert(out.end(), span, span + 8);
        }
    }
    return out;
}

bool world_is_test_vxl(int seed) {
    // Held for the whole scan, so no writer changes the map halfway through.
    std::shared_lock guard(map_lock);
    for (int y = 0; y < 512; y++) {
        for (int x = 0; x < 512; x++) {
            int top = test_top(x, y, seed);
            if (voxelmap_is_solid(&map, x, y, top - 1) || !voxelmap_is_solid(&map, x, y, top)) return false;
            // Edge columns may have gained side colours; the top colour is always the map's.
            if ((voxelmap_get_color(&map, x, y, top) & 0xFFFFFF) != test_color(x, y, seed)) return false;
        }
    }
    return true;
}

std::vector<uint8_t> test_zlib(const std::vector<uint8_t>& data) {
    libdeflate_compressor* c = libdeflate_alloc_compressor(6);
    std::vector<uint8_t> z(libdeflate_zlib_compress_bound(c, data.size()));
    // The buffer starts at the worst-case size and is cut to the length actually written.
    z.resize(libdeflate_zlib_compress(c, data.data(), data.size(), z.data(), z.size()));
    libdeflate_free_compressor(c);
    return z;
}
