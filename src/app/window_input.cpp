// SPDX-License-Identifier: GPL-3.0-or-later
// window_input.cpp -- keys, mouse and pad buttons through the binding table, the cursor, the wheel,
// characters and the sticks routed to the current screen
#include "app/window.h"
#include "core/config.h"
#include "game/actions.h"
#include "sim/text_cp437.h"
#include "ui/hud.h"
#include "ui/hud_controls.h"
#include "ui/ui_kit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

bool gamepad_present = false;
int gamepad_id = 0;
GamepadState gamepad_previous = {};
float gamepad_cursor_x = 0, gamepad_cursor_y = 0;
bool gamepad_pointing = false;
WindowCommands window_commands = {};

namespace {

// Mouse buttons and pad buttons (bit = number) whose press the controls menu took, until their release.
unsigned swallowed_buttons = 0, swallowed_pad = 0;

// The keys and buttons holding each action down (0: a free place), so that an action held by two of
// them (A and the right trigger both fire) is let go only when the last of them is.
constexpr int HOLDERS = 4;
int holders[action::count][HOLDERS];

// Records `code` going down or up for `action`; true when that changes whether the action is held: no
// other key or button holds it.
bool holding_changes(int action, int code, bool down) {
    int* h = holders[action];
    bool others = false;
    for (int i = 0; i < HOLDERS; i++) {
        others |= h[i] != 0 && h[i] != code;
        if (h[i] == code) h[i] = 0;
    }
    for (int i = 0; down && i < HOLDERS; i++)
        if (h[i] == 0) {
            h[i] = code;
            break;
        }
    return !others;
}

// Where a screen's UI context can take input at all.
UiContext* current_ui() {
    // Null both when there is no screen and when the screen has no UI, so callers need one test.
    return hud_current ? hud_current->ui : nullptr;
}

// Zero means the action has no meaning for the UI, and keys() then sends it no key event.
int ui_key_bits(int action) {
    switch (action) {
    case action::enter:
        return UI_KEY_RETURN;
    case action::backspace:
        return UI_KEY_BACKSPACE;
    case action::shift:
        return UI_KEY_SHIFT;
    default:
        return 0;
    }
}

bool chat_open() {
    return window_commands.chat_open && window_commands.chat_open();
}

void call_on_key(int binding, int action, int ctrl, int key) {
    if (hud_current->on_key) hud_current->on_key(binding, action, ctrl, key);
}

void call_on_cursor(double x, double y) {
    if (hud_current->on_cursor) hud_current->on_cursor(x, y);
}

// Sets both values first, so they are defined even when the platform table has no cursor function.
void cursor_position(double* x, double* y) {
    *x = *y = 0;
    if (window_platform.cursor_position) window_platform.cursor_position(x, y);
}

void ui_mouse_move(int x, int y) {
    if (UiContext* ui = current_ui()) ui_input_mousemove(ui, x, y);
}

// The UI half of a click at (x, y): the mouse's own or the pad's.
void ui_button(int ui_bit, int released, double x, double y) {
    UiContext* ui = current_ui();
    if (!ui) return;
    ui_mouse_move(int(x), int(y));
    if (released)
        ui_input_mouseup(ui, int(x), int(y), ui_bit);
    else
        ui_input_mousedown(ui, int(x), int(y), ui_bit);
}

int ui_mouse_bit(int code) {
    return code == MOUSE_RIGHT ? UI_MOUSE_RIGHT : code == MOUSE_MIDDLE ? UI_MOUSE_MIDDLE : UI_MOUSE_LEFT;
}

// A click (MOUSE_*) at (x, y) for the screen's on_button and its UI: the mouse's own buttons and the
// pad's A and B.
void pointer_click(int button, int released, int ctrl, double x, double y) {
    if (hud_current->on_button) hud_current->on_button(x, y, button, released, ctrl);
    ui_button(ui_mouse_bit(button), released, x, y);
}

void toggle_fullscreen() {
    if (!settings.fullscreen) {
        if (window_platform.enter_fullscreen) window_platform.enter_fullscreen();
        // The setting records the chosen state and decides which way the next press switches.
        settings.fullscreen = 1;
    } else {
        if (window_platform.leave_fullscreen) window_platform.leave_fullscreen();
        settings.fullscreen = 0;
    }
}

} // namespace

void keys(GLFWwindow*, int action, int event, int ctrl) {
    if (UiContext* ui = current_ui()) {
        if (int bits = ui_key_bits(action)) {
            if (event == EVENT_RELEASE)
                ui_input_keyup(ui, bits);
            else
                ui_input_keydown(ui, bits);
        }
        if (action == action::paste && event == EVENT_PRESS && ctrl && window_platform.clipboard_text) {
            const char* text = window_platform.clipboard_text();
            if (text) ui_input_text(ui, text);
        }
    }

    if (action < 0 || action >= action::count) return;
    bool toggles = action_toggles(action);
    if (event == EVENT_PRESS) {
        if (toggles) {
            // A toggle key typed into the chat line is text, not a view change.
            if (!chat_open()) key_state[action] = !key_state[action];
        } else {
            key_state[action] = 1;
        }
        switch (action) {
        case action::fullscreen:
            toggle_fullscreen();
            break;
        case action::screenshot:
            if (window_commands.screenshot) window_commands.screenshot();
            break;
        case action::save_map:
            if (window_commands.save_map) window_commands.save_map();
            break;
        case action::record_demo:
            if (window_commands.record_demo) window_commands.record_demo();
            break;
        default:
            break;
        }
    } else if (event == EVENT_RELEASE) {
        if (!toggles) key_state[action] = 0;
    }
}

void window_key_event(int key, int, int window_action, int mods) {
    input_deliver(key, window_action, mods & WINDOW_MOD_CONTROL);
}

bool input_deliver(int code, int window_action, int ctrl) {
    int event = window_action == WINDOW_ACTION_RELEASE ? EVENT_RELEASE
                : window_action == WINDOW_ACTION_PRESS ? EVENT_PRESS
                                                       : EVENT_REPEAT;
    bool waiting = controls_selected != nullptr;
    // The code's actions are collected before any is delivered, so that a screen which rebinds in its
    // handler (the controls menu) does not change what this one press means.
    int actions[action::count];
    int count = 0;
    for (int i = 0; i < list_size(&config_keys) && count < action::count; i++) {
        const KeyBinding* binding = list_get(&config_keys, i);
        if (binding->key == code) actions[count++] = binding->action;
    }
    if (count == 0) call_on_key(0, window_action, ctrl, code);
    // In table order: one key may drive several actions (V: sneak and paste).
    for (int i = 0; i < count; i++) {
        bool changes = event == EVENT_REPEAT || holding_changes(actions[i], code, event == EVENT_PRESS);
        // A binding being chosen takes any press, whatever else holds the action.
        if (!changes && !waiting) continue;
        keys(window, actions[i], event, ctrl);
        call_on_key(actions[i], window_action, ctrl, code);
    }
    return waiting && !controls_selected;
}

void window_input_reset() {
    memset(holders, 0, sizeof holders);
    swallowed_buttons = swallowed_pad = 0;
    gamepad_pointing = false;
}

void window_cursor_event(double x, double y) {
    // The mouse works beside a pad; the pad's cursor goes on from wherever the mouse left it.
    gamepad_cursor_x = float(x);
    gamepad_cursor_y = float(y);
    gamepad_pointing = false;
    call_on_cursor(x, y);
    ui_mouse_move(int(x), int(y));
}

void window_button_event(int button, int window_action, int mods) {
    if (window_action != WINDOW_ACTION_PRESS && window_action != WINDOW_ACTION_RELEASE) return;
    if (button < 0 || button >= INPUT_MOUSE_COUNT) return;
    int ctrl = mods & WINDOW_MOD_CONTROL;
    bool taken = input_deliver(INPUT_MOUSE + button, window_action, ctrl);
    // A button the controls menu took as a binding clicks nothing, neither its press nor its release.
    unsigned bit = 1u << button;
    if (taken) swallowed_buttons |= bit;
    if (swallowed_buttons & bit) {
        if (window_action == WINDOW_ACTION_RELEASE) swallowed_buttons &= ~bit;
        return;
    }
    int code = button == WINDOW_MOUSE_RIGHT    ? MOUSE_RIGHT
               : button == WINDOW_MOUSE_MIDDLE ? MOUSE_MIDDLE
                                               : MOUSE_LEFT;
    double x, y;
    cursor_position(&x, &y);
    pointer_click(code, window_action == WINDOW_ACTION_RELEASE, ctrl, x, y);
}

void window_scroll_event(double dx, double dy) {
    int code = dy > 0 ? INPUT_WHEEL_UP : dy < 0 ? INPUT_WHEEL_DOWN : 0;
    bool bound = false, taken = false;
    if (code) {
        for (int i = 0; i < list_size(&config_keys); i++) bound |= list_get(&config_keys, i)->key == code;
        // A notch is a press and its release at once.
        taken = input_deliver(code, WINDOW_ACTION_PRESS, 0);
        input_deliver(code, WINDOW_ACTION_RELEASE, 0);
    }
    if (taken) return;
    // A wheel bound to an action no longer has the screen's own meaning (the tools); lists still scroll.
    if (!bound && hud_current->on_scroll) hud_current->on_scroll(dy);
    if (UiContext* ui = current_ui()) ui_input_scroll(ui, int(dx * -50), int(dy * -50));
}

void window_char_event(unsigned codepoint) {
    // The menus' text boxes take the character as UTF-8 (names and paths are UTF-8 in config.ini); the
    // chat line holds code page 437, as on the wire and in the chat, so a character the page lacks is
    // dropped there rather than turned into another.
    char utf8[5];
    if (UiContext* ui = current_ui(); ui && utf8_encode(codepoint, utf8) > 0) ui_input_text(ui, utf8);
    int byte = cp437_encode(codepoint);
    if (byte > 0 && chat_open() && window_commands.chat_append) window_commands.chat_append(uint8_t(byte));
}

void window_joystick_event(int slot, int event) {
    const char* (*name_of)(int) = window_platform.joystick_name;
    if (event == WINDOW_JOYSTICK_CONNECTED) {
        gamepad_present = true;
        gamepad_id = slot;
        gamepad_previous = {};
        const char* name = name_of ? name_of(slot) : nullptr;
        log_info("Joystick detected: %s", name ? name : "");
    } else if (event == WINDOW_JOYSTICK_DISCONNECTED) {
        if (!gamepad_present || slot != gamepad_id) return; // another joystick than the one in use
        // What the pad held is let go, so that no movement or fire stays on.
        GamepadState rest = {};
        rest.axes[GAMEPAD_LEFT_TRIGGER] = rest.axes[GAMEPAD_RIGHT_TRIGGER] = -1;
        gamepad_translate(&rest, 0);
        gamepad_previous = rest;
        gamepad_present = false;
        const char* name = name_of ? name_of(gamepad_id) : nullptr;
        log_info("Joystick removed: %s", name ? name : "");
    }
}

void window_scan_joysticks() {
    const WindowPlatform& p = window_platform;
    if (!p.joystick_present) return;
    int any = -1;
    for (int slot = 0; slot < JOYSTICK_SLOTS; slot++) {
        if (!p.joystick_present(slot)) continue;
        if (p.joystick_is_gamepad && p.joystick_is_gamepad(slot)) {
            window_joystick_event(slot, WINDOW_JOYSTICK_CONNECTED);
            return;
        }
        if (any < 0) any = slot;
    }
    if (any >= 0) window_joystick_event(any, WINDOW_JOYSTICK_CONNECTED);
}

void gamepad_stick(float x, float y, float dead_zone, float curve, float out[2]) {
    out[0] = out[1] = 0;
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    // Radial, so that a diagonal is not cut more than a straight push; worn sticks rest off centre.
    float r = std::sqrt(x * x + y * y);
    dead_zone = std::clamp(dead_zone, 0.0f, 0.99f);
    if (r <= dead_zone) return;
    float t = (std::min(r, 1.0f) - dead_zone) / (1 - dead_zone);
    float length = std::pow(t, std::max(curve, 0.1f));
    out[0] = x / r * length;
    out[1] = y / r * length;
}

namespace {

// The movement keys a reading's left stick holds: its direction in eighths, outside the dead zone.
void stick_moves(const GamepadState& s, bool held[4]) {
    float move[2];
    gamepad_stick(s.axes[GAMEPAD_LEFT_X], s.axes[GAMEPAD_LEFT_Y], settings.pad_dead_zone, 1, move);
    float r = std::sqrt(move[0] * move[0] + move[1] * move[1]), edge = 0.38f * r; // sin 22.5°
    held[0] = r > 0 && move[1] < -edge;
    held[1] = r > 0 && move[1] > edge;
    held[2] = r > 0 && move[0] < -edge;
    held[3] = r > 0 && move[0] > edge;
}

// Pulled past half way counts as a press.
bool trigger_down(const GamepadState& s, int axis) {
    return s.axes[axis] > 0.0f;
}

// Button `n` of the binding codes' pad order: the buttons, then the left and right trigger.
bool pad_down(const GamepadState& s, int n) {
    if (n < INPUT_PAD_BUTTONS) return s.buttons[n] != 0;
    return trigger_down(s, n == INPUT_PAD_LEFT_TRIGGER - INPUT_PAD ? GAMEPAD_LEFT_TRIGGER
                                                                   : GAMEPAD_RIGHT_TRIGGER);
}

} // namespace

void gamepad_translate(const GamepadState* state, float dt) {
    // Every button and trigger goes through the binding table, as keys do. A and B also click as the
    // pointer's left and right buttons wherever there is something to click (menus).
    for (int n = 0; n < INPUT_PAD_COUNT; n++) {
        bool down = pad_down(*state, n);
        if (down == pad_down(gamepad_previous, n)) continue;
        int window_action = down ? WINDOW_ACTION_PRESS : WINDOW_ACTION_RELEASE;
        bool taken = input_deliver(INPUT_PAD + n, window_action, 0);
        if (n != GAMEPAD_A && n != GAMEPAD_B) continue;
        unsigned bit = 1u << n;
        if (taken) swallowed_pad |= bit;
        if (swallowed_pad & bit) {
            if (!down) swallowed_pad &= ~bit;
            continue;
        }
        // Where the pad points: the mouse's pointer unless the stick has moved it since.
        double x = gamepad_cursor_x, y = gamepad_cursor_y;
        if (!gamepad_pointing) cursor_position(&x, &y);
        pointer_click(n == GAMEPAD_A ? MOUSE_LEFT : MOUSE_RIGHT, !down, 0, x, y);
    }
    if (!(dt >= 0)) dt = 0;   // a clock that went back, or none
    dt = std::min(dt, 0.25f); // a stall does not spin the view round

    // Movement is by keys, changed only where the stick changed: a key of the keyboard may hold the same
    // action, and a stick at rest must not let go of it.
    static const int MOVES[4] = {action::move_forward, action::move_backward, action::move_left,
                                 action::move_right};
    bool now[4], before[4];
    stick_moves(*state, now);
    stick_moves(gamepad_previous, before);
    for (int i = 0; i < 4; i++)
        if (now[i] != before[i]) key_state[MOVES[i]] = now[i];

    // The right stick turns at a rate in degrees per second, so the frame rate does not change it.
    float look[2];
    gamepad_stick(state->axes[GAMEPAD_RIGHT_X], state->axes[GAMEPAD_RIGHT_Y], settings.pad_dead_zone,
                  settings.pad_curve, look);
    if (look[0] != 0 || look[1] != 0) {
        float turn = settings.pad_look_speed * float(M_PI) / 180 * dt;
        bool turned = hud_current->on_look && hud_current->on_look(look[0] * turn, look[1] * turn);
        if (!turned) {
            // A screen that does not turn gets a cursor to point with, kept inside the window.
            gamepad_cursor_x = std::clamp(gamepad_cursor_x + look[0] * GAMEPAD_CURSOR_SPEED * dt, 0.0f,
                                          float(std::max(settings.xres - 1, 0)));
            gamepad_cursor_y = std::clamp(gamepad_cursor_y + look[1] * GAMEPAD_CURSOR_SPEED * dt, 0.0f,
                                          float(std::max(settings.yres - 1, 0)));
            // The window system's pointer goes along, so that the player sees where the pad points.
            if (window_platform.set_cursor_position)
                window_platform.set_cursor_position(gamepad_cursor_x, gamepad_cursor_y);
            gamepad_pointing = true;
            call_on_cursor(gamepad_cursor_x, gamepad_cursor_y);
            ui_mouse_move(int(gamepad_cursor_x), int(gamepad_cursor_y));
        }
    }
}
