// SPDX-License-Identifier: GPL-3.0-or-later
// network.cpp -- the client host, sending, the receive loop and dispatch, connecting and the state sync
#include "net/network.h"

#include "core/clock.h"
#include "core/log.h"
#include "game/chat.h"
#include "game/player.h"
#include "game/round.h"

#include <enet/enet.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

ENetHost* network_host = nullptr;
NetworkConnection network_connection = {};
NetworkHooks network_hooks = {};
PacketHandler packet_handlers[256] = {};
MessageStage packet_stages[256] = {};

uint32_t network_connect_wait_ms = NETWORK_CONNECT_WAIT_MS;

namespace {

float network_now() {
    return network_hooks.clock ? network_hooks.clock() : window_time();
}

enum ConnectWait { CONNECT_ANSWERED, CONNECT_NO_ANSWER, CONNECT_CANCELLED };

// Waits up to network_connect_wait_ms for the connect event of `*peer`. A server that refused the
// previous attempt keeps resending its disconnect until we acknowledge it, and a peer still connecting
// cannot tell that farewell from one meant for it; such a disconnect before any answer restarts the
// attempt on the same peer slot within the same wait. The wait goes in slices of 16 ms, each handed to
// the connect_wait hook, which may cancel it. Past the deadline the socket is still read once: an
// answer that came in time counts even when a loaded machine kept this process from looking.
ConnectWait wait_for_connect(ENetPeer** peer, const ENetAddress* address, uint32_t version,
                             const char* host) {
    constexpr enet_uint32 SLICE_MS = 16;
    enet_uint32 deadline = enet_time_get() + network_connect_wait_ms;
    for (;;) {
        enet_uint32 now = enet_time_get();
        bool late = int32_t(deadline - now) <= 0;
        enet_uint32 wait = late ? 0 : deadline - now < SLICE_MS ? deadline - now : SLICE_MS;
        ENetEvent event = {};
        int result = enet_host_service(network_host, &event, wait);
        if (result < 0) return CONNECT_NO_ANSWER;
        if (result == 0) {
            if (late) return CONNECT_NO_ANSWER;
            if (network_hooks.connect_wait && !network_hooks.connect_wait(host, address->port))
                return CONNECT_CANCELLED;
            continue;
        }
        if (event.type == ENET_EVENT_TYPE_CONNECT) return CONNECT_ANSWERED;
        if (event.type == ENET_EVENT_TYPE_RECEIVE) {
            enet_packet_destroy(event.packet);
            return CONNECT_NO_ANSWER;
        }
        if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
            if (late) return CONNECT_NO_ANSWER;
            log_debug("Stale disconnect before the answer, connecting again");
            *peer = enet_host_connect(network_host, address, 1, version);
            if (!*peer) return CONNECT_NO_ANSWER;
        }
    }
}

void send_if_connected(uint8_t id, const void* payload, size_t length) {
    if (network_connection.connected) network_send(id, payload, length);
}

} // namespace

void network_log_short(uint8_t id, size_t length) {
    const char* name = packet_name(id);
    log_error("%s too short (%i bytes), dropped", name ? name : "Packet", int(length));
}

static ENetHost* create_host() {
    ENetHost* host = enet_host_create(nullptr, 1, 1, 0, 0);
    if (!host) {
        log_error("Could not create the network host");
        return nullptr;
    }
    enet_host_compress_with_range_coder(host);
    return host;
}

bool network_init() {
    if (network_host) return true; // a second call (test programs with several suites) keeps the host
    if (enet_initialize() != 0) {
        log_error("Could not initialise ENet");
        return false;
    }
    network_host = create_host();
    if (!network_host) return false;
    packet_handlers_init();
    return true;
}

// A new socket for the next attempt at a server that has just refused us. The server resends its
// farewell until it hears the acknowledgement; on the old socket a resend reaches the new attempt's
// peer slot and ends it, and that attempt acknowledges nothing, so it goes on for seconds. On a new
// port the resends go nowhere. The old host stays when no new one can be made.
static void renew_host() {
    ENetHost* fresh = create_host();
    if (!fresh) return;
    enet_host_destroy(network_host);
    network_host = fresh;
}

void network_dispatch(uint8_t id, std::span<const uint8_t> payload) {
    PacketHandler handler = packet_handlers[id];
    if (!handler) {
        log_error("Invalid packet id %i, length: %i", int(id), int(payload.size()));
        return;
    }
    if (packet_stages[id] == MESSAGE_MAP_LOADING && !map_transfer.map_loading) {
        log_debug("%s outside a map download, dropped", packet_name(id));
        return;
    }
    log_debug("Packet id %i", int(id));
    handler(payload);
}

void network_send(uint8_t id, const void* payload, size_t length) {
    if (!network_connection.peer) return;
    ENetPacket* packet = enet_packet_create(nullptr, length + 1, ENET_PACKET_FLAG_RELIABLE);
    if (!packet) log_alloc_failure(__func__, __LINE__);
    packet->data[0] = id;
    if (length) memcpy(packet->data + 1, payload, length);
    if (enet_peer_send(network_connection.peer, 0, packet) < 0) enet_packet_destroy(packet);
    network_connection.stats[0].outs += int32_t(length + 1);
    if (network_hooks.sent) network_hooks.sent(id, payload, length);
}

void network_local_state(NetworkLocalState* out) {
    const Player& pl = match.players[local_player.id];
    out->active = network_connection.logged_in && pl.alive && (pl.team == 0 || pl.team == 1);
    out->id = local_player.id;
    out->keys = pl.input_keys;
    out->fire = pl.input_fire;
    out->tool = pl.held_tool;
    memcpy(out->pos, pl.pos, sizeof out->pos);
    memcpy(out->orientation, pl.orientation, sizeof out->orientation);
    memcpy(out->block_color, pl.block_color, sizeof out->block_color);
}

void network_send_color() {
    if (!network_connection.connected) return;
    NetworkLocalState local = {};
    network_local_state(&local);
    PacketSetColor p = {local.id, local.block_color[2], local.block_color[1], local.block_color[0]};
    network_send_packet(p);
}

const char* network_disconnect_reason(uint32_t data) {
    switch (data) {
    case 1:
        return "Banned";
    case 2:
        return "Connection limit";
    case 3:
        return "Wrong protocol";
    case 4:
        return "Server full";
    case 5:
        return "Server shutdown";
    case 10:
        return "Kicked";
    case 20:
        return "Invalid name";
    default:
        return "Unknown";
    }
}

bool network_chat_custom_reason(const PacketChatMessage& p) {
    // The server's system lines to us are the reason it is about to give for dropping us.
    if (p.chat_type != CHAT_SYSTEM || p.player_id != CHAT_SERVER_ID) return false;
    char* reason = network_connection.custom_reason;
    size_t keep = strnlen(p.text, sizeof network_connection.custom_reason - 1);
    memcpy(reason, p.text, keep);
    reason[keep] = 0;
    return true;
}

void network_on_handshake_init(std::span<const uint8_t> payload) {
    if (network_connection.connected) network_send(PACKET_HANDSHAKE_RETURN, payload.data(), payload.size());
}

void network_on_version_get(std::span<const uint8_t>) {
    network_send_packet(protocol_version_send());
}

void network_on_ext_info(std::span<const uint8_t> payload) {
    PacketExtInfo p;
    if (packet_decode(payload, &p) != PACKET_OK) return;
    if (p.count == 0) {
        log_info("Server does not support extensions");
    } else {
        log_info("Server supports the following extensions:");
        for (int i = 0; i < p.count; i++) {
            if (p.entries[i].id >= EXTENSION_PACKETLESS_FIRST)
                log_info("Extension 0x%02X of version %i (which is packetless)", p.entries[i].id,
                         p.entries[i].version);
            else
                log_info("Extension 0x%02X of version %i", p.entries[i].id, p.entries[i].version);
        }
    }
    network_send_packet(protocol_client_ext_info());
}

void network_sync_local(NetworkSyncMemory* memory, const NetworkLocalState& local, float now,
                        void (*send)(uint8_t id, const void* payload, size_t length)) {
    uint8_t buffer[64];
    auto emit = [&](const auto& packet) {
        long length = packet_encode(packet, std::span<uint8_t>(buffer));
        if (send && length >= 0) send(packet.ID, buffer, size_t(length));
    };
    if (local.keys != memory->keys) {
        emit(PacketInputData{local.id, local.keys});
        memory->keys = local.keys;
    }
    // While sprinting a changed fire state waits until sprint is released.
    if (local.fire != memory->fire && !(local.keys & 0x80)) {
        emit(PacketWeaponInput{local.id, uint8_t(local.fire & 3)});
        memory->fire = local.fire;
    }
    if (local.tool != memory->tool) {
        emit(PacketSetTool{local.id, local.tool});
        memory->tool = local.tool;
    }
    float dx = local.pos[0] - memory->pos[0], dy = local.pos[1] - memory->pos[1],
          dz = local.pos[2] - memory->pos[2];
    if (now - memory->pos_time > 1.0f && dx * dx + dy * dy + dz * dz > 0.01f) {
        memcpy(memory->pos, local.pos, sizeof memory->pos);
        memory->pos_time = now;
        // World (x, height, z) goes out as store (x, z, 63 - height).
        emit(PacketPositionData{{local.pos[0], local.pos[2], 63.0f - local.pos[1]}});
    }
    const float* o = local.orientation;
    const float* m = memory->orientation;
    float dot = o[0] * m[0] + o[1] * m[1] + o[2] * m[2];
    // acos of a dot product just above 1 (rounding) is NaN and compares false: no change.
    if (now - memory->orientation_time > 0.008333334f && std::acos(dot) > 0.008726389f) {
        memory->orientation_time = now;
        memcpy(memory->orientation, local.orientation, sizeof memory->orientation);
        emit(PacketOrientationData{{o[0], o[2], -o[1]}});
    }
}

namespace {

bool address_end(char c) {
    return c == 0 || c == ':' || c == '/' || isspace(static_cast<unsigned char>(c));
}

bool host_name_char(char c) {
    return isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
}

} // namespace

bool network_parse_address(const char* address, char* host, size_t host_size, uint16_t* port) {
    const char* start = strstr(address, "oru://");
    if (!start) return false;
    const char* rest = start + 6;
    size_t length = 0;
    bool digits_only = true;
    for (; !address_end(rest[length]); length++) {
        if (!host_name_char(rest[length])) return false;
        digits_only = digits_only && isdigit(static_cast<unsigned char>(rest[length]));
    }
    // A host name starts with a letter or a digit ("-1" is neither a name nor a number).
    if (length == 0 || !isalnum(static_cast<unsigned char>(rest[0]))) return false;

    unsigned long port_value = NETWORK_DEFAULT_PORT;
    if (rest[length] == ':') {
        const char* digits = rest + length + 1;
        size_t n = 0;
        port_value = 0;
        for (; isdigit(static_cast<unsigned char>(digits[n])); n++) {
            port_value = port_value * 10 + unsigned(digits[n] - '0');
            // A port ENet would silently cut to 16 bits would reach some other service: refuse it.
            if (port_value > 65535) return false;
        }
        if (n == 0 || !address_end(digits[n]) || digits[n] == ':' || port_value == 0) return false;
    }
    *port = uint16_t(port_value);

    if (digits_only) {
        // The IPv4 address as one decimal number, lowest byte first; beyond 32 bits it names nothing.
        uint64_t value = 0;
        for (size_t i = 0; i < length; i++) {
            value = value * 10 + uint64_t(rest[i] - '0');
            if (value > 0xFFFFFFFFu) return false;
        }
        snprintf(host, host_size, "%u.%u.%u.%u", unsigned(value & 0xFF), unsigned(value >> 8 & 0xFF),
                 unsigned(value >> 16 & 0xFF), unsigned(value >> 24 & 0xFF));
        return true;
    }
    // A dotted address or a host name, resolved when connecting.
    if (length + 1 > host_size) return false;
    memcpy(host, rest, length);
    host[length] = 0;
    return true;
}

// Where the current connection went, for the second protocol version if the first is refused.
static char retry_host[256];
static uint16_t retry_port;

int network_connect_address(const char* address) {
    char host[256];
    uint16_t port;
    if (!network_parse_address(address, host, sizeof host, &port)) {
        log_error("Not a server address: %s (oru://host:port)", address);
        return 0;
    }
    snprintf(retry_host, sizeof retry_host, "%s", host);
    retry_port = port;
    log_info("Connecting to %s at port %i", host, int(port));
    if (network_connection.connected) network_disconnect();
    // The second protocol version is tried only when the server refuses the first (in
    // network_update); a server that does not answer would not answer the second either.
    if (network_connect(host, port, PROTOCOL_VERSION_FIRST)) return 1;
    network_connection.connected = false;
    return 0;
}

int network_connect(const char* host, uint16_t port, uint32_t version) {
    if (!network_host) return 0;
    ENetAddress address;
    if (enet_address_set_host(&address, host) < 0) {
        log_error("Could not resolve %s", host);
        return 0;
    }
    address.port = port;
    ENetPeer* peer = enet_host_connect(network_host, &address, 1, version);
    // A new attempt starts a new connection: statistics, reason, login and sync memory all reset.
    network_connection = NetworkConnection{};
    network_connection.peer = peer;
    snprintf(network_connection.address, sizeof network_connection.address, "oru://%s:%u", host,
             unsigned(port));
    round_clear(); // the rounds of another server (or of an earlier visit) end with it
    if (!peer) return 0;

    ConnectWait answer = wait_for_connect(&peer, &address, version, host);
    if (answer != CONNECT_ANSWERED) {
        if (answer == CONNECT_CANCELLED)
            log_info("Connecting to %s at port %i cancelled", host, int(port));
        else
            center_message_show("No response", NETWORK_RED, 3.0f);
        if (peer) enet_peer_reset(peer);
        network_connection.peer = nullptr;
        return 0;
    }
    network_connection.peer = peer;
    network_connection.packets_received = 0;
    network_connection.connected = true;
    network_connection.stats_time = network_now();
    network_connection.version = version;
    network_connection.heard_ms = enet_time_get();
    // A server refuses a protocol version within the first second; the frames go on meanwhile.
    network_connection.trial_until = network_connection.stats_time + 1.0f;
    return 1;
}

void network_disconnect() {
    ENetPeer* peer = network_connection.peer;
    network_connection.connected = false;
    network_connection.logged_in = false;
    if (!peer || !network_host) return;
    enet_peer_disconnect(peer, 0);
    ENetEvent event;
    for (;;) {
        int result = enet_host_service(network_host, &event, 3000);
        if (result <= 0) {
            enet_peer_reset(peer);
            break;
        }
        if (event.type == ENET_EVENT_TYPE_RECEIVE) {
            enet_packet_destroy(event.packet);
            continue;
        }
        if (event.type == ENET_EVENT_TYPE_DISCONNECT) break;
    }
    network_connection.peer = nullptr;
}

LogQuota network_log_quota = {100, 10.0, nullptr, "the server"};

int network_update() {
    NetworkConnection& c = network_connection;
    float now = network_now();
    log_quota_flush(&network_log_quota);
    if (c.connected && now - c.stats_time >= 1.0f) {
        memmove(&c.stats[1], &c.stats[0], sizeof(NetworkStat) * (NETWORK_STATS_SAMPLES - 1));
        c.stats[0] = NetworkStat{0, 0, c.peer ? int32_t(c.peer->roundTripTime) : 0};
        c.stats_time = now;
    }
    if (c.connected && network_host) {
        if (c.peer) c.heard_ms = c.peer->lastReceiveTime;
        ENetEvent event;
        while (c.connected && enet_host_service(network_host, &event, 0) > 0) {
            if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
                // ENet reports its own time-out as a disconnect with data 0: a server that went
                // silent first has frozen or vanished rather than said goodbye.
                bool silent = event.data == 0 && !c.custom_reason[0] &&
                              enet_uint32(enet_time_get() - c.heard_ms) >= NETWORK_SILENCE_MS;
                const char* reason = c.custom_reason[0] ? c.custom_reason
                                     : silent           ? "Connection timed out"
                                                        : network_disconnect_reason(event.data);
                // Disconnect data 3, "Wrong protocol": the server does not speak this version.
                bool refused_first =
                    event.data == 3 && now < c.trial_until && c.version == PROTOCOL_VERSION_FIRST;
                center_message_show(reason, NETWORK_RED, 10.0f);
                log_error("server disconnected! reason: %s", reason);
                c.connected = false;
                c.logged_in = false;
                c.peer = nullptr;
                // Refused in the first second: the same server with the second protocol version.
                if (refused_first && retry_host[0]) {
                    renew_host();
                    if (network_connect(retry_host, retry_port, PROTOCOL_VERSION_SECOND)) continue;
                }
                if (network_hooks.show_server_list) network_hooks.show_server_list();
                return 0;
            }
            if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                ENetPacket* packet = event.packet;
                c.stats[0].ins += int32_t(packet->dataLength);
                // What a server's messages make us log comes out of a quota: a hostile server must not
                // be able to fill the disk with chat lines or bad messages.
                log_quota_begin(&network_log_quota);
                if (packet->dataLength > 0) {
                    network_dispatch(packet->data[0],
                                     std::span<const uint8_t>(packet->data + 1, packet->dataLength - 1));
                    if (network_hooks.received)
                        network_hooks.received(std::span<const uint8_t>(packet->data, packet->dataLength));
                } else
                    log_error("Empty packet dropped");
                log_quota_end();
                c.packets_received++;
                enet_packet_destroy(packet);
            }
        }
    }
    if (c.logged_in) {
        NetworkLocalState local = {};
        network_local_state(&local);
        if (local.active) network_sync_local(&c.sync, local, now, send_if_connected);
    }
    return 1;
}
