// hud_demo.h -- the demo screens: the "Demos" tab listing the recordings, and the playback screen with
// its bar, keys and views
#pragma once

#include <string>
#include <vector>

struct UiContext;

/// One file of the Demos tab.
struct DemoEntry {
    std::string path;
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
