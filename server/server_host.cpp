// SPDX-License-Identifier: GPL-3.0-or-later
// server_host.cpp -- the ENet host: binding, the raw ping, connection accounting and sending
#include "server.h"

#include "core/log.h"

#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

// Refused peers hold an ENet slot until their disconnect is acknowledged; these spares keep a full
// server able to tell newcomers why it refuses them.
constexpr size_t SPARE_PEERS = 16;
// Of which one address may use this many beyond its connections, to hear why it is refused.
constexpr size_t SPARE_PEERS_PER_ADDRESS = 4;
// Room for the largest message either side sends (a map chunk); ENet refuses anything bigger before it
// is reassembled, so a peer cannot make the server buffer megabytes of fragments.
constexpr size_t MAX_PACKET_SIZE = 16384;
// How long a stopping server waits for its clients to acknowledge the disconnect.
constexpr uint32_t STOP_WAIT_MS = 1000;

// The server-browser ping shares the game socket: "HELLO" is answered with "HI" before ENet sees it.
int ENET_CALLBACK intercept_ping(ENetHost* host, ENetEvent*) {
    if (host->receivedDataLength != 5 || memcmp(host->receivedData, "HELLO", 5) != 0) return 0;
    ENetBuffer reply;
    reply.data = const_cast<char*>("HI");
    reply.dataLength = 2;
    char ip[64];
    if (enet_address_get_host_ip(&host->receivedAddress, ip, sizeof ip) < 0) strcpy(ip, "?");
    if (enet_socket_send(host->socket, &host->receivedAddress, &reply, 1) < 0)
        log_warn("Ping reply to %s:%u failed", ip, host->receivedAddress.port);
    else
        log_debug("Ping from %s:%u answered", ip, host->receivedAddress.port);
    return 1;
}

void format_address(const ENetAddress* address, char* out, size_t size) {
    char ip[48];
    if (enet_address_get_host_ip(address, ip, sizeof ip) < 0) strcpy(ip, "?");
    snprintf(out, size, "%s:%u", ip, address->port);
}

Client* free_slot(Server* server) {
    for (int i = 0; i < server->options.max_players; i++)
        if (server->clients[i].stage == STAGE_FREE) return &server->clients[i];
    return nullptr;
}

void on_connect(Server* server, ENetPeer* peer, uint32_t version) {
    char address[64];
    format_address(&peer->address, address, sizeof address);
    peer->data = nullptr;
    // One host's connections count first: a loop of them must not fill the slots or the log.
    if (const char* why = server_address_refusal(server, &peer->address)) {
        if (server_address_log_allowed(server, peer->address.host)) log_info("Refused %s: %s", address, why);
        enet_peer_disconnect(peer, DISCONNECT_CONNECTION_LIMIT);
        return;
    }
    if (version > 31 || !(server->options.versions >> version & 1)) {
        if (server_address_log_allowed(server, peer->address.host))
            log_info("Refused %s: protocol version %u is not accepted", address, version);
        enet_peer_disconnect(peer, DISCONNECT_WRONG_PROTOCOL);
        return;
    }
    Client* client = free_slot(server);
    if (!client) {
        if (server_address_log_allowed(server, peer->address.host))
            log_info("Refused %s: server full (%d players)", address, server->options.max_players);
        enet_peer_disconnect(peer, DISCONNECT_SERVER_FULL);
        return;
    }
    uint8_t id = uint8_t(client - server->clients);
    *client = Client{};
    client->peer = peer;
    client->id = id;
    client->version = version;
    client->host = peer->address.host;
    client->stage = STAGE_HANDSHAKE;
    client->stage_time = server_time();
    snprintf(client->address, sizeof client->address, "%s", address);
    peer->data = client;
    if (server_log_allowed(server, client, LOG_KIND_CONNECTION))
        log_info("Player %u connected from %s with protocol version %u", id, address, version);
    server_game_connected(server, client);
}

void on_disconnect(Server* server, ENetPeer* peer, uint32_t data) {
    Client* client = static_cast<Client*>(peer->data);
    peer->data = nullptr;
    if (!client) return; // a refused peer finishing its disconnect
    if (server_log_allowed(server, client, LOG_KIND_CONNECTION))
        log_info("Player %u (%s) disconnected (data %u)", client->id, client->address, data);
    server_game_disconnected(server, client);
    server_limits_flush(server, client);
    *client = Client{};
}

void on_receive(Server* server, ENetPeer* peer, ENetPacket* packet) {
    Client* client = static_cast<Client*>(peer->data);
    // Refused or kicked peers may still have messages in flight; they are not read.
    if (client && client->stage != STAGE_FREE && packet->dataLength > 0)
        server_game_receive(server, client, packet->data, packet->dataLength);
    else if (client && packet->dataLength == 0)
        log_warn("Player %u: empty message dropped", client->id);
    enet_packet_destroy(packet);
}

void handle(Server* server, const ENetEvent& event) {
    switch (event.type) {
    case ENET_EVENT_TYPE_CONNECT:
        on_connect(server, event.peer, event.data);
        break;
    case ENET_EVENT_TYPE_DISCONNECT:
        on_disconnect(server, event.peer, event.data);
        break;
    case ENET_EVENT_TYPE_RECEIVE:
        on_receive(server, event.peer, event.packet);
        break;
    case ENET_EVENT_TYPE_NONE:
        break;
    }
}

} // namespace

double (*server_clock)() = nullptr;
void (*server_send_tap)(const Client*, uint8_t, const uint8_t*, size_t) = nullptr;

double server_time() {
    if (server_clock) return server_clock();
    using namespace std::chrono;
    static const steady_clock::time_point start = steady_clock::now();
    return duration<double>(steady_clock::now() - start).count();
}

namespace {

// ENet compresses whole datagrams for the host, never single packets, and sends a datagram as it is when
// the compressor gives up (returns 0). The map goes out already deflated, in pieces that ENet sends as
// fragments; the range coder cannot shrink them and only burns time, so a datagram that carries a
// fragment goes uncompressed and everything else is range-coded as before.
size_t compress_unless_fragments(void* context, const ENetBuffer* buffers, size_t count, size_t limit,
                                 enet_uint8* out, size_t out_limit) {
    if (server_datagram_has_fragment(buffers, count)) return 0;
    return enet_range_coder_compress(context, buffers, count, limit, out, out_limit);
}

} // namespace

bool server_datagram_has_fragment(const ENetBuffer* buffers, size_t count) {
    // Each command of a datagram is one buffer, followed by one of data when it carries a packet.
    for (size_t i = 0; i < count; i++) {
        if (buffers[i].dataLength < sizeof(ENetProtocolCommandHeader)) return false; // not a command
        auto* header = static_cast<const ENetProtocolCommandHeader*>(buffers[i].data);
        switch (header->command & ENET_PROTOCOL_COMMAND_MASK) {
        case ENET_PROTOCOL_COMMAND_SEND_FRAGMENT:
        case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE_FRAGMENT:
            return true;
        case ENET_PROTOCOL_COMMAND_SEND_RELIABLE:
        case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE:
        case ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED:
            i++; // its data
            break;
        default:
            break;
        }
    }
    return false;
}

namespace {

bool compress_datagrams(ENetHost* host) {
    void* coder = enet_range_coder_create();
    if (!coder) return false;
    ENetCompressor compressor = {coder, compress_unless_fragments, enet_range_coder_decompress,
                                 enet_range_coder_destroy};
    enet_host_compress(host, &compressor);
    return true;
}

} // namespace

bool server_host_start(Server* server) {
    ENetAddress address;
    if (enet_address_set_host(&address, server->options.bind) < 0) {
        log_error("Cannot resolve the bind address '%s'", server->options.bind);
        return false;
    }
    address.port = server->options.port;
    server->host = enet_host_create(&address, size_t(server->options.max_players) + SPARE_PEERS, 1, 0, 0);
    if (!server->host) {
        log_error("Cannot listen on %s:%u (address in use or not available)", server->options.bind,
                  server->options.port);
        return false;
    }
    enet_host_compress_with_range_coder(server->host);
    // ENet's own cap on peers of one address, in every state (connecting and disconnecting too), so
    // that one host's churn leaves the other peer slots to everyone else.
    if (server->options.address_limit > 0)
        server->host->duplicatePeers = size_t(server->options.address_limit) + SPARE_PEERS_PER_ADDRESS;
    server->host->intercept = intercept_ping;
    server->host->maximumPacketSize = MAX_PACKET_SIZE;
    compress_datagrams(server->host); // replaces the plain range coder when it can be made
    char bound[64];
    format_address(&server->host->address, bound, sizeof bound);
    log_info("Listening on %s", bound);
    return true;
}

void server_host_service(Server* server, uint32_t timeout_ms) {
    ENetEvent event;
    int result = enet_host_service(server->host, &event, timeout_ms);
    while (result > 0) {
        handle(server, event);
        result = enet_host_check_events(server->host, &event);
    }
    if (result < 0) log_warn("Network service failed; carrying on");
}

void server_host_stop(Server* server) {
    if (!server->host) return;
    int waiting = 0;
    for (Client& client : server->clients)
        if (client.stage != STAGE_FREE && client.peer) {
            enet_peer_disconnect(client.peer, DISCONNECT_SHUTDOWN);
            client.stage = STAGE_FREE; // nothing more is read from it
            waiting++;
        }
    log_info("Stopping: disconnecting %d client(s)", waiting);
    double deadline = server_time() + STOP_WAIT_MS / 1000.0;
    ENetEvent event;
    while (waiting > 0 && server_time() < deadline) {
        int result = enet_host_service(server->host, &event, 50);
        if (result < 0) break;
        if (result == 0) continue;
        if (event.type == ENET_EVENT_TYPE_DISCONNECT && event.peer->data) {
            event.peer->data = nullptr;
            waiting--;
        } else if (event.type == ENET_EVENT_TYPE_RECEIVE) {
            enet_packet_destroy(event.packet);
        }
    }
    enet_host_destroy(server->host);
    server->host = nullptr;
}

void server_send(Client* client, uint8_t id, const void* payload, size_t length) {
    // The hostile mode damages what a connected client receives; the tap then sees what really goes.
    if (client->peer && server_hostile_send(client, id, payload, length)) return;
    if (server_send_tap) server_send_tap(client, id, static_cast<const uint8_t*>(payload), length);
    // A bot (or a test's stand-in) has no connection: what it is told goes to its mind, if any.
    if (!client->peer) return;
    ENetPacket* packet = enet_packet_create(nullptr, length + 1, ENET_PACKET_FLAG_RELIABLE);
    if (!packet) log_alloc_failure(__func__, __LINE__);
    packet->data[0] = id;
    if (length) memcpy(packet->data + 1, payload, length);
    if (enet_peer_send(client->peer, 0, packet) < 0) {
        log_warn("Player %u: message %u could not be queued", client->id, id);
        enet_packet_destroy(packet);
    }
}

void server_broadcast(Server* server, ClientStage min_stage, const Client* except, uint8_t id,
                      const void* payload, size_t length) {
    for (Client& client : server->clients)
        if (client.stage >= min_stage && &client != except) server_send(&client, id, payload, length);
}

void server_kick(Server* server, Client* client, uint32_t reason, const char* why) {
    if (server_log_allowed(server, client, LOG_KIND_CONNECTION))
        log_warn("Kicking player %u (%s): %s", client->id, client->address, why);
    ENetPeer* peer = client->peer;
    server_game_disconnected(server, client);
    server_limits_flush(server, client);
    *client = Client{};
    if (!peer) return;
    peer->data = nullptr;
    // After what is queued, so that a last line (the reason) still arrives.
    enet_peer_disconnect_later(peer, reason);
}
