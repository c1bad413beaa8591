// hud.h -- the screens: records of handler slots, the current screen and the switch between screens
#pragma once

#include <cstdint>

struct mu_Context;
struct Texture;

/// One screen. Every slot may be null: the screen then ignores that moment.
struct Hud {
    void (*on_enter)() = nullptr; // after the screen became current
    void (*draw_3d)() = nullptr;  // after the world, 3D matrices loaded
    void (*draw_2d)(mu_Context* ui, float scale_x,
                    float scale_y) = nullptr;                             // scales: window size / (800, 600)
    void (*on_key)(int binding, int action, int ctrl, int key) = nullptr; // action: window-system code
    void (*on_cursor)(double x, double y) = nullptr;                      // window pixels, origin top left
    void (*on_button)(double x, double y, int button, int released, int ctrl) = nullptr;
    void (*on_scroll)(double dy) = nullptr;
    void (*on_touch)() = nullptr; // reserved; nothing calls it
    Texture* (*icon_texture)(int icon, uint8_t* square) = nullptr;
    uint8_t shows_world = 0;        // the frame renderer draws the 3D world under this screen
    uint8_t draws_local_player = 0; // the first-person item is drawn; rewritten every frame in game
    mu_Context* ui = nullptr;       // the screen's own UI context, or null
};

// The four screens, in process lifetime.
extern Hud hud_ingame;
extern Hud hud_serverlist;
extern Hud hud_settings;
extern Hud hud_controls;

/// The screen on show; never null once start-up has run.
extern Hud* hud_current;

/// What the immediate-mode UI back end offers the screens and the input routing. Every entry may be null
/// while no back end is linked in; the callers then skip it. Bits are the UI's key and mouse bits.
struct HudUiBackend {
    void (*reset)(mu_Context* ui); // zeroed, default style and text measuring, the three colour overrides
    void (*key_down)(mu_Context* ui, int key_bits); // pressed and held
    void (*key_up)(mu_Context* ui, int key_bits);   // held cleared
    void (*text)(mu_Context* ui, const char* text); // this frame's text input (the UI keeps 31 bytes)
    void (*mouse_move)(mu_Context* ui, int x, int y);
    void (*mouse_down)(mu_Context* ui, int x, int y, int button_bits); // held and pressed
    void (*mouse_up)(mu_Context* ui, int x, int y, int button_bits);   // held cleared
    void (*scroll)(mu_Context* ui, int dx, int dy);                    // added to the scroll delta
    void (*frame_begin)(mu_Context* ui);                               // before the screen's draw_2d
    void (*frame_end)(mu_Context* ui); // after draw_2d: ends the UI frame and draws its commands
};
extern HudUiBackend hud_ui_backend;

/// Makes `hud` current: clears every toggled key state, resets the screen's UI context (if it has
/// one), then calls its `on_enter`.
void hud_change(Hud* hud);

/// The icons of the settings and controls menus: check, collapsed and expanded (ids 2, 3, 4), else null.
/// Never sets `square`.
Texture* hud_menu_icon(int icon, uint8_t* square);
