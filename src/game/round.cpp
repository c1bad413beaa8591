// SPDX-License-Identifier: GPL-3.0-or-later
// round.cpp -- each player's kills, deaths and captures this round, and the summary of a round that ended
#include "game/round.h"

#include "core/log.h"
#include "game/player.h"

#include <algorithm>
#include <cstring>

RoundTally round_tally[PLAYERS_MAX];
RoundSummary round_summary;

namespace {

constexpr float SUMMARY_LONGEST = 60; // seconds a summary shows when no next round begins for us

bool in_round = false; // the state of a round on this map has arrived: a restart ends that round

void make_summary(int winner, bool by_win, float now) {
    RoundSummary& s = round_summary;
    s = RoundSummary{};
    s.made = true;
    s.by_win = by_win;
    s.winner = int8_t(winner);
    s.mode = match.gamemode;
    s.start = now;
    if (match.gamemode == GAMEMODE_TC) {
        int count = std::min<int>(match.tc.territory_count, 16);
        for (int i = 0; i < count; i++)
            if (match.tc.territories[i].team == 0 || match.tc.territories[i].team == 1)
                s.score[match.tc.territories[i].team]++;
        s.limit = uint8_t(count);
    } else {
        s.score[0] = match.ctf.team_0_score;
        s.score[1] = match.ctf.team_1_score;
        s.limit = match.ctf.capture_limit;
    }
    for (int id = 0; id < PLAYERS_MAX; id++) {
        const Player& p = match.players[id];
        if (!p.connected) continue;
        RoundRow& row = s.rows[s.count++];
        memcpy(row.name, p.name, sizeof row.name);
        row.name[sizeof row.name - 1] = 0;
        row.id = uint8_t(id);
        row.team = p.team;
        row.tally = round_tally[id];
    }
    auto group = [](int8_t team) { return team == 0 ? 0 : team == 1 ? 1 : 2; };
    std::stable_sort(s.rows, s.rows + s.count, [&](const RoundRow& a, const RoundRow& b) {
        if (group(a.team) != group(b.team)) return group(a.team) < group(b.team);
        return a.tally.kills > b.tally.kills;
    });
    log_info("Round over: %s (%u-%u)", winner == 0 || winner == 1 ? team_name(winner) : "no winner",
             s.score[0], s.score[1]);
}

} // namespace

void round_clear() {
    memset(round_tally, 0, sizeof round_tally);
    round_summary = RoundSummary{};
    in_round = false;
}

void round_player_joined(uint8_t id) {
    round_tally[id] = RoundTally{};
}

void round_kill(uint8_t victim, uint8_t killer, uint8_t kill_type) {
    if (kill_type > 4) return; // a team or weapon change is no death of the fight
    RoundTally& v = round_tally[victim];
    if (v.deaths < UINT16_MAX) v.deaths++;
    RoundTally& k = round_tally[killer];
    if (killer != victim && k.kills < UINT16_MAX) k.kills++;
}

void round_capture(uint8_t player) {
    RoundTally& t = round_tally[player];
    if (t.captures < UINT16_MAX) t.captures++;
}

void round_won(int team, float now) {
    make_summary(team, true, now);
}

void round_map_start(float now) {
    bool won = round_summary.made && !round_summary.restarted;
    if (in_round && !won) {
        // No winning capture came: the leading team wins, as a time limit decides; level is no winner.
        int a, b;
        if (match.gamemode == GAMEMODE_TC) {
            a = b = 0;
            for (int i = 0; i < std::min<int>(match.tc.territory_count, 16); i++) {
                a += match.tc.territories[i].team == 0;
                b += match.tc.territories[i].team == 1;
            }
        } else {
            a = match.ctf.team_0_score;
            b = match.ctf.team_1_score;
        }
        make_summary(a > b ? 0 : b > a ? 1 : -1, false, now);
    }
    if (round_summary.made) {
        round_summary.restarted = true;
        round_summary.restart = now;
    }
    memset(round_tally, 0, sizeof round_tally);
    in_round = false;
}

void round_state_arrived() {
    in_round = true;
}

void round_local_spawned() {
    if (round_summary.restarted) round_summary.made = false;
}

bool round_summary_shown(float now) {
    return round_summary.made && now - round_summary.start < SUMMARY_LONGEST;
}
