// SPDX-License-Identifier: GPL-3.0-or-later
// game_menu.h -- the menu inside a match: Escape opens it over the game, which goes on under it
//
// Resume, Settings, Controls (the browser's own menus, applied live), Disconnect (back to the browser)
// and Quit. The in-game screen's `quit_confirm` is the menu's open state; Y and N still answer it as the
// old question did (Y leaves the match, N resumes).
#pragma once

struct UiContext;

enum GameMenuPage : int { GAME_MENU_MAIN, GAME_MENU_SETTINGS, GAME_MENU_CONTROLS };

/// The page on show while the menu is open; every opening starts on the main page.
extern int game_menu_page;

/// Opens the menu on its main page and frees the mouse so that it can click.
void game_menu_open();
/// Closes it ("Resume") and captures the mouse for looking around again.
void game_menu_close();

/// A key of the in-game screen while the menu is open (the in-game key slot's arguments). Escape goes
/// back a page or resumes; on the main page Y leaves the match and N resumes; on the controls page a
/// binding waiting for a key takes this one.
void game_menu_key(int binding, int action, int key);

/// The open menu's windows in the in-game screen's UI context (kit commands only), and a dark veil
/// over the game under them.
void game_menu_draw(UiContext* ui, float scale_x, float scale_y);
