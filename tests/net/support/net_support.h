// SPDX-License-Identifier: GPL-3.0-or-later
// net_support.h -- byte builders, log capture and a scripted ENet server for the network tests
#pragma once

#include <enet/enet.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

/// Writes a payload field by field, little-endian, as a layout table lists it.
struct Bytes {
    std::vector<uint8_t> v;
    Bytes& u8(int x) {
        v.push_back(uint8_t(x));
        return *this;
    }
    Bytes& u32(uint32_t x) {
        for (int i = 0; i < 4; i++) v.push_back(uint8_t(x >> (8 * i)));
        return *this;
    }
    Bytes& f32(float f) {
        uint32_t x;
        memcpy(&x, &f, 4);
        return u32(x);
    }
    Bytes& f32x3(float a, float b, float c) { return f32(a).f32(b).f32(c); }
    Bytes& text(const char* s, bool nul = true) {
        for (const char* c = s; *c; c++) v.push_back(uint8_t(*c));
        if (nul) v.push_back(0);
        return *this;
    }
    Bytes& fill(size_t n, int x = 0) {
        v.insert(v.end(), n, uint8_t(x));
        return *this;
    }
};

/// Everything logged while it lives, as text.
struct LogCapture {
    FILE* console;
    int saved_level;
    explicit LogCapture(int level = 2);
    ~LogCapture();
    std::string text();
    bool contains(const std::string& needle) { return text().find(needle) != std::string::npos; }
};

/// A monotonic clock in seconds for the network layer's hook.
float test_clock();

/// A raw ENet server on 127.0.0.1 on a free port, serviced by its own thread. `on_connect` and
/// `on_receive` run on that thread; they may send and disconnect through the peer.
struct ScriptedServer {
    ENetHost* host = nullptr;
    uint16_t port = 0;
    std::thread thread;
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::vector<uint32_t> connect_versions;     // guarded by lock
    std::vector<std::vector<uint8_t>> received; // guarded by lock: whole packets, id first
    std::vector<std::function<void()>> actions; // guarded by lock: run by the server thread
    ENetPeer* last_peer = nullptr;              // server thread only
    std::function<void(ENetPeer*, uint32_t version)> on_connect;
    std::function<void(ENetPeer*, const std::vector<uint8_t>&)> on_receive;

    void start();
    ~ScriptedServer();
    /// Runs `action` on the server thread at its next turn once a client has connected (`last_peer` set).
    void post(std::function<void()> action);
    /// Received packets with this id, in order.
    std::vector<std::vector<uint8_t>> packets(uint8_t id);
};

/// A 512 × 512 VXL map whose column (x, y) is air down to its top z = 20 + (x * 7 + y * 3 + seed) % 30,
/// with one colour there and hidden rock below.
std::vector<uint8_t> test_vxl(int seed);
/// True when the world's map is the map of test_vxl(seed), checked column by column.
bool world_is_test_vxl(int seed);
/// zlib compression of `data`.
std::vector<uint8_t> test_zlib(const std::vector<uint8_t>& data);

/// Queues one reliable message from a scripted server.
void server_send(ENetPeer* peer, uint8_t id, const std::vector<uint8_t>& payload);
