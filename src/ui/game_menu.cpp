// SPDX-License-Identifier: GPL-3.0-or-later
// game_menu.cpp -- the in-match menu: its pages, keys and drawing
#include "ui/game_menu.h"

#include "core/clock.h"
#include "core/config.h"
#include "core/input.h"
#include "core/log.h"
#include "game/actions.h"
#include "gfx/texture.h"
#include "ui/hud.h"
#include "ui/hud_controls.h"
#include "ui/hud_ingame.h"
#include "ui/hud_settings.h"
#include "ui/menu.h"
#include "ui/ui.h"

#include <GL/glew.h>

#include <cstdio>

int game_menu_page = GAME_MENU_MAIN;

namespace {

constexpr const char* MAIN_TITLE = "Game menu";

void set_page(int page) {
    game_menu_page = page;
    // The settings page edits a fresh copy each time, as the browser's settings screen does.
    if (page == GAME_MENU_SETTINGS) hud_settings_enter();
    if (page == GAME_MENU_CONTROLS) hud_controls_enter();
}

// The name of the key or button the controls menu shows for `action` (not the pad's row).
void bound_name(int action, char* out, int size) {
    snprintf(out, size_t(size), "?");
    for (int i = 0; i < list_size(&config_keys); i++) {
        const KeyBinding* b = list_get(&config_keys, i);
        if (b->action == action && b->display[0] && !input_is_pad(b->key)) {
            controls_key_name(b->key, out, size);
            return;
        }
    }
}

void full_width_row(UiContext* ui) {
    int fill = -1;
    ui_layout_row(ui, 1, &fill, 0);
}

void draw_main(UiContext* ui, float sy) {
    int w = settings.xres, h = settings.yres;
    // Seven rows: five buttons and two lines of text.
    int row = ui->style->size.y + 2 * ui->style->padding + ui->style->spacing;
    int width = int(260 * sy), height = ui->style->title_height + 7 * row + 2 * ui->style->padding;
    UiRect rect = {(w - width) / 2, (h - height) / 2, width, height};
    ui_get_container(ui, MAIN_TITLE)->rect = rect;
    if (!ui_begin_window_ex(ui, MAIN_TITLE, rect, UI_OPT_NOCLOSE | UI_OPT_NORESIZE | UI_OPT_NOSCROLL)) return;
    full_width_row(ui);
    if (ui_button(ui, "Resume") & UI_RES_SUBMIT) game_menu_close();
    if (ui_button(ui, "Settings") & UI_RES_SUBMIT) set_page(GAME_MENU_SETTINGS);
    if (ui_button(ui, "Controls") & UI_RES_SUBMIT) set_page(GAME_MENU_CONTROLS);
    if (ui_button(ui, "Disconnect") & UI_RES_SUBMIT) hud_leave_match();
    if (ui_button(ui, "Quit") & UI_RES_SUBMIT) menu_quit("the game menu's Quit button");
    int seconds = int(window_time());
    char label[48];
    snprintf(label, sizeof label, "Playing for %im%is", seconds / 60, seconds % 60);
    ui_label_ex(ui, label, UI_OPT_ALIGNCENTER);
    char yes[32], no[32], answers[96];
    bound_name(action::confirm_yes, yes, sizeof yes);
    bound_name(action::confirm_no, no, sizeof no);
    snprintf(answers, sizeof answers, "%s leaves the match, %s resumes", yes, no);
    ui_label_ex(ui, answers, UI_OPT_ALIGNCENTER);
    ui_end_window(ui);
}

// The browser's settings or controls rows in a window of their own, with the way back at the top.
void draw_page(UiContext* ui) {
    int w = settings.xres, h = settings.yres;
    UiRect rect = {int(float(w) * 0.125f), 0, int(float(w) * 0.75f), h};
    const char* name = game_menu_page == GAME_MENU_SETTINGS ? "Game settings" : "Game controls";
    ui_get_container(ui, name)->rect = rect;
    int opt = UI_OPT_NOTITLE | UI_OPT_NORESIZE | UI_OPT_NOCLOSE | UI_OPT_NOSCROLL;
    if (!ui_begin_window_ex(ui, name, rect, opt)) return;
    int widths[2] = {int(1.5f * float(ui_text_width(nullptr, "Back", -1))), -1};
    ui_layout_row(ui, 2, widths, 0);
    if (ui_button(ui, "Back") & UI_RES_SUBMIT) set_page(GAME_MENU_MAIN);
    ui->style->colors[UI_COLOR_TEXT] = {255, 255, 0, 255};
    ui_label(ui, game_menu_page == GAME_MENU_SETTINGS ? "Settings" : "Controls");
    ui->style->colors[UI_COLOR_TEXT] = {MENU_TEXT_GREY, MENU_TEXT_GREY, MENU_TEXT_GREY, 255};
    menu_content_begin(ui);
    if (game_menu_page == GAME_MENU_SETTINGS)
        settings_menu_content(ui);
    else
        controls_menu_content(ui);
    menu_content_end(ui);
    ui_end_window(ui);
}

} // namespace

void game_menu_open() {
    set_page(GAME_MENU_MAIN);
    hud_set_menu_open(true);
    log_info("Game menu opened");
}

void game_menu_close() {
    hud_set_menu_open(false);
    log_info("Game menu closed");
}

void game_menu_key(int binding, int action, int key) {
    // The controls page takes the first key event after a binding's button, as the controls screen does.
    if (game_menu_page == GAME_MENU_CONTROLS && controls_selected) {
        hud_controls_key(binding, action, 0, key);
        return;
    }
    if (action != WINDOW_ACTION_RELEASE) return;
    switch (binding) {
    case action::quit_game:
        if (game_menu_page == GAME_MENU_MAIN)
            game_menu_close();
        else
            set_page(GAME_MENU_MAIN);
        break;
    case action::confirm_yes:
        // Typed letters belong to the settings' text boxes on the other pages.
        if (game_menu_page == GAME_MENU_MAIN) hud_leave_match();
        break;
    case action::confirm_no:
        if (game_menu_page == GAME_MENU_MAIN) game_menu_close();
        break;
    default:
        break;
    }
}

void game_menu_draw(UiContext* ui, float, float scale_y) {
    // A veil keeps the menu's text readable over a bright sky; the game goes on under it.
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(0, 0, 0, 0.35f);
    draw_quad(0, float(settings.yres), float(settings.xres), float(settings.yres));
    glDisable(GL_BLEND);
    glColor4f(1, 1, 1, 1);
    if (!ui) return;
    if (game_menu_page == GAME_MENU_MAIN)
        draw_main(ui, scale_y);
    else
        draw_page(ui);
}
