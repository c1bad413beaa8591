// SPDX-License-Identifier: GPL-3.0-or-later
// server_game.cpp -- what the server does with each client and each message
#include "server.h"

#include "core/log.h"
#include "sim/protocol.h"
#include "sim/text_cp437.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <sys/random.h>

namespace {

constexpr double WORLD_UPDATE_INTERVAL = 0.1; // about 10 updates a second
constexpr double HANDSHAKE_TIMEOUT = 10.0;    // seconds to answer the opening queries
constexpr double MAP_CACHED_TIMEOUT = 3.0;    // a client that never says whether it has the map gets it
constexpr size_t MAP_CHUNK_SIZE = 8192;       // bytes of the compressed map per message
constexpr size_t NAME_LENGTH = 19;            // what the client keeps of a name
constexpr size_t CHAT_LENGTH = 255;
// Taken from the field itself, so the length check in on_handshake_return follows if the challenge
// changes size.
constexpr size_t CHALLENGE_SIZE = sizeof(Client::challenge);

// ---- Drops and their accounting ----

void reject(Server* server, Client* client, const char* message, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

void reject(Server* server, Client* client, const char* message, const char* format, ...) {
    client->bad_messages++;
    if (server_log_allowed(server, client, LOG_KIND_REFUSED)) {
        char why[160];
        va_list args;
        va_start(args, format);
        vsnprintf(why, sizeof why, format, args);
        va_end(args);
        log_warn("Player %u: %s dropped: %s", client->id, message, why);
    }
    // The client shows this line as the reason when the kick's disconnect arrives.
    server_count_refused(server, client, "Bad messages");
}

// ---- Small helpers ----

// The printable characters of a code page 437 `text` (every byte but the controls 0 … 31 and 127),
// cut to `limit` characters.
size_t clean_text(const char* text, size_t limit, char* out) {
    size_t n = 0;
    for (const char* p = text; *p && n < limit; p++)
        if (uint8_t(*p) >= 32 && *p != 127) out[n++] = *p;
    out[n] = 0;
    return n;
}

// Compares with case, so "Ann" and "ann" may coexist. Clients still in the lobby do not reserve a
// name; `self` is skipped so that a client never collides with itself.
bool name_taken(Server* server, const Client* self, const char* name) {
    for (const Client& other : server->clients)
        if (&other != self && other.stage == STAGE_PLAYING && strcmp(other.name, name) == 0) return true;
    return false;
}

void send_system_line(Client* client, const char* text) {
    PacketChatMessage line = {SERVER_SYSTEM_SENDER, CHAT_SYSTEM, {}};
    snprintf(line.text, sizeof line.text, "%s", text);
    server_send_packet(client, line);
}

void spawn_position(Server* server, int8_t team, float out[3]) {
    server->random = server->random * 1103515245u + 12345u;
    if (team != 0 && team != 1) { // spectators float above the middle of the map
        out[0] = out[1] = 256.5f;
        out[2] = std::max(-20.0f, float(server_world_surface(server, 256, 256)) - 12.0f);
        return;
    }
    server_world_spawn_point(server, team, int(server->random >> 8 & 0xFFFFFF), out);
    out[2] -= 2.4f; // a standing player's position is about 2.25 blocks above its feet
}

// ---- Outgoing messages built from a client's state ----

PacketExistingPlayer existing_player(const Client* player) {
    // Zeroed first, so fields not set below go out as 0. The score shown to a newcomer is the kill
    // count.
    PacketExistingPlayer p = {};
    p.player_id = player->id;
    p.team = player->team;
    p.weapon = player->weapon;
    p.tool = player->tool;
    p.score = player->kills;
    p.red = player->color[0];
    p.green = player->color[1];
    p.blue = player->color[2];
    snprintf(p.name, sizeof p.name, "%s", player->name);
    return p;
}

} // namespace

PacketStateData server_game_state_data(Server* server, const Client* client) {
    const ServerOptions& o = server->options;
    const Objectives& obj = server->objectives;
    PacketStateData p = {};
    p.player_id = client->id;
    p.fog_red = o.fog_color[0];
    p.fog_green = o.fog_color[1];
    p.fog_blue = o.fog_color[2];
    p.team_0_red = o.team_color[0][0];
    p.team_0_green = o.team_color[0][1];
    p.team_0_blue = o.team_color[0][2];
    p.team_1_red = o.team_color[1][0];
    p.team_1_green = o.team_color[1][1];
    p.team_1_blue = o.team_color[1][2];
    // The command line's names are UTF-8; the wire's code page 437.
    cp437_from_utf8(o.team_name[0], p.team_0_name, sizeof p.team_0_name);
    cp437_from_utf8(o.team_name[1], p.team_1_name, sizeof p.team_1_name);
    p.gamemode = o.mode == SERVER_MODE_TC ? PROTOCOL_MODE_TC : PROTOCOL_MODE_CTF;
    p.ctf.capture_limit = o.capture_limit;
    p.ctf.team_0_score = server->mode.score[0];
    p.ctf.team_1_score = server->mode.score[1];
    for (int team = 0; team < 2; team++) {
        int8_t carrier = server->mode.carrier[team];
        if (carrier >= 0) {
            p.ctf.intel_flags |= uint8_t(1 << team);
            p.ctf.intel[team].raw[0] = uint8_t(carrier);
        } else {
            state_ctf_set_intel_pos(&p.ctf, team, obj.intel[team]);
        }
        memcpy(p.ctf.base[team], obj.base[team], sizeof p.ctf.base[team]);
    }
    p.tc.territory_count = obj.territory_count;
    for (int i = 0; i < TERRITORIES_MAX; i++) {
        memcpy(p.tc.territories[i].pos, obj.territory[i], sizeof obj.territory[i]);
        p.tc.territories[i].team = obj.territory_owner[i];
    }
    return p;
}

// Announces the map; the download itself waits for the client to say whether it has the map cached.
void server_game_send_world(Server* server, Client* client) {
    const MapSnapshot* map = server_world_snapshot_ready(server, server_time());
    client->map_waiting = map == nullptr;
    if (!map) return; // server_game_update offers it with the next snapshot
    PacketMapStart start = {};
    start.size = uint32_t(map->size);
    start.extended = true;
    start.checksum = map->crc;
    snprintf(start.name, sizeof start.name, "%s", server->map_name);
    server_send_packet(client, start);
    client->offered_crc = map->crc;
    client->stage = STAGE_MAP_OFFERED;
    client->stage_time = server_time();
}

namespace {

// The map unless the client has exactly this one already, then the game state and the players
// already in: after this the client shows its team screen.
void send_world(Server* server, Client* client, bool cached) {
    const MapSnapshot* map = server_world_snapshot_ready(server, server_time());
    if (!map || map->crc != client->offered_crc) {
        // The map changed while the client was answering: what it has, or was told of, is stale.
        server_game_send_world(server, client);
        return;
    }
    if (!cached)
        for (size_t offset = 0; offset < map->size; offset += MAP_CHUNK_SIZE) {
            size_t piece = map->size - offset < MAP_CHUNK_SIZE ? map->size - offset : MAP_CHUNK_SIZE;
            server_send(client, PacketMapChunk::ID, map->data + offset, piece);
        }
    server_game_send_state(server, client);
    client->stage = STAGE_LOBBY;
    client->stage_time = server_time();
    bool logged = server_log_allowed(server, client, LOG_KIND_CONNECTION);
    if (logged && cached)
        log_info("Player %u: has map '%s' (crc32 0x%08X) cached; sent the state", client->id,
                 server->map_name, map->crc);
    else if (logged)
        log_info("Player %u: sent map '%s' (%zu bytes compressed, crc32 0x%08X) and state", client->id,
                 server->map_name, map->size, map->crc);
    char welcome[160];
    snprintf(welcome, sizeof welcome, "Welcome to the Gravelwing practice server, map %s", server->map_name);
    send_system_line(client, welcome);
}

// ---- Handlers, one per message a client may send ----

// True when the message names its sender; otherwise it is rejected.
bool own_id(Server* server, Client* client, uint8_t id, uint8_t player_id) {
    // Clients write their own player id into many messages, and several handlers pass the packet
    // on as received. Checking it first keeps one player from speaking for another.
    if (player_id == client->id) return true;
    reject(server, client, packet_name(id), "names player %u", player_id);
    return false;
}

// Infinities and NaN must be caught apart from range checks, as a NaN makes a comparison such as
// `v > limit` false and would slip through.
bool finite3(const float v[3]) {
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

void on_handshake_return(Server* server, Client* client, const PacketHandshakeReturn& p) {
    if (p.challenge.size() != CHALLENGE_SIZE ||
        memcmp(p.challenge.data(), client->challenge, CHALLENGE_SIZE) != 0) {
        server_kick(server, client, DISCONNECT_WRONG_PROTOCOL, "wrong handshake answer");
        return;
    }
    if (server_log_allowed(server, client, LOG_KIND_CONNECTION))
        log_info("Player %u: handshake answered", client->id);
    server_game_send_world(server, client);
}

void on_version_send(Server* server, Client* client, const PacketVersionSend& p) {
    if (!server_log_allowed(server, client, LOG_KIND_CONNECTION)) return;
    char text[sizeof p.text];
    clean_text(p.text, sizeof text - 1, text);
    char letter = p.client >= 32 && p.client < 127 ? char(p.client) : '?';
    log_info("Player %u runs client '%c' %u.%u.%u \"%s\"", client->id, letter, p.major, p.minor, p.revision,
             text);
}

void on_ext_info(Server*, Client* client, const PacketExtInfo& p) {
    for (int i = 0; i < p.count; i++)
        log_debug("Player %u supports extension 0x%02X version %u", client->id, p.entries[i].id,
                  p.entries[i].version);
}

void on_map_cached(Server* server, Client* client, const PacketMapCached& p) {
    if (server_log_allowed(server, client, LOG_KIND_CONNECTION))
        log_info("Player %u: map %s in its cache", client->id, p.cached ? "found" : "not");
    // An answer to an offer that went stale waits with the client for the next one.
    if (client->stage == STAGE_MAP_OFFERED && !client->map_waiting) send_world(server, client, p.cached != 0);
}

void on_join(Server* server, Client* client, const PacketExistingPlayer& p) {
    if (!own_id(server, client, p.ID, p.player_id)) return;
    if (p.team < -1 || p.team > 1) {
        reject(server, client, "join request", "team %d", p.team);
        return;
    }
    if (p.weapon > 2) {
        reject(server, client, "join request", "weapon %u", p.weapon);
        return;
    }
    char name[NAME_LENGTH + 1];
    if (clean_text(p.name, NAME_LENGTH, name) == 0) snprintf(name, sizeof name, "Player%u", client->id);
    // Names tell players apart in chat and on the scoreboard; a taken one gets a number appended.
    char base[NAME_LENGTH + 1];
    strcpy(base, name);
    for (int attempt = 1; name_taken(server, client, name); attempt++) {
        char suffix[8];
        int n = snprintf(suffix, sizeof suffix, "#%d", attempt);
        snprintf(name, sizeof name, "%.*s%s", int(NAME_LENGTH) - n, base, suffix);
    }
    strcpy(client->name, name);
    cp437_to_utf8(client->name, client->log_name, sizeof client->log_name);
    client->team = p.team;
    client->weapon = p.weapon;
    client->color[0] = p.red;
    client->color[1] = p.green;
    client->color[2] = p.blue;
    client->stage = STAGE_PLAYING;
    client->stage_time = server_time();
    client->color_unsent = true;
    server_game_spawn(server, client);
    log_info("Player %u joined as '%s' on team %s with weapon %u at (%.1f, %.1f, %.1f)", client->id,
             client->log_name, server_team_label(server, p.team), client->weapon, double(client->pos[0]),
             double(client->pos[1]), double(client->pos[2]));
}

void on_position(Server* server, Client* client, const PacketPositionData& p) {
    const float* pos = p.pos;
    // Players stand up to a few blocks above the top layer and never beyond the edges.
    if (!finite3(pos) || pos[0] < 0 || pos[0] > 512 || pos[1] < 0 || pos[1] > 512 || pos[2] < -16 ||
        pos[2] > 64) {
        reject(server, client, packet_name(p.ID), "position (%g, %g, %g) outside the map", double(pos[0]),
               double(pos[1]), double(pos[2]));
        return;
    }
    // Gets the new point while `client->pos` still holds the last one. It tracks falls, which may
    // hurt or kill the player, and renews `position_time`, from which the hit and reach checks
    // work out how far a player may have strayed since its report.
    server_combat_position(server, client, pos);
    // Stored but not relayed here: others see it with the next world update. The orientation below
    // travels the same way.
    memcpy(client->pos, pos, sizeof client->pos);
    log_debug("Player %u: position (%.2f, %.2f, %.2f)", client->id, double(pos[0]), double(pos[1]),
              double(pos[2]));
}

void on_orientation(Server* server, Client* client, const PacketOrientationData& p) {
    const float* dir = p.orientation;
    float length2 = dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2];
    // The bounds are on the squared length, so vectors between 0.001 and 2 long pass. They are
    // stored as sent, without being scaled to length 1.
    if (!finite3(dir) || length2 < 1e-6f || length2 > 4.0f) {
        reject(server, client, packet_name(p.ID), "not a direction");
        return;
    }
    memcpy(client->orientation, dir, sizeof client->orientation);
    log_debug("Player %u: orientation (%.3f, %.3f, %.3f)", client->id, double(dir[0]), double(dir[1]),
              double(dir[2]));
}

void on_input(Server* server, Client* client, const PacketInputData& p) {
    if (!own_id(server, client, p.ID, p.player_id)) return;
    client->input_keys = p.keys;
    server_broadcast_packet(server, client, p);
}

void on_weapon_input(Server* server, Client* client, const PacketWeaponInput& p) {
    if (!own_id(server, client, p.ID, p.player_id)) return;
    uint8_t fire = p.fire & 3; // only primary and secondary exist
    // A block line is the drag of a secondary press with blocks in hand; each press allows one line.
    if ((fire & 2) && !(client->input_fire & 2)) client->life.line_armed = client->tool == 1;
    client->input_fire = fire;
    log_debug("Player %u: fire bits %u", client->id, client->input_fire);
    server_broadcast_packet(server, client, PacketWeaponInput{client->id, client->input_fire});
}

void on_set_tool(Server* server, Client* client, const PacketSetTool& p) {
    if (!own_id(server, client, p.ID, p.player_id)) return;
    // 0 is the spade, 1 blocks, 2 the gun and 3 the grenade. The combat rules compare the stored
    // tool with what a hit, build or throw needs, so a player must announce a switch before using
    // the new tool.
    if (p.tool > 3) {
        reject(server, client, packet_name(p.ID), "tool %u", p.tool);
        return;
    }
    client->tool = p.tool;
    log_debug("Player %u: tool %u", client->id, p.tool);
    server_broadcast_packet(server, client, p);
}

void on_set_color(Server* server, Client* client, const PacketSetColor& p) {
    if (!own_id(server, client, p.ID, p.player_id)) return;
    client->color[0] = p.red;
    client->color[1] = p.green;
    client->color[2] = p.blue;
    // Before the join the colour is only remembered; the join announces it.
    if (client->stage == STAGE_PLAYING) server_broadcast_packet(server, client, p);
}

// Bots dig and build all the time: their block lines would drown a person's in the info log.
int block_log_level(const Client* client) {
    return client->bot ? LOG_DEBUG : LOG_INFO;
}

void on_block_action(Server* server, Client* client, const PacketBlockAction& p) {
    if (!own_id(server, client, p.ID, p.player_id)) return;
    // The cube is what a grenade does; only the server decides that.
    if (p.action > BLOCK_DESTROY_COLUMN) {
        reject(server, client, packet_name(p.ID), "action %u", p.action);
        return;
    }
    if (!server_world_inside(p.pos[0], p.pos[1], p.pos[2])) {
        reject(server, client, packet_name(p.ID), "cell (%d, %d, %d) outside the map", p.pos[0], p.pos[1],
               p.pos[2]);
        return;
    }
    // A rule of the game, not a broken client: refused without counting against it.
    if (const char* why = server_combat_block_refusal(server, client, p)) {
        server_refused(server, client, "block action %u at (%d, %d, %d) refused: %s", p.action, p.pos[0],
                       p.pos[1], p.pos[2], why);
        return;
    }
    bool was_solid = server_world_solid(server, p.pos[0], p.pos[1], p.pos[2]);
    server_world_block_action(server, p.action, p.pos[0], p.pos[1], p.pos[2], client->color);
    if (p.action == BLOCK_BUILD) {
        client->life.blocks--;
        client->life.supplies_used = true;
    } else if (p.action == BLOCK_DESTROY && was_solid && client->tool == 0 && client->life.blocks < 50) {
        client->life.blocks++; // the spade's dig gives the block back; a shot only breaks it
    }
    if (server_log_allowed(server, client, LOG_KIND_ACTIONS))
        log_message(block_log_level(client), log_base_name(__FILE__), __LINE__,
                    "Player %u: block action %u at (%d, %d, %d), %u blocks left", client->id, p.action,
                    p.pos[0], p.pos[1], p.pos[2], client->life.blocks);
    server_broadcast_packet(server, nullptr, p);
}

void on_block_line(Server* server, Client* client, const PacketBlockLine& p) {
    if (!own_id(server, client, p.ID, p.player_id)) return;
    int cost = 0;
    const char* why = server_combat_line_refusal(server, client, p, &cost);
    if (why == nullptr && !server_world_block_line(server, p.start, p.end, client->color)) {
        reject(server, client, packet_name(p.ID), "(%d, %d, %d) to (%d, %d, %d) leaves the map", p.start[0],
               p.start[1], p.start[2], p.end[0], p.end[1], p.end[2]);
        return;
    }
    if (why) {
        server_refused(server, client, "block line (%d, %d, %d) to (%d, %d, %d) refused: %s", p.start[0],
                       p.start[1], p.start[2], p.end[0], p.end[1], p.end[2], why);
        return;
    }
    client->life.blocks = uint8_t(client->life.blocks - cost);
    client->life.supplies_used = true;
    client->life.line_armed = false;
    if (server_log_allowed(server, client, LOG_KIND_ACTIONS))
        log_message(block_log_level(client), log_base_name(__FILE__), __LINE__,
                    "Player %u: block line (%d, %d, %d) to (%d, %d, %d), %d built, %u blocks left",
                    client->id, p.start[0], p.start[1], p.start[2], p.end[0], p.end[1], p.end[2], cost,
                    client->life.blocks);
    server_broadcast_packet(server, nullptr, p);
}

void on_chat(Server* server, Client* client, const PacketChatMessage& p) {
    if (!own_id(server, client, p.ID, p.player_id)) return;
    if (p.chat_type != CHAT_ALL && p.chat_type != CHAT_TEAM) {
        reject(server, client, packet_name(p.ID), "chat type %u", p.chat_type);
        return;
    }
    PacketChatMessage line = {client->id, p.chat_type, {}};
    if (clean_text(p.text, CHAT_LENGTH, line.text) == 0) return; // nothing to show
    if (server_command(server, client, line.text)) return;
    if (server_log_allowed(server, client, LOG_KIND_CHAT)) {
        char said[sizeof line.text * 3];
        cp437_to_utf8(line.text, said, sizeof said);
        log_info("Chat %s '%s' (%s): %s", p.chat_type == CHAT_ALL ? "all" : "team", client->log_name,
                 server_team_label(server, client->team), said);
    }
    for (Client& other : server->clients) {
        if (other.stage < STAGE_LOBBY) continue;
        if (p.chat_type == CHAT_TEAM && (other.stage != STAGE_PLAYING || other.team != client->team))
            continue;
        server_send_packet(&other, line);
    }
}

// Asked while alive, a change takes effect through a death and the respawn.
void on_change_team(Server* server, Client* client, const PacketChangeTeam& p) {
    if (!own_id(server, client, p.ID, p.player_id)) return;
    if (p.team < -1 || p.team > 1) {
        reject(server, client, packet_name(p.ID), "team %d", p.team);
        return;
    }
    if (client->stage != STAGE_PLAYING) return; // the join request chooses the first team
    // Passes the pending weapon rather than the current one, so two requests made while dead add
    // up: asking for weapon 1 and then for team 1 brings both at the respawn.
    server_combat_change(server, client, p.team, client->next_weapon);
}

void on_change_weapon(Server* server, Client* client, const PacketChangeWeapon& p) {
    if (!own_id(server, client, p.ID, p.player_id)) return;
    if (p.weapon > 2) {
        reject(server, client, packet_name(p.ID), "weapon %u", p.weapon);
        return;
    }
    // The rule lets this message in from the lobby on, so an early one is ignored quietly instead
    // of being counted as bad.
    if (client->stage != STAGE_PLAYING) return;
    server_combat_change(server, client, client->next_team, p.weapon);
}

void on_hit(Server* server, Client* client, const PacketHitReport& p) {
    // A hit report names only the victim; the shooter is the client whose connection it came on,
    // so there is no id to check.
    server_combat_hit(server, client, p);
}

void on_grenade(Server* server, Client* client, const PacketGrenade& p) {
    if (!own_id(server, client, p.ID, p.player_id)) return;
    // The range checks in server_combat_grenade are written as "too large" tests, which a NaN
    // would pass. It has to be stopped here, before it becomes a grenade's path or fuse.
    if (!std::isfinite(p.fuse) || !finite3(p.pos) || !finite3(p.velocity)) {
        reject(server, client, packet_name(p.ID), "not a number");
        return;
    }
    server_combat_grenade(server, client, p);
}

// Others hear the reload; the sender's own count stays its own.
void on_weapon_reload(Server* server, Client* client, const PacketWeaponReload& p) {
    if (!own_id(server, client, p.ID, p.player_id)) return;
    client->life.supplies_used = true;
    server_combat_reload(client, server_time());
    if (server_log_allowed(server, client, LOG_KIND_ACTIONS))
        log_info("Player %u reloads with %u in the clip and %u in reserve", client->id, p.clip, p.reserve);
    server_broadcast_packet(server, client, p);
}

// ---- The table of accepted messages ----

using Dispatch = void (*)(Server* server, Client* client, std::span<const uint8_t> payload);

// Decodes with the protocol's record, then hands the record to the handler.
template <class P, void (*HANDLE)(Server*, Client*, const P&)>
void decode_and_handle(Server* server, Client* client, std::span<const uint8_t> payload) {
    // HANDLE is a template argument, so each pair of record and handler becomes a plain function
    // that fits in the rule table. The length has been checked by then; this catches contents that
    // still do not decode.
    P packet;
    if (packet_decode(payload, &packet) != PACKET_OK) {
        reject(server, client, packet_name(P::ID), "%zu bytes do not decode", payload.size());
        return;
    }
    HANDLE(server, client, packet);
}

/// How one message id is accepted: its payload length range, the stages that may send it, and its
/// handler. A named slot without a handler is a message the client may send that this server ignores.
struct MessageRule {
    const char* name;
    // Both ends are included, and the id byte in front of the payload is not counted.
    size_t min_length, max_length;
    // An inclusive range compared by the numeric order of the enum, so the stages must stay in the
    // order in which a client passes through them.
    ClientStage first_stage, last_stage;
    Dispatch handle;
};

// Payload length of a record with every field at its default: the exact length of a fixed layout, and
// the fixed part plus one NUL for a layout that ends in text.
template <class P>
size_t layout_length() {
    // Measured by encoding a default record, so the accepted lengths follow the protocol's layout
    // without being written down a second time.
    uint8_t buffer[PACKET_SEND_BUFFER];
    return size_t(packet_encode(P{}, buffer));
}

template <class P>
MessageRule fixed(ClientStage first, ClientStage last, Dispatch handle) {
    return {packet_name(P::ID), layout_length<P>(), layout_length<P>(), first, last, handle};
}

// A layout ending in text of at most `text_max` characters; the terminating NUL may be missing.
template <class P>
MessageRule with_text(size_t text_max, ClientStage first, ClientStage last, Dispatch handle) {
    // The default record ends in one NUL, which is taken off to get the bare fixed part. With 2
    // fixed bytes and up to 255 characters, payloads of 2 to 258 bytes pass.
    size_t fixed_part = layout_length<P>() - 1;
    return {packet_name(P::ID), fixed_part, fixed_part + text_max + 1, first, last, handle};
}

std::array<MessageRule, 256> make_rules() {
    const ClientStage H = STAGE_HANDSHAKE, M = STAGE_MAP_OFFERED, L = STAGE_LOBBY, P = STAGE_PLAYING;
    // Starts with every slot empty; an id that gets no entry below keeps a null name, which
    // server_game_receive reports as unknown.
    std::array<MessageRule, 256> r{};
    r[PACKET_POSITION_DATA] =
        fixed<PacketPositionData>(P, P, decode_and_handle<PacketPositionData, on_position>);
    r[PACKET_ORIENTATION_DATA] =
        fixed<PacketOrientationData>(P, P, decode_and_handle<PacketOrientationData, on_orientation>);
    r[PACKET_INPUT_DATA] = fixed<PacketInputData>(P, P, decode_and_handle<PacketInputData, on_input>);
    r[PACKET_WEAPON_INPUT] =
        fixed<PacketWeaponInput>(P, P, decode_and_handle<PacketWeaponInput, on_weapon_input>);
    r[PACKET_HIT] = fixed<PacketHitReport>(P, P, decode_and_handle<PacketHitReport, on_hit>);
    r[PACKET_GRENADE] = fixed<PacketGrenade>(P, P, decode_and_handle<PacketGrenade, on_grenade>);
    r[PACKET_SET_TOOL] = fixed<PacketSetTool>(P, P, decode_and_handle<PacketSetTool, on_set_tool>);
    r[PACKET_SET_COLOR] = fixed<PacketSetColor>(L, P, decode_and_handle<PacketSetColor, on_set_color>);
    // Accepted in the lobby only. After a join the stage is STAGE_PLAYING, so a second request
    // cannot rename or move a player.
    r[PACKET_EXISTING_PLAYER] = with_text<PacketExistingPlayer>(
        sizeof PacketExistingPlayer::name - 1, L, L, decode_and_handle<PacketExistingPlayer, on_join>);
    r[PACKET_EXISTING_PLAYER].name = "join request";
    r[PACKET_BLOCK_ACTION] =
        fixed<PacketBlockAction>(P, P, decode_and_handle<PacketBlockAction, on_block_action>);
    r[PACKET_BLOCK_LINE] = fixed<PacketBlockLine>(P, P, decode_and_handle<PacketBlockLine, on_block_line>);
    r[PACKET_CHAT_MESSAGE] =
        with_text<PacketChatMessage>(CHAT_LENGTH, P, P, decode_and_handle<PacketChatMessage, on_chat>);
    r[PACKET_WEAPON_RELOAD] =
        fixed<PacketWeaponReload>(P, P, decode_and_handle<PacketWeaponReload, on_weapon_reload>);
    r[PACKET_CHANGE_TEAM] =
        fixed<PacketChangeTeam>(L, P, decode_and_handle<PacketChangeTeam, on_change_team>);
    r[PACKET_CHANGE_WEAPON] =
        fixed<PacketChangeWeapon>(L, P, decode_and_handle<PacketChangeWeapon, on_change_weapon>);
    r[PACKET_MAP_CACHED] = fixed<PacketMapCached>(M, P, decode_and_handle<PacketMapCached, on_map_cached>);
    r[PACKET_MAP_CACHED].name = "PacketMapCached";
    // The range is wide on purpose of the handler: a wrong length up to 64 still reaches
    // on_handshake_return, which disconnects the client, while a longer one is only dropped and
    // counted.
    r[PACKET_HANDSHAKE_RETURN] = {packet_name(PACKET_HANDSHAKE_RETURN),
                                  0,
                                  64,
                                  H,
                                  H,
                                  decode_and_handle<PacketHandshakeReturn, on_handshake_return>};
    r[PACKET_VERSION_SEND] = with_text<PacketVersionSend>(
        sizeof PacketVersionSend::text - 1, H, P, decode_and_handle<PacketVersionSend, on_version_send>);
    // One count byte and two bytes for each of at most 255 entries, so 1 to 511 bytes.
    r[PACKET_EXT_INFO] = {
        packet_name(PACKET_EXT_INFO), 1, 1 + 2 * 255, H, P, decode_and_handle<PacketExtInfo, on_ext_info>};
    return r;
}

// Built once during static initialisation and constant from then on, so make_rules must not rely
// on objects that other source files set up at run time.
const std::array<MessageRule, 256> RULES = make_rules();

} // namespace

const char* server_team_label(Server* server, int8_t team) {
    return team == 0 || team == 1 ? server->options.team_name[team] : "Spectator";
}

void server_game_connected(Server* server, Client* client) {
    // From the system's random source, new for every connection: an answer cannot be made in advance.
    if (getrandom(client->challenge, sizeof client->challenge, 0) != ssize_t(sizeof client->challenge)) {
        log_fatal("No random bytes for the handshake");
        exit(1);
    }
    // The spawn spread's sequence moves on per connection as it did when it also made the challenge,
    // so that a given order of joins still spawns where it did (the tests' scenes are chosen by it).
    for (size_t i = 0; i < sizeof client->challenge; i++)
        server->random = server->random * 1103515245u + 12345u;
    server_send_packet(client, PacketHandshakeInit{std::span<const uint8_t>(client->challenge)});
    server_send_packet(client, PacketVersionGet{});
    server_send_packet(client, PacketExtInfo{}); // no extensions of our own
}

void server_game_disconnected(Server* server, Client* client) {
    if (client->stage != STAGE_PLAYING) return;
    log_info("Player %u '%s' left", client->id, client->log_name);
    server_modes_drop(server, client);
    server_combat_left(server, client);
    client->stage = STAGE_FREE; // no message to itself
    server_broadcast_packet(server, client, PacketPlayerLeft{client->id});
}

void server_game_receive(Server* server, Client* client, const uint8_t* data, size_t length) {
    // `length` must be at least 1: the first byte is the id, and a length of 0 would wrap in the
    // subtraction below. The id is a byte and the table has 256 slots, so any value is a valid
    // index.
    uint8_t id = data[0];
    std::span<const uint8_t> payload(data + 1, length - 1);
    const MessageRule& rule = RULES[id];
    if (!rule.name) {
        reject(server, client, "message", "unknown id %u (%zu bytes)", id, payload.size());
        return;
    }
    if (payload.size() < rule.min_length || payload.size() > rule.max_length) {
        reject(server, client, rule.name, "%zu bytes, expected %zu to %zu", payload.size(), rule.min_length,
               rule.max_length);
        return;
    }
    // Handlers rely on this: one whose rule begins at STAGE_PLAYING can assume that the client has
    // a name, a team and a life.
    if (client->stage < rule.first_stage || client->stage > rule.last_stage) {
        reject(server, client, rule.name, "not expected at this stage (%d)", client->stage);
        return;
    }
    if (!rule.handle) {
        log_debug("Player %u: %s (%zu bytes) not handled by this server", client->id, rule.name,
                  payload.size());
        return;
    }
    log_debug("Player %u: %s (%zu bytes)", client->id, rule.name, payload.size());
    rule.handle(server, client, payload);
}

bool server_game_accepted_lengths(uint8_t id, size_t* min_length, size_t* max_length) {
    // For an unknown id the two outputs are left untouched.
    if (!RULES[id].name) return false;
    *min_length = RULES[id].min_length;
    *max_length = RULES[id].max_length;
    return true;
}

void server_game_spawn(Server* server, Client* client) {
    client->tool = 2; // everyone spawns holding the gun
    client->input_keys = 0;
    client->input_fire = 0;
    client->respawn_at = 0;
    client->spawn_count++;
    client->next_team = client->team;
    client->next_weapon = client->weapon;
    spawn_position(server, client->team, client->pos);
    client->orientation[0] = client->team == 0 ? 1.0f : -1.0f;
    client->orientation[1] = 0;
    client->orientation[2] = 0;
    server_combat_new_life(client, server_time());
    client->life.fall_top = client->pos[2];

    PacketCreatePlayer create = {};
    create.player_id = client->id;
    create.weapon = client->weapon;
    create.team = client->team;
    memcpy(create.pos, client->pos, sizeof create.pos);
    snprintf(create.name, sizeof create.name, "%s", client->name);
    server_broadcast_packet(server, nullptr, create);
    // The colour chosen at the join follows the first creation; a respawn keeps it on every client,
    // as on other servers, which say nothing of it then.
    if (client->color_unsent)
        server_broadcast_packet(
            server, nullptr,
            PacketSetColor{client->id, client->color[2], client->color[1], client->color[0]});
    client->color_unsent = false;
}

void server_game_send_state(Server* server, Client* client) {
    // The game state goes first, then one message for each player already in. The receiver itself
    // is not among them when it is still on its way into the lobby.
    server_send_packet(client, server_game_state_data(server, client));
    for (const Client& other : server->clients)
        if (other.stage == STAGE_PLAYING) server_send_packet(client, existing_player(&other));
}

void server_game_update(Server* server, double now) {
    for (Client& client : server->clients)
        if (client.map_waiting)
            server_game_send_world(server, &client); // all that wait share the first snapshot made
        else if (client.stage == STAGE_HANDSHAKE && now - client.stage_time > HANDSHAKE_TIMEOUT)
            server_kick(server, &client, DISCONNECT_WRONG_PROTOCOL, "no handshake answer");
        else if (client.stage == STAGE_MAP_OFFERED && now - client.stage_time > MAP_CACHED_TIMEOUT)
            send_world(server, &client, false);
    server_combat_update(server, now);
    server_bots_update(server, now);
    server_limits_update(server, now);
    server_modes_update(server, now);

    if (now < server->next_world_update) return;
    server->next_world_update = now + WORLD_UPDATE_INTERVAL;
    WorldUpdateEntry entries[SERVER_PLAYER_LIMIT + 1];
    size_t count = 0;
    for (const Client& client : server->clients) {
        if (client.stage != STAGE_PLAYING) continue;
        WorldUpdateEntry& entry = entries[count++];
        entry.player_id = client.id;
        memcpy(entry.pos, client.pos, sizeof entry.pos);
        memcpy(entry.orientation, client.orientation, sizeof entry.orientation);
    }
    if (count == 0) return;
    // A 25-byte form whose length 24 also divides would be read as 24-byte entries: repeat the first.
    if (count % 24 == 0) entries[count++] = entries[0];
    uint8_t buffer[PACKET_SEND_BUFFER];
    long length = world_update_encode(entries, count, false, buffer);
    if (length > 0)
        server_broadcast(server, STAGE_LOBBY, nullptr, PacketWorldUpdate::ID, buffer, size_t(length));
}
