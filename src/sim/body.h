// SPDX-License-Identifier: GPL-3.0-or-later
// body.h -- a player's body as both programs move it: the record, its tools and weapons, its input bits
#pragma once

#include "sim/weapon_table.h"

#include <cstdint>

constexpr int PLAYERS_MAX = 256;

enum Tool : uint8_t { TOOL_SPADE = 0, TOOL_BLOCK = 1, TOOL_GUN = 2, TOOL_GRENADE = 3 };

// Movement key bits of `input_keys`, as on the wire.
enum InputKey : uint8_t {
    INPUT_FORWARD = 1 << 0,
    INPUT_BACKWARD = 1 << 1,
    INPUT_LEFT = 1 << 2,
    INPUT_RIGHT = 1 << 3,
    INPUT_JUMP = 1 << 4,
    INPUT_CROUCH = 1 << 5,
    INPUT_SNEAK = 1 << 6,
    INPUT_SPRINT = 1 << 7,
};

// Fire bits of `input_fire`.
enum InputFire : uint8_t { FIRE_PRIMARY = 1 << 0, FIRE_SECONDARY = 1 << 1 };

/// One player slot, indexed by the server's player id. Positions and vectors are world axes
/// (x, height, z); velocities are blocks per 1/32 s.
struct Player {
    char name[20];
    float pos[3];
    float orientation[3];
    float orientation_smooth[3];
    float gun_pos[3];
    float gun_dir[3];
    int32_t ammo_clip;
    int32_t ammo_reserve;
    float spade_use_time;
    bool spade_used;
    uint8_t spade_use_type; // 0 none, 1 primary swing, 2 secondary dig
    int32_t score;
    int8_t team; // 0, 1, or -1 spectator
    uint8_t weapon;
    uint8_t held_tool;
    bool alive;
    bool connected;
    float item_use_time;
    float item_switch_time;
    float item_switch_time_view;
    bool item_switching;
    uint8_t block_color[3]; // red, green, blue
    uint8_t input_keys;
    uint8_t input_fire;
    float fire_press_time;
    float secondary_press_time;
    bool jump_request;
    bool airborne;
    bool wade;
    float climb_time;
    float velocity[3];
    float pos_smooth[3];
    float footstep_time;
    float leg_step_time;
    bool leg_step_side;
};
