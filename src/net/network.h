// SPDX-License-Identifier: GPL-3.0-or-later
// network.h -- the connection to a game server: send, receive, dispatch, state sync and the map download
#pragma once

#include "core/log.h"
#include "sim/protocol.h"

#include <cstddef>
#include <cstdint>
#include <span>

typedef struct _ENetHost ENetHost;
typedef struct _ENetPeer ENetPeer;

constexpr uint16_t NETWORK_DEFAULT_PORT = 32887;
constexpr int NETWORK_STATS_SAMPLES = 40;
constexpr size_t MAP_BUFFER_STEP = 1048576; // the compressed and inflated map buffers grow by 1 MiB

/// A received message's handler: the payload after the id byte.
using PacketHandler = void (*)(std::span<const uint8_t> payload);

/// When a received message takes effect.
enum MessageStage : uint8_t {
    MESSAGE_ANY_TIME,    // whenever it arrives
    MESSAGE_MAP_LOADING, // only between PacketMapStart and PacketStateData; dropped otherwise
};

/// One message id the client accepts from the server: when it counts and its handler. The table of them
/// is in network_events.cpp; its record's decoder holds the length rules.
struct ClientMessage {
    uint8_t id;
    MessageStage stage;
    PacketHandler handle;
};

/// One slot per id byte; empty slots are ids the server must not send. Filled by packet_handlers_init
/// from the client's message table; a test may put its own handler into a slot.
extern PacketHandler packet_handlers[256];
/// The stage rule of each slot, filled with the handlers.
extern MessageStage packet_stages[256];

/// Traffic of one second.
struct NetworkStat {
    int32_t outs;     // bytes sent, id bytes included
    int32_t ins;      // bytes received (ENet packet lengths)
    int32_t avg_ping; // the peer's mean round trip in ms at the start of the second
};

/// What the state sync last sent, so that only changes go out.
struct NetworkSyncMemory {
    uint8_t keys;
    uint8_t fire;
    uint8_t tool;
    float pos[3]; // world
    float pos_time;
    float orientation[3]; // world
    float orientation_time;
};

/// Connection lifetime: reset at every connect attempt.
struct NetworkConnection {
    ENetPeer* peer;
    bool connected;         // the ENet connection is established; every send checks it
    bool logged_in;         // the server created the local player; the state sync runs
    char custom_reason[17]; // from a system line of player 255; replaces the coded disconnect reason
    NetworkStat stats[NETWORK_STATS_SAMPLES]; // newest first
    float stats_time;                         // when sample 0 began
    uint32_t packets_received;
    NetworkSyncMemory sync;
    uint32_t version;  // the protocol version of this connection
    float trial_until; // until then a disconnect may be the server refusing `version`
    uint32_t heard_ms; // ENet's clock when the server last acknowledged anything (pings included)
    char address[64];  // "oru://host:port" of this connection
};

/// After this long without a word from the server, a disconnect without a reason is its time-out.
constexpr uint32_t NETWORK_SILENCE_MS = 2000;

/// How long a connection attempt waits for the server's answer before "No response".
constexpr uint32_t NETWORK_CONNECT_WAIT_MS = 2500;
/// The wait the next attempts use: NETWORK_CONNECT_WAIT_MS. Test programs, whose scripted servers
/// share a loaded machine, wait longer.
extern uint32_t network_connect_wait_ms;

/// Map lifetime: one download, from PacketMapStart to PacketStateData.
struct MapTransfer {
    uint8_t* compressed_map; // owned; grows in MAP_BUFFER_STEP steps
    size_t compressed_map_capacity;
    size_t compressed_map_size; // bytes received so far
    uint32_t map_expected_size; // from PacketMapStart, for the loading bar
    bool map_cached;            // loaded from the cache: nothing to inflate at the end
    bool map_loading;           // between PacketMapStart and PacketStateData
    bool map_announced;         // the map start named the map by checksum: it may go into the cache
    uint32_t map_checksum;      // CRC-32 of the VXL bytes, as announced
};

/// Process lifetime: the client host, created by network_init.
extern ENetHost* network_host;
/// The log lines the server's messages may cause: 100 per 10 s, the rest summed up in one line.
extern LogQuota network_log_quota;
extern NetworkConnection network_connection;
extern MapTransfer map_transfer;

/// The local player as the state sync sees it (world axes).
struct NetworkLocalState {
    bool active; // logged in as a living team member: false skips the sync
    uint8_t id;
    uint8_t keys; // movement bits; bit 7 sprint
    uint8_t fire; // fire bits
    uint8_t tool;
    float pos[3];
    float orientation[3];
    uint8_t block_color[3]; // red, green, blue
};

/// Fills the local player's state for the sync and for network_send_color.
void network_local_state(NetworkLocalState* out);

/// What the connection needs from the screens above it. Any slot may be null; the application sets them.
struct NetworkHooks {
    /// The server dropped us: back to the server list.
    void (*show_server_list)();
    /// The server asks for the team choice (a new map, a first join).
    void (*show_team_selection)();
    /// Seconds on the game clock; null means window_time (tests without a window set their own).
    float (*clock)();
    /// Sees every received message (id byte first) after its handler ran: the demo recorder.
    void (*received)(std::span<const uint8_t> message);
    /// Sees every message sent (the id, then the payload).
    void (*sent)(uint8_t id, const void* payload, size_t length);
    /// Called about every 16 ms while a connection attempt waits for the server's answer (host and
    /// port as given), so that the window can show that it is connecting and keep drawing; false
    /// cancels the attempt. Null: the attempt simply waits.
    bool (*connect_wait)(const char* host, uint16_t port);
};
extern NetworkHooks network_hooks;

constexpr uint32_t NETWORK_RED = 0x0000FF;

/// Initialises ENet, creates the client host (1 peer, 1 channel, no limits, range coder) and fills the
/// handler table. False (logged) when ENet cannot start. Once it has a host, a call keeps it.
bool network_init();

/// Fills every slot of the received-id table from the client's message table (network_events.cpp).
void packet_handlers_init();

/// Runs the handler of `id` on `payload`, or logs "Invalid packet id %i, length: %i" for an empty slot;
/// a message outside its stage is dropped.
void network_dispatch(uint8_t id, std::span<const uint8_t> payload);

/// Logs a received message that ends inside its layout; it is dropped.
void network_log_short(uint8_t id, size_t length);

/// Decodes a received payload; a payload shorter than its layout is logged as an error. True when the
/// record is filled and the message should take effect.
template <class P>
bool packet_read(std::span<const uint8_t> payload, P* out) {
    PacketStatus status = packet_decode(payload, out);
    if (status == PACKET_SHORT) network_log_short(P::ID, payload.size());
    return status == PACKET_OK;
}

/// Queues one reliable message (id byte + payload) on channel 0 and counts it in the statistics.
/// Callers check network_connection.connected first.
void network_send(uint8_t id, const void* payload, size_t length);

/// Encodes and sends a record, only while connected.
template <class P>
void network_send_packet(const P& packet) {
    uint8_t buffer[PACKET_SEND_BUFFER];
    long length = packet_encode(packet, std::span<uint8_t>(buffer));
    if (length >= 0 && network_connection.connected) network_send(P::ID, buffer, size_t(length));
}

/// Sends PacketSetColor with the local player's block colour, only while connected.
void network_send_color();

/// Parses a server address ("oru://host[:port]": a host name or dotted address, resolved, or the
/// address as one decimal 32-bit number; port 1-65535, default 32887) and connects with protocol
/// version 3 (version 4 follows only when the server refuses 3). 1 connected, 0 failed.
int network_connect_address(const char* address);

/// Parsed form of a server address; false when there is no "oru://", the host is empty, not a name or
/// a number beyond 32 bits, or the port is empty, not a number, 0 or above 65535.
bool network_parse_address(const char* address, char* host, size_t host_size, uint16_t* port);

/// One connection attempt with `version` as the connect data: waits 2.5 s for the server. 1 connected,
/// 0 failed. For one second after that the server may still refuse the version; the frame loop goes
/// on meanwhile, and network_update tries the second version when the first is refused.
int network_connect(const char* host, uint16_t port, uint32_t version);

/// Orderly disconnect: waits up to 3 s per event for the server to confirm.
void network_disconnect();

/// Services the connection once (never blocks): statistics, received messages, the local state sync,
/// and the dirty chunks to the workers. 0 when the server disconnected us during this call, else 1.
int network_update();

/// Text of an ENet disconnect data value ("Banned", ..., "Unknown").
const char* network_disconnect_reason(uint32_t data);

/// The local state sync: sends the changes of `local` against `memory` through `send` (null: nothing
/// is sent, the memory still advances), at time `now` in seconds.
void network_sync_local(NetworkSyncMemory* memory, const NetworkLocalState& local, float now,
                        void (*send)(uint8_t id, const void* payload, size_t length));

/// Cache file of a map checksum: "cache/%02X%02X%02X%02X.vxl", lowest byte first.
void network_cache_path(uint32_t checksum, char* out, size_t size);

/// The first buffer size the inflate tries for a compressed map of this size.
size_t network_inflate_estimate(size_t compressed_size);

/// At most this many bytes of maps stay in cache/; the oldest go first.
constexpr size_t MAP_CACHE_LIMIT = 64u << 20;

/// Keeps a downloaded map in cache/ under its checksum, after removing the oldest cached maps that
/// would push the folder past MAP_CACHE_LIMIT. Written to a temporary name and renamed, so a reader
/// never sees half a map. False when it could not be written (the game goes on without it).
bool network_cache_store(uint32_t checksum, const uint8_t* vxl, size_t size);

/// On the background thread: network_cache_store when the bytes' CRC-32 is the checksum, then frees
/// them (malloc'ed; ownership passes here).
void network_cache_later(uint32_t checksum, uint8_t* vxl, size_t size);

/// Map part of PacketStateData: inflates the downloaded map into the world (or keeps the old map when
/// the data is corrupt) and ends the download. Called by the state-data handler after the game part.
void network_map_finish();

/// Inflates zlib data into a buffer sized from an estimate and doubled while too small (up to 128
/// MiB). Returns the bytes (caller frees) and their count, or null when the data is corrupt.
uint8_t* network_inflate(std::span<const uint8_t> compressed, size_t* out_size);

/// Handlers owned by the connection, named by the client's message table.
void network_on_map_start(std::span<const uint8_t> payload);
void network_on_map_chunk(std::span<const uint8_t> payload);
void network_on_handshake_init(std::span<const uint8_t> payload);
void network_on_version_get(std::span<const uint8_t> payload);
void network_on_ext_info(std::span<const uint8_t> payload);
/// For a chat handler of the game layer: a system line of player 255 becomes the custom disconnect
/// reason (its first 16 characters) and must not be shown; true when that is the case.
bool network_chat_custom_reason(const PacketChatMessage& p);
