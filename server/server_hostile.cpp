// SPDX-License-Identifier: GPL-3.0-or-later
// server_hostile.cpp -- a server that lies: for soak tests of the client, a share of what goes to
// clients in the game is damaged, and now and then something no honest server sends is added
#include "server.h"

#include "core/log.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace {

struct Hostile {
    bool on = false;
    int rate = 0; // percent of messages damaged, and the chance of an injection per interval
    std::mt19937 random;
    double next_injection = 0;
    double next_report = 0;
    long damaged = 0, injected = 0;
    bool sending = false; // an injection is going out: its own messages are not damaged again
};
Hostile hostile;

constexpr double INJECTION_INTERVAL = 0.25; // seconds
constexpr double REPORT_INTERVAL = 10.0;
constexpr size_t MAP_PIECE = 8192;

uint32_t roll(uint32_t n) {
    return n ? hostile.random() % n : 0;
}

bool in_game(const Client& client) {
    return client.stage >= STAGE_LOBBY && client.peer; // bots have no connection to damage
}

void send_raw(Client* client, uint8_t id, const std::vector<uint8_t>& payload) {
    hostile.sending = true;
    server_send(client, id, payload.data(), payload.size());
    hostile.sending = false;
}

std::vector<uint8_t> random_bytes(size_t n) {
    std::vector<uint8_t> bytes(n);
    for (uint8_t& b : bytes) b = uint8_t(hostile.random());
    return bytes;
}

void put_float(std::vector<uint8_t>& bytes, size_t at, float value) {
    if (at + 4 <= bytes.size()) memcpy(&bytes[at], &value, 4);
}

// One kind of damage to a message's payload; the id may change too.
void damage(uint8_t* id, std::vector<uint8_t>& bytes) {
    switch (roll(7)) {
    case 0: // bit flips
        for (uint32_t n = 1 + roll(8); n > 0 && !bytes.empty(); n--)
            bytes[roll(uint32_t(bytes.size()))] ^= uint8_t(1u << roll(8));
        break;
    case 1: // cut short
        bytes.resize(roll(uint32_t(bytes.size() + 1)));
        break;
    case 2: { // longer than its layout
        std::vector<uint8_t> more = random_bytes(1 + roll(64));
        bytes.insert(bytes.end(), more.begin(), more.end());
        break;
    }
    case 3: // an id no message has
        *id = uint8_t(35 + roll(221));
        if (*id == PACKET_EXT_INFO || *id == PACKET_PLAYER_PROPERTIES) *id = 200;
        break;
    case 4: { // an id that belongs to another stage of the connection
        static const uint8_t OTHER_STAGE[] = {PACKET_MAP_START,      PACKET_MAP_CHUNK,   PACKET_STATE_DATA,
                                              PACKET_HANDSHAKE_INIT, PACKET_VERSION_GET, PACKET_EXT_INFO};
        *id = OTHER_STAGE[roll(sizeof OTHER_STAGE)];
        break;
    }
    case 5: // most messages name a player first: one that cannot exist
        if (!bytes.empty()) bytes[0] = uint8_t(SERVER_PLAYER_LIMIT + roll(256 - SERVER_PLAYER_LIMIT));
        break;
    default: { // positions and directions that are no numbers or far outside the world
        static const float VALUES[] = {
            1e30f, -1e30f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
            -0.0f, 3.4e38f};
        for (uint32_t n = 1 + roll(4); n > 0 && bytes.size() >= 5; n--)
            put_float(bytes, 1 + 4 * roll(uint32_t((bytes.size() - 1) / 4)), VALUES[roll(6)]);
        break;
    }
    }
}

// Something no honest server sends to a client in the game.
void inject(Server* server, Client* client) {
    hostile.injected++;
    switch (roll(6)) {
    case 0: { // the map again, in the middle of the game
        const MapSnapshot* map = server_world_snapshot(server);
        uint32_t size = uint32_t(map->size);
        send_raw(client, PACKET_MAP_START, std::vector<uint8_t>((uint8_t*)&size, (uint8_t*)&size + 4));
        for (size_t at = 0; at < map->size; at += MAP_PIECE) {
            size_t n = std::min(MAP_PIECE, map->size - at);
            send_raw(client, PACKET_MAP_CHUNK, std::vector<uint8_t>(map->data + at, map->data + at + n));
        }
        hostile.sending = true;
        server_game_send_state(server, client);
        hostile.sending = false;
        log_info("Hostile: player %u gets the map again", client->id);
        break;
    }
    case 1: { // a map of 4 GiB, of which some garbage arrives, then the game goes on
        uint32_t size = 0xFFFFFFFFu;
        send_raw(client, PACKET_MAP_START, std::vector<uint8_t>((uint8_t*)&size, (uint8_t*)&size + 4));
        for (uint32_t n = roll(4); n > 0; n--) send_raw(client, PACKET_MAP_CHUNK, random_bytes(MAP_PIECE));
        hostile.sending = true;
        server_game_send_state(server, client);
        hostile.sending = false;
        log_info("Hostile: player %u is told of a 4 GiB map", client->id);
        break;
    }
    case 2: { // a chat line of 10 kB with control bytes and escape sequences in it
        std::vector<uint8_t> line = {uint8_t(roll(40)), uint8_t(roll(4))};
        std::vector<uint8_t> text = random_bytes(10000);
        for (size_t i = 0; i + 4 < text.size(); i += 97) memcpy(&text[i], "\x1b[2J", 4);
        line.insert(line.end(), text.begin(), text.end());
        send_raw(client, PACKET_CHAT_MESSAGE, line);
        break;
    }
    case 3: // an unknown id with a random payload
        send_raw(client, uint8_t(100 + roll(156)), random_bytes(roll(300)));
        break;
    case 4: // a message of another stage
        send_raw(client, roll(2) ? PACKET_MAP_CHUNK : PACKET_HANDSHAKE_INIT, random_bytes(roll(64)));
        break;
    default: // any known message with random contents
        send_raw(client, uint8_t(roll(31)), random_bytes(roll(80)));
        break;
    }
}

} // namespace

void server_hostile_start(uint32_t seed, int rate) {
    hostile = Hostile{};
    hostile.on = true;
    hostile.rate = rate;
    hostile.random.seed(seed);
    log_warn("Hostile mode (seed %u): %d %% of the messages to clients in the game are damaged", seed, rate);
}

bool server_hostile_send(Client* client, uint8_t id, const void* payload, size_t length) {
    if (!hostile.on || hostile.sending || !in_game(*client) || roll(100) >= uint32_t(hostile.rate))
        return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(payload);
    std::vector<uint8_t> damaged(bytes, bytes + length);
    damage(&id, damaged);
    hostile.damaged++;
    send_raw(client, id, damaged);
    return true;
}

void server_hostile_update(Server* server, double now) {
    if (!hostile.on || now < hostile.next_injection) return;
    hostile.next_injection = now + INJECTION_INTERVAL;
    for (Client& client : server->clients)
        if (in_game(client) && roll(100) < uint32_t(hostile.rate)) inject(server, &client);
    if (now >= hostile.next_report) {
        hostile.next_report = now + REPORT_INTERVAL;
        log_info("Hostile: %ld messages damaged, %ld injected so far", hostile.damaged, hostile.injected);
    }
}

void server_hostile_stop() {
    if (hostile.on)
        log_info("Hostile: %ld messages damaged, %ld injected in all", hostile.damaged, hostile.injected);
}
