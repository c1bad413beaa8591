// SPDX-License-Identifier: GPL-3.0-or-later
// hud_controls.h -- the controls menu: the key bindings by category, rebinding by the next key event
#pragma once

struct UiContext;
struct KeyBinding;

/// The binding waiting for a new key, or null. Points into config_keys.
extern KeyBinding* controls_selected;

/// The window system's name of a key code (from the key's scan code), or null when it has none. The
/// program's start-up sets it; null means no window system (names then come from our own table).
extern const char* (*controls_system_key_name)(int key);

/// The screen's slots (see hud_controls in hud.h).
void hud_controls_enter();
void hud_controls_key(int binding, int action, int ctrl, int key);
void hud_controls_draw_2d(UiContext* ui, float scale_x, float scale_y);

/// The menu's rows inside the current container: "Reset all", then a collapsible header per category
/// with one row per shown binding. Draws nothing with OpenGL (the UI kit's commands only).
void controls_menu_content(UiContext* ui);

/// What the key button shows for a key code: the window system's name (letters in capitals), else our
/// name for keys it does not name ("Space", "Left Shift", "F5"), else "Key <code>". Never fails.
void controls_key_name(int key, char* out, int size);

/// Every binding back to its default key, then config.ini is written once.
void controls_reset_all();

/// Another shown binding of the same category bound to the same key as `binding`, or null.
const KeyBinding* controls_shared_with(const KeyBinding* binding);
