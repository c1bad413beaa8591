// SPDX-License-Identifier: GPL-3.0-or-later
// player.cpp -- players, teams, game mode and the local counters
#include "game/player.h"

#include <cmath>
#include <cstring>

Match match;

LocalPlayer local_player;

void game_reset_players() {
    for (Player& p : match.players) {
        p.connected = false;
        p.alive = false;
        p.score = 0;
        memset(p.velocity, 0, sizeof p.velocity);
        p.jump_request = false;
        p.airborne = false;
        p.wade = false;
        p.input_keys = 0;
        p.input_fire = 0;
        p.held_tool = TOOL_GUN;
        p.item_switching = false;
        p.block_color[0] = p.block_color[1] = p.block_color[2] = 111;
    }
}

void local_refill() {
    local_player.health = 100;
    local_player.blocks = 50;
    local_player.grenades = 3;
    int weapon = match.players[local_player.id].weapon;
    local_player.ammo_clip = uint8_t(weapon_clip_size(weapon));
    local_player.ammo_reserve = uint8_t(weapon_reserve_size(weapon));
    local_player.reloading = false;
}

const char* team_name(int team) {
    switch (team) {
    case 0:
        return match.team_0.name;
    case 1:
        return match.team_1.name;
    case -1:
        return "Spectator";
    default:
        return "";
    }
}

uint32_t team_color(int team) {
    const Team* t = team == 0 ? &match.team_0 : team == 1 ? &match.team_1 : nullptr;
    if (!t) return 0;
    return uint32_t(t->color[0]) | uint32_t(t->color[1]) << 8 | uint32_t(t->color[2]) << 16;
}

void player_smooth_orientations(float step) {
    // At 1/60 s this is s · 0.9 + target · 0.1. The weights add up to 1 at every step length, so the
    // vector keeps about unit length (heads are drawn at its length) whatever the frame rate.
    float keep = powf(0.9f, 60 * step), take = 1 - keep;
    for (int id = 0; id < PLAYERS_MAX; id++) {
        Player& p = match.players[id];
        if (!p.connected || id == local_player.id) continue;
        for (int i = 0; i < 3; i++)
            p.orientation_smooth[i] = p.orientation_smooth[i] * keep + p.orientation[i] * take;
    }
}
