// hud_tools.cpp -- the in-game screen's mouse buttons and scroll wheel: the tools in hand
#include "ui/hud_ingame.h"

#include "core/clock.h"
#include "core/input.h"
#include "game/camera.h"
#include "game/weapons.h"

void hud_ingame_button(double, double, int button, int released, int) {
    bool pressed = !released;
    // The in-match menu's clicks are its own; a release still lets go of what was held.
    if (quit_confirm && pressed) return;
    // The camera turns the held buttons into fire bits every step.
    if (button == MOUSE_LEFT) mouse_left_held = pressed;
    if (button == MOUSE_RIGHT) mouse_right_held = pressed;
    // Remembered until the tools have seen it, in case the release comes before the next frame.
    if (pressed && button == MOUSE_LEFT) mouse_left_click = true;
    if (pressed && button == MOUSE_RIGHT) mouse_right_click = true;
    if (button == MOUSE_LEFT || button == MOUSE_RIGHT) tool_button(button, pressed, window_time());
}

void hud_ingame_scroll(double dy) {
    if (quit_confirm) return; // the menu's panels scroll
    tool_scroll(dy, window_time());
}
