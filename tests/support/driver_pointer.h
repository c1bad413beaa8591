// SPDX-License-Identifier: GPL-3.0-or-later
// driver_pointer.h -- the scripted clients of the end-to-end tests leave the pointer alone
#pragma once

#include "app/window.h"
#include "ui/hud.h"
#include "ui/hud_ingame.h"

#include <GLFW/glfw3.h>

/// Called by a driver's frame hook: its scripted player never looks around or clicks with the mouse,
/// and its window never captures the pointer. The test display is shared: another test's pointer
/// motion, or a client that captures and warps the one pointer, would otherwise turn this client's view
/// (and this one would turn theirs).
inline void driver_ignore_pointer() {
    hud_ingame.on_cursor = nullptr;
    hud_ingame.on_button = nullptr;
    hud_ingame.on_scroll = nullptr;
    hud_window.set_cursor_mode = nullptr;
    if (glfwGetInputMode(window, GLFW_CURSOR) != GLFW_CURSOR_NORMAL)
        glfwSetInputMode(window, GLFW_CURSOR, GLFW_CURSOR_NORMAL);
}
