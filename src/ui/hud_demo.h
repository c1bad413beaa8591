// SPDX-License-Identifier: GPL-3.0-or-later
// hud_demo.h -- the demo screens: the "Demos" tab listing the recordings, and the playback screen with
// its bar, keys and views
#pragma once

#include <string>
#include <vector>

struct UiContext;

/// One file of the Demos tab.
struct DemoEntry {
    std::string path;
    std::string name;   // the file's name without ".demo"
    std::string date;   // "YYYY-MM-DD HH:MM" of the start, local time
    std::string server; // name as the browser listed it
    std::string map;
    std::string length; // "m:ss"
    std::string size;   // "1.2 MB"
    long long start;    // Unix seconds, for the order
    bool cut;           // no end record: a crash or a cut copy
};

/// The recordings in `dir` that have a readable header, newest first.
std::vector<DemoEntry> demos_list(const char* dir);

/// Longest name a demo may be given (without ".demo").
constexpr size_t DEMO_NAME_MAX = 64;

/// Why `name` cannot name a demo, or "" when it can: a plain name of letters, digits, spaces and
/// - _ . ( ) that stays a file of the demos folder (no '/', no leading '.', at most DEMO_NAME_MAX).
std::string demos_name_problem(const char* name);

/// Renames the demo `path` (a ".demo" file directly in `dir`) to `name` (".demo" added when it is
/// missing), never over another file. False, with `error` saying why, otherwise.
bool demos_rename(const char* dir, const std::string& path, const char* name, std::string* error);

/// Deletes the demo `path` (a ".demo" file directly in `dir`). False, with `error` saying why.
bool demos_delete(const char* dir, const std::string& path, std::string* error);

/// Plays `path` on the playback screen; when it is refused, the Demos tab opens with the reason.
void demos_play(const char* path);

/// The Demos tab shows this line (red) above its list until the next entry: why a demo could not be
/// played or where it stopped.
void demos_show_message(const std::string& text);

/// The Demos tab's slots.
void hud_demos_enter();
void hud_demos_draw_2d(UiContext* ui, float scale_x, float scale_y);

/// The playback screen's slots.
void hud_demo_enter();
void hud_demo_draw_2d(UiContext* ui, float scale_x, float scale_y);
void hud_demo_key(int binding, int action, int ctrl, int key);
void hud_demo_cursor(double x, double y);
void hud_demo_button(double x, double y, int button, int released, int ctrl);

/// Where the bar lies in window pixels (origin bottom left) for a window of `w` × `h`.
struct DemoBar {
    float x, y, w, h;
};
DemoBar hud_demo_bar(float w, float h);
