// SPDX-License-Identifier: GPL-3.0-or-later
// hud.h -- the screens: records of handler slots, the current screen and the switch between screens
#pragma once

#include <cstdint>

struct UiContext;
struct Texture;

/// One screen. Every slot may be null: the screen then ignores that moment.
struct Hud {
    void (*on_enter)() = nullptr; // after the screen became current
    void (*draw_3d)() = nullptr;  // after the world, 3D matrices loaded
    void (*draw_2d)(UiContext* ui, float scale_x,
                    float scale_y) = nullptr;                             // scales: window size / (800, 600)
    void (*on_key)(int binding, int action, int ctrl, int key) = nullptr; // action: window-system code
    void (*on_cursor)(double x, double y) = nullptr;                      // window pixels, origin top left
    void (*on_button)(double x, double y, int button, int released, int ctrl) = nullptr;
    void (*on_scroll)(double dy) = nullptr;
    // A turn of the view in radians from the gamepad's stick; false when the screen does not turn (the
    // stick then moves the virtual cursor instead).
    bool (*on_look)(float right, float down) = nullptr;
    void (*on_touch)() = nullptr; // reserved; nothing calls it
    Texture* (*icon_texture)(int icon, uint8_t* square) = nullptr;
    uint8_t shows_world = 0;        // the frame renderer draws the 3D world under this screen
    uint8_t draws_local_player = 0; // the first-person item is drawn; rewritten every frame in game
    UiContext* ui = nullptr;        // the screen's own UI context, or null
};

// The screens, in process lifetime.
extern Hud hud_ingame;
extern Hud hud_serverlist;
extern Hud hud_name; // the first run's name box, before the browser
extern Hud hud_settings;
extern Hud hud_controls;
extern Hud hud_demos; // the browser's "Demos" tab
extern Hud hud_demo;  // watching a demo

/// The screen on show; never null once start-up has run.
extern Hud* hud_current;

/// Makes `hud` current: clears every toggled key state, resets the screen's UI context (if it has
/// one), then calls its `on_enter`.
void hud_change(Hud* hud);

/// The icons of the settings and controls menus: check, collapsed and expanded (ids 2, 3, 4) and the
/// crosshair picture of the settings' preview (drawn square), else null.
Texture* hud_menu_icon(int icon, uint8_t* square);
