// SPDX-License-Identifier: GPL-3.0-or-later
// hud_settings.h -- the settings menu: every setting of the registry on a private copy, applied on request
#pragma once

struct UiContext;
struct SettingEntry;

/// What "Apply changes" asks of the window and the display; the program's start-up fills it, tests
/// replace it. Any slot may be null: that step is then skipped.
struct SettingsWindow {
    void (*set_size)(int width, int height);
    void (*apply_swap_interval)(); // the rule of the live settings' vsync
    // Full screen on the primary monitor at this size and the monitor's current refresh rate.
    void (*enter_fullscreen)(int width, int height);
    // A window of this size centred on the primary monitor's current video mode.
    void (*leave_fullscreen)(int width, int height);
};
extern SettingsWindow settings_window;

/// The icon id of the crosshair picture in the settings' preview (hud_menu_icon draws it square).
constexpr int SETTINGS_ICON_CROSSHAIR = 5;

/// The screen's slots (see hud_settings in hud.h).
void hud_settings_enter();
void hud_settings_draw_2d(UiContext* ui, float scale_x, float scale_y);

/// The menu's rows inside the current container: the "All settings" header with one row per registry
/// entry, "Apply changes" and the "Help" header. Draws nothing with OpenGL (the UI kit's commands only).
void settings_menu_content(UiContext* ui);

/// "Apply changes": the edited copy becomes the live settings, the window and display follow it, the
/// listener gain follows the volume, and config.ini is written.
void settings_apply();

/// Brings every value of the edited copy into its entry's range (a window is at least one pixel on
/// each side), so that out-of-range values read from config.ini show and apply as their limits.
void settings_edit_clamp();

/// The label shown on a suggestion slider for the suggestion at `index` (clamped to the suggestions):
/// the entry's format, or the plain value without one.
void settings_suggestion_label(const SettingEntry& entry, int index, char* out, int size);

/// The suggestion index a value starts at: the last suggestion not greater than it, 0 when none is.
int settings_suggestion_index(const SettingEntry& entry, int value);
