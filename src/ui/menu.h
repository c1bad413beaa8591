// SPDX-License-Identifier: GPL-3.0-or-later
// menu.h -- the frame every menu screen shares: the drifting background, the window "Main" and the
// tab row "Servers", "Demos", "Settings", "Controls"
//
// A menu screen's draw_2d, with the screen's own UI context:
//
//     if (menu_frame_begin(ui, MENU_TAB_SETTINGS, nullptr)) {
//         menu_content_begin(ui);
//         ... rows of the screen ...
//         menu_content_end(ui);
//         menu_frame_end(ui);
//     }
//
// A screen that lays out its own rows under the tabs (the server browser) skips the "Content" panel.
// Text colour changes inside the frame go back to MENU_TEXT_GREY.
#pragma once

struct UiContext;

/// The tabs, in the order the row shows them.
enum MenuTab : int { MENU_TAB_SERVERS = 0, MENU_TAB_DEMOS = 1, MENU_TAB_SETTINGS = 2, MENU_TAB_CONTROLS = 3 };
constexpr int MENU_TAB_COUNT = 4;

/// Starts a menu screen's frame: the background, the window "Main" (the middle three quarters of the
/// window's width, its full height, without title, frame or resizing, put back there every frame) and
/// the tab row. The `current` tab is drawn yellow and does nothing; a click on another one switches to
/// its screen. `status` (null: nothing) is drawn right-aligned in the row's fourth cell, and the last
/// cell holds "Quit", which ends the client. Returns true
/// while the window is open: then add the content and call menu_frame_end.
bool menu_frame_begin(UiContext* ui, int current, const char* status);

/// Ends the client as closing its window does (the menus' "Quit"); start-up sets it. Null: nothing.
extern void (*menu_quit_hook)();
/// Logs why and calls menu_quit_hook.
void menu_quit(const char* from);

/// Ends the window "Main".
void menu_frame_end(UiContext* ui);

/// The panel "Content" filling what the tab row leaves of the window; pair with menu_content_end.
void menu_content_begin(UiContext* ui);
void menu_content_end(UiContext* ui);

/// Writes config.ini for the settings and controls menus; a failure reaches the player as a chat
/// line with the reason (and the log).
void menu_config_save();

/// The menus' light grey text colour, which every colour change returns to.
constexpr unsigned char MENU_TEXT_GREY = 230;
