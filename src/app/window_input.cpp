// window_input.cpp -- key bindings, mouse, scroll, characters and the gamepad routed to the current screen
#include "app/window.h"
#include "core/config.h"
#include "sim/text_cp437.h"
#include "ui/hud.h"
#include "ui/ui_kit.h"

#include <cstring>

bool gamepad_present = false;
int gamepad_id = 0;
GamepadState gamepad_previous = {};
float gamepad_cursor_x = 0, gamepad_cursor_y = 0;
WindowCommands window_commands = {};

namespace {

// Where a screen's UI context can take input at all.
UiContext* current_ui() {
    return hud_current ? hud_current->ui : nullptr;
}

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

const KeyBinding* binding_of(int action) {
    for (int i = 0; i < list_size(&config_keys); i++) {
        const KeyBinding* binding = list_get(&config_keys, i);
        if (binding->action == action) return binding;
    }
    return nullptr;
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

void cursor_position(double* x, double* y) {
    *x = *y = 0;
    if (window_platform.cursor_position) window_platform.cursor_position(x, y);
}

void ui_mouse_move(int x, int y) {
    if (UiContext* ui = current_ui()) ui_input_mousemove(ui, x, y);
}

// The UI half of a mouse button, real or from the gamepad.
void ui_button(int ui_bit, int released) {
    UiContext* ui = current_ui();
    if (!ui) return;
    double x, y;
    cursor_position(&x, &y);
    ui_mouse_move(int(x), int(y));
    if (released)
        ui_input_mouseup(ui, int(x), int(y), ui_bit);
    else
        ui_input_mousedown(ui, int(x), int(y), ui_bit);
}

int ui_mouse_bit(int code) {
    return code == MOUSE_RIGHT ? UI_MOUSE_RIGHT : code == MOUSE_MIDDLE ? UI_MOUSE_MIDDLE : UI_MOUSE_LEFT;
}

void toggle_fullscreen() {
    if (!settings.fullscreen) {
        if (window_platform.enter_fullscreen) window_platform.enter_fullscreen();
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
    const KeyBinding* binding = binding_of(action);
    if (event == EVENT_PRESS) {
        if (binding && binding->toggle) {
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
        if (!(binding && binding->toggle)) key_state[action] = 0;
    }
}

void window_key_event(int key, int, int window_action, int mods) {
    int event = window_action == WINDOW_ACTION_RELEASE ? EVENT_RELEASE
                : window_action == WINDOW_ACTION_PRESS ? EVENT_PRESS
                                                       : EVENT_REPEAT;
    int ctrl = mods & WINDOW_MOD_CONTROL;
    // The key's actions are collected before any is delivered, so that a screen which rebinds keys in
    // its handler (the controls menu) does not change what this one press means.
    int actions[action::count];
    int count = 0;
    for (int i = 0; i < list_size(&config_keys) && count < action::count; i++) {
        const KeyBinding* binding = list_get(&config_keys, i);
        if (binding->key == key) actions[count++] = binding->action;
    }
    if (count == 0) call_on_key(0, window_action, ctrl, key);
    // In table order: one key may drive several actions (V: sneak and paste).
    for (int i = 0; i < count; i++) {
        keys(window, actions[i], event, ctrl);
        call_on_key(actions[i], window_action, ctrl, key);
    }
}

void window_cursor_event(double x, double y) {
    if (gamepad_present) return; // the gamepad drives the cursor
    call_on_cursor(x, y);
    ui_mouse_move(int(x), int(y));
}

void window_button_event(int button, int window_action, int mods) {
    if (window_action != WINDOW_ACTION_PRESS && window_action != WINDOW_ACTION_RELEASE) return;
    int code = button == WINDOW_MOUSE_RIGHT    ? MOUSE_RIGHT
               : button == WINDOW_MOUSE_MIDDLE ? MOUSE_MIDDLE
                                               : MOUSE_LEFT;
    int released = window_action == WINDOW_ACTION_RELEASE;
    int ctrl = mods & WINDOW_MOD_CONTROL;
    double x, y;
    cursor_position(&x, &y);
    if (hud_current->on_button) hud_current->on_button(x, y, code, released, ctrl);
    ui_button(ui_mouse_bit(code), released);
}

void mouse_button_event(int button, int released, int ctrl) {
    double x, y;
    cursor_position(&x, &y);
    if (hud_current->on_button) hud_current->on_button(x, y, button, released, ctrl);
    ui_button(ui_mouse_bit(button), released);
}

void window_scroll_event(double dx, double dy) {
    if (hud_current->on_scroll) hud_current->on_scroll(dy);
    if (UiContext* ui = current_ui()) ui_input_scroll(ui, int(dx * -50), int(dy * -50));
}

void window_char_event(unsigned codepoint) {
    // Text is code page 437 on the wire and on screen; a character the page lacks is dropped rather
    // than turned into another.
    int byte = cp437_encode(codepoint);
    if (byte <= 0) return;
    uint8_t ch = uint8_t(byte);
    if (UiContext* ui = current_ui()) {
        char text[2] = {char(ch), 0};
        ui_input_text(ui, text);
    }
    if (chat_open() && window_commands.chat_append) window_commands.chat_append(ch);
}

void window_joystick_event(int slot, int event) {
    const char* (*name_of)(int) = window_platform.joystick_name;
    if (event == WINDOW_JOYSTICK_CONNECTED) {
        gamepad_present = true;
        gamepad_id = slot;
        const char* name = name_of ? name_of(slot) : nullptr;
        log_info("Joystick detected: %s", name ? name : "");
    } else if (event == WINDOW_JOYSTICK_DISCONNECTED) {
        gamepad_present = false;
        const char* name = name_of ? name_of(gamepad_id) : nullptr;
        log_info("Joystick removed: %s", name ? name : "");
    }
}

void gamepad_button(const GamepadState* state, int button, int action) {
    bool down = state->buttons[button];
    bool was_down = gamepad_previous.buttons[button];
    if (down && !was_down) {
        keys(window, action, EVENT_PRESS, 0);
        call_on_key(action, 0, 0, 0);
    } else if (!down && was_down) {
        keys(window, action, EVENT_RELEASE, 0);
        call_on_key(action, 1, 0, 0);
    }
}

void gamepad_translate(const GamepadState* state) {
    // Button order of the mapping.
    static const struct {
        int button;
        int action;
    } BUTTONS[] = {
        {GAMEPAD_DPAD_UP, action::tool_spade},
        {GAMEPAD_DPAD_DOWN, action::tool_gun},
        {GAMEPAD_DPAD_LEFT, action::tool_grenade},
        {GAMEPAD_DPAD_RIGHT, action::tool_block},
        {GAMEPAD_START, action::quit_game},
        {GAMEPAD_RIGHT_BUMPER, action::jump},
        {GAMEPAD_LEFT_THUMB, action::crouch},
        {GAMEPAD_LEFT_BUMPER, action::sprint},
        {GAMEPAD_X, action::reload},
    };
    for (const auto& b : BUTTONS) gamepad_button(state, b.button, b.action);

    float lx = state->axes[GAMEPAD_LEFT_X], ly = state->axes[GAMEPAD_LEFT_Y];
    key_state[action::move_forward] = ly < -0.25f;
    key_state[action::move_backward] = ly > 0.25f;
    key_state[action::move_left] = lx < -0.25f;
    key_state[action::move_right] = lx > 0.25f;

    // Per frame, not per second: the stick's full deflection moves the cursor 15 pixels a frame.
    gamepad_cursor_x += state->axes[GAMEPAD_RIGHT_X] * 15;
    gamepad_cursor_y += state->axes[GAMEPAD_RIGHT_Y] * 15;
    call_on_cursor(gamepad_cursor_x, gamepad_cursor_y);
    ui_mouse_move(int(gamepad_cursor_x), int(gamepad_cursor_y));

    static const struct {
        int button;
        int code;
    } MOUSE[] = {{GAMEPAD_A, MOUSE_LEFT}, {GAMEPAD_B, MOUSE_RIGHT}};
    for (const auto& m : MOUSE) {
        bool down = state->buttons[m.button], was_down = gamepad_previous.buttons[m.button];
        if (down && !was_down)
            mouse_button_event(m.code, 0, 0);
        else if (!down && was_down)
            mouse_button_event(m.code, 1, 0);
    }
}
