// SPDX-License-Identifier: GPL-3.0-or-later
// actions.cpp -- the actions' default bindings and their state
#include "game/actions.h"

#include "core/input.h"

#include <iterator>

// Supplies the default key bindings and the action states, and decides whether an action toggles
// or is held. The table of rows is constant and leaves through a span that config_reload reads,
// while action_toggles consults the live config_keys list, so its answer depends on what that list
// holds at the moment of the call. The state array starts at zero and is indexed by action number;
// the camera code reads it to build its movement input. Rows relate actions and keys many to many:
// fire has three rows, and key 49 serves both tool_spade and choice_1.
int key_state[action::count];

namespace {

// Registration order; config_reload sorts the list afterwards. Key codes are GLFW's.
constexpr BindingRow ACTION_BINDING_ROWS[] = {
    {action::move_forward, 87, "move_forward", "Forward", "Movement", 0},
    {action::move_backward, 83, "move_backward", "Backward", "Movement", 0},
    {action::move_left, 65, "move_left", "Left", "Movement", 0},
    {action::move_right, 68, "move_right", "Right", "Movement", 0},
    {action::jump, 32, "jump", "Jump", "Movement", 0},
    {action::sprint, 340, "sprint", "Sprint", "Movement", 0},
    {action::shift, 340, nullptr, nullptr, nullptr, 0},
    {action::cube_color_up, 265, "cube_color_up", "Color up", "Block", 0},
    {action::cube_color_down, 264, "cube_color_down", "Color down", "Block", 0},
    {action::cube_color_left, 263, "cube_color_left", "Color left", "Block", 0},
    {action::cube_color_right, 262, "cube_color_right", "Color right", "Block", 0},
    {action::backspace, 259, nullptr, nullptr, nullptr, 0},
    {action::tool_spade, 49, "tool_spade", "Select spade", "Tools & Weapons", 0},
    {action::tool_block, 50, "tool_block", "Select block", "Tools & Weapons", 0},
    {action::tool_gun, 51, "tool_gun", "Select gun", "Tools & Weapons", 0},
    {action::tool_grenade, 52, "tool_grenade", "Select grenade", "Tools & Weapons", 0},
    {action::view_score, 258, "view_score", "Score", "Information", 0},
    {action::quit_game, 256, "quit_game", "Quit", "Game", 0},
    {action::view_map, 77, "view_map", "Map", "Information", 1},
    {action::crouch, 341, "crouch", "Crouch", "Movement", 0},
    {action::sneak, 86, "sneak", "Sneak", "Movement", 0},
    {action::enter, 257, nullptr, nullptr, nullptr, 0},
    {action::camera_mode_0, 290, nullptr, nullptr, nullptr, 0},
    {action::camera_mode_1, 291, nullptr, nullptr, nullptr, 0},
    {action::camera_mode_2, 292, nullptr, nullptr, nullptr, 0},
    {action::camera_mode_3, 293, nullptr, nullptr, nullptr, 0},
    {action::confirm_yes, 89, "confirm_yes", "Yes (leave the match)", "Game menu", 0},
    {action::confirm_yes, 90, nullptr, nullptr, nullptr, 0}, // where a keyboard swaps Y and Z
    {action::confirm_no, 78, "confirm_no", "No (resume)", "Game menu", 0},
    {action::volume_up, 334, "volume_up", "Volume up", "Game", 0},
    {action::volume_down, 333, "volume_down", "Volume down", "Game", 0},
    {action::paste, 86, nullptr, nullptr, nullptr, 0},
    {action::reload, 82, "reload", "Reload", "Tools & Weapons", 0},
    {action::chat_global, 84, "chat_global", "Chat", "Game", 0},
    {action::fullscreen, 300, "fullscreen", "Fullscreen", "Game", 0},
    {action::screenshot, 294, "screenshot", "Screenshot", "Game", 0},
    {action::change_team, 44, "change_team", "Team select", "Game", 0},
    {action::change_weapon, 46, "change_weapon", "Gun select", "Tools & Weapons", 0},
    {action::cube_color_sample, 69, "cube_color_sample", "Pick color", "Block", 0},
    {action::chat_command, 47, "chat_command", "Command", "Game", 0},
    {action::hide_hud, 295, "hide_hud", "Hide HUD", "Game", 1},
    {action::last_tool, 81, "last_tool", "Last tool", "Tools & Weapons", 0},
    {action::network_stats, 301, "network_stats", "Network stats", "Information", 1},
    {action::save_map, 298, "save_map", "Save map", "Game", 0},
    {action::choice_1, 49, nullptr, nullptr, nullptr, 0},
    {action::choice_2, 50, nullptr, nullptr, nullptr, 0},
    {action::choice_3, 51, nullptr, nullptr, nullptr, 0},
    {action::choice_4, 52, nullptr, nullptr, nullptr, 0},
    {action::record_demo, 297, "record_demo", "Record demo", "Game", 0},
    {action::fire, INPUT_MOUSE + 0, "fire", "Fire", "Tools & Weapons", 0},
    {action::aim, INPUT_MOUSE + 1, "aim", "Aim", "Tools & Weapons", 0},
    {action::chat_team, 89, "chat_team", "Team chat", "Game", 0},
    // The pad's own rows, so that a player can bind keys and pad side by side.
    {action::tool_spade, INPUT_PAD + 11, "pad_tool_spade", "Select spade", "Pad", 0},
    {action::tool_gun, INPUT_PAD + 13, "pad_tool_gun", "Select gun", "Pad", 0},
    {action::tool_grenade, INPUT_PAD + 14, "pad_tool_grenade", "Select grenade", "Pad", 0},
    {action::tool_block, INPUT_PAD + 12, "pad_tool_block", "Select block", "Pad", 0},
    {action::quit_game, INPUT_PAD + 7, "pad_quit_game", "Menu", "Pad", 0},
    {action::jump, INPUT_PAD + 5, "pad_jump", "Jump", "Pad", 0},
    {action::crouch, INPUT_PAD + 9, "pad_crouch", "Crouch", "Pad", 0},
    {action::sprint, INPUT_PAD + 4, "pad_sprint", "Sprint", "Pad", 0},
    {action::reload, INPUT_PAD + 2, "pad_reload", "Reload", "Pad", 0},
    {action::fire, INPUT_PAD_RIGHT_TRIGGER, "pad_fire", "Fire", "Pad", 0},
    {action::fire, INPUT_PAD + 0, "pad_fire_2", "Fire (second)", "Pad", 0},
    {action::aim, INPUT_PAD_LEFT_TRIGGER, "pad_aim", "Aim", "Pad", 0},
    {action::aim, INPUT_PAD + 1, "pad_aim_2", "Aim (second)", "Pad", 0},
};
// Counts rows, not actions: confirm_yes takes two of them and fire three. Adding or removing a row
// stops the build until this number is changed with it.
static_assert(std::size(ACTION_BINDING_ROWS) == 65);

} // namespace

// A span is only a pointer and a length, so nothing is copied; it stays valid because the array
// has static storage. The extern declaration in the header matters here: a const object at
// namespace scope would otherwise be visible in this file alone.
const std::span<const BindingRow> ACTION_BINDINGS(ACTION_BINDING_ROWS);

// The two settings are asked first and can only add a yes. With toggle_sprint off, sprint still
// falls through to the list and toggles if its binding says so.
bool action_toggles(int action) {
    // The parameter shares its name with the namespace. That works because a name in front of ::
    // is looked up among namespaces and types only, so action::crouch still finds the enumerator.
    if (action == action::crouch && settings.toggle_crouch) return true;
    if (action == action::sprint && settings.toggle_sprint) return true;
    for (int i = 0; i < list_size(&config_keys); i++) {
        const KeyBinding* b = list_get(&config_keys, i);
        // The first entry for the action decides and later ones are not looked at. If jump has a
        // keyboard entry with toggle 0 ahead of a pad entry with toggle 1, the answer is false for
        // both, so the order of the list matters.
        if (b->action == action) return b->toggle != 0;
    }
    // Reached when the list is empty or has no entry for the action, which then counts as held.
    return false;
}
