// hud_demos.cpp -- the "Demos" tab: the recordings in demos/, newest first; a click plays one
#include "core/log.h"
#include "demo/demo_capture.h"
#include "demo/demo_file.h"
#include "demo/demo_play.h"
#include "ui/hud.h"
#include "ui/hud_demo.h"
#include "ui/menu.h"
#include "ui/ui.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <sys/stat.h>

namespace {

std::vector<DemoEntry> entries; // read when the tab opens
std::string message;            // shown in red above the list

std::string size_text(long long bytes) {
    char text[32];
    if (bytes >= 1000000)
        snprintf(text, sizeof text, "%.1f MB", double(bytes) / 1e6);
    else
        snprintf(text, sizeof text, "%lld kB", (bytes + 999) / 1000);
    return text;
}

} // namespace

std::vector<DemoEntry> demos_list(const char* dir) {
    std::vector<DemoEntry> out;
    DIR* folder = opendir(dir);
    if (!folder) return out;
    while (dirent* e = readdir(folder)) {
        size_t n = strlen(e->d_name);
        if (n <= 5 || strcmp(e->d_name + n - 5, ".demo") != 0) continue;
        DemoEntry entry;
        entry.path = std::string(dir) + "/" + e->d_name;
        DemoHeader h;
        uint32_t length = 0;
        bool ended = false;
        struct stat st;
        if (stat(entry.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (!demo_peek(entry.path.c_str(), &h, &length, &ended)) continue;
        entry.start = demo_header_start_time(h);
        time_t t = time_t(entry.start);
        struct tm local;
        localtime_r(&t, &local);
        char date[32], time_text[24];
        strftime(date, sizeof date, "%Y-%m-%d %H:%M", &local);
        demo_format_time(length, time_text, sizeof time_text);
        entry.date = date;
        entry.server = h.server_name;
        entry.map = h.map_name;
        entry.length = time_text;
        entry.size = size_text(st.st_size);
        entry.cut = !ended;
        out.push_back(entry);
    }
    closedir(folder);
    std::sort(out.begin(), out.end(), [](const DemoEntry& a, const DemoEntry& b) {
        return a.start != b.start ? a.start > b.start : a.path > b.path;
    });
    return out;
}

void demos_show_message(const std::string& text) {
    message = text;
}

void demos_play(const char* path) {
    std::string error;
    if (demo_play_open(path, &error)) {
        message.clear();
        hud_change(&hud_demo);
        return;
    }
    message = std::string("Cannot play ") + path + ": " + error;
    hud_change(&hud_demos);
}

void hud_demos_enter() {
    if (demo_playing()) demo_play_close();
    entries = demos_list(DEMO_DIR);
}

void hud_demos_draw_2d(UiContext* ui, float, float) {
    char status[32];
    snprintf(status, sizeof status, "%zu demo%s", entries.size(), entries.size() == 1 ? "" : "s");
    if (!menu_frame_begin(ui, MENU_TAB_DEMOS, status)) return;
    menu_content_begin(ui);
    int pw = ui_get_current_container(ui)->body.w;
    int widths[5] = {int(float(pw) * 0.24f), int(float(pw) * 0.30f), int(float(pw) * 0.20f),
                     int(float(pw) * 0.11f), -1};
    if (!message.empty()) {
        int fill = -1;
        ui_layout_row(ui, 1, &fill, 0);
        ui->style->colors[UI_COLOR_TEXT] = {255, 80, 80, 255};
        ui_text(ui, message.c_str());
        ui->style->colors[UI_COLOR_TEXT] = {MENU_TEXT_GREY, MENU_TEXT_GREY, MENU_TEXT_GREY, 255};
    }
    ui_layout_row(ui, 5, widths, 0);
    for (const char* heading : {"Date", "Server", "Map", "Length", "Size"}) ui_label(ui, heading);
    const char* chosen = nullptr;
    if (entries.empty()) {
        int fill = -1;
        ui_layout_row(ui, 1, &fill, 0);
        ui_label(ui, "No demos yet: turn on \"Record demos\" in the settings, or press F8 in a match.");
    }
    for (const DemoEntry& e : entries) {
        ui_layout_row(ui, 5, widths, 0);
        ui_push_id(ui, e.path.c_str(), int(e.path.size()));
        bool clicked = false;
        clicked |= (ui_button_ex(ui, e.date.c_str(), 0, 0) & UI_RES_SUBMIT) != 0;
        clicked |= (ui_button_ex(ui, e.server.c_str(), 0, 0) & UI_RES_SUBMIT) != 0;
        clicked |= (ui_button_ex(ui, e.map.c_str(), 0, 0) & UI_RES_SUBMIT) != 0;
        std::string length = e.cut ? e.length + " (cut)" : e.length;
        clicked |= (ui_button_ex(ui, length.c_str(), 0, UI_OPT_ALIGNCENTER) & UI_RES_SUBMIT) != 0;
        clicked |= (ui_button_ex(ui, e.size.c_str(), 0, UI_OPT_ALIGNRIGHT) & UI_RES_SUBMIT) != 0;
        ui_pop_id(ui);
        if (clicked) chosen = e.path.c_str();
    }
    menu_content_end(ui);
    menu_frame_end(ui);
    // After the frame: playing changes the screen.
    if (chosen) {
        std::string path = chosen;
        demos_play(path.c_str());
    }
}
