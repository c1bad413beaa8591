// config.cpp -- the settings record, config.ini and the key bindings
#include "core/config.h"

#include "core/file.h"
#include "core/log.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

Settings settings;
Settings settings_edit;
int key_state[action::count];
List<ConfigEntry> config_entries;
List<KeyBinding> config_keys;
List<SettingEntry> config_settings;
void (*config_release_models_hook)() = nullptr;
void (*config_volume_hook)(int volume) = nullptr;
const char* config_path = "config.ini";

namespace {

constexpr size_t LINE_MAX_CHARS = 199;
constexpr size_t NAME_MAX_CHARS = 49; // section names and the remembered key
constexpr int KEY_COLUMN = 31;        // keys are padded with blanks to this width when saved
constexpr size_t ENTRY_TEXT = sizeof ConfigEntry::section;

// How a "client" key is read into its field and written back.
enum ClientKind { CLIENT_TEXT, CLIENT_INT, CLIENT_FLOAT, CLIENT_WINDOWED, CLIENT_VOLUME, CLIENT_FOV };

struct ClientKey {
    const char* key;
    ClientKind kind;
    size_t offset; // of the field in Settings
    size_t size;   // of the field; text is cut to size - 1
};

#define SETTINGS_FIELD(f) offsetof(Settings, f), sizeof(Settings::f)
// The keys of section "client", in the order config_save writes them.
constexpr ClientKey CLIENT_KEYS[] = {
    {"name", CLIENT_TEXT, SETTINGS_FIELD(name)},
    {"xres", CLIENT_INT, SETTINGS_FIELD(xres)},
    {"yres", CLIENT_INT, SETTINGS_FIELD(yres)},
    {"windowed", CLIENT_WINDOWED, SETTINGS_FIELD(fullscreen)},
    {"multisamples", CLIENT_INT, SETTINGS_FIELD(multisamples)},
    {"greedy_meshing", CLIENT_INT, SETTINGS_FIELD(greedy_meshing)},
    {"vsync", CLIENT_INT, SETTINGS_FIELD(vsync)},
    {"mouse_sensitivity", CLIENT_FLOAT, SETTINGS_FIELD(mouse_sensitivity)},
    {"show_news", CLIENT_INT, SETTINGS_FIELD(show_news)},
    {"vol", CLIENT_VOLUME, SETTINGS_FIELD(volume)},
    {"show_fps", CLIENT_INT, SETTINGS_FIELD(show_fps)},
    {"point_models", CLIENT_INT, SETTINGS_FIELD(point_models)},
    {"force_displaylist", CLIENT_INT, SETTINGS_FIELD(force_displaylist)},
    {"inverty", CLIENT_INT, SETTINGS_FIELD(invert_y)},
    {"smooth_fog", CLIENT_INT, SETTINGS_FIELD(smooth_fog)},
    {"ambient_occlusion", CLIENT_INT, SETTINGS_FIELD(ambient_occlusion)},
    {"camera_fov", CLIENT_FOV, SETTINGS_FIELD(camera_fov)},
    {"hold_down_sights", CLIENT_INT, SETTINGS_FIELD(hold_down_sights)},
    {"chat_shadow", CLIENT_INT, SETTINGS_FIELD(chat_shadow)},
    {"show_player_arms", CLIENT_INT, SETTINGS_FIELD(show_player_arms)},
    {"record_demos", CLIENT_INT, SETTINGS_FIELD(record_demos)},
    {"serverlist_url", CLIENT_TEXT, SETTINGS_FIELD(serverlist_url)},
    {"version_url", CLIENT_TEXT, SETTINGS_FIELD(version_url)},
    {"news_url", CLIENT_TEXT, SETTINGS_FIELD(news_url)},
    {"download_url", CLIENT_TEXT, SETTINGS_FIELD(download_url)},
    {"lan_broadcast", CLIENT_TEXT, SETTINGS_FIELD(lan_broadcast)},
};

struct BindingRow {
    int action;
    int key;
    const char* name; // null: not saved, not shown in the controls menu
    const char* display;
    const char* category;
    int toggle;
};

// Registration order; config_reload sorts the list afterwards. Key codes are GLFW's.
constexpr BindingRow BINDINGS[] = {
    {action::move_forward, 87, "move_forward", "Forward", "Movement", 0},
    {action::move_backward, 83, "move_backward", "Backward", "Movement", 0},
    {action::move_left, 65, "move_left", "Left", "Movement", 0},
    {action::move_right, 68, "move_right", "Right", "Movement", 0},
    {action::jump, 32, "jump", "Jump", "Movement", 0},
    {action::sprint, 340, "sprint", "Sprint", "Movement", 0},
    {action::shift, 340, nullptr, nullptr, nullptr, 0},
    {action::cube_color_up, 265, "cube_color_up", "Color up", "Block", 0},
    {action::cube_color_down, 264, "cube_color_down", "Color down", "Block", 0},
    {action::cube_color_left, 263, "cube_color_left", "Color left", "Block", 0},
    {action::cube_color_right, 262, "cube_color_right", "Color right", "Block", 0},
    {action::backspace, 259, nullptr, nullptr, nullptr, 0},
    {action::tool_spade, 49, "tool_spade", "Select spade", "Tools & Weapons", 0},
    {action::tool_block, 50, "tool_block", "Select block", "Tools & Weapons", 0},
    {action::tool_gun, 51, "tool_gun", "Select gun", "Tools & Weapons", 0},
    {action::tool_grenade, 52, "tool_grenade", "Select grenade", "Tools & Weapons", 0},
    {action::view_score, 258, "view_score", "Score", "Information", 0},
    {action::quit_game, 256, "quit_game", "Quit", "Game", 0},
    {action::view_map, 77, "view_map", "Map", "Information", 1},
    {action::crouch, 341, "crouch", "Crouch", "Movement", 0},
    {action::sneak, 86, "sneak", "Sneak", "Movement", 0},
    {action::enter, 257, nullptr, nullptr, nullptr, 0},
    {action::camera_mode_0, 290, nullptr, nullptr, nullptr, 0},
    {action::camera_mode_1, 291, nullptr, nullptr, nullptr, 0},
    {action::camera_mode_2, 292, nullptr, nullptr, nullptr, 0},
    {action::camera_mode_3, 293, nullptr, nullptr, nullptr, 0},
    {action::confirm_yes, 89, nullptr, nullptr, nullptr, 0},
    {action::confirm_yes, 90, nullptr, nullptr, nullptr, 0},
    {action::confirm_no, 78, nullptr, nullptr, nullptr, 0},
    {action::volume_up, 334, "volume_up", "Volume up", "Game", 0},
    {action::volume_down, 333, "volume_down", "Volume down", "Game", 0},
    {action::paste, 86, nullptr, nullptr, nullptr, 0},
    {action::reload, 82, "reload", "Reload", "Tools & Weapons", 0},
    {action::chat_global, 84, "chat_global", "Chat", "Game", 0},
    {action::fullscreen, 300, "fullscreen", "Fullscreen", "Game", 0},
    {action::screenshot, 294, "screenshot", "Screenshot", "Game", 0},
    {action::change_team, 44, "change_team", "Team select", "Game", 0},
    {action::change_weapon, 46, "change_weapon", "Gun select", "Tools & Weapons", 0},
    {action::cube_color_sample, 69, "cube_color_sample", "Pick color", "Block", 0},
    {action::chat_command, 47, "chat_command", "Command", "Game", 0},
    {action::hide_hud, 295, "hide_hud", "Hide HUD", "Game", 1},
    {action::last_tool, 81, "last_tool", "Last tool", "Tools & Weapons", 0},
    {action::network_stats, 301, "network_stats", "Network stats", "Information", 1},
    {action::save_map, 298, "save_map", "Save map", "Game", 0},
    {action::choice_1, 49, nullptr, nullptr, nullptr, 0},
    {action::choice_2, 50, nullptr, nullptr, nullptr, 0},
    {action::choice_3, 51, nullptr, nullptr, nullptr, 0},
    {action::record_demo, 297, "record_demo", "Record demo", "Game", 0},
};
static_assert(std::size(BINDINGS) == 48);

struct RegistryRow {
    size_t offset; // of the field in Settings
    int type;
    int min, max;
    const char* label;
    const char* help;
    int suggestions[8];
    int suggestion_count;
    SettingFormat format;
};

// The settings menu lists these in this order; all of them edit `settings_edit`.
const RegistryRow REGISTRY[] = {
    {offsetof(Settings, name), SETTING_TEXT, 0, 15, "Name", "Ingame player name", {}, 0, nullptr},
    {offsetof(Settings, mouse_sensitivity),
     SETTING_FLOAT,
     0,
     INT_MAX,
     "Mouse sensitivity",
     "",
     {},
     0,
     nullptr},
    {offsetof(Settings, camera_fov),
     SETTING_FLOAT,
     70,
     100,
     "Camera FOV",
     "Field of View in degrees",
     {},
     0,
     nullptr},
    {offsetof(Settings, volume), SETTING_INT, 0, 10, "Volume", "", {}, 0, nullptr},
    {offsetof(Settings, xres),
     SETTING_INT,
     0,
     INT_MAX,
     "Game width",
     "Default: 800",
     {640, 800, 854, 1024, 1280, 1920, 3840},
     7,
     config_format_window_size},
    {offsetof(Settings, yres),
     SETTING_INT,
     0,
     INT_MAX,
     "Game height",
     "Default: 600",
     {480, 600, 720, 768, 1024, 1080, 2160},
     7,
     config_format_window_size},
    {offsetof(Settings, vsync),
     SETTING_INT,
     0,
     INT_MAX,
     "V-Sync",
     "Limits your game's fps",
     {0, 1, 60, 120, 144, 240},
     6,
     config_format_vsync},
    {offsetof(Settings, fullscreen), SETTING_INT, 0, 1, "Fullscreen", "", {}, 0, nullptr},
    {offsetof(Settings, multisamples),
     SETTING_INT,
     0,
     16,
     "Multisamples",
     "Smooth out block edges",
     {0, 2, 4, 8, 16},
     5,
     config_format_multisamples},
    {offsetof(Settings, chat_shadow),
     SETTING_INT,
     0,
     1,
     "Chat shadow",
     "Dark chat background",
     {},
     0,
     nullptr},
    {offsetof(Settings, point_models),
     SETTING_INT,
     0,
     1,
     "Point models",
     "Draw models as shaded points",
     {},
     0,
     nullptr},
    {offsetof(Settings, hold_down_sights),
     SETTING_INT,
     0,
     1,
     "Hold down sights",
     "Only aim while pressing RMB",
     {},
     0,
     nullptr},
    {offsetof(Settings, greedy_meshing),
     SETTING_INT,
     0,
     1,
     "Greedy meshing",
     "Join similar mesh faces",
     {},
     0,
     nullptr},
    {offsetof(Settings, force_displaylist),
     SETTING_INT,
     0,
     1,
     "Force Displaylist",
     "Enable this on buggy drivers",
     {},
     0,
     nullptr},
    {offsetof(Settings, smooth_fog),
     SETTING_INT,
     0,
     1,
     "Smooth fog",
     "Enable this on buggy drivers",
     {},
     0,
     nullptr},
    {offsetof(Settings, ambient_occlusion),
     SETTING_INT,
     0,
     1,
     "Ambient occlusion",
     "(won't work with greedy mesh)",
     {},
     0,
     nullptr},
    {offsetof(Settings, show_fps),
     SETTING_INT,
     0,
     1,
     "Show fps",
     "Show current fps and ping ingame",
     {},
     0,
     nullptr},
    {offsetof(Settings, invert_y),
     SETTING_INT,
     0,
     1,
     "Invert y",
     "Invert vertical mouse movement",
     {},
     0,
     nullptr},
    {offsetof(Settings, show_news),
     SETTING_INT,
     0,
     1,
     "Show news",
     "Show news on server list",
     {},
     0,
     nullptr},
    {offsetof(Settings, record_demos),
     SETTING_INT,
     0,
     1,
     "Record demos",
     "Record every match into demos/",
     {},
     0,
     nullptr},
};
static_assert(std::size(REGISTRY) == 20);
#undef SETTINGS_FIELD

// Copies at most size - 1 bytes of `src` (null reads as empty) and zero-fills the rest of `dst`.
void copy_text(char* dst, const char* src, size_t size) {
    size_t n = src ? strnlen(src, size - 1) : 0;
    memcpy(dst, src ? src : "", n);
    memset(dst + n, 0, size - n);
}

// The C library's whitespace set, without its locale and without its undefined behaviour for high bytes.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

char* skip_space(char* s) {
    while (*s && is_space(*s)) s++;
    return s;
}

char* strip_trailing(char* s) {
    char* end = s + strlen(s);
    while (end > s && is_space(end[-1])) *--end = 0;
    return s;
}

// The first character of `chars` (none when null), else the ';' of an inline comment (one that follows a
// whitespace character), else the end of the text.
char* find_chars_or_comment(char* s, const char* chars) {
    bool was_space = false;
    for (; *s; s++) {
        if (chars && strchr(chars, *s)) break;
        if (was_space && *s == ';') break;
        was_space = is_space(*s);
    }
    return s;
}

long clamp_to_int(long v) {
    return v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : v;
}

// Leading digits in the given base (0: automatic), 0 when there are none; out-of-range values saturate.
int read_int(const char* text, int base) {
    return int(clamp_to_int(strtol(text, nullptr, base)));
}

const ClientKey* find_client_key(const char* key) {
    for (const ClientKey& k : CLIENT_KEYS)
        if (strcmp(k.key, key) == 0) return &k;
    return nullptr;
}

void apply_client(const char* key, const char* value) {
    const ClientKey* k = find_client_key(key);
    if (!k) return;
    char* field = reinterpret_cast<char*>(&settings) + k->offset;
    switch (k->kind) {
    case CLIENT_TEXT:
        copy_text(field, value, k->size);
        break;
    case CLIENT_INT: {
        int v = read_int(value, 10);
        memcpy(field, &v, sizeof v);
        break;
    }
    case CLIENT_FLOAT: {
        float v = strtof(value, nullptr);
        memcpy(field, &v, sizeof v);
        break;
    }
    case CLIENT_WINDOWED:
        settings.fullscreen = read_int(value, 10) == 0 ? 1 : 0;
        break;
    case CLIENT_VOLUME:
        settings.volume = std::clamp(read_int(value, 10), 0, 10);
        if (config_volume_hook) config_volume_hook(settings.volume);
        break;
    case CLIENT_FOV: {
        float v = strtof(value, nullptr);
        // "nan" passes any clamp; a field of view must stay in range.
        settings.camera_fov = std::isnan(v) ? 70.0f : std::clamp(v, 70.0f, 100.0f);
        break;
    }
    }
}

void apply_control(const char* key, const char* value) {
    for (int i = 0; i < list_size(&config_keys); i++) {
        KeyBinding* b = list_get(&config_keys, i);
        // An unnamed binding is not configurable, so an empty key must not reach it.
        if (b->name[0] == 0 || strcmp(b->name, key) != 0) continue;
        log_debug("found override for %s, from %i to %i", b->name, b->key, read_int(value, 10));
        b->key = read_int(value, 0);
        return;
    }
}

void apply_handler(void*, const char* section, const char* key, const char* value) {
    config_apply(section, key, value);
}

void add_entry(const char* section, const char* key, const char* value) {
    ConfigEntry e;
    copy_text(e.section, section, sizeof e.section);
    copy_text(e.key, key, sizeof e.key);
    copy_text(e.value, value, config_long_value_key(key) ? sizeof e.value : ENTRY_TEXT);
    list_add(&config_entries, e);
}

// Puts a setting's current value into every entry of its section and key (appending one when there is
// none), so that the value written is the one the next reload applies.
void store_entry(const char* section, const char* key, const char* value) {
    bool found = false;
    for (int i = 0; i < list_size(&config_entries); i++) {
        ConfigEntry* e = list_get(&config_entries, i);
        if (strcmp(e->section, section) != 0 || strcmp(e->key, key) != 0) continue;
        copy_text(e->value, value, config_long_value_key(key) ? sizeof e->value : ENTRY_TEXT);
        found = true;
    }
    if (!found) add_entry(section, key, value);
}

} // namespace

void settings_defaults(Settings* s) {
    memset(s, 0, sizeof *s);
    strcpy(s->name, "DEV_CLIENT");
    s->render_distance = 128.0f;
    s->xres = 800;
    s->yres = 600;
    // The look rule turns sensitivity / 5 × 0.002 rad per pixel: 5 is 0.002 rad (0.11°) per pixel.
    s->mouse_sensitivity = 5.0f;
    s->show_news = 1;
    s->volume = 10;
    s->camera_fov = 70.0f;
    // The project's practice server answers the web requests on this machine.
    strcpy(s->serverlist_url, "http://127.0.0.1:32880/serverlist.json");
    strcpy(s->version_url, "http://127.0.0.1:32880/gw/version/");
    strcpy(s->news_url, "http://127.0.0.1:32880/gw/news/");
    strcpy(s->download_url, "http://127.0.0.1:32880/gw/download/");
    strcpy(s->lan_broadcast, "255.255.255.255");
}

bool config_long_value_key(const char* key) {
    const ClientKey* k = find_client_key(key);
    return k && k->kind == CLIENT_TEXT && k->size > ENTRY_TEXT;
}

void config_key_register(int action, int key, const char* name, int toggle, const char* display,
                         const char* category) {
    KeyBinding b;
    b.action = action;
    b.key = key;
    b.default_key = key;
    b.toggle = toggle;
    copy_text(b.name, name, sizeof b.name);
    copy_text(b.display, display, sizeof b.display);
    copy_text(b.category, category, sizeof b.category);
    list_add(&config_keys, b);
}

void config_parse(std::string_view text, ConfigHandler handler, void* user) {
    char line[LINE_MAX_CHARS + 1];
    char section[NAME_MAX_CHARS + 1] = "";
    char prev_key[NAME_MAX_CHARS + 1] = ""; // empty: no key read in this section yet
    size_t pos = 0;
    bool first = true;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        size_t length = (end == std::string_view::npos ? text.size() : end) - pos;
        size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (length > LINE_MAX_CHARS) {
            // The rest of an overlong line is read as the following line.
            length = LINE_MAX_CHARS;
            next = pos + LINE_MAX_CHARS;
        }
        memcpy(line, text.data() + pos, length);
        line[length] = 0; // a zero byte inside the line ends it early, like any C string
        pos = next;

        char* start = line;
        if (first && strncmp(start, "\xEF\xBB\xBF", 3) == 0) start += 3;
        first = false;
        strip_trailing(start);
        char* s = skip_space(start);
        bool indented = s > start;

        if (*s == ';' || *s == '#') continue;
        if (*prev_key && *s && indented) {
            handler(user, section, prev_key, s);
        } else if (*s == '[') {
            char* close = find_chars_or_comment(s + 1, "]");
            if (*close != ']') continue;
            *close = 0;
            copy_text(section, s + 1, sizeof section);
            prev_key[0] = 0;
        } else if (*s) {
            char* sep = find_chars_or_comment(s, "=:");
            if (*sep != '=' && *sep != ':') continue;
            *sep = 0;
            char* key = strip_trailing(s);
            char* value = sep + 1;
            *find_chars_or_comment(value, nullptr) = 0;
            value = skip_space(strip_trailing(value));
            copy_text(prev_key, key, sizeof prev_key);
            handler(user, section, key, value);
        }
    }
}

void config_apply(const char* section, const char* key, const char* value) {
    add_entry(section, key, value);
    if (strcmp(section, "client") == 0)
        apply_client(key, value);
    else if (strcmp(section, "controls") == 0)
        apply_control(key, value);
}

void config_reload() {
    list_clear(&config_entries);
    list_clear(&config_keys);

    for (const BindingRow& b : BINDINGS)
        config_key_register(b.action, b.key, b.name, b.toggle, b.display, b.category);
    // The controls menu groups by category; unnamed bindings (empty texts) sort first.
    std::stable_sort(config_keys.data, config_keys.data + config_keys.count,
                     [](const KeyBinding& a, const KeyBinding& b) {
                         int c = strcmp(a.category, b.category);
                         return c != 0 ? c < 0 : strcmp(a.display, b.display) < 0;
                     });

    size_t length = 0;
    char* text = file_load(config_path, &length);
    config_parse(std::string_view(text, length), apply_handler, nullptr);
    free(text);

    list_clear(&config_settings);
    for (const RegistryRow& r : REGISTRY) {
        SettingEntry e;
        memset(&e, 0, sizeof e);
        e.value = reinterpret_cast<char*>(&settings_edit) + r.offset;
        e.type = r.type;
        e.min = r.min;
        e.max = r.max;
        copy_text(e.label, r.label, sizeof e.label);
        copy_text(e.help, r.help, sizeof e.help);
        memcpy(e.suggestions, r.suggestions, sizeof e.suggestions);
        e.suggestion_count = r.suggestion_count;
        e.format = r.format;
        list_add(&config_settings, e);
    }
}

bool config_save(FileError* error) {
    if (config_release_models_hook) config_release_models_hook();

    char value[sizeof ConfigEntry::value];
    for (const ClientKey& k : CLIENT_KEYS) {
        const char* field = reinterpret_cast<const char*>(&settings) + k.offset;
        int i;
        float f;
        switch (k.kind) {
        case CLIENT_TEXT:
            copy_text(value, field, std::min(sizeof value, k.size));
            break;
        case CLIENT_INT:
        case CLIENT_VOLUME:
            memcpy(&i, field, sizeof i);
            snprintf(value, sizeof value, "%i", i);
            break;
        case CLIENT_WINDOWED:
            snprintf(value, sizeof value, "%i", 1 - settings.fullscreen);
            break;
        case CLIENT_FLOAT:
        case CLIENT_FOV:
            memcpy(&f, field, sizeof f);
            snprintf(value, sizeof value, "%0.6f", double(f));
            break;
        }
        store_entry("client", k.key, value);
    }
    for (int n = 0; n < list_size(&config_keys); n++) {
        const KeyBinding* b = list_get(&config_keys, n);
        if (b->name[0] == 0) continue;
        snprintf(value, sizeof value, "%i", b->key);
        store_entry("controls", b->name, value);
    }

    std::string out;
    const char* previous = "";
    for (int n = 0; n < list_size(&config_entries); n++) {
        const ConfigEntry* e = list_get(&config_entries, n);
        if (strcmp(e->section, previous) != 0) {
            out += "\r\n[";
            out += e->section;
            out += "]\r\n";
        }
        previous = e->section;
        out += e->key;
        for (size_t w = strlen(e->key); w < size_t(KEY_COLUMN); w++) out += ' ';
        out += "= ";
        out += e->value;
        out += "\r\n";
    }
    FileError why;
    if (file_write(config_path, out.data(), out.size(), &why)) return true;
    log_error("Could not save %s: %s", config_path, why.text);
    if (error) *error = why;
    return false;
}

void config_format_window_size(char* buffer, size_t size, int value, int) {
    if (value == 800 || value == 600)
        snprintf(buffer, size, "default: %ipx", value);
    else
        snprintf(buffer, size, "%ipx", value);
}

void config_format_vsync(char* buffer, size_t size, int value, int) {
    if (value == 0)
        snprintf(buffer, size, "disabled");
    else if (value == 1)
        snprintf(buffer, size, "enabled");
    else
        snprintf(buffer, size, "max %i fps", value);
}

void config_format_multisamples(char* buffer, size_t size, int value, int index) {
    if (index == 0)
        snprintf(buffer, size, "No MSAA");
    else
        snprintf(buffer, size, "%ix MSAA", value);
}
