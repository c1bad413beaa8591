// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary messages from one client to the practice server's message handling, in the stage
// the input's first byte picks (handshake, lobby or playing), followed by one game update.
#include "server.h"

#include <cstring>

namespace {

Server* start_server() {
    static Server server;
    static bool ready = [] {
        server.options = ServerOptions{};
        server.options.seeded = true;
        server.options.seed = 7;
        server.options.http = false;
        server.options.lan = false;
        if (!server_world_load(&server) || enet_initialize() != 0) abort();
        server.host = enet_host_create(nullptr, 4, 1, 0, 0);
        if (!server.host) abort();
        return true;
    }();
    (void)ready;
    return &server;
}

// A peer that never connects: what the server queues for it is refused and dropped.
ENetPeer* dummy_peer(Server* server) {
    static ENetPeer* peer = [server] {
        ENetAddress address;
        enet_address_set_host(&address, "127.0.0.1");
        address.port = 9;
        return enet_host_connect(server->host, &address, 1, 3);
    }();
    return peer;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    Server* server = start_server();
    Client* client = &server->clients[0];
    *client = Client{};
    client->peer = dummy_peer(server);
    client->id = 0;
    client->version = 3;
    snprintf(client->address, sizeof client->address, "127.0.0.1:9");
    static const ClientStage STAGES[] = {STAGE_HANDSHAKE, STAGE_MAP_OFFERED, STAGE_LOBBY, STAGE_PLAYING};
    ClientStage stage = STAGES[data[0] % 4];
    client->stage = stage == STAGE_PLAYING ? STAGE_LOBBY : stage;
    client->stage_time = server_time();
    client->offered_crc = server_world_snapshot(server)->crc;
    if (stage == STAGE_PLAYING) {
        snprintf(client->name, sizeof client->name, "Deuce");
        client->team = int8_t(data[0] >> 2 & 1);
        client->weapon = uint8_t(data[0] >> 3) % 3;
        server_game_spawn(server, client);
    }

    // Messages: a length byte, then that many bytes (id first).
    for (size_t at = 1; at < size && client->stage != STAGE_FREE;) {
        size_t length = data[at++];
        if (length > size - at) length = size - at;
        if (length > 0) server_game_receive(server, client, data + at, length);
        at += length;
    }
    server_game_update(server, server_time());

    if (client->stage != STAGE_FREE) server_game_disconnected(server, client);
    for (Client& c : server->clients) c = Client{};
    server->grenade_count = 0;
    return 0;
}
