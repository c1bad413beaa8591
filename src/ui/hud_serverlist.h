// SPDX-License-Identifier: GPL-3.0-or-later
// hud_serverlist.h -- the server browser screen: news, the address box, the server table, the version
// and disconnection notices, joining
#pragma once

#include <cstdint>
#include <string_view>

struct Texture;
struct UiContext;

/// What the browser needs from the window; set by init. Either may be null.
struct BrowserHooks {
    void (*set_title)(const char* title);
    void (*release_cursor)(); // the cursor is shown again (the game had captured it)
};
extern BrowserHooks browser_hooks;

/// The favourites file, beside config.ini (see config_sibling).
constexpr const char* BROWSER_FAVORITES = "favorites.txt";

/// Loads the favourites and the star icon. Once, at start-up, before the first entry of the screen.
void browser_init();

/// Undoes browser_init and forgets what the screen fetched and was told (requests, news and their
/// pictures, the listed servers, their order, the favourites), as at start-up. For a program that closes its
/// OpenGL context and opens another (test programs): the pictures' names would mean nothing there.
void browser_release();

/// The slots of hud_serverlist.
void browser_on_enter();
/// Escape (its release) asks whether to quit; again, it takes the question back.
void browser_key(int binding, int action, int ctrl, int key);
void browser_draw_2d(UiContext* ui, float scale_x, float scale_y);
Texture* browser_icon(int icon, uint8_t* square);

/// Joins a server, or shows a map file offline: `address` naming an existing file is read as a VXL
/// map; anything else is connected to as an "oru://" address. `name` (may be null) goes into the
/// window title. True when the screen switched to the game.
bool server_join(const char* address, const char* name);

/// A passing line in the browser's tab row, for a few seconds (a key's answer, such as F9's).
void browser_show_note(const char* text);

/// Shows `reason` in the browser's notice, titled "Could not connect": a connection that failed before
/// any match started (one from the command line). Logged as well.
void browser_show_connect_failure(const char* address, const char* reason);

/// Whether the version document names a client other than this one: byte for byte over the whole body,
/// so "v0.1.5" followed by a line break is another version.
bool browser_is_other_version(std::string_view body);

/// What the screen has received so far, for tests and benchmarks.
struct BrowserProgress {
    bool requests_running; // any of the three documents still on its way
    bool news_loaded;
    int news_count;
    bool new_version_available;
};
BrowserProgress browser_progress();

/// The UI icon of a country code's flag: 64 + its position in the table, or 63 for a code not in it.
int browser_flag_icon(const char* country);
