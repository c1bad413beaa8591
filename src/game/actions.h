// SPDX-License-Identifier: GPL-3.0-or-later
// actions.h -- what the player's keys do: the action numbers, their default keys and their state
#pragma once

#include "core/config.h"

#include <span>

/// The action numbers: indices into `key_state` and the `action` of a KeyBinding. Several keys may drive
/// one action and one key may drive several.
namespace action {
enum Action : int {
    none = 0, // what the HUD receives for a key without a binding
    move_forward = 1,
    move_backward = 2,
    move_left = 3,
    move_right = 4,
    sneak = 5,
    crouch = 6,
    sprint = 7,
    jump = 8,
    cube_color_up = 9,
    cube_color_down = 10,
    cube_color_left = 11,
    cube_color_right = 12,
    view_score = 13,
    quit_game = 14,
    confirm_yes = 15, // answers to the exit question
    confirm_no = 16,
    reload = 17,
    tool_spade = 18,
    tool_block = 19,
    tool_gun = 20,
    tool_grenade = 21,
    cube_color_sample = 22,
    chat_global = 23,
    camera_mode_0 = 24, // direct camera-mode selection while not connected
    camera_mode_1 = 25,
    camera_mode_2 = 26,
    camera_mode_3 = 27,
    change_team = 28,
    change_weapon = 29,
    enter = 30,     // sending chat, UI return
    backspace = 31, // chat and UI text editing
    view_map = 32,
    volume_up = 33,
    volume_down = 34,
    paste = 35, // with the control key: paste the clipboard into a text field
    fullscreen = 36,
    screenshot = 37,
    chat_command = 38,
    hide_hud = 39,
    last_tool = 40,
    network_stats = 41,
    shift = 42, // the UI's shift key
    save_map = 43,
    choice_1 = 44, // team and weapon selection
    choice_2 = 45,
    choice_3 = 46,
    record_demo = 47, // starts and stops a demo recording by hand
    fire = 48,        // the tool's first use: shoot, dig, place, throw
    aim = 49,         // its second: the gunsight, a line of blocks
    chat_team = 50,
    choice_4 = 51, // the weapon screen's fourth weapon, when there is one
    count = 52,
};
} // namespace action

/// 1 while an action is held (or toggled on), 0 otherwise; indexed by action number.
extern int key_state[action::count];

/// The number keys of the team and weapon screens, in order.
constexpr int ACTION_CHOICES[] = {action::choice_1, action::choice_2, action::choice_3, action::choice_4};

/// Every action's default bindings with their config.ini keys and controls-menu labels, for
/// config_reload.
extern const std::span<const BindingRow> ACTION_BINDINGS;

/// Whether a press of `action` switches it on and off instead of holding it: its first binding is a
/// toggle, or it is crouch or sprint and "Toggle crouch" or "Toggle sprint" is on.
bool action_toggles(int action);
