// SPDX-License-Identifier: GPL-3.0-or-later
// menu_window.cpp -- the menus' window-system services: window size and mode, swap interval, key names
#include "app/menu_window.h"

#include "app/window.h"
#include "ui/hud_controls.h"
#include "ui/hud_settings.h"

#include <GLFW/glfw3.h>

namespace {

void set_size(int width, int height) {
    glfwSetWindowSize(window, width, height);
}

void enter_fullscreen(int width, int height) {
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
    if (!mode) return;
    glfwSetWindowMonitor(window, monitor, 0, 0, width, height, mode->refreshRate);
}

void leave_fullscreen(int width, int height) {
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
    int x = mode ? (mode->width - width) / 2 : 0;
    int y = mode ? (mode->height - height) / 2 : 0;
    glfwSetWindowMonitor(window, nullptr, x, y, width, height, GLFW_DONT_CARE);
}

// Through the key's scan code, so that the name follows the keyboard layout. Codes outside GLFW's range
// and keys this keyboard lacks are never asked about: GLFW would report each as an error, every frame.
const char* key_name(int key) {
    if (key < GLFW_KEY_SPACE || key > GLFW_KEY_LAST) return nullptr;
    int scancode = glfwGetKeyScancode(key);
    if (scancode < 0) return nullptr;
    return glfwGetKeyName(GLFW_KEY_UNKNOWN, scancode);
}

} // namespace

void menu_window_install() {
    settings_window.set_size = set_size;
    settings_window.apply_swap_interval = window_apply_swap_interval;
    settings_window.enter_fullscreen = enter_fullscreen;
    settings_window.leave_fullscreen = leave_fullscreen;
    controls_system_key_name = key_name;
}
