// SPDX-License-Identifier: GPL-3.0-or-later
// server_harness.cpp -- starts the real gravelwing-server and talks to it as a raw ENet client
#include "server/support/server_harness.h"

#include "sim/protocol.h"
#include "world/map.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <libdeflate.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Runs a server binary as a child process and plays the client side against it over loopback.
// ServerProcess spawns the binary with its output sent to a log file, and that file is also how
// the harness learns the port and waits for events. TestClient drives one ENet peer: network
// events are turned into flags and inbox messages inside pump, which the waiting helpers call
// repeatedly until their deadline, so nothing arrives unless some call is pumping. The free
// functions build on both: harness_join walks a client through login, and the others send reports
// or decode maps and payloads.
extern char** environ;

namespace {

struct EnetOnce {
    EnetOnce() { enet_initialize(); }
};

// The function-local static makes the first call initialize ENet and later calls do nothing, so
// every entry point that touches ENet can call this.
void ensure_enet() {
    static EnetOnce once;
}

void sleep_ms(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

// Based on the steady clock, so a change of the system time cannot stretch or cut a deadline. Only
// differences between two results mean anything.
double harness_time() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

ServerProcess::ServerProcess() {
    // A writable array, because mkdtemp replaces the six X characters in place.
    char pattern[] = "/tmp/gravelwing-server-test-XXXXXX";
    const char* made = mkdtemp(pattern);
    // If no folder could be made, the log goes straight into /tmp; the destructor compares against
    // this same value so that it never deletes /tmp itself.
    dir = made ? made : "/tmp";
    log_path = dir + "/server.log";
}

ServerProcess::~ServerProcess() {
    if (pid > 0) stop();
    // The log stays behind only when it may explain a failure.
    if (!::testing::Test::HasFailure() && dir != "/tmp") {
        // The error_code overload reports a failed removal instead of throwing, which would end
        // the test program from inside a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
}

// Flags already in args suppress the matching default; only the exact spellings below are
// recognised. Since the port is normally 0, the real one is known only from the log, so port is
// valid only after this returns true.
bool ServerProcess::start(std::vector<std::string> args) {
    bool has_port = false, has_level = false, has_map = false, has_http = false, has_lan = false,
         has_limits = false;
    for (const std::string& arg : args) {
        has_port |= arg == "--port";
        has_level |= arg == "--log-level";
        has_map |= arg == "--map" || arg == "--seed";
        has_http |= arg == "--http-port" || arg == "--no-http";
        has_lan |= arg == "--lan-port" || arg == "--no-lan";
        // Either limit flag suppresses both defaults, so a test that sets one leaves the other at
        // the server's own default.
        has_limits |= arg == "--address-limit" || arg == "--attempt-limit";
    }
    // The web side's fixed default ports belong to the player's own server, not to tests side by side.
    if (!has_http) args.push_back("--no-http");
    if (!has_lan) args.push_back("--no-lan");
    if (!has_port) args.insert(args.end(), {"--port", "0"});
    if (!has_map)
        args.insert(args.end(), {"--map", std::string(GW_SOURCE_DIR) + "/resources/maps/riverside.vxl"});
    if (!has_level) args.insert(args.end(), {"--log-level", "debug"});
    // Every test client comes from 127.0.0.1, where a real server sees one player per host; the tests
    // of the per-address limits set them.
    if (!has_limits) args.insert(args.end(), {"--address-limit", "0", "--attempt-limit", "0"});

    // argv points into the strings of args, so it is built after the last insertion: growing the
    // vector could move the strings and leave these pointers dangling.
    std::vector<char*> argv;
    std::string binary = GW_SERVER_BINARY;
    argv.push_back(binary.data());
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output and standard error open the file separately, each with its own offset.
    // O_APPEND puts every write at the current end; without it the two streams would overwrite
    // each other.
    posix_spawn_file_actions_addopen(&actions, 1, log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The child runs in the scratch folder, so relative file names in its arguments resolve there
    // and not in the directory of the test runner.
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    int failed = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) {
        pid = -1;
        return false;
    }

    double deadline = harness_time() + 10.0;
    const std::string marker = "Listening on 127.0.0.1:";
    while (harness_time() < deadline) {
        std::string text = log();
        size_t at = text.find(marker);
        if (at != std::string::npos && text.find('\n', at) != std::string::npos) {
            port = uint16_t(atoi(text.c_str() + at + marker.size()));
            return port != 0;
        }
        if (!running()) return false;
        sleep_ms(10);
    }
    return false;
}

// waitpid with WNOHANG returns 0 only while the child is still alive. The call that finds it ended
// also reaps it; later calls get an error from waitpid and still answer false.
bool ServerProcess::running() {
    if (pid <= 0) return false;
    int status;
    return waitpid(pid, &status, WNOHANG) == 0;
}

int ServerProcess::stop() {
    if (pid <= 0) return -1;
    kill(pid, SIGTERM);
    int status = 0;
    double deadline = harness_time() + 10.0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (harness_time() > deadline) {
            // SIGKILL cannot be caught or ignored, so the wait after it may block without a
            // deadline of its own.
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            pid = -1;
            return -1;
        }
        sleep_ms(10);
    }
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Reads the whole file afresh on each call; a log that does not exist yet gives an empty string.
std::string ServerProcess::log() const {
    std::ifstream in(log_path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Take log().size() before triggering an action and pass it as from, so that an older line with
// the same text does not match. The log is checked at least once, even with seconds at 0.
bool ServerProcess::wait_log(const std::string& text, double seconds, size_t from) const {
    double deadline = harness_time() + seconds;
    do {
        std::string now = log();
        if (now.size() > from && now.find(text, from) != std::string::npos) return true;
        sleep_ms(10);
    } while (harness_time() < deadline);
    return false;
}

TestClient::TestClient(const char* source_ip) {
    ensure_enet();
    ENetAddress source = {0, 0};
    if (source_ip) enet_address_set_host_ip(&source, source_ip);
    // One peer slot and one channel, with no bandwidth limits. Port 0 in the source address leaves
    // the choice of port to the system.
    host = enet_host_create(source_ip ? &source : nullptr, 1, 1, 0, 0);
    // Both ends must use the same compressor, since a peer without it cannot read compressed
    // datagrams.
    if (host) enet_host_compress_with_range_coder(host);
}

TestClient::~TestClient() {
    // Tell the server at once, so that it need not wait for a time-out when it stops.
    if (peer && connected && !disconnected) enet_peer_disconnect_now(peer, 0);
    if (host) enet_host_destroy(host);
}

bool TestClient::connect(uint16_t port, uint32_t version, double seconds) {
    ENetAddress address;
    enet_address_set_host_ip(&address, "127.0.0.1");
    address.port = port;
    // This only begins the ENet handshake; connected turns true when a later pump sees the connect
    // event. The version travels as the connect data.
    peer = enet_host_connect(host, &address, 1, version);
    if (!peer) return false;
    double deadline = harness_time() + seconds;
    while (!connected && !disconnected && harness_time() < deadline) pump(0.01);
    return connected;
}

// Each round waits up to 5 ms for a first event, then drains those already queued, so a call can
// overrun its deadline slightly. With seconds at 0 the body still runs once and does not wait.
void TestClient::pump(double seconds) {
    double deadline = harness_time() + seconds;
    do {
        ENetEvent event;
        int result = enet_host_service(host, &event, seconds > 0 ? 5 : 0);
        while (result > 0) {
            if (event.type == ENET_EVENT_TYPE_CONNECT) {
                connected = true;
            } else if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
                disconnected = true;
                disconnect_data = event.data;
            } else if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                Message message;
                // The id byte is split off here, so offsets into payload start just after it: byte
                // 1 of the packet is payload[0].
                message.id = event.packet->dataLength ? event.packet->data[0] : 0;
                if (event.packet->dataLength > 1)
                    message.payload.assign(event.packet->data + 1,
                                           event.packet->data + event.packet->dataLength);
                enet_packet_destroy(event.packet);
                // The answers the real client gives, from the same protocol records.
                uint8_t answer[PACKET_SEND_BUFFER];
                if (answer_queries && message.id == PACKET_HANDSHAKE_INIT) {
                    // The handshake answer echoes the received payload unchanged. Queries answered
                    // here never reach the inbox, so a test that wants to see them must clear
                    // answer_queries first.
                    send(PACKET_HANDSHAKE_RETURN, message.payload);
                } else if (answer_queries && message.id == PACKET_VERSION_GET) {
                    long n = packet_encode(protocol_version_send(), answer);
                    send(PACKET_VERSION_SEND, answer, size_t(n));
                } else if (answer_queries && message.id == PACKET_EXT_INFO) {
                    long n = packet_encode(protocol_client_ext_info(), answer);
                    send(PACKET_EXT_INFO, answer, size_t(n));
                } else {
                    inbox.push_back(std::move(message));
                }
            }
            result = enet_host_check_events(host, &event);
        }
        // ENet hands out the connect event before it acknowledges the server's answer; without this
        // flush the server would not see the connection until the next service.
        enet_host_flush(host);
    } while (harness_time() < deadline);
}

bool TestClient::wait_for(uint8_t id, Message* out, double seconds) {
    double deadline = harness_time() + seconds;
    while (true) {
        // The inbox is searched before the disconnect and deadline checks, so a message that came
        // in just before the connection ended is still found. A null out simply consumes the
        // message.
        for (auto it = inbox.begin(); it != inbox.end(); ++it)
            if (it->id == id) {
                if (out) *out = std::move(*it);
                inbox.erase(it);
                return true;
            }
        if (disconnected || harness_time() > deadline) return false;
        pump(0.01);
    }
}

bool TestClient::wait_disconnect(double seconds) {
    double deadline = harness_time() + seconds;
    while (!disconnected && harness_time() < deadline) pump(0.01);
    return disconnected;
}

void TestClient::send(uint8_t id, const void* payload, size_t length) {
    std::vector<uint8_t> bytes(length + 1);
    bytes[0] = id;
    // An empty payload may come with a null pointer, which memcpy must not be given.
    if (length) memcpy(bytes.data() + 1, payload, length);
    send_raw(bytes.data(), bytes.size());
}

void TestClient::send_raw(const void* data, size_t length) {
    // After close the peer is null, which makes later sends do nothing.
    if (!peer) return;
    ENetPacket* packet = enet_packet_create(data, length, ENET_PACKET_FLAG_RELIABLE);
    enet_peer_send(peer, 0, packet);
    // Sends the queued packet now; otherwise it would wait until the host is next serviced.
    enet_host_flush(host);
}

// Messages that arrive during the wait are destroyed, not added to the inbox. The disconnected
// flag stays false, as it stands for an end that pump observed; clearing peer keeps the destructor
// from disconnecting again.
void TestClient::close() {
    if (!peer || !connected || disconnected) return;
    enet_peer_disconnect(peer, 0);
    double deadline = harness_time() + 2.0;
    while (harness_time() < deadline) {
        ENetEvent event;
        int result = enet_host_service(host, &event, 10);
        if (result > 0 && event.type == ENET_EVENT_TYPE_DISCONNECT) break;
        if (result > 0 && event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
    }
    connected = false;
    peer = nullptr;
}

int TestClient::discard(uint8_t id) {
    int count = 0;
    for (auto it = inbox.begin(); it != inbox.end();)
        if (it->id == id) {
            it = inbox.erase(it);
            count++;
        } else {
            ++it;
        }
    return count;
}

std::string harness_udp_exchange(uint16_t port, const std::string& datagram, double seconds) {
    ensure_enet();
    ENetSocket socket = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    if (socket == ENET_SOCKET_NULL) return "";
    // A blocking receive would sit past the deadline if no reply came, so the loop polls instead,
    // sleeping 5 ms between tries.
    enet_socket_set_option(socket, ENET_SOCKOPT_NONBLOCK, 1);
    ENetAddress address;
    enet_address_set_host_ip(&address, "127.0.0.1");
    address.port = port;
    ENetBuffer buffer;
    buffer.data = const_cast<char*>(datagram.data());
    buffer.dataLength = datagram.size();
    enet_socket_send(socket, &address, &buffer, 1);
    char reply[512];
    std::string result;
    double deadline = harness_time() + seconds;
    while (harness_time() < deadline) {
        ENetAddress from;
        buffer.data = reply;
        buffer.dataLength = sizeof reply;
        int got = enet_socket_receive(socket, &from, &buffer, 1);
        if (got > 0) {
            result.assign(reply, size_t(got));
            break;
        }
        sleep_ms(5);
    }
    enet_socket_destroy(socket);
    return result;
}

bool harness_join(TestClient* client, uint16_t port, int team, const char* name, Joined* joined,
                  const uint8_t color_bgr[3], uint32_t version) {
    if (!client->connect(port, version)) return false;
    if (!client->wait_for(PACKET_MAP_START, &joined->map_start)) return false;
    // As a client without the map in its cache answers; the download follows.
    client->send(PACKET_MAP_CACHED, std::vector<uint8_t>{0});
    // Chunks and the state data arrive in order behind the map start.
    while (true) {
        client->pump(0.01);
        while (!client->inbox.empty()) {
            Message m = std::move(client->inbox.front());
            client->inbox.pop_front();
            if (m.id == PACKET_MAP_CHUNK) {
                joined->compressed_map.insert(joined->compressed_map.end(), m.payload.begin(),
                                              m.payload.end());
            } else if (m.id == PACKET_STATE_DATA) {
                joined->state = std::move(m);
            } else if (m.id == PACKET_EXISTING_PLAYER && joined->state.id == PACKET_STATE_DATA) {
                joined->existing.push_back(std::move(m));
            } else {
                // A message of another kind goes to the back for the test to find later. The break
                // is needed because the inbox is then never empty, and the inner loop would spin
                // without pumping.
                client->inbox.push_back(std::move(m));
                break;
            }
        }
        // state.id starts as 0xFF, so it doubles as the sign that the state data has arrived.
        if (joined->state.id == PACKET_STATE_DATA) break;
        if (client->disconnected) return false;
    }
    // Existing-player messages may trail the state data, so this gives them a moment to arrive
    // before the sweep below collects them.
    client->pump(0.05);
    for (auto it = client->inbox.begin(); it != client->inbox.end();)
        if (it->id == PACKET_EXISTING_PLAYER) {
            joined->existing.push_back(std::move(*it));
            it = client->inbox.erase(it);
        } else {
            ++it;
        }
    joined->id = joined->state.payload[0];
    if (team == 99) return true;
    // Eight fixed bytes, then three colour bytes and the name with its terminating zero: "Bob"
    // makes 8 + 3 + 4 = 15 bytes. Team -1 is sent as 255.
    std::vector<uint8_t> join = {joined->id, uint8_t(int8_t(team)), 0, 2, 0, 0, 0, 0};
    const uint8_t gray[3] = {111, 111, 111};
    const uint8_t* bgr = color_bgr ? color_bgr : gray;
    join.insert(join.end(), bgr, bgr + 3);
    join.insert(join.end(), name, name + strlen(name) + 1);
    client->send(PACKET_EXISTING_PLAYER, join);
    double deadline = harness_time() + 5.0;
    while (harness_time() < deadline) {
        for (auto it = client->inbox.begin(); it != client->inbox.end(); ++it)
            if (it->id == PACKET_CREATE_PLAYER && !it->payload.empty() && it->payload[0] == joined->id) {
                // The position is three floats at payload offsets 3, 7 and 11. Creations of other
                // players fail the id check and stay in the inbox.
                for (int i = 0; i < 3; i++) joined->spawn[i] = payload_f32(*it, 3 + 4 * size_t(i));
                client->inbox.erase(it);
                return true;
            }
        if (client->disconnected) return false;
        client->pump(0.01);
    }
    return false;
}

void harness_place(TestClient* client, float x, float y, float z) {
    float pos[3] = {x, y, z};
    client->send(PACKET_POSITION_DATA, pos, sizeof pos);
}

void harness_hit(TestClient* client, uint8_t victim, uint8_t type) {
    client->send(PACKET_HIT, std::vector<uint8_t>{victim, type});
}

std::vector<uint8_t> harness_canonical_vxl(const std::vector<uint8_t>& vxl) {
    VoxelMap m = {};
    voxelmap_create(&m, MAP_WIDTH, MAP_HEIGHT, MAP_DEPTH, vxl.data(), vxl.size());
    std::vector<uint8_t> out;
    VxlWriter writer;
    vxl_writer_begin(&writer, &m);
    uint8_t piece[VXL_PIECE_SIZE];
    while (size_t n = vxl_writer_read(&writer, piece)) out.insert(out.end(), piece, piece + n);
    vxl_writer_end(&writer);
    // The writer was started on this map, so the map is released only after the writer has ended.
    voxelmap_free(&m);
    return out;
}

std::vector<uint8_t> harness_inflate(const std::vector<uint8_t>& compressed) {
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    std::vector<uint8_t> out(1 << 20);
    size_t actual = 0;
    libdeflate_result result;
    // The output size is not known beforehand, so each attempt starts over with a doubled buffer:
    // 3 MiB of data fails at 1 and 2 MiB, fits in 4, and is then trimmed to its actual size.
    while ((result = libdeflate_zlib_decompress(d, compressed.data(), compressed.size(), out.data(),
                                                out.size(), &actual)) == LIBDEFLATE_INSUFFICIENT_SPACE)
        out.resize(out.size() * 2);
    libdeflate_free_decompressor(d);
    if (result != LIBDEFLATE_SUCCESS) return {};
    out.resize(actual);
    return out;
}

uint32_t payload_u32(const Message& m, size_t offset) {
    uint32_t v = 0;
    // A field that does not fit wholly in the payload reads as 0: with 6 bytes, offset 2 is valid
    // and offset 3 gives 0.
    if (offset + 4 <= m.payload.size()) memcpy(&v, m.payload.data() + offset, 4);
    return v;
}

float payload_f32(const Message& m, size_t offset) {
    uint32_t bits = payload_u32(m, offset);
    float v;
    // Copies the bits rather than converting the number; a field past the end therefore reads as
    // 0.0.
    memcpy(&v, &bits, 4);
    return v;
}
