// SPDX-License-Identifier: GPL-3.0-or-later
// window.cpp -- the single window and the window-system side of its input callbacks
#include "app/window.h"

#include "core/config.h"
#include "core/file.h"
#include "core/gamepad_mappings.h"
#include "core/log.h"
#include "gfx/font.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <lodepng.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

GLFWwindow* window = nullptr;
// Start-up values for the way out of full screen; platform_enter_fullscreen overwrites them with
// the window's own size.
int window_restore_width = 800, window_restore_height = 600;

// The routing keeps the window system's numbers without including its header.
static_assert(WINDOW_ACTION_RELEASE == GLFW_RELEASE && WINDOW_ACTION_PRESS == GLFW_PRESS &&
              WINDOW_ACTION_REPEAT == GLFW_REPEAT);
static_assert(WINDOW_MOD_CONTROL == GLFW_MOD_CONTROL);
// window_button_event gets the window system's button number unchanged and compares it with these;
// a number that is neither counts as the left button there.
static_assert(WINDOW_MOUSE_RIGHT == GLFW_MOUSE_BUTTON_RIGHT &&
              WINDOW_MOUSE_MIDDLE == GLFW_MOUSE_BUTTON_MIDDLE);
static_assert(WINDOW_JOYSTICK_CONNECTED == GLFW_CONNECTED &&
              WINDOW_JOYSTICK_DISCONNECTED == GLFW_DISCONNECTED);
// gamepad_translate walks the buttons by index and feeds each index into the binding table, so a
// mismatch would make a button act as another one.
static_assert(GAMEPAD_A == GLFW_GAMEPAD_BUTTON_A && GAMEPAD_X == GLFW_GAMEPAD_BUTTON_X &&
              GAMEPAD_START == GLFW_GAMEPAD_BUTTON_START &&
              GAMEPAD_LEFT_THUMB == GLFW_GAMEPAD_BUTTON_LEFT_THUMB &&
              GAMEPAD_LEFT_BUMPER == GLFW_GAMEPAD_BUTTON_LEFT_BUMPER &&
              GAMEPAD_RIGHT_BUMPER == GLFW_GAMEPAD_BUTTON_RIGHT_BUMPER &&
              GAMEPAD_DPAD_UP == GLFW_GAMEPAD_BUTTON_DPAD_UP &&
              GAMEPAD_DPAD_DOWN == GLFW_GAMEPAD_BUTTON_DPAD_DOWN &&
              GAMEPAD_DPAD_LEFT == GLFW_GAMEPAD_BUTTON_DPAD_LEFT &&
              GAMEPAD_DPAD_RIGHT == GLFW_GAMEPAD_BUTTON_DPAD_RIGHT);
static_assert(GAMEPAD_LEFT_X == GLFW_GAMEPAD_AXIS_LEFT_X && GAMEPAD_LEFT_Y == GLFW_GAMEPAD_AXIS_LEFT_Y &&
              GAMEPAD_RIGHT_X == GLFW_GAMEPAD_AXIS_RIGHT_X && GAMEPAD_RIGHT_Y == GLFW_GAMEPAD_AXIS_RIGHT_Y);
static_assert(GAMEPAD_LEFT_TRIGGER == GLFW_GAMEPAD_AXIS_LEFT_TRIGGER &&
              GAMEPAD_RIGHT_TRIGGER == GLFW_GAMEPAD_AXIS_RIGHT_TRIGGER &&
              JOYSTICK_SLOTS == GLFW_JOYSTICK_LAST + 1);
// window_poll_gamepad copies one struct over the other byte by byte. Equal size and equal offset
// of the axes make that valid: 15 button bytes, padding up to the float boundary, then six floats.
static_assert(sizeof(GamepadState) == sizeof(GLFWgamepadstate) &&
              offsetof(GamepadState, axes) == offsetof(GLFWgamepadstate, axes));

// Needs `window` to be open already. The decoder allocates the pixels, so every way out of here
// has to free them.
void window_set_icon(const char* path) {
    unsigned char* pixels = nullptr;
    unsigned width = 0, height = 0;
    if (unsigned error = lodepng_decode32_file(&pixels, &width, &height, path)) {
        log_warn("No window icon from %s: %s", path, lodepng_error_text(error));
        free(pixels);
        return;
    }
    GLFWimage image = {int(width), int(height), pixels};
    glfwSetWindowIcon(window, 1, &image);
    // GLFW has taken its own copy of the image by now, so the buffer can go.
    free(pixels);
}

// Needs the window's GL context to be current. A setting of 60 gives interval 0, leaving the swap
// unsynchronised, while 1 waits for one screen refresh.
void window_apply_swap_interval() {
    glfwSwapInterval(settings.vsync <= 1 ? settings.vsync : 0);
}

bool window_size_fit(int* width, int* height, int max_width, int max_height) {
    int w = *width, h = *height;
    // One bad side replaces both: 0x900 becomes 800x600, not 800x900. This comes before the
    // limits, so the default is cut to a smaller monitor as well.
    if (w < 1 || h < 1) w = 800, h = 600;
    // Each side is cut on its own, so the proportions may change: 2560x1000 on a 1920x1080 monitor
    // becomes 1920x1000.
    if (max_width > 0 && w > max_width) w = max_width;
    if (max_height > 0 && h > max_height) h = max_height;
    if (w == *width && h == *height) return false;
    log_warn("Window size %dx%d from config.ini cannot be opened here; using %dx%d", *width, *height, w, h);
    *width = w;
    *height = h;
    return true;
}

namespace {

void platform_cursor_position(double* x, double* y) {
    glfwGetCursorPos(window, x, y);
}

// The string belongs to GLFW and lasts only until the next clipboard call, so the caller must use
// it at once and not free it.
const char* platform_clipboard_text() {
    return glfwGetClipboardString(window);
}

void platform_enter_fullscreen() {
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
    // With no monitor or no video mode the window and the remembered size stay as they were.
    if (!mode) return;
    // The full-screen size replaces settings.xres and yres (the framebuffer follows): keep the window's.
    window_restore_width = settings.xres;
    window_restore_height = settings.yres;
    glfwSetWindowMonitor(window, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
}

void platform_leave_fullscreen() {
    // Back to the size the window had (or was configured with), centred.
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
    int width = window_restore_width > 0 ? window_restore_width : 800;
    int height = window_restore_height > 0 ? window_restore_height : 600;
    // On a 1920x1080 mode an 800x600 window lands at (560, 240); with no known mode it goes to the
    // top left corner.
    int x = mode ? (mode->width - width) / 2 : 0;
    int y = mode ? (mode->height - height) / 2 : 0;
    glfwSetWindowMonitor(window, nullptr, x, y, width, height, GLFW_DONT_CARE);
}

const char* platform_joystick_name(int slot) {
    return glfwGetJoystickName(slot);
}

bool platform_joystick_present(int slot) {
    return glfwJoystickPresent(slot);
}

bool platform_joystick_is_gamepad(int slot) {
    return glfwJoystickIsGamepad(slot);
}

void platform_set_cursor_position(double x, double y) {
    glfwSetCursorPos(window, x, y);
}

// The framebuffer size becomes settings.xres and yres, which also bound the pad's virtual cursor
// and are what platform_enter_fullscreen remembers as the window's size.
void on_framebuffer_size(GLFWwindow*, int width, int height) {
    // Text sizes follow the window height: what was baked for the old size is not needed again.
    font_discard_all();
    glViewport(0, 0, width, height);
    settings.xres = width;
    settings.yres = height;
    window_apply_swap_interval();
}

void on_cursor(GLFWwindow*, double x, double y) {
    if (!window_input_held) window_cursor_event(x, y);
}

// While input is held, repeats and releases of Escape are ignored too. The flag is only raised
// here; clearing it is left to whoever reads it.
void on_key(GLFWwindow*, int key, int scancode, int action, int mods) {
    if (!window_input_held)
        window_key_event(key, scancode, action, mods);
    else if (key == GLFW_KEY_ESCAPE && action == GLFW_PRESS)
        window_escape_pressed = true;
}

void on_button(GLFWwindow*, int button, int action, int mods) {
    if (!window_input_held) window_button_event(button, action, mods);
}

void on_scroll(GLFWwindow*, double dx, double dy) {
    if (!window_input_held) window_scroll_event(dx, dy);
}

void on_char(GLFWwindow*, unsigned codepoint) {
    if (!window_input_held) window_char_event(codepoint);
}

// Passed on even while window input is held, so a pad pulled out at that moment still lets go of
// the actions it held.
void on_joystick(int slot, int event) {
    window_joystick_event(slot, event);
}

} // namespace

bool window_input_held = false;
bool window_escape_pressed = false;

// Filled by position, so the order must follow the fields of WindowPlatform. The two joystick
// tests share one signature, and swapping them would still compile.
WindowPlatform window_platform = {
    platform_cursor_position,     platform_clipboard_text,      platform_enter_fullscreen,
    platform_leave_fullscreen,    platform_joystick_name,       platform_joystick_present,
    platform_joystick_is_gamepad, platform_set_cursor_position,
};

void window_register_callbacks(GLFWwindow* w) {
    glfwSetFramebufferSizeCallback(w, on_framebuffer_size);
    glfwSetCursorPosCallback(w, on_cursor);
    glfwSetKeyCallback(w, on_key);
    glfwSetMouseButtonCallback(w, on_button);
    glfwSetScrollCallback(w, on_scroll);
    glfwSetCharCallback(w, on_char);
}

void window_register_joystick_callback() {
    glfwSetJoystickCallback(on_joystick);
}

void window_poll_gamepad() {
    // The stick turns by the time since the last reading, whatever the frame rate.
    static double last = 0;
    // The first call yields 0. The time is noted before the check for a pad, so one plugged in
    // after a minute does not start with a 60 second step.
    double now = glfwGetTime(), dt = last > 0 ? now - last : 0;
    last = now;
    if (!gamepad_present || !glfwJoystickIsGamepad(gamepad_id)) return;
    GLFWgamepadstate raw = {};
    GamepadState state = {};
    if (glfwGetGamepadState(gamepad_id, &raw)) {
        static_assert(sizeof state == sizeof raw);
        memcpy(&state, &raw, sizeof state);
        gamepad_translate(&state, float(dt));
    }
    // Stored only after gamepad_translate, which finds presses and releases by comparing the new
    // reading with this one.
    gamepad_previous = state;
}

void window_load_gamepad_mappings(const char* path) {
    size_t length = 0;
    char* text = file_try_load(path, &length);
    if (!text) return; // no file: the built-in mappings alone
    // Copied by length rather than up to a terminator, after which the loaded buffer is released.
    std::string text_copy(text, length);
    free(text);
    GamepadMappings m = gamepad_mappings_filter(text_copy);
    // Checked before the invalid lines, so a file with nothing usable gives one warning and not
    // two.
    if (m.valid == 0) {
        log_warn("%s holds no gamepad mapping; the built-in mappings stay", path);
        return;
    }
    if (m.invalid > 0)
        log_warn("%s: left out %d line%s without a gamepad mapping", path, m.invalid,
                 m.invalid == 1 ? "" : "s");
    if (!glfwUpdateGamepadMappings(m.lines.c_str())) {
        log_warn("%s: the gamepad mappings were refused; the built-in mappings stay", path);
        return;
    }
    log_info("%d gamepad mapping%s from %s", m.valid, m.valid == 1 ? "" : "s", path);
}
