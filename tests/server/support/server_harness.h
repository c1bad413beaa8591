// SPDX-License-Identifier: GPL-3.0-or-later
// server_harness.h -- starts the real gravelwing-server and talks to it as a raw ENet client
#pragma once

#include <enet/enet.h>

#include <cstdint>
#include <deque>
#include <string>
#include <sys/types.h>
#include <vector>

/// One gravelwing-server child process on 127.0.0.1 with an ephemeral port; its log goes to a file.
/// The destructor stops it if a test did not, and removes its folder unless the test failed.
struct ServerProcess {
    pid_t pid = -1;
    uint16_t port = 0;
    std::string dir; // scratch folder holding the log (and any map the test writes)
    std::string log_path;

    ServerProcess();
    ~ServerProcess();
    /// Starts the server with `args` plus --port 0, --log-level debug, the riverside sample map and
    /// neither web documents nor LAN answers unless given, and waits until
    /// it logs the port it listens on. False when it exits or stays silent for 10 s.
    bool start(std::vector<std::string> args = {});
    /// SIGTERM and wait; the exit status, or -1 when it had to be killed or ended by a signal.
    int stop();
    /// Everything the server logged so far.
    std::string log() const;
    /// Waits until the log contains `text` (appearing after byte `from`), up to `seconds`.
    bool wait_log(const std::string& text, double seconds, size_t from = 0) const;
    bool running();
};

/// Wall-clock seconds, for time-outs only.
double harness_time();

/// A message as received: the id byte and the payload.
struct Message {
    uint8_t id = 0xFF; // no message uses it
    std::vector<uint8_t> payload;
};

/// A raw ENet client with the client's transport settings. It answers the server's opening queries the
/// way the real client does unless `answer_queries` is cleared, and keeps every other message.
struct TestClient {
    ENetHost* host = nullptr;
    ENetPeer* peer = nullptr;
    bool connected = false;
    bool disconnected = false; // the server ended the connection
    uint32_t disconnect_data = 0;
    bool answer_queries = true;
    std::deque<Message> inbox;

    /// A client whose datagrams come from `source_ip` (another loopback address stands for another
    /// host); null: 127.0.0.1.
    explicit TestClient(const char* source_ip = nullptr);
    ~TestClient();
    /// Connects to 127.0.0.1:port with `version` as connect data; true when ENet reports the connection.
    bool connect(uint16_t port, uint32_t version = 3, double seconds = 5.0);
    /// Services the connection for `seconds` (0: once, without waiting), collecting messages.
    void pump(double seconds);
    /// Waits for the first message with this id (earlier messages of other ids stay in the inbox) and
    /// removes it. False on time-out or disconnect.
    bool wait_for(uint8_t id, Message* out, double seconds = 5.0);
    /// Waits until the server disconnects this client.
    bool wait_disconnect(double seconds = 5.0);
    /// Sends one reliable message: the id byte then the payload.
    void send(uint8_t id, const void* payload, size_t length);
    void send(uint8_t id, const std::vector<uint8_t>& payload) { send(id, payload.data(), payload.size()); }
    /// Sends raw bytes as one packet, id byte included (or not: garbage is the point).
    void send_raw(const void* data, size_t length);
    /// Orderly disconnect, waiting briefly for the server's acknowledgement.
    void close();
    /// Drops every message with this id from the inbox; returns how many there were.
    int discard(uint8_t id);
};

/// Sends one raw UDP datagram to 127.0.0.1:port and returns the reply (empty after `seconds`).
std::string harness_udp_exchange(uint16_t port, const std::string& datagram, double seconds = 1.0);

/// What a client learns on its way into the game.
struct Joined {
    uint8_t id = 255;
    Message map_start;
    std::vector<uint8_t> compressed_map; // every map chunk in order
    Message state;
    std::vector<Message> existing; // the players already in
    float spawn[3] = {};           // where it was created (store), after a join
};

/// Connects, collects the map and the state data, and (unless `team` is 99) sends the join request
/// with that team, weapon 0 and the name, then waits for its own creation. False on any time-out.
/// `version`: the protocol version it connects with.
bool harness_join(TestClient* client, uint16_t port, int team, const char* name, Joined* joined,
                  const uint8_t color_bgr[3] = nullptr, uint32_t version = 3);

/// Sends a position report (store coordinates).
void harness_place(TestClient* client, float x, float y, float z);
/// Sends a hit report: the victim and the hit type (0 torso, 1 head, 2 arms, 3 legs, 4 spade).
void harness_hit(TestClient* client, uint8_t victim, uint8_t type);

/// A VXL map rewritten by the map writer, so that equal maps give equal bytes.
std::vector<uint8_t> harness_canonical_vxl(const std::vector<uint8_t>& vxl);

/// Inflates a zlib stream (the map); empty on failure.
std::vector<uint8_t> harness_inflate(const std::vector<uint8_t>& compressed);

/// Little-endian field readers for message payloads.
uint32_t payload_u32(const Message& m, size_t offset);
float payload_f32(const Message& m, size_t offset);
