// SPDX-License-Identifier: GPL-3.0-or-later
// input.h -- the client's input event codes and the window system's numbers the routing keeps, for
// every layer that handles keys and buttons without the window itself
#pragma once

// Event codes inside the client.
constexpr int EVENT_PRESS = 0;
constexpr int EVENT_RELEASE = 1;
constexpr int EVENT_REPEAT = 2;

// The window system's key actions and modifier bit, as the callbacks receive them.
constexpr int WINDOW_ACTION_RELEASE = 0;
constexpr int WINDOW_ACTION_PRESS = 1;
constexpr int WINDOW_ACTION_REPEAT = 2;
constexpr int WINDOW_MOD_CONTROL = 0x0002;
constexpr int WINDOW_MOUSE_RIGHT = 1;
constexpr int WINDOW_MOUSE_MIDDLE = 2;
constexpr int WINDOW_JOYSTICK_CONNECTED = 0x00040001;
constexpr int WINDOW_JOYSTICK_DISCONNECTED = 0x00040002;

// Mouse button codes inside the client.
constexpr int MOUSE_LEFT = 0;
constexpr int MOUSE_MIDDLE = 1;
constexpr int MOUSE_RIGHT = 2;

// The UI's key and mouse bits.
constexpr int UI_KEY_SHIFT = 1;
constexpr int UI_KEY_BACKSPACE = 8;
constexpr int UI_KEY_RETURN = 16;
constexpr int UI_MOUSE_LEFT = 1;
constexpr int UI_MOUSE_RIGHT = 2;
constexpr int UI_MOUSE_MIDDLE = 4;

// The window system's codes of the keys that edit a text line.
constexpr int WINDOW_KEY_DELETE = 261;
constexpr int WINDOW_KEY_RIGHT = 262;
constexpr int WINDOW_KEY_LEFT = 263;
constexpr int WINDOW_KEY_DOWN = 264;
constexpr int WINDOW_KEY_UP = 265;
constexpr int WINDOW_KEY_HOME = 268;
constexpr int WINDOW_KEY_END = 269;

// Binding codes beside the window system's key codes (which stay below 512): the mouse's buttons, its
// wheel and the pad's buttons, so that one binding table holds every input a player can bind.
constexpr int INPUT_MOUSE = 0x1000;  // + the window system's button number
constexpr int INPUT_MOUSE_COUNT = 8; // left, right, middle, then side buttons 4 … 8
constexpr int INPUT_WHEEL_UP = 0x1010;
constexpr int INPUT_WHEEL_DOWN = 0x1011;
constexpr int INPUT_PAD = 0x2000; // + the pad's button number in the window system's gamepad order
constexpr int INPUT_PAD_BUTTONS = 15;
constexpr int INPUT_PAD_LEFT_TRIGGER = INPUT_PAD + 15; // the triggers count as buttons once half pulled
constexpr int INPUT_PAD_RIGHT_TRIGGER = INPUT_PAD + 16;
constexpr int INPUT_PAD_COUNT = 17;

constexpr bool input_is_mouse(int code) {
    return (code >= INPUT_MOUSE && code < INPUT_MOUSE + INPUT_MOUSE_COUNT) || code == INPUT_WHEEL_UP ||
           code == INPUT_WHEEL_DOWN;
}
constexpr bool input_is_pad(int code) {
    return code >= INPUT_PAD && code < INPUT_PAD + INPUT_PAD_COUNT;
}

/// How config.ini spells a binding's code: a key code as its number ("87", as files have always had it),
/// a mouse or pad button as a marked word ("mouse:left", "mouse:wheel_up", "pad:a", "pad:rt").
void input_code_write(int code, char* out, int size);

/// The code config.ini's text names: a number (decimal, or 0x… hexadecimal) is a key code; a marked word
/// is a mouse or pad button. A marked word this program does not know gives `fallback`.
int input_code_read(const char* text, int fallback);
