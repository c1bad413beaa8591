// SPDX-License-Identifier: GPL-3.0-or-later
// round.h -- the round as this client saw it: each player's kills, deaths and captures, and the summary
// shown when a round ends. Everything comes from the standard messages (kills, captures and their
// winning flag, the map's restart), so it works the same on any server.
#pragma once

#include "sim/body.h"

#include <cstdint>

/// What one player did this round, as far as this client saw (from its own join on).
struct RoundTally {
    uint16_t kills;    // other players killed
    uint16_t deaths;   // by weapon, spade, grenade or fall; not team or weapon changes
    uint16_t captures; // intels brought home
};

/// One player's line of the summary, kept by value: the player may leave or its slot be taken.
struct RoundRow {
    char name[20];
    uint8_t id;
    int8_t team;
    RoundTally tally;
};

/// The round that ended, as its summary screen shows it.
struct RoundSummary {
    bool made;        // there is a summary (shown until the next round has begun for us)
    bool by_win;      // a winning capture ended it; otherwise the map restarted without one
    bool restarted;   // the server has restarted the map: the next round is loading or begun
    int8_t winner;    // 0 or 1; -1 when the map restarted with the teams level
    uint8_t mode;     // GAMEMODE_CTF or GAMEMODE_TC
    uint8_t score[2]; // captures (CTF) or territories held (TC) at the end
    uint8_t limit;    // the capture limit, or the number of territories
    float start;      // clock time the round ended
    float restart;    // clock time the map restarted (0 before)
    int count;
    RoundRow rows[PLAYERS_MAX]; // team 0, team 1, then the others; most kills first within each
};

extern RoundTally round_tally[PLAYERS_MAX];
extern RoundSummary round_summary;

/// A new connection: no tallies, no summary.
void round_clear();
/// A slot got a new player: it starts from nothing.
void round_player_joined(uint8_t id);
/// A kill message: the killer's kill (not for suicides, falls and changes) and the victim's death.
void round_kill(uint8_t victim, uint8_t killer, uint8_t kill_type);
/// An intel brought home by `player`.
void round_capture(uint8_t player);
/// The winning capture of `team` (0 or 1): the summary, with the scores as they stand now.
void round_won(int team, float now);
/// The map (re)starts. A round under way ends here when nothing won it (a time limit, a vote): the
/// leading team wins it. The tallies start over.
void round_map_start(float now);
/// The state of a round arrived (after the map): a restart from now on ends that round.
void round_state_arrived();
/// The local player was created: after a restart its new round has begun and the summary goes.
void round_local_spawned();
/// Whether the summary screen shows now: from the round's end until the local player's first spawn
/// in the next round, and at most a minute.
bool round_summary_shown(float now);
