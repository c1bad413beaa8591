// SPDX-License-Identifier: GPL-3.0-or-later
// hud_tools.cpp -- the in-game screen's fire and aim bindings and scroll wheel: the tools in hand
#include "game/actions.h"
#include "ui/hud_ingame.h"

#include "core/clock.h"
#include "core/config.h"
#include "core/input.h"
#include "game/camera.h"
#include "game/chat.h"
#include "game/weapons.h"

void hud_ingame_tool_key(int binding, int action) {
    if (action != WINDOW_ACTION_PRESS && action != WINDOW_ACTION_RELEASE) return; // a held key's repeats
    bool pressed = action == WINDOW_ACTION_PRESS;
    // The in-match menu's clicks and the chat's typing are theirs; a release still lets go of what was held.
    if (pressed && (quit_confirm || chat_input_mode != 0)) return;
    int button = binding == action::fire ? MOUSE_LEFT : MOUSE_RIGHT;
    // The camera turns the held buttons into fire bits every step.
    (button == MOUSE_LEFT ? mouse_left_held : mouse_right_held) = pressed;
    // Remembered until the tools have seen it, in case the release comes before the next frame.
    if (pressed) (button == MOUSE_LEFT ? mouse_left_click : mouse_right_click) = true;
    tool_button(button, pressed, window_time());
}

void hud_ingame_scroll(double dy) {
    if (quit_confirm) return; // the menu's panels scroll
    tool_scroll(dy, window_time());
}
