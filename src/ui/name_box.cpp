// SPDX-License-Identifier: GPL-3.0-or-later
// name_box.cpp -- the first run's player name: offered from the login name, kept in config.ini
#include "ui/name_box.h"

#include "core/config.h"
#include "core/input.h"
#include "core/log.h"
#include "game/actions.h"
#include "sim/text_cp437.h"
#include "ui/hud.h"
#include "ui/menu.h"
#include "ui/ui.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct NameBox {
    char text[PLAYER_NAME_UTF8_SIZE]; // UTF-8, as config.ini keeps it
    bool focus_wanted;                // the first frame puts the caret into the box, so typing needs no click
    bool enter_pressed; // taken by the next frame, once the letters typed before it are in the box
    const char* problem;
};
NameBox box;

const char* login_name() {
    if (const char* user = getenv("USER"); user && user[0]) return user;
    if (const passwd* pw = getpwuid(getuid())) return pw->pw_name;
    return "";
}

} // namespace

void name_box_suggestion(char* out, int size) {
    player_name_clean(login_name(), out, size_t(size));
    if (!out[0]) snprintf(out, size_t(size), "Player");
}

char* name_box_text() {
    return box.text;
}

void name_box_enter() {
    if (config_name_unset(settings.name))
        name_box_suggestion(box.text, int(sizeof box.text));
    else
        player_name_clean(settings.name, box.text, sizeof box.text);
    box.focus_wanted = true;
    box.enter_pressed = false;
    box.problem = nullptr;
    log_info("First run: asking for a player name");
}

bool name_box_accept() {
    char clean[PLAYER_NAME_UTF8_SIZE];
    player_name_clean(box.text, clean, sizeof clean);
    if (!clean[0]) {
        box.problem = "A name needs at least one letter.";
        return false;
    }
    if (strcmp(clean, box.text) != 0) {
        // Shown, not silently changed: the player sees what the others will see.
        snprintf(box.text, sizeof box.text, "%s", clean);
        box.problem = "Some characters cannot be sent: check the name.";
        return false;
    }
    snprintf(settings.name, sizeof settings.name, "%s", clean);
    menu_config_save(); // a failed write says why in the chat; the name lasts until the client ends
    log_info("Player name set to '%s'", settings.name);
    hud_change(&hud_serverlist);
    return true;
}

void name_box_key(int binding, int action, int, int) {
    // Enter takes the name whether or not the caret is in the box: in the next frame, which first puts
    // the letters typed before the key into the box (a slow frame can bring both together).
    if (binding == action::enter && action == WINDOW_ACTION_RELEASE && hud_current == &hud_name)
        box.enter_pressed = true;
}

void name_box_draw_2d(UiContext* ui, float, float scale_y) {
    if (!ui) return;
    ui_draw_background();
    int w = settings.xres, h = settings.yres;
    int width = int(360 * scale_y), height = int(150 * scale_y);
    UiRect rect = {(w - width) / 2, (h - height) / 2, width, height};
    const char* title = "Your name";
    ui_get_container(ui, title)->rect = rect;
    if (!ui_begin_window_ex(ui, title, rect, UI_OPT_NOCLOSE | UI_OPT_NORESIZE | UI_OPT_NOSCROLL)) return;
    int fill = -1;
    ui_layout_row(ui, 1, &fill, 0);
    ui_label(ui, "The name other players see:");
    char* buffer = box.text;
    if (box.focus_wanted) {
        ui->focus = ui_get_id(ui, &buffer, int(sizeof buffer)); // the text box's id
        box.focus_wanted = false;
    }
    int widths[2] = {-int(1.5f * float(ui_text_width(nullptr, "OK", -1))) - ui->style->spacing, -1};
    ui_layout_row(ui, 2, widths, 0);
    int result = ui_textbox(ui, buffer, int(sizeof box.text));
    if (result & UI_RES_CHANGE)
        buffer[utf8_prefix(buffer, PLAYER_NAME_MAX)] = 0; // no more than fits the wire
    bool submit = (result & UI_RES_SUBMIT) || box.enter_pressed;
    box.enter_pressed = false;
    submit |= (ui_button(ui, "OK") & UI_RES_SUBMIT) != 0;
    ui_layout_row(ui, 1, &fill, 0);
    ui->style->colors[UI_COLOR_TEXT] = {255, 160, 0, 255};
    ui_label(ui, box.problem ? box.problem : "");
    ui->style->colors[UI_COLOR_TEXT] = {MENU_TEXT_GREY, MENU_TEXT_GREY, MENU_TEXT_GREY, 255};
    ui_label(ui, "It can be changed later in Settings.");
    ui_end_window(ui);
    if (submit) name_box_accept();
}
