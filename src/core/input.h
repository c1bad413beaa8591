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
