// config.h -- the settings record, config.ini and the key bindings
#pragma once

#include "core/list.h"

#include <cstddef>
#include <string_view>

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
    int record_demos; // every match is recorded into demos/
    // Where this deployment's services live (section "client", keys of the same names).
    char serverlist_url[128]; // master server list (JSON)
    char version_url[128];    // newest client version (plain text)
    char news_url[128];       // news feed (JSON)
    char download_url[128];   // download page, opened in the user's web browser
    char lan_broadcast[64];   // destination of the LAN discovery datagrams
};

extern Settings settings;
extern Settings settings_edit;

/// Gives every field of `s` its default value.
void settings_defaults(Settings* s);

/// The action numbers: indices into `key_state` and the `action` of a KeyBinding. Several keys may drive
/// one action and one key may drive several.
namespace action {
enum Action : int {
    none = 0, // what the HUD receives for a key without a binding
    move_forward = 1,
    move_backward = 2,
    move_left = 3,
    move_right = 4,
    sneak = 5,
    crouch = 6,
    sprint = 7,
    jump = 8,
    cube_color_up = 9,
    cube_color_down = 10,
    cube_color_left = 11,
    cube_color_right = 12,
    view_score = 13,
    quit_game = 14,
    confirm_yes = 15, // answers to the exit question
    confirm_no = 16,
    reload = 17,
    tool_spade = 18,
    tool_block = 19,
    tool_gun = 20,
    tool_grenade = 21,
    cube_color_sample = 22,
    chat_global = 23,
    camera_mode_0 = 24, // direct camera-mode selection while not connected
    camera_mode_1 = 25,
    camera_mode_2 = 26,
    camera_mode_3 = 27,
    change_team = 28,
    change_weapon = 29,
    enter = 30,     // sending chat, UI return
    backspace = 31, // chat and UI text editing
    view_map = 32,
    volume_up = 33,
    volume_down = 34,
    paste = 35, // with the control key: paste the clipboard into a text field
    fullscreen = 36,
    screenshot = 37,
    chat_command = 38,
    hide_hud = 39,
    last_tool = 40,
    network_stats = 41,
    shift = 42, // the UI's shift key
    save_map = 43,
    choice_1 = 44, // team and weapon selection
    choice_2 = 45,
    choice_3 = 46,
    record_demo = 47, // starts and stops a demo recording by hand
    count = 48,
};
} // namespace action

/// 1 while an action is held (or toggled on), 0 otherwise; indexed by action number.
extern int key_state[action::count];

/// One name-value pair of config.ini as read, in file order. Texts hold at most 31 characters, except the
/// value of the service-address keys (`config_long_value_key`), which holds up to 127.
struct ConfigEntry {
    char section[32];
    char key[32];
    char value[128];
};

/// One key binding. `name` is its key in section "controls"; empty for bindings that are not configurable.
struct KeyBinding {
    int action;
    int key;         // GLFW key code
    int default_key; // the key code given at registration
    int toggle;      // 1: a press flips the action's state instead of holding it
    char name[24];
    char display[24];  // label in the controls menu
    char category[24]; // group in the controls menu
};

enum SettingType { SETTING_TEXT = 0, SETTING_INT = 1, SETTING_FLOAT = 2 };

/// Writes the label of suggestion number `index`, whose value is `value`, into `buffer`.
using SettingFormat = void (*)(char* buffer, size_t size, int value, int index);

/// One editable setting described to the settings menu.
struct SettingEntry {
    void* value;  // the field of `settings_edit` it edits
    int type;     // SettingType
    int min, max; // allowed range; for text `max` is the maximum length; INT_MAX means no upper limit
    char label[32];
    char help[33]; // up to 32 characters, always terminated
    int suggestions[8];
    int suggestion_count;
    SettingFormat format; // or null
};

/// The file's entries in file order, kept for the whole run so that config_save can rewrite them.
extern List<ConfigEntry> config_entries;
/// The key bindings, sorted by category, then display.
extern List<KeyBinding> config_keys;
/// The settings registry, in menu order.
extern List<SettingEntry> config_settings;

/// Filled by the model loader: releases the prepared drawing data of every model so that changed model
/// settings take effect on the next draw. Called first by config_save; null while there is no model.
extern void (*config_release_models_hook)();
/// Filled by the sound module while the audio device is open: sets the listener gain to volume / 10. Called
/// when config.ini sets "vol"; null while sound is disabled.
extern void (*config_volume_hook)(int volume);

/// The file config_reload reads and config_save writes: "config.ini" in the working directory.
extern const char* config_path;

/// Rebuilds the key bindings, reads config.ini (fatal when missing) into `config_entries` and `settings`,
/// then rebuilds the settings registry.
void config_reload();

struct FileError;

/// Writes `settings`, every named key binding and all other kept entries to config.ini, whole or not at
/// all: on failure the old file stays, the reason is logged and given in `error`, and it returns false.
bool config_save(FileError* error = nullptr);

/// Appends one binding; a null name, display or category is stored as empty text.
void config_key_register(int action, int key, const char* name, int toggle, const char* display,
                         const char* category);

/// Called by config_parse for every name-value pair, in file order.
using ConfigHandler = void (*)(void* user, const char* section, const char* key, const char* value);

/// Parses config.ini text (any bytes; it need not be terminated) and calls `handler` for every pair.
void config_parse(std::string_view text, ConfigHandler handler, void* user);

/// Applies one pair as read from config.ini: stores it in `config_entries`, then sets `settings` (section
/// "client") or a key binding (section "controls").
void config_apply(const char* section, const char* key, const char* value);

/// True for the keys whose values may be longer than 31 characters (service addresses).
bool config_long_value_key(const char* key);

/// Suggestion labels: window sizes ("default: 800px" / "1024px"), vsync ("disabled", "enabled",
/// "max 60 fps") and multisampling ("No MSAA" for index 0, else "4x MSAA").
void config_format_window_size(char* buffer, size_t size, int value, int index);
void config_format_vsync(char* buffer, size_t size, int value, int index);
void config_format_multisamples(char* buffer, size_t size, int value, int index);
