// config.h -- the settings record, config.ini and the key bindings
#pragma once

/// Every user setting. `settings` is the live record; `settings_edit` is the copy the settings menu edits.
struct Settings {
    char name[16];
    int ambient_occlusion;
    float render_distance; // blocks; not stored in the file
    int xres;
    int yres;
    int multisamples;
    int show_player_arms;
    int fullscreen; // stored inverted as "windowed"
    int greedy_meshing;
    int vsync; // 0 free, 1 wait for the display, N > 1 frame cap of N per second
    float mouse_sensitivity;
    int show_news;
    int show_fps;
    int volume; // 0..10
    int point_models;
    int force_displaylist;
    int invert_y;
    int smooth_fog;
    float camera_fov; // degrees, 70..100
    int hold_down_sights;
    int chat_shadow;
};

extern Settings settings;
extern Settings settings_edit;

/// Gives every field of `s` its default value.
void settings_defaults(Settings* s);
