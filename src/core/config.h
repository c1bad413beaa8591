// SPDX-License-Identifier: GPL-3.0-or-later
// config.h -- the settings record, config.ini and the key bindings
#pragma once

#include "core/list.h"

#include <climits>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

/// How a key of section "client" is read into its field (and written back).
enum SettingRead {
    SETTING_READ_TEXT,          // cut to the field's size
    SETTING_READ_INT,           // leading decimal digits, 0 without any
    SETTING_READ_INT_CLAMPED,   // the same, held within the row's limits
    SETTING_READ_FLOAT,         // as strtof reads it
    SETTING_READ_FLOAT_CLAMPED, // the same within the limits; "nan" gives the lower limit
    SETTING_READ_INVERTED,      // a flag stored as its opposite ("windowed" for fullscreen)
};

// Every user setting, one row each, from which the `Settings` record, its defaults, config.ini's reading
// and writing, and the settings menu all come. Columns: field, type, key in section "client" (null: not
// stored), how the key is read, default, lower and upper limit (text: its longest length; INT_MAX: no
// upper limit), place in the settings menu (0: not shown), menu label, help (at most 32 characters),
// value suggestions (a table in config.cpp, or null). Rows are in the order config_save adds keys that
// the file does not have yet.
// clang-format off
#define GW_SETTINGS(X) \
    X(name, char[48], "name", SETTING_READ_TEXT, "DEV_CLIENT", 0, 47, \
      1, "Name", "Ingame player name", nullptr) \
    X(xres, int, "xres", SETTING_READ_INT, 800, 0, INT_MAX, \
      5, "Game width", "Default: 800", &SUGGEST_WIDTHS) \
    X(yres, int, "yres", SETTING_READ_INT, 600, 0, INT_MAX, \
      6, "Game height", "Default: 600", &SUGGEST_HEIGHTS) \
    X(fullscreen, int, "windowed", SETTING_READ_INVERTED, 0, 0, 1, \
      8, "Fullscreen", "", nullptr) \
    X(multisamples, int, "multisamples", SETTING_READ_INT, 0, 0, 16, \
      9, "Multisamples", "Smooth out block edges", &SUGGEST_MULTISAMPLES) \
    X(greedy_meshing, int, "greedy_meshing", SETTING_READ_INT, 0, 0, 1, \
      18, "Greedy meshing", "Join similar mesh faces", nullptr) \
    /* 0 free, 1 wait for the display, N > 1 a frame cap of N per second */ \
    X(vsync, int, "vsync", SETTING_READ_INT, 0, 0, INT_MAX, \
      7, "V-Sync", "Limits your game's fps", &SUGGEST_VSYNC) \
    /* The look turns sensitivity / 5 × 0.002 rad per pixel: 5 is 0.002 rad (0.11°) per pixel. */ \
    X(mouse_sensitivity, float, "mouse_sensitivity", SETTING_READ_FLOAT, 5.0f, 0, INT_MAX, \
      2, "Mouse sensitivity", "", nullptr) \
    X(show_news, int, "show_news", SETTING_READ_INT, 1, 0, 1, \
      24, "Show news", "Show news on server list", nullptr) \
    X(volume, int, "vol", SETTING_READ_INT_CLAMPED, 10, 0, 10, \
      4, "Volume", "", nullptr) \
    X(show_fps, int, "show_fps", SETTING_READ_INT, 0, 0, 1, \
      22, "Show fps", "Show current fps and ping ingame", nullptr) \
    X(point_models, int, "point_models", SETTING_READ_INT, 0, 0, 1, \
      16, "Point models", "Draw models as shaded points", nullptr) \
    X(force_displaylist, int, "force_displaylist", SETTING_READ_INT, 0, 0, 1, \
      19, "Force Displaylist", "Enable this on buggy drivers", nullptr) \
    X(invert_y, int, "inverty", SETTING_READ_INT, 0, 0, 1, \
      23, "Invert y", "Invert vertical mouse movement", nullptr) \
    X(smooth_fog, int, "smooth_fog", SETTING_READ_INT, 0, 0, 1, \
      20, "Smooth fog", "Enable this on buggy drivers", nullptr) \
    X(ambient_occlusion, int, "ambient_occlusion", SETTING_READ_INT, 0, 0, 1, \
      21, "Ambient occlusion", "(won't work with greedy mesh)", nullptr) \
    /* degrees */ \
    X(camera_fov, float, "camera_fov", SETTING_READ_FLOAT_CLAMPED, 70.0f, 70, 100, \
      3, "Camera FOV", "Field of View in degrees", nullptr) \
    X(hold_down_sights, int, "hold_down_sights", SETTING_READ_INT, 0, 0, 1, \
      17, "Hold down sights", "Only aim while pressing RMB", nullptr) \
    /* "Chat background": a dark band under the chat lines */ \
    X(chat_shadow, int, "chat_shadow", SETTING_READ_INT, 1, 0, 1, \
      10, "Chat background", "Dark band under the chat", nullptr) \
    /* percent for the chat and kill feed's text; 0 follows the window height */ \
    X(hud_scale, int, "hud_scale", SETTING_READ_INT, 0, 0, 200, \
      11, "HUD scale", "Size of chat and kill feed", &SUGGEST_HUD_SCALE) \
    /* the crosshair: CROSSHAIR_* style, size in pixels, colour (red in the low byte), dark outline */ \
    X(crosshair_style, int, "crosshair_style", SETTING_READ_INT, 0, 0, 3, \
      12, "Crosshair", "Picture, cross, dot or circle", &SUGGEST_CROSSHAIR_STYLE) \
    X(crosshair_size, int, "crosshair_size", SETTING_READ_INT, 16, 4, 64, \
      13, "Crosshair size", "In pixels", nullptr) \
    X(crosshair_color, int, "crosshair_color", SETTING_READ_INT, 0xFFFFFF, 0, 0xFFFFFF, \
      14, "Crosshair colour", "", &SUGGEST_CROSSHAIR_COLOR) \
    X(crosshair_outline, int, "crosshair_outline", SETTING_READ_INT, 1, 0, 1, \
      15, "Crosshair outline", "A dark edge around it", nullptr) \
    X(show_player_arms, int, "show_player_arms", SETTING_READ_INT, 0, 0, 1, \
      0, "", "", nullptr) \
    /* every match is recorded into demos/ */ \
    X(record_demos, int, "record_demos", SETTING_READ_INT, 0, 0, 1, \
      25, "Record demos", "Record every match into demos/", nullptr) \
    /* The pad's sticks: the travel from the centre that counts as rest (0 … 1), the power the rest of */ \
    /* the travel is raised to (1: even; more: finer aim near the centre), the right stick's turn in */ \
    /* degrees a second at full tilt. The mouse keeps mouse_sensitivity. */ \
    X(pad_dead_zone, float, "pad_dead_zone", SETTING_READ_FLOAT_CLAMPED, 0.15f, 0, 1, \
      26, "Pad dead zone", "Stick travel ignored (0 to 1)", nullptr) \
    X(pad_curve, float, "pad_curve", SETTING_READ_FLOAT_CLAMPED, 2.0f, 1, 3, \
      27, "Pad response curve", "1 even, 2 or 3 finer near centre", nullptr) \
    X(pad_look_speed, float, "pad_look_speed", SETTING_READ_FLOAT_CLAMPED, 180.0f, 0, 1080, \
      28, "Pad look speed", "Degrees a second at full tilt", nullptr) \
    /* A press switches crouching or sprinting on and the next one off, for players who cannot hold. */ \
    X(toggle_crouch, int, "toggle_crouch", SETTING_READ_INT, 0, 0, 1, \
      29, "Toggle crouch", "Press to crouch, again to stand", nullptr) \
    X(toggle_sprint, int, "toggle_sprint", SETTING_READ_INT, 0, 0, 1, \
      30, "Toggle sprint", "Press to sprint, again to stop", nullptr) \
    /* Where this deployment's services live; the project's practice server answers on this machine. */ \
    /* The master server list (JSON), the newest client version (plain text), the news feed (JSON), */ \
    /* the download page (opened in the user's web browser), the LAN discovery datagrams' destination. */ \
    X(serverlist_url, char[128], "serverlist_url", SETTING_READ_TEXT, \
      "http://127.0.0.1:32880/serverlist.json", 0, 127, 0, "", "", nullptr) \
    X(version_url, char[128], "version_url", SETTING_READ_TEXT, \
      "http://127.0.0.1:32880/gw/version/", 0, 127, 0, "", "", nullptr) \
    X(news_url, char[128], "news_url", SETTING_READ_TEXT, \
      "http://127.0.0.1:32880/gw/news/", 0, 127, 0, "", "", nullptr) \
    X(download_url, char[128], "download_url", SETTING_READ_TEXT, \
      "http://127.0.0.1:32880/gw/download/", 0, 127, 0, "", "", nullptr) \
    X(lan_broadcast, char[64], "lan_broadcast", SETTING_READ_TEXT, \
      "255.255.255.255", 0, 63, 0, "", "", nullptr) \
    /* certificate authorities for HTTPS instead of the system's; empty: the system's */ \
    X(ca_file, char[256], "ca_file", SETTING_READ_TEXT, "", 0, 255, 0, "", "", nullptr) \
    /* blocks */ \
    X(render_distance, float, nullptr, SETTING_READ_FLOAT, 128.0f, 0, 0, \
      0, "", "", nullptr)
// clang-format on

/// Every user setting (see GW_SETTINGS). `settings` is the live record; `settings_edit` is the copy the
/// settings menu edits.
struct Settings {
#define GW_SETTING_FIELD(field, type, ...) std::type_identity_t<type> field;
    GW_SETTINGS(GW_SETTING_FIELD)
#undef GW_SETTING_FIELD
};

extern Settings settings;
extern Settings settings_edit;

/// Gives every field of `s` its default value.
void settings_defaults(Settings* s);

/// One name-value pair of config.ini as read, in file order. Texts hold at most 31 characters, except the
/// value of the service-address keys (`config_long_value_key`), which holds up to 127.
struct ConfigEntry {
    char section[32];
    char key[32];
    char value[128];
};

/// One key binding as the program defines it, before config.ini: its action number, default key (GLFW
/// code), key in section "controls" (null: not saved, not shown in the controls menu), label and group
/// in the controls menu, and whether a press flips the action instead of holding it.
struct BindingRow {
    int action;
    int key;
    const char* name;
    const char* display;
    const char* category;
    int toggle;
};

/// One key binding. `name` is its key in section "controls"; empty for bindings that are not configurable.
struct KeyBinding {
    int action;
    int key;         // GLFW key code, or a mouse or pad button (INPUT_MOUSE …, core/input.h)
    int default_key; // the code given at registration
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

/// What the settings need from the layers above them; the application sets it, a null slot is skipped.
struct ConfigHooks {
    /// Releases the prepared drawing data of every model so that changed model settings take effect on
    /// the next draw. Called first by config_save.
    void (*release_models)();
    /// Sets the listener gain to volume / 10. Called when config.ini sets "vol".
    void (*volume)(int volume);
};
extern ConfigHooks config_hooks;

/// The file config_reload reads and config_save writes: "config.ini" in the working directory.
extern const char* config_path;
/// A file beside config.ini (the favourites): `name` in config_path's folder.
std::string config_sibling(const char* name);

/// Rebuilds the key bindings from `bindings` (the game's: ACTION_BINDINGS), reads config.ini (fatal when
/// missing) into `config_entries`, `settings` and the bindings, then rebuilds the settings registry.
void config_reload(std::span<const BindingRow> bindings);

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

enum CrosshairStyle : int { CROSSHAIR_PICTURE = 0, CROSSHAIR_CROSS, CROSSHAIR_DOT, CROSSHAIR_CIRCLE };
constexpr int CROSSHAIR_SIZE_MIN = 4, CROSSHAIR_SIZE_MAX = 64;

/// The HUD's text scale: "hud_scale" / 100 when set, else the window height / 600; within 0.5 … 2.
float settings_hud_scale(const Settings& s, int window_height);

/// Whether the player still has to choose a name: none (blanks and control bytes only) or the old
/// shipped "DEV_CLIENT". The name is UTF-8; the rules of what a name may hold are player_name_clean's.
bool config_name_unset(const char* name);

/// Suggestion labels: window sizes ("default: 800px" / "1024px"), vsync ("disabled", "enabled",
/// "max 60 fps") and multisampling ("No MSAA" for index 0, else "4x MSAA").
void config_format_window_size(char* buffer, size_t size, int value, int index);
void config_format_vsync(char* buffer, size_t size, int value, int index);
void config_format_multisamples(char* buffer, size_t size, int value, int index);
/// HUD scale ("from the window" for index 0, else "125%"), crosshair styles and colours by name.
void config_format_hud_scale(char* buffer, size_t size, int value, int index);
void config_format_crosshair_style(char* buffer, size_t size, int value, int index);
void config_format_crosshair_color(char* buffer, size_t size, int value, int index);
