// SPDX-License-Identifier: GPL-3.0-or-later
// hud.cpp -- the screen records and the screen switch
#include "ui/hud.h"

#include "core/config.h"
#include "game/actions.h"
#include "gfx/texture.h"
#include "ui/hud_controls.h"
#include "ui/hud_demo.h"
#include "ui/hud_ingame.h"
#include "ui/hud_serverlist.h"
#include "ui/hud_settings.h"
#include "ui/name_box.h"
#include "ui/ui.h"

Hud* hud_current = &hud_serverlist;

// The slots of each screen fill in as their modules arrive; an empty slot ignores its moment.
Hud hud_ingame = {
    .on_enter = hud_ingame_enter,
    .draw_3d = hud_ingame_draw_3d,
    .draw_2d = hud_ingame_draw_2d,
    .on_key = hud_ingame_key,
    .on_cursor = hud_ingame_cursor,
    .on_scroll = hud_ingame_scroll,
    .on_look = hud_ingame_look,
    .icon_texture = hud_menu_icon, // the in-match menu's settings and controls
    .shows_world = 1,
};

Hud hud_serverlist = {
    .on_enter = browser_on_enter,
    .draw_2d = browser_draw_2d,
    .on_key = browser_key,
    .icon_texture = browser_icon,
    .shows_world = 0,
};

Hud hud_name = {
    .on_enter = name_box_enter,
    .draw_2d = name_box_draw_2d,
    .on_key = name_box_key,
    .shows_world = 0,
};

Hud hud_settings = {
    .on_enter = hud_settings_enter,
    .draw_2d = hud_settings_draw_2d,
    .icon_texture = hud_menu_icon,
    .shows_world = 0,
};

Hud hud_controls = {
    .on_enter = hud_controls_enter,
    .draw_2d = hud_controls_draw_2d,
    .on_key = hud_controls_key,
    .icon_texture = hud_menu_icon,
    .shows_world = 0,
};

Hud hud_demos = {
    .on_enter = hud_demos_enter,
    .draw_2d = hud_demos_draw_2d,
    .icon_texture = hud_menu_icon,
    .shows_world = 0,
};

Hud hud_demo = {
    .on_enter = hud_demo_enter,
    .draw_3d = hud_ingame_draw_3d,
    .draw_2d = hud_demo_draw_2d,
    .on_key = hud_demo_key,
    .on_cursor = hud_demo_cursor,
    .on_button = hud_demo_button,
    .shows_world = 1,
};

Texture* hud_menu_icon(int icon, uint8_t* square) {
    switch (icon) {
    case SETTINGS_ICON_CROSSHAIR:
        *square = 1;
        return &tex_target;
    case 2:
        return &tex_ui_box_check;
    case 3:
        return &tex_ui_collapsed;
    case 4:
        return &tex_ui_expanded;
    default:
        return nullptr;
    }
}

void hud_change(Hud* hud) {
    // Toggled views (large map, hidden HUD, network statistics) and a toggled crouch or sprint start
    // switched off on every screen.
    for (int a = 1; a < action::count; a++)
        if (action_toggles(a)) key_state[a] = 0;
    hud_current = hud;
    // A fresh context: windows, scroll positions, focus and text boxes start over on every entry.
    if (hud->ui) ui_reset(hud->ui);
    if (hud->on_enter) hud->on_enter();
}
