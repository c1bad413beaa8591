// SPDX-License-Identifier: GPL-3.0-or-later
// menu_window.h -- what the settings and controls menus need of the window system
#pragma once

/// Connects the settings menu's window steps and the controls menu's key names to GLFW. Called once by
/// start-up, after the window exists.
void menu_window_install();
