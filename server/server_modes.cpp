// SPDX-License-Identifier: GPL-3.0-or-later
// server_modes.cpp -- the objectives: capture the flag (pick-up, drop, return, capture, the limit) and
// territory control (progress by the balance of players, captures), and the round's end
#include "server.h"

#include "core/log.h"
#include "sim/protocol.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

constexpr float FEET = 2.25f;           // store z from a standing player's position down to its feet
constexpr float INTEL_REACH = 2.5f;     // horizontal blocks within which a player touches an intel
constexpr float BASE_REACH = 3.0f;      // and its own base (as for the restock)
constexpr float TOUCH_HEIGHT = 3.0f;    // feet this far above or below the object's block
constexpr double INTEL_RETURN = 30.0;   // seconds a dropped intel lies before it goes home by itself
constexpr double ROUND_RESTART = 5.0;   // seconds from a round's end to the new map: the win is read
constexpr float TERRITORY_REACH = 8.0f; // horizontal blocks within which a player counts at a territory
constexpr float TERRITORY_HEIGHT = 5.0f;
constexpr int RATE_LIMIT = 3;               // most twentieths of a capture per second, however many stand
constexpr float RATE_UNIT = 0.05f;          // one step of the rate: clients draw progress + time × rate / 20
constexpr double PROGRESS_STEP_LIMIT = 0.5; // a stalled loop does not hand out a capture at once

bool fighting(const Client& c) {
    return c.stage == STAGE_PLAYING && c.life.alive && (c.team == 0 || c.team == 1);
}

bool touches(const Client& c, const float spot[3], float reach) {
    float dx = c.pos[0] - spot[0], dy = c.pos[1] - spot[1];
    return dx * dx + dy * dy <= reach * reach && std::fabs(c.pos[2] + FEET - spot[2]) <= TOUCH_HEIGHT;
}

const char* team_name(Server* server, int team) {
    return server_team_label(server, int8_t(team));
}

// Where an intel lands under a player: the first solid cell from its feet down, in the map.
void ground_below(Server* server, const float pos[3], float out[3]) {
    int x = std::clamp(int(std::floor(pos[0])), 0, 511), y = std::clamp(int(std::floor(pos[1])), 0, 511);
    int z = std::clamp(int(std::floor(pos[2] + FEET)), 0, 63);
    while (z < 63 && !server_world_solid(server, x, y, z)) z++;
    out[0] = float(x) + 0.5f;
    out[1] = float(y) + 0.5f;
    out[2] = float(z);
}

void send_intel_home(Server* server, int team) {
    ModeState& m = server->mode;
    Objectives& o = server->objectives;
    m.away[team] = false;
    m.carrier[team] = -1;
    memcpy(o.intel[team], o.intel_home[team], sizeof o.intel[team]);
    PacketMoveObject move = {uint8_t(team), 0, {o.intel[team][0], o.intel[team][1], o.intel[team][2]}};
    server_broadcast_packet(server, nullptr, move);
}

void end_round(Server* server, int winner, double now) {
    server->mode.restart_at = now + ROUND_RESTART;
    if (winner == 0 || winner == 1)
        log_info("Team %s wins the round; the map restarts in %.0f s", team_name(server, winner),
                 ROUND_RESTART);
    else
        log_info("The round ends in a draw; the map restarts in %.0f s", ROUND_RESTART);
}

void announce(Server* server, uint8_t type, const char* text) {
    log_info("Said to everyone: %s", text);
    PacketChatMessage line = {0, type, {}};
    snprintf(line.text, sizeof line.text, "%s", text);
    server_broadcast_packet(server, nullptr, line);
}

// The time limit: the time left told in the chat now and then, and at the end the leading team (by
// captures, or territories held) wins; level teams draw. Clients learn the end from the restart.
void update_time_limit(Server* server, double now) {
    double limit = server->options.time_limit;
    if (limit <= 0) return;
    ModeState& m = server->mode;
    double left = limit - (now - m.round_start);
    static const int WARNINGS[] = {300, 60, 30, 10}; // seconds left, each said once a round
    for (int i = 0; i < int(std::size(WARNINGS)); i++) {
        if (m.warned > i || left > WARNINGS[i] || limit <= WARNINGS[i]) continue;
        m.warned = i + 1;
        char text[64];
        if (WARNINGS[i] >= 60)
            snprintf(text, sizeof text, "%d minute%s left in the round", WARNINGS[i] / 60,
                     WARNINGS[i] >= 120 ? "s" : "");
        else
            snprintf(text, sizeof text, "%d seconds left in the round", WARNINGS[i]);
        announce(server, CHAT_SYSTEM, text);
    }
    if (left > 0) return;
    int lead[2] = {m.score[0], m.score[1]};
    if (server->options.mode == SERVER_MODE_TC) {
        lead[0] = lead[1] = 0;
        for (int i = 0; i < server->objectives.territory_count; i++) {
            int8_t owner = server->objectives.territory_owner[i];
            if (owner == 0 || owner == 1) lead[owner]++;
        }
    }
    int winner = lead[0] > lead[1] ? 0 : lead[1] > lead[0] ? 1 : -1;
    char text[64];
    if (winner >= 0)
        snprintf(text, sizeof text, "Time is up: %s Team Wins!", team_name(server, winner));
    else
        snprintf(text, sizeof text, "Time is up: a draw");
    announce(server, CHAT_BIG_RED, text);
    end_round(server, winner, now);
}

// A new round on a fresh copy of the map: people choose their teams again, bots play on.
void restart(Server* server) {
    log_info("New round on map '%s'", server->map_name);
    server_world_reload(server);
    server_modes_reset(server);
    server->grenade_count = 0;
    for (Client& c : server->clients) {
        c.kills = 0;
        if (c.stage < STAGE_LOBBY || c.bot) continue;
        c.stage = STAGE_LOBBY;
        c.life.alive = false;
        c.respawn_at = 0;
    }
    for (Client& c : server->clients)
        if (c.stage == STAGE_PLAYING && c.bot) server_game_spawn(server, &c);
    for (Client& c : server->clients)
        if (c.stage == STAGE_LOBBY && !c.bot) server_game_send_world(server, &c);
}

void update_ctf(Server* server, double now) {
    ModeState& m = server->mode;
    Objectives& o = server->objectives;
    for (int team = 0; team < 2; team++)
        if (m.away[team] && now - m.dropped_at[team] >= INTEL_RETURN) {
            send_intel_home(server, team);
            log_info("The %s intel returned to its base", team_name(server, team));
        }
    for (Client& c : server->clients) {
        if (!fighting(c)) continue;
        int own = c.team, enemy = 1 - c.team;
        if (m.carrier[enemy] < 0 && touches(c, o.intel[enemy], INTEL_REACH)) {
            m.carrier[enemy] = int8_t(c.id);
            m.away[enemy] = false;
            server_broadcast_packet(server, nullptr, PacketIntelPickup{c.id});
            log_info("Player %u '%s' took the %s intel", c.id, c.log_name, team_name(server, enemy));
        }
        if (m.away[own] && touches(c, o.intel[own], INTEL_REACH)) {
            send_intel_home(server, own);
            log_info("Player %u '%s' returned the %s intel", c.id, c.log_name, team_name(server, own));
        }
        if (m.carrier[enemy] == c.id && server_modes_intel_home(server, own) &&
            touches(c, o.base[own], BASE_REACH)) {
            m.score[own]++;
            c.kills += 10;
            bool winning = m.score[own] >= server->options.capture_limit;
            server_broadcast_packet(server, nullptr, PacketIntelCapture{c.id, uint8_t(winning)});
            send_intel_home(server, enemy);
            server_combat_restock(&c, now);
            log_info("Player %u '%s' captured the %s intel (%u-%u)", c.id, c.log_name,
                     team_name(server, enemy), m.score[0], m.score[1]);
            if (winning) {
                end_round(server, own, now);
                return;
            }
        }
    }
}

bool all_owned_by(const Objectives& o, int team) {
    for (int i = 0; i < o.territory_count; i++)
        if (o.territory_owner[i] != team) return false;
    return true;
}

void update_tc(Server* server, double now) {
    ModeState& m = server->mode;
    Objectives& o = server->objectives;
    float dt = float(std::clamp(now - m.progress_time, 0.0, PROGRESS_STEP_LIMIT));
    m.progress_time = now;
    for (int i = 0; i < o.territory_count; i++) {
        int count[2] = {0, 0};
        for (const Client& c : server->clients)
            if (fighting(c)) {
                float dx = c.pos[0] - o.territory[i][0], dy = c.pos[1] - o.territory[i][1];
                if (dx * dx + dy * dy <= TERRITORY_REACH * TERRITORY_REACH &&
                    std::fabs(c.pos[2] + FEET - o.territory[i][2]) <= TERRITORY_HEIGHT)
                    count[c.team]++;
            }
        int lead = count[0] > count[1] ? 0 : count[1] > count[0] ? 1 : -1;
        int margin = std::min(std::abs(count[0] - count[1]), RATE_LIMIT);
        int8_t& team = m.progress_team[i];
        float& progress = m.progress[i];
        int rate = 0;
        if (lead >= 0 && lead == o.territory_owner[i]) {
            rate = progress > 0 ? -margin : 0; // the owners push a capture back
        } else if (lead >= 0 && (team == lead || progress <= 0)) {
            team = int8_t(lead);
            rate = margin;
        } else if (lead >= 0) {
            rate = -margin; // another team's progress on a neutral territory is undone first
        }
        progress += float(rate) * RATE_UNIT * dt;
        if (progress <= 0 && rate < 0) {
            progress = 0;
            rate = 0;
        }
        if (progress >= 1) {
            o.territory_owner[i] = team;
            progress = 0;
            m.rate[i] = 0;
            bool winning = all_owned_by(o, team);
            server_broadcast_packet(server, nullptr,
                                    PacketTerritoryCapture{uint8_t(i), uint8_t(winning), team});
            log_info("Team %s captured territory %d", team_name(server, team), i);
            team = -1;
            if (winning) {
                end_round(server, o.territory_owner[i], now);
                return;
            }
            continue;
        }
        if (rate != m.rate[i]) {
            m.rate[i] = int8_t(rate);
            server_broadcast_packet(server, nullptr,
                                    PacketProgressBar{uint8_t(i), team, int8_t(rate), progress});
        }
    }
}

} // namespace

void server_modes_reset(Server* server) {
    server->mode = ModeState{};
    ModeState& m = server->mode;
    m.carrier[0] = m.carrier[1] = -1;
    std::fill(std::begin(m.progress_team), std::end(m.progress_team), int8_t(-1));
    m.progress_time = server_time();
    m.round_start = server_time();
}

bool server_modes_intel_home(const Server* server, int team) {
    return server->mode.carrier[team] < 0 && !server->mode.away[team];
}

void server_modes_intel_pos(const Server* server, int team, float out[3]) {
    int8_t carrier = server->mode.carrier[team];
    const float* pos = carrier >= 0 ? server->clients[carrier].pos : server->objectives.intel[team];
    memcpy(out, pos, 3 * sizeof(float));
}

void server_modes_drop(Server* server, Client* client) {
    ModeState& m = server->mode;
    for (int team = 0; team < 2; team++) {
        if (m.carrier[team] != client->id) continue;
        float* spot = server->objectives.intel[team];
        ground_below(server, client->pos, spot);
        m.carrier[team] = -1;
        m.away[team] = true;
        m.dropped_at[team] = server_time();
        server_broadcast_packet(server, nullptr, PacketIntelDrop{client->id, {spot[0], spot[1], spot[2]}});
        log_info("Player %u '%s' dropped the %s intel at (%.1f, %.1f, %.1f)", client->id, client->log_name,
                 team_name(server, team), double(spot[0]), double(spot[1]), double(spot[2]));
    }
}

void server_modes_update(Server* server, double now) {
    if (server->mode.restart_at > 0) {
        if (now >= server->mode.restart_at) restart(server);
        return;
    }
    if (server->options.mode == SERVER_MODE_TC)
        update_tc(server, now);
    else
        update_ctf(server, now);
    if (server->mode.restart_at <= 0) update_time_limit(server, now);
}
