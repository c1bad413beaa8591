// SPDX-License-Identifier: GPL-3.0-or-later
// player.h -- the match as the client sees it: players, teams, game mode, local counters, physics
#pragma once

#include "sim/body.h"
#include "sim/physics.h"

#include <cstdint>
#include <vector>

/// How long a tool switch (and the lowering after sprint or during a reload) animates: as long as the new
/// tool stays out of use, so the tool row leaves the screen when the tool can be used.
constexpr float ITEM_SWITCH_DURATION = 0.5f;

struct Team {
    char name[11];
    uint8_t color[3]; // red, green, blue
};

enum GameMode : uint8_t { GAMEMODE_CTF = 0, GAMEMODE_TC = 1 };

#pragma pack(push, 1)
/// Capture-the-flag state, laid out as received so it is copied in one piece. Positions are store
/// coordinates.
struct CtfState {
    uint8_t team_0_score;
    uint8_t team_1_score;
    uint8_t capture_limit;
    uint8_t intel_flags; // bit 0: team 0's intel is carried, bit 1: team 1's
    union {
        uint8_t carrier;
        float pos[3];
    } intel[2];
    float base[2][3];
};

struct Territory {
    float pos[3]; // store coordinates
    int8_t team;
};

/// Territory-control state as received.
struct TcState {
    uint8_t territory_count; // at most 16
    Territory territories[16];
};
#pragma pack(pop)

static_assert(sizeof(CtfState) == 52);
static_assert(sizeof(Territory) == 13);

/// The capture progress of one territory.
struct Progress {
    uint8_t territory;
    int8_t team;
    float progress; // 0..1
    float rate;     // progress per second, signed
    float start;    // window_time of the last report
};

/// The match as the server describes it: every player slot, the teams, the mode and its score, the
/// capture under way and the fog. A test starts it over with `match = Match{}`; a demo's snapshot keeps
/// a copy.
struct Match {
    Player players[PLAYERS_MAX];
    Team team_0, team_1;
    uint8_t gamemode = GAMEMODE_CTF;
    // Packed as received, yet read through float pointers: held on a float's boundary as a variable of
    // their own would be.
    alignas(float) CtfState ctf;
    alignas(float) TcState tc;
    Progress progress;
    float fog_color[3] = {0.5f, 0.9098f, 1.0f}; // red, green, blue in 0..1
};
extern Match match;

/// Where the last damage came from (world x and z) and when.
struct DamageIndicator {
    float x, z;
    float time;
};

/// The local player's private counters (the server tells remote players' values only for display).
/// Match lifetime: the state data names the id and refills the counters; a test starts them all over
/// with `local_player = LocalPlayer{}`.
struct LocalPlayer {
    uint8_t id = 0;
    uint8_t health = 0;   // full = 100
    uint8_t blocks = 0;   // full = 50
    uint8_t grenades = 0; // full = 3
    uint8_t ammo_clip = 0;
    uint8_t ammo_reserve = 0;
    uint8_t tool_previous = 0; // tool held before the last switch
    bool reloading = false;
    float death_time = 0;
    uint8_t respawn_seconds = 0;
    uint8_t respawn_beep = 255; // last countdown value beeped; 255 after each death
    DamageIndicator damage = {};
};
extern LocalPlayer local_player;

/// Empties every slot: not connected or alive, no score, speed or input; the gun held; grey blocks.
void game_reset_players();
/// Full health, blocks, grenades and ammunition of the local weapon.
void local_refill();
/// Team name for 0 and 1, "Spectator" for -1, "" otherwise.
const char* team_name(int team);
/// Team colour as red | green << 8 | blue << 16; 0 for other teams.
uint32_t team_color(int team);

/// A sound of a physics tick: `local` plays it at the listener (the local player seen in first person),
/// otherwise at `pos` (world axes).
struct TickSound {
    const char* name;
    float pos[3];
    bool local;
};

/// One 1/60 s physics step for every connected player slot, in slot order; the sounds it asks for are
/// appended to `sounds`.
void physics_tick(std::vector<TickSound>* sounds);
/// The same step at the clock reading `now` (seconds, as window_time).
void physics_tick_at(float now, std::vector<TickSound>* sounds);

/// Eases the displayed view direction of every connected remote player towards its orientation.
void player_smooth_orientations(float step);
