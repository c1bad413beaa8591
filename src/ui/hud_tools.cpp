// hud_tools.cpp -- the in-game screen's mouse buttons and scroll wheel: the tools in hand
#include "ui/hud_ingame.h"

#include "core/clock.h"
#include "core/input.h"
#include "game/camera.h"
#include "game/weapons.h"

void hud_ingame_button(double, double, int button, int released, int) {
    bool pressed = !released;
    // The camera turns the held buttons into fire bits every step.
    if (button == MOUSE_LEFT) mouse_left_held = pressed;
    if (button == MOUSE_RIGHT) mouse_right_held = pressed;
    if (button == MOUSE_LEFT || button == MOUSE_RIGHT) tool_button(button, pressed, window_time());
}

void hud_ingame_scroll(double dy) {
    tool_scroll(dy, window_time());
}
