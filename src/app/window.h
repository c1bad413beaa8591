// SPDX-License-Identifier: GPL-3.0-or-later
// window.h -- the single window and the routing of its input to the current screen
#pragma once

#include "core/clock.h"
#include "core/input.h"

#include <cstdint>

struct GLFWwindow;

/// The one window of the client (null before main opens it).
extern GLFWwindow* window;

/// Registers the window callbacks in their fixed order: framebuffer size, cursor position, key, mouse
/// button, scroll, character.
void window_register_callbacks(GLFWwindow* w);

/// Installs the joystick connection callback (before the window exists).
void window_register_joystick_callback();

/// While set (a connection attempt draws its own frames), the window's input reaches no screen: only a
/// press of Escape is noted, in `window_escape_pressed`.
extern bool window_input_held;
extern bool window_escape_pressed;

/// Applies the swap-interval rule: `settings.vsync` when it is 1 or less, else 0 (a frame cap).
void window_apply_swap_interval();

/// Gives the window the picture of a PNG file as its icon (task bar, window list); a file that cannot
/// be read is logged and the window keeps the system's icon.
void window_set_icon(const char* path);

/// Fits a window size from config.ini to what can be opened: a side below 1 becomes 800 × 600, a
/// side beyond the largest monitor mode (`max_width` × `max_height`; 0 when unknown) that mode's
/// side. True (and a logged warning) when the size changed.
bool window_size_fit(int* width, int* height, int max_width, int max_height);

/// The size the window returns to when it leaves full screen by the key: the window's size before it
/// went full screen, or config.ini's size when it started full screen.
extern int window_restore_width, window_restore_height;

/// Reads a connected gamepad once per frame and turns it into input; keeps the state for the next frame.
void window_poll_gamepad();

/// Adds the gamepad mappings of `path` (the "gamecontrollerdb.txt" beside config.ini) to the window
/// system's own, when the file exists. A file without a valid mapping or with lines that are not one is
/// reported as a warning; only valid lines are passed on, so the built-in mappings stay.
void window_load_gamepad_mappings(const char* path);

// ---- Input routing (no window-system calls of its own; they go through `window_platform`) ----

// Gamepad layout as the window system reports it.
enum GamepadButton {
    GAMEPAD_A = 0,
    GAMEPAD_B = 1,
    GAMEPAD_X = 2,
    GAMEPAD_Y = 3,
    GAMEPAD_LEFT_BUMPER = 4,
    GAMEPAD_RIGHT_BUMPER = 5,
    GAMEPAD_BACK = 6,
    GAMEPAD_START = 7,
    GAMEPAD_GUIDE = 8,
    GAMEPAD_LEFT_THUMB = 9,
    GAMEPAD_RIGHT_THUMB = 10,
    GAMEPAD_DPAD_UP = 11,
    GAMEPAD_DPAD_RIGHT = 12,
    GAMEPAD_DPAD_DOWN = 13,
    GAMEPAD_DPAD_LEFT = 14,
};
enum GamepadAxis {
    GAMEPAD_LEFT_X = 0,
    GAMEPAD_LEFT_Y = 1,
    GAMEPAD_RIGHT_X = 2,
    GAMEPAD_RIGHT_Y = 3,
    GAMEPAD_LEFT_TRIGGER = 4, // −1 at rest, 1 pulled
    GAMEPAD_RIGHT_TRIGGER = 5,
};

/// Joystick slots the window system numbers.
constexpr int JOYSTICK_SLOTS = 16;

/// The virtual cursor's speed at full deflection of the right stick, in window pixels per second.
constexpr float GAMEPAD_CURSOR_SPEED = 900.0f;

/// One reading of a gamepad: 15 button bytes (1 = down) and 6 axes in −1..1.
struct GamepadState {
    uint8_t buttons[15];
    float axes[6];
};

extern bool gamepad_present;
extern int gamepad_id;                // joystick slot
extern GamepadState gamepad_previous; // all zero at start
extern float gamepad_cursor_x, gamepad_cursor_y;
/// The stick has moved that pointer since the mouse last moved: A and B click there.
extern bool gamepad_pointing;

/// The window-system services the routing needs; window.cpp fills them, tests replace them.
struct WindowPlatform {
    void (*cursor_position)(double* x, double* y);
    const char* (*clipboard_text)(); // null when there is none
    void (*enter_fullscreen)();      // primary monitor at its current video mode
    void (*leave_fullscreen)();      // a window of window_restore_* centred on the primary monitor
    const char* (*joystick_name)(int slot);
    bool (*joystick_present)(int slot);
    bool (*joystick_is_gamepad)(int slot);           // it has a gamepad mapping
    void (*set_cursor_position)(double x, double y); // moves the pointer the window system draws
};
extern WindowPlatform window_platform;

/// What the global key commands call and what they read of the in-game chat; any may be null.
struct WindowCommands {
    void (*screenshot)();
    void (*save_map)();
    bool (*chat_open)();             // the in-game chat input is open
    void (*chat_append)(uint8_t ch); // adds one byte to the chat input line
    void (*record_demo)();           // starts or stops a demo recording
};
extern WindowCommands window_commands;

/// Applies one action event (EVENT_*): the UI keys, the key state with toggles, the global commands.
void keys(GLFWwindow* w, int action, int event, int ctrl);

/// One press, release or repeat (WINDOW_ACTION_*) of a binding code: a key code, INPUT_MOUSE …,
/// INPUT_WHEEL_* or INPUT_PAD … (core/input.h). Every action bound to it gets the event and the screen's
/// on_key hears of each (of action 0 when none is bound). True when this was the press that the
/// controls menu waited for: it is then a new binding and nothing else.
bool input_deliver(int code, int window_action, int ctrl);

/// Forgets which keys and buttons are down and where the pad points (a test's fresh start).
void window_input_reset();

/// Turns one fresh gamepad reading, `dt` seconds after the last, into input: its buttons and triggers
/// through the binding table (A and B also click as the mouse's left and right buttons), the left stick's
/// movement, the right stick's turn of the view (or the virtual cursor, on a screen that does not turn).
void gamepad_translate(const GamepadState* state, float dt);

/// A stick's position (`x`, `y` in −1..1) with the dead zone taken out and the response curve applied:
/// nothing within `dead_zone` of the centre, then a length rising from 0 to 1 as ((r − dead) / (1 − dead))
/// to the power `curve`, in the stick's direction.
void gamepad_stick(float x, float y, float dead_zone, float curve, float out[2]);

/// Takes the first pad already plugged in when the program starts (the connection callback only hears of
/// later ones): a joystick with a gamepad mapping first, else any joystick. Logs as a connection does.
void window_scan_joysticks();

// The callbacks' bodies, callable without a window.
void window_key_event(int key, int scancode, int window_action, int mods);
void window_cursor_event(double x, double y);
void window_button_event(int button, int window_action, int mods);
void window_scroll_event(double dx, double dy);
void window_char_event(unsigned codepoint);
void window_joystick_event(int slot, int event);
