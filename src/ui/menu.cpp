// SPDX-License-Identifier: GPL-3.0-or-later
// menu.cpp -- the shared menu frame: background, window "Main", tab row
#include "ui/menu.h"

#include "core/config.h"
#include "core/file.h"
#include "core/log.h"
#include "game/chat.h"
#include "ui/hud.h"
#include "ui/ui.h"

#include <cstdio>

namespace {

// Builds the frame around a menu screen anew for each drawn frame: menu_frame_begin lays out
// background, window and tab row, the screen adds its rows, and menu_frame_end closes the window.
// A click on a tab leaves through hud_change, a click on Quit through menu_quit and its hook. The
// text colour lives in the UI style and outlasts a call, so the tab row puts it back to grey after
// changing it.
struct Tab {
    const char* label;
    Hud* screen;
};
// In row order; indexed by MenuTab.
const Tab TABS[MENU_TAB_COUNT] = {{"Servers", &hud_serverlist},
                                  {"Demos", &hud_demos},
                                  {"Settings", &hud_settings},
                                  {"Controls", &hud_controls}};

} // namespace

bool menu_frame_begin(UiContext* ui, int current, const char* status) {
    ui_draw_background();
    int w = settings.xres, h = settings.yres;
    // Fractions are cut to whole pixels: a width of 800 gives x = 100 and a window 600 wide.
    UiRect rect = {int(float(w) * 0.125f), 0, int(float(w) * 0.75f), h};
    // The window stays where it belongs even if something moved or resized it.
    ui_get_container(ui, "Main")->rect = rect;
    int opt = UI_OPT_NOTITLE | UI_OPT_NOFRAME | UI_OPT_NORESIZE | UI_OPT_NOCLOSE | UI_OPT_NOSCROLL;
    if (!ui_begin_window_ex(ui, "Main", rect, opt)) return false;

    int widths[MENU_TAB_COUNT + 2];
    for (int i = 0; i < MENU_TAB_COUNT; i++)
        widths[i] = int(1.5f * float(ui_text_width(nullptr, TABS[i].label, -1)));
    int quit_width = int(1.5f * float(ui_text_width(nullptr, "Quit", -1)));
    // The negative width ends the status cell that far before the row's right edge, which leaves
    // room for Quit; the -1 after it lets Quit take the rest.
    widths[MENU_TAB_COUNT] = -(quit_width + ui->style->spacing);
    widths[MENU_TAB_COUNT + 1] = -1;
    ui_layout_row(ui, MENU_TAB_COUNT + 2, widths, 0);
    UiColor* text = &ui->style->colors[UI_COLOR_TEXT];
    for (int i = 0; i < MENU_TAB_COUNT; i++) {
        // A `current` that matches no index leaves all tabs clickable and none yellow.
        if (i == current) {
            *text = {255, 255, 0, 255};
            ui_button_ex(ui, TABS[i].label, 0, UI_OPT_ALIGNCENTER | UI_OPT_NOINTERACT);
            *text = {MENU_TEXT_GREY, MENU_TEXT_GREY, MENU_TEXT_GREY, 255};
        } else if (ui_button_ex(ui, TABS[i].label, 0, UI_OPT_ALIGNCENTER) & UI_RES_SUBMIT) {
            // Safe inside the frame: the new screen's context is reset, this one's frame still ends.
            hud_change(TABS[i].screen);
        }
    }
    ui_label_ex(ui, status ? status : "", UI_OPT_ALIGNRIGHT);
    *text = {MENU_TEXT_GREY, MENU_TEXT_GREY, MENU_TEXT_GREY, 255};
    if (ui_button(ui, "Quit") & UI_RES_SUBMIT) menu_quit("the menu's Quit button");
    return true;
}

void (*menu_quit_hook)() = nullptr;

void menu_quit(const char* from) {
    log_info("Quit by %s", from);
    if (menu_quit_hook) menu_quit_hook();
}

void menu_frame_end(UiContext* ui) {
    ui_end_window(ui);
}

void menu_content_begin(UiContext* ui) {
    int fill = -1;
    ui_layout_row(ui, 1, &fill, -1);
    ui_begin_panel(ui, "Content");
}

void menu_content_end(UiContext* ui) {
    ui_end_panel(ui);
}

void menu_config_save() {
    FileError why;
    if (config_save(&why)) return;
    char line[256];
    // snprintf cuts the line at 255 characters, so a long path shortens the reason.
    snprintf(line, sizeof line, "Could not save %s: %s", config_path, why.text);
    chat_add(MESSAGE_LIST_CHAT, COLOR_SYSTEM, line);
}
