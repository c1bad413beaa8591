// server_game.cpp -- what the server does with each client and each message
#include "server.h"

#include "core/log.h"
#include "server_wire.h"

#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr double WORLD_UPDATE_INTERVAL = 0.1; // about 10 updates a second
constexpr double HANDSHAKE_TIMEOUT = 10.0;    // seconds to answer the opening queries
constexpr size_t MAP_CHUNK_SIZE = 8192;       // bytes of the compressed map per message
constexpr int BAD_MESSAGES_LOGGED = 20;       // per client; later ones are only counted
constexpr int BAD_MESSAGE_LIMIT = 200;        // a client this broken is disconnected
constexpr size_t NAME_LENGTH = 19;            // what the client keeps of a name
constexpr size_t CHAT_LENGTH = 255;

// Sender id of the server's own chat lines. Not 255: the client keeps a system line from 255 as the
// reason for a coming disconnect instead of showing it.
constexpr uint8_t SYSTEM_SENDER = 0;

// ---- Drops and their accounting ----

void reject(Server* server, Client* client, const char* message, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

void reject(Server* server, Client* client, const char* message, const char* format, ...) {
    client->bad_messages++;
    if (client->bad_messages <= BAD_MESSAGES_LOGGED) {
        char why[160];
        va_list args;
        va_start(args, format);
        vsnprintf(why, sizeof why, format, args);
        va_end(args);
        log_warn("Player %u: %s dropped: %s", client->id, message, why);
        if (client->bad_messages == BAD_MESSAGES_LOGGED)
            log_warn("Player %u: further bad messages are dropped without a log line", client->id);
    }
    if (client->bad_messages >= BAD_MESSAGE_LIMIT) {
        // The client shows this line as the reason when the disconnect arrives.
        const char reason[] = "\xFF\x02"
                              "Bad messages";
        server_send(client, ID_CHAT_MESSAGE, reason, sizeof reason);
        server_kick(server, client, DISCONNECT_KICKED, "too many bad messages");
    }
}

// ---- Small helpers ----

// Text up to the first NUL or the payload end, printable ASCII only, cut to `limit` characters.
size_t clean_text(const uint8_t* text, size_t length, size_t limit, char* out) {
    size_t n = 0;
    for (size_t i = 0; i < length && text[i] && n < limit; i++)
        if (text[i] >= 32 && text[i] < 127) out[n++] = char(text[i]);
    out[n] = 0;
    return n;
}

bool name_taken(Server* server, const Client* self, const char* name) {
    for (const Client& other : server->clients)
        if (&other != self && other.stage == STAGE_PLAYING && strcmp(other.name, name) == 0) return true;
    return false;
}

const char* team_label(Server* server, int8_t team) {
    return team == 0 || team == 1 ? server->options.team_name[team] : "Spectator";
}

void send_system_line(Client* client, const char* text) {
    Payload p;
    p.u8(SYSTEM_SENDER);
    p.u8(CHAT_SYSTEM);
    p.text(text);
    server_send(client, ID_CHAT_MESSAGE, p.bytes, p.length);
}

void spawn_position(Server* server, int8_t team, float out[3]) {
    server->random = server->random * 1103515245u + 12345u;
    int spread = int(server->random >> 16 & 127);
    int x = team == 0 ? 64 + spread % 64 : team == 1 ? 384 + spread % 64 : 256;
    int y = 192 + spread;
    int surface = server_world_surface(server, x, y);
    out[0] = float(x) + 0.5f;
    out[1] = float(y) + 0.5f;
    // A standing player's position is about 2.25 blocks above its feet; spectators float higher.
    out[2] = float(surface) - (team == 0 || team == 1 ? 2.4f : 12.0f);
    if (out[2] < -20.0f) out[2] = -20.0f;
}

// ---- Outgoing messages built from a client's state ----

void send_existing_player(Client* to, const Client* player) {
    Payload p;
    p.u8(player->id);
    p.s8(player->team);
    p.u8(player->weapon);
    p.u8(player->tool);
    p.u32(0); // score
    p.color(player->color);
    p.text(player->name);
    server_send(to, ID_EXISTING_PLAYER, p.bytes, p.length);
}

void broadcast_create_player(Server* server, const Client* player) {
    Payload p;
    p.u8(player->id);
    p.u8(player->weapon);
    p.s8(player->team);
    p.f32(player->pos[0]);
    p.f32(player->pos[1]);
    p.f32(player->pos[2]);
    p.text(player->name);
    server_broadcast(server, STAGE_LOBBY, nullptr, ID_CREATE_PLAYER, p.bytes, p.length);
}

void send_state_data(Server* server, Client* client) {
    const ServerOptions& o = server->options;
    const Objectives& obj = server->objectives;
    Payload p;
    p.u8(client->id);
    p.color(o.fog_color);
    p.color(o.team_color[0]);
    p.color(o.team_color[1]);
    for (int team = 0; team < 2; team++) {
        char field[10] = {};
        memcpy(field, o.team_name[team], strnlen(o.team_name[team], 10));
        p.raw(field, 10);
    }
    p.u8(o.mode);
    if (o.mode == SERVER_MODE_CTF) {
        p.u8(0);  // team 0 score
        p.u8(0);  // team 1 score
        p.u8(10); // capture limit
        p.u8(0);  // no intel carried
        for (int team = 0; team < 2; team++) p.vec3(obj.intel[team]);
        for (int team = 0; team < 2; team++) p.vec3(obj.base[team]);
    } else {
        p.u8(obj.territory_count);
        for (int i = 0; i < 16; i++) {
            p.vec3(obj.territory[i]);
            p.s8(obj.territory_owner[i]);
        }
    }
    server_send(client, ID_STATE_DATA, p.bytes, p.length);
}

// The map, the game state and the players already in: after this the client shows its team screen.
void send_world(Server* server, Client* client) {
    const MapSnapshot* map = server_world_snapshot(server);
    Payload start;
    start.u32(uint32_t(map->size));
    start.u32(map->crc);
    start.text(server->map_name);
    server_send(client, ID_MAP_START, start.bytes, start.length);
    for (size_t offset = 0; offset < map->size; offset += MAP_CHUNK_SIZE) {
        size_t piece = map->size - offset < MAP_CHUNK_SIZE ? map->size - offset : MAP_CHUNK_SIZE;
        server_send(client, ID_MAP_CHUNK, map->data + offset, piece);
    }
    send_state_data(server, client);
    for (const Client& other : server->clients)
        if (other.stage == STAGE_PLAYING) send_existing_player(client, &other);
    client->stage = STAGE_LOBBY;
    client->stage_time = server_time();
    log_info("Player %u: sent map '%s' (%zu bytes compressed, crc32 0x%08X) and state", client->id,
             server->map_name, map->size, map->crc);
    char welcome[96];
    snprintf(welcome, sizeof welcome, "Welcome to the Gravelwing practice server, map %s", server->map_name);
    send_system_line(client, welcome);
}

// ---- Handlers, one per message a client may send ----

using Handler = void (*)(Server* server, Client* client, const uint8_t* payload, size_t length);

// True when the id byte at payload[0] is the sender's own; otherwise the message is rejected.
bool own_id(Server* server, Client* client, const char* message, const uint8_t* payload) {
    if (payload[0] == client->id) return true;
    reject(server, client, message, "names player %u", payload[0]);
    return false;
}

void on_handshake_return(Server* server, Client* client, const uint8_t* payload, size_t length) {
    if (length != sizeof client->challenge || memcmp(payload, client->challenge, length) != 0) {
        server_kick(server, client, DISCONNECT_WRONG_PROTOCOL, "wrong handshake answer");
        return;
    }
    log_info("Player %u: handshake answered", client->id);
    send_world(server, client);
}

void on_version_send(Server*, Client* client, const uint8_t* payload, size_t length) {
    char text[64];
    clean_text(payload + 4, length - 4, sizeof text - 1, text);
    char letter = payload[0] >= 32 && payload[0] < 127 ? char(payload[0]) : '?';
    log_info("Player %u runs client '%c' %u.%u.%u \"%s\"", client->id, letter, payload[1], payload[2],
             payload[3], text);
    client->version_answered = true;
}

void on_ext_info(Server* server, Client* client, const uint8_t* payload, size_t length) {
    size_t count = payload[0];
    if (length != 1 + 2 * count) {
        reject(server, client, "ExtInfo", "%zu bytes for %zu extensions", length, count);
        return;
    }
    for (size_t i = 0; i < count; i++)
        log_debug("Player %u supports extension 0x%02X version %u", client->id, payload[1 + 2 * i],
                  payload[2 + 2 * i]);
    client->ext_answered = true;
}

void on_map_cached(Server*, Client* client, const uint8_t* payload, size_t) {
    log_info("Player %u: map %s in its cache", client->id, payload[0] ? "found" : "not");
}

void on_join(Server* server, Client* client, const uint8_t* payload, size_t length) {
    if (!own_id(server, client, "join request", payload)) return;
    int8_t team = int8_t(payload[1]);
    if (team < -1 || team > 1) {
        reject(server, client, "join request", "team %d", team);
        return;
    }
    if (payload[2] > 2) {
        reject(server, client, "join request", "weapon %u", payload[2]);
        return;
    }
    char name[NAME_LENGTH + 1];
    if (clean_text(payload + 11, length - 11, NAME_LENGTH, name) == 0)
        snprintf(name, sizeof name, "Player%u", client->id);
    // Names tell players apart in chat and on the scoreboard; a taken one gets a number appended.
    char base[NAME_LENGTH + 1];
    strcpy(base, name);
    for (int attempt = 1; name_taken(server, client, name); attempt++) {
        char suffix[8];
        int n = snprintf(suffix, sizeof suffix, "#%d", attempt);
        snprintf(name, sizeof name, "%.*s%s", int(NAME_LENGTH) - n, base, suffix);
    }
    strcpy(client->name, name);
    client->team = team;
    client->weapon = payload[2];
    client->tool = 2; // everyone spawns holding the gun
    client->color[0] = payload[10];
    client->color[1] = payload[9];
    client->color[2] = payload[8];
    client->input_keys = 0;
    client->input_fire = 0;
    spawn_position(server, team, client->pos);
    client->orientation[0] = team == 0 ? 1.0f : -1.0f;
    client->orientation[1] = 0;
    client->orientation[2] = 0;
    client->stage = STAGE_PLAYING;
    client->stage_time = server_time();
    log_info("Player %u joined as '%s' on team %s with weapon %u at (%.1f, %.1f, %.1f)", client->id,
             client->name, team_label(server, team), client->weapon, double(client->pos[0]),
             double(client->pos[1]), double(client->pos[2]));
    broadcast_create_player(server, client);
    // Creating a player resets its colour on every client; the chosen one follows.
    Payload color;
    color.u8(client->id);
    color.color(client->color);
    server_broadcast(server, STAGE_LOBBY, client, ID_SET_COLOR, color.bytes, color.length);
}

bool finite3(const float v[3]) {
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

void on_position(Server* server, Client* client, const uint8_t* payload, size_t) {
    float pos[3];
    read_vec3(payload, pos);
    // Players stand up to a few blocks above the top layer and never beyond the edges.
    if (!finite3(pos) || pos[0] < 0 || pos[0] > 512 || pos[1] < 0 || pos[1] > 512 || pos[2] < -16 ||
        pos[2] > 64) {
        reject(server, client, "PositionData", "position (%g, %g, %g) outside the map", double(pos[0]),
               double(pos[1]), double(pos[2]));
        return;
    }
    memcpy(client->pos, pos, sizeof pos);
}

void on_orientation(Server* server, Client* client, const uint8_t* payload, size_t) {
    float dir[3];
    read_vec3(payload, dir);
    float length2 = dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2];
    if (!finite3(dir) || length2 < 1e-6f || length2 > 4.0f) {
        reject(server, client, "OrientationData", "not a direction");
        return;
    }
    memcpy(client->orientation, dir, sizeof dir);
}

void on_input(Server* server, Client* client, const uint8_t* payload, size_t length) {
    if (!own_id(server, client, "InputData", payload)) return;
    client->input_keys = payload[1];
    server_broadcast(server, STAGE_LOBBY, client, ID_INPUT_DATA, payload, length);
}

void on_weapon_input(Server* server, Client* client, const uint8_t* payload, size_t) {
    if (!own_id(server, client, "WeaponInput", payload)) return;
    client->input_fire = payload[1] & 3; // only primary and secondary exist
    const uint8_t relay[2] = {client->id, client->input_fire};
    server_broadcast(server, STAGE_LOBBY, client, ID_WEAPON_INPUT, relay, sizeof relay);
}

void on_set_tool(Server* server, Client* client, const uint8_t* payload, size_t length) {
    if (!own_id(server, client, "SetTool", payload)) return;
    if (payload[1] > 3) {
        reject(server, client, "SetTool", "tool %u", payload[1]);
        return;
    }
    client->tool = payload[1];
    server_broadcast(server, STAGE_LOBBY, client, ID_SET_TOOL, payload, length);
}

void on_set_color(Server* server, Client* client, const uint8_t* payload, size_t length) {
    if (!own_id(server, client, "SetColor", payload)) return;
    client->color[0] = payload[3];
    client->color[1] = payload[2];
    client->color[2] = payload[1];
    // Before the join the colour is only remembered; the join announces it.
    if (client->stage == STAGE_PLAYING)
        server_broadcast(server, STAGE_LOBBY, client, ID_SET_COLOR, payload, length);
}

void on_block_action(Server* server, Client* client, const uint8_t* payload, size_t) {
    if (!own_id(server, client, "BlockAction", payload)) return;
    uint8_t action = payload[1];
    int32_t x = read_s32(payload, 2), y = read_s32(payload, 6), z = read_s32(payload, 10);
    // Action 3 (the cube) is what a grenade does; only the server decides that.
    if (action > 2) {
        reject(server, client, "BlockAction", "action %u", action);
        return;
    }
    if (!server_world_block_action(server, action, x, y, z, client->color)) {
        reject(server, client, "BlockAction", "cell (%d, %d, %d) outside the map", x, y, z);
        return;
    }
    log_info("Player %u: block action %u at (%d, %d, %d)", client->id, action, x, y, z);
    Payload p;
    p.u8(client->id);
    p.u8(action);
    p.s32(x);
    p.s32(y);
    p.s32(z);
    server_broadcast(server, STAGE_LOBBY, nullptr, ID_BLOCK_ACTION, p.bytes, p.length);
}

void on_block_line(Server* server, Client* client, const uint8_t* payload, size_t length) {
    if (!own_id(server, client, "BlockLine", payload)) return;
    int32_t start[3], end[3];
    for (int i = 0; i < 3; i++) {
        start[i] = read_s32(payload, 1 + 4 * size_t(i));
        end[i] = read_s32(payload, 13 + 4 * size_t(i));
    }
    if (!server_world_block_line(server, start, end, client->color)) {
        reject(server, client, "BlockLine", "(%d, %d, %d) to (%d, %d, %d) leaves the map", start[0], start[1],
               start[2], end[0], end[1], end[2]);
        return;
    }
    log_info("Player %u: block line (%d, %d, %d) to (%d, %d, %d)", client->id, start[0], start[1], start[2],
             end[0], end[1], end[2]);
    server_broadcast(server, STAGE_LOBBY, nullptr, ID_BLOCK_LINE, payload, length);
}

void on_chat(Server* server, Client* client, const uint8_t* payload, size_t length) {
    if (!own_id(server, client, "ChatMessage", payload)) return;
    uint8_t type = payload[1];
    if (type != CHAT_ALL && type != CHAT_TEAM) {
        reject(server, client, "ChatMessage", "chat type %u", type);
        return;
    }
    char text[CHAT_LENGTH + 1];
    if (clean_text(payload + 2, length - 2, CHAT_LENGTH, text) == 0) return; // nothing to show
    log_info("Chat %s '%s' (%s): %s", type == CHAT_ALL ? "all" : "team", client->name,
             team_label(server, client->team), text);
    Payload p;
    p.u8(client->id);
    p.u8(type);
    p.text(text);
    for (Client& other : server->clients) {
        if (other.stage < STAGE_LOBBY) continue;
        if (type == CHAT_TEAM && (other.stage != STAGE_PLAYING || other.team != client->team)) continue;
        server_send(&other, ID_CHAT_MESSAGE, p.bytes, p.length);
    }
}

/// How one message id is accepted: its length range, the stages that may send it, and its handler.
/// A slot with a name but no handler is a message the client may send that this server ignores.
struct MessageRule {
    const char* name;
    uint16_t min_length, max_length; // payload bytes
    ClientStage first_stage, last_stage;
    Handler handle;
};

constexpr std::array<MessageRule, 256> make_rules() {
    std::array<MessageRule, 256> r{};
    const ClientStage H = STAGE_HANDSHAKE, L = STAGE_LOBBY, P = STAGE_PLAYING;
    r[ID_POSITION_DATA] = {"PositionData", 12, 12, P, P, on_position};
    r[ID_ORIENTATION_DATA] = {"OrientationData", 12, 12, P, P, on_orientation};
    r[ID_INPUT_DATA] = {"InputData", 2, 2, P, P, on_input};
    r[ID_WEAPON_INPUT] = {"WeaponInput", 2, 2, P, P, on_weapon_input};
    r[ID_HIT] = {"Hit", 2, 2, P, P, nullptr};
    r[ID_GRENADE] = {"Grenade", 29, 29, P, P, nullptr};
    r[ID_SET_TOOL] = {"SetTool", 2, 2, P, P, on_set_tool};
    r[ID_SET_COLOR] = {"SetColor", 4, 4, L, P, on_set_color};
    r[ID_EXISTING_PLAYER] = {"join request", 11, 11 + 64, L, L, on_join};
    r[ID_BLOCK_ACTION] = {"BlockAction", 14, 14, P, P, on_block_action};
    r[ID_BLOCK_LINE] = {"BlockLine", 25, 25, P, P, on_block_line};
    r[ID_CHAT_MESSAGE] = {"ChatMessage", 2, 2 + CHAT_LENGTH + 1, P, P, on_chat};
    r[ID_WEAPON_RELOAD] = {"WeaponReload", 3, 3, P, P, nullptr};
    r[ID_CHANGE_TEAM] = {"ChangeTeam", 2, 2, L, P, nullptr};
    r[ID_CHANGE_WEAPON] = {"ChangeWeapon", 2, 2, L, P, nullptr};
    r[ID_MAP_CACHED] = {"MapCached", 1, 1, L, P, on_map_cached};
    r[ID_HANDSHAKE_RETURN] = {"HandshakeReturn", 0, 64, H, H, on_handshake_return};
    r[ID_VERSION_SEND] = {"VersionSend", 4, 4 + 128, H, P, on_version_send};
    r[ID_EXT_INFO] = {"ExtInfo", 1, 1 + 2 * 255, H, P, on_ext_info};
    return r;
}

constexpr std::array<MessageRule, 256> RULES = make_rules();

} // namespace

void server_game_connected(Server* server, Client* client) {
    for (uint8_t& byte : client->challenge) {
        server->random = server->random * 1103515245u + 12345u;
        byte = uint8_t(server->random >> 16);
    }
    server_send(client, ID_HANDSHAKE_INIT, client->challenge, sizeof client->challenge);
    server_send(client, ID_VERSION_GET, nullptr, 0);
    const uint8_t no_extensions[] = {0};
    server_send(client, ID_EXT_INFO, no_extensions, sizeof no_extensions);
}

void server_game_disconnected(Server* server, Client* client) {
    if (client->stage != STAGE_PLAYING) return;
    log_info("Player %u '%s' left", client->id, client->name);
    client->stage = STAGE_FREE; // no message to itself
    const uint8_t left[] = {client->id};
    server_broadcast(server, STAGE_LOBBY, client, ID_PLAYER_LEFT, left, sizeof left);
}

void server_game_receive(Server* server, Client* client, const uint8_t* data, size_t length) {
    uint8_t id = data[0];
    const uint8_t* payload = data + 1;
    size_t payload_length = length - 1;
    const MessageRule& rule = RULES[id];
    if (!rule.name) {
        reject(server, client, "message", "unknown id %u (%zu bytes)", id, payload_length);
        return;
    }
    if (payload_length < rule.min_length || payload_length > rule.max_length) {
        reject(server, client, rule.name, "%zu bytes, expected %u to %u", payload_length, rule.min_length,
               rule.max_length);
        return;
    }
    if (client->stage < rule.first_stage || client->stage > rule.last_stage) {
        reject(server, client, rule.name, "not expected at this stage (%d)", client->stage);
        return;
    }
    if (!rule.handle) {
        log_debug("Player %u: %s (%zu bytes) not handled by this server", client->id, rule.name,
                  payload_length);
        return;
    }
    log_debug("Player %u: %s (%zu bytes)", client->id, rule.name, payload_length);
    rule.handle(server, client, payload, payload_length);
}

void server_game_update(Server* server, double now) {
    for (Client& client : server->clients)
        if (client.stage == STAGE_HANDSHAKE && now - client.stage_time > HANDSHAKE_TIMEOUT)
            server_kick(server, &client, DISCONNECT_WRONG_PROTOCOL, "no handshake answer");

    if (now < server->next_world_update) return;
    server->next_world_update = now + WORLD_UPDATE_INTERVAL;
    Payload p;
    int entries = 0;
    for (const Client& client : server->clients) {
        if (client.stage != STAGE_PLAYING) continue;
        p.u8(client.id);
        p.vec3(client.pos);
        p.vec3(client.orientation);
        entries++;
    }
    if (entries == 0) return;
    // A length that is also a multiple of 24 would be read as 24-byte entries: repeat the first entry.
    if (entries % 24 == 0) p.raw(p.bytes, 25);
    server_broadcast(server, STAGE_LOBBY, nullptr, ID_WORLD_UPDATE, p.bytes, p.length);
}
