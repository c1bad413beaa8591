// SPDX-License-Identifier: GPL-3.0-or-later
// config.cpp -- the settings record, config.ini and the key bindings
#include "core/config.h"

#include "core/file.h"
#include "core/input.h"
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
#include <type_traits>
#include <vector>

Settings settings;
Settings settings_edit;
List<ConfigEntry> config_entries;
List<KeyBinding> config_keys;
List<SettingEntry> config_settings;
ConfigHooks config_hooks;
const char* config_path = "config.ini";

std::string config_sibling(const char* name) {
    const char* slash = strrchr(config_path, '/');
    return slash ? std::string(config_path, size_t(slash - config_path + 1)) + name : std::string(name);
}

namespace {

// The line buffer is one byte larger, for the closing zero.
constexpr size_t LINE_MAX_CHARS = 199;
constexpr size_t NAME_MAX_CHARS = 49; // section names and the remembered key
constexpr int KEY_COLUMN = 31;        // keys are padded with blanks to this width when saved
// Remembered values are cut to this size too, except for the keys config_long_value_key accepts.
constexpr size_t ENTRY_TEXT = sizeof ConfigEntry::section;

// The value suggestions a settings row may name, with the labels the menu shows for them.
struct Suggestions {
    int values[8];
    int count;
    SettingFormat format;
};
constexpr Suggestions SUGGEST_WIDTHS = {
    {640, 800, 854, 1024, 1280, 1920, 3840}, 7, config_format_window_size};
constexpr Suggestions SUGGEST_HEIGHTS = {
    {480, 600, 720, 768, 1024, 1080, 2160}, 7, config_format_window_size};
constexpr Suggestions SUGGEST_VSYNC = {{0, 1, 60, 120, 144, 240}, 6, config_format_vsync};
constexpr Suggestions SUGGEST_MULTISAMPLES = {{0, 2, 4, 8, 16}, 5, config_format_multisamples};
constexpr Suggestions SUGGEST_HUD_SCALE = {{0, 50, 75, 100, 125, 150, 175, 200}, 8, config_format_hud_scale};
constexpr Suggestions SUGGEST_CROSSHAIR_STYLE = {{0, 1, 2, 3}, 4, config_format_crosshair_style};
// Ascending by value: the slider starts at the last one not above the current colour.
constexpr Suggestions SUGGEST_CROSSHAIR_COLOR = {
    {0x000000, 0x0000FF, 0x0080FF, 0x00FF00, 0x00FFFF, 0xFF00FF, 0xFFFF00, 0xFFFFFF},
    8,
    config_format_crosshair_color};

// One settings row as the file and the menu use it.
struct SettingRow {
    const char* key; // in section "client"; null: not stored
    SettingRead read;
    size_t offset; // of the field in Settings
    size_t size;   // of the field; text is cut to size - 1
    int type;      // SettingType
    int min, max;
    int menu; // place in the settings menu; 0: not shown
    const char* label;
    const char* help;
    const Suggestions* suggest;
};

template <class T>
constexpr int setting_type() {
    if constexpr (std::is_same_v<T, int>)
        return SETTING_INT;
    else if constexpr (std::is_same_v<T, float>)
        return SETTING_FLOAT;
    else
        return SETTING_TEXT;
}

// In the order of GW_SETTINGS, which is the order config_save adds missing keys in.
constexpr SettingRow SETTING_ROWS[] = {
// clang-format off
#define GW_SETTING_ROW(field, type, key, read, def, lo, hi, menu, label, help, suggest) \
    {key, read, offsetof(Settings, field), sizeof(Settings::field), setting_type<type>(), lo, hi, \
     menu, label, help, suggest},
    // clang-format on
    GW_SETTINGS(GW_SETTING_ROW)
#undef GW_SETTING_ROW
};

// A row that would misbehave fails the build: a text limit beyond its field, two rows on one key or one
// menu place, menu places with gaps.
constexpr bool setting_rows_valid() {
    size_t shown = 0;
    for (const SettingRow& r : SETTING_ROWS) {
        if (r.type == SETTING_TEXT && size_t(r.max) >= r.size) return false;
        if (r.menu > 0) shown++;
        for (const SettingRow& o : SETTING_ROWS) {
            if (&o == &r) continue;
            if (r.menu > 0 && o.menu == r.menu) return false;
            if (r.key && o.key && std::string_view(r.key) == o.key) return false;
        }
    }
    for (const SettingRow& r : SETTING_ROWS)
        if (r.menu > int(shown)) return false;
    return true;
}
static_assert(setting_rows_valid());

// Copies at most size - 1 bytes of `src` (null reads as empty) and zero-fills the rest of `dst`.
void copy_text(char* dst, const char* src, size_t size) {
    // A size of 16 takes at most 15 bytes, so at least one zero always follows the text. `size`
    // must be at least 1, or size - 1 would wrap around.
    size_t n = src ? strnlen(src, size - 1) : 0;
    memcpy(dst, src ? src : "", n);
    memset(dst + n, 0, size - n);
}

// The C library's whitespace set, without its locale and without its undefined behaviour for high bytes.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Only the pointer moves; config_parse compares it with the start of the line to see whether the
// line was indented.
char* skip_space(char* s) {
    while (*s && is_space(*s)) s++;
    return s;
}

// Shortens the text in place and returns the same start. A text of nothing but whitespace becomes
// empty.
char* strip_trailing(char* s) {
    char* end = s + strlen(s);
    while (end > s && is_space(end[-1])) *--end = 0;
    return s;
}

// The first character of `chars` (none when null), else the ';' of an inline comment (one that follows a
// whitespace character), else the end of the text.
char* find_chars_or_comment(char* s, const char* chars) {
    // Starts false, so a ';' in first place is ordinary text: "a;b" is kept whole, "a ;b" ends
    // before the ';'.
    bool was_space = false;
    for (; *s; s++) {
        if (chars && strchr(chars, *s)) break;
        if (was_space && *s == ';') break;
        was_space = is_space(*s);
    }
    return s;
}

// Matters where long is wider than int: 3000000000 becomes INT_MAX instead of wrapping to a
// negative number.
long clamp_to_int(long v) {
    return v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : v;
}

// Leading digits in the given base (0: automatic), 0 when there are none; out-of-range values saturate.
int read_int(const char* text, int base) {
    // "12abc" gives 12. Base 0 reads "0x20" as 32 and "010" as 8, while base 10 reads "0x20" as 0.
    return int(clamp_to_int(strtol(text, nullptr, base)));
}

const SettingRow* find_client_key(const char* key) {
    for (const SettingRow& r : SETTING_ROWS)
        if (r.key && strcmp(r.key, key) == 0) return &r;
    return nullptr;
}

// What `value` sets a settings row's field to, written into `field` (the row's size for text).
void read_setting(const SettingRow& r, const char* value, char* field) {
    int i = 0;
    float f = 0;
    switch (r.read) {
    case SETTING_READ_TEXT:
        copy_text(field, value, r.size);
        return;
    case SETTING_READ_INT:
        i = read_int(value, 10);
        break;
    case SETTING_READ_INT_CLAMPED:
        i = std::clamp(read_int(value, 10), r.min, r.max);
        break;
    case SETTING_READ_INVERTED:
        i = read_int(value, 10) == 0 ? 1 : 0;
        break;
    case SETTING_READ_FLOAT:
        f = strtof(value, nullptr);
        break;
    case SETTING_READ_FLOAT_CLAMPED:
        f = strtof(value, nullptr);
        // "nan" passes any clamp; the value must stay in range.
        f = std::isnan(f) ? float(r.min) : std::clamp(f, float(r.min), float(r.max));
        break;
    }
    if (r.type == SETTING_FLOAT)
        memcpy(field, &f, sizeof f);
    else
        memcpy(field, &i, sizeof i);
}

void apply_client(const char* key, const char* value) {
    const SettingRow* r = find_client_key(key);
    if (!r) return;
    read_setting(*r, value, reinterpret_cast<char*>(&settings) + r->offset);
    // The listener's gain follows the file at once, not only at the next start.
    if (r->offset == offsetof(Settings, volume) && config_hooks.volume) config_hooks.volume(settings.volume);
}

void apply_control(const char* key, const char* value) {
    for (int i = 0; i < list_size(&config_keys); i++) {
        KeyBinding* b = list_get(&config_keys, i);
        // An unnamed binding is not configurable, so an empty key must not reach it.
        if (b->name[0] == 0 || strcmp(b->name, key) != 0) continue;
        int code = input_code_read(value, INT_MIN);
        if (code == INT_MIN) {
            log_warn("config.ini: \"%s = %s\" names no key or button this version knows; the binding stays",
                     key, value);
            return;
        }
        log_debug("found override for %s, from %i to %i", b->name, b->key, code);
        b->key = code;
        return;
    }
}

// The file as last read, and where each of its pairs stands in it (the n-th source is the n-th entry),
// so that a save changes only the values that changed and keeps the player's comments, blank lines,
// order and spelling.
struct EntrySource {
    size_t begin, end;  // the value's place in file_text
    ConfigEntry loaded; // the entry as read, to tell which values changed since
};
std::string file_text;
std::vector<EntrySource> sources;

void append_entry_line(std::string* out, const ConfigEntry& e) {
    *out += e.key;
    for (size_t w = strlen(e.key); w < size_t(KEY_COLUMN); w++) *out += ' ';
    *out += e.value[0] ? "= " : "=";
    *out += e.value;
    *out += '\n';
}

// config.ini's new text: the file as read with its changed values put in their places, entries it did
// not have added after the last line of their section (or under a new header at the end), LF line ends.
std::string saved_text() {
    int count = list_size(&config_entries);
    // Entries cleared or replaced since the file was read have no place in it: the file starts anew.
    bool from_file = sources.size() <= size_t(count);
    for (size_t n = 0; from_file && n < sources.size(); n++) {
        const ConfigEntry* e = list_get(&config_entries, int(n));
        from_file =
            strcmp(e->section, sources[n].loaded.section) == 0 && strcmp(e->key, sources[n].loaded.key) == 0;
    }
    std::string_view text = from_file ? std::string_view(file_text) : std::string_view();
    size_t known = from_file ? sources.size() : 0;

    struct Edit {
        size_t begin, end;
        std::string with;
    };
    std::vector<Edit> edits;
    for (size_t n = 0; n < known; n++) {
        const ConfigEntry* e = list_get(&config_entries, int(n));
        const EntrySource& src = sources[n];
        if (strcmp(e->value, src.loaded.value) == 0) continue; // unchanged: the file's text, uncut
        std::string with = e->value;
        if (src.begin > 0 && (text[src.begin - 1] == '=' || text[src.begin - 1] == ':') && !with.empty())
            with.insert(0, " ");
        edits.push_back({src.begin, src.end, with});
    }
    std::string tail; // sections the file does not have
    std::vector<std::string> new_sections;
    for (int n = int(known); n < count; n++) {
        const ConfigEntry* e = list_get(&config_entries, n);
        size_t after = std::string_view::npos; // the end of the line of the section's last entry
        for (size_t k = 0; k < known; k++)
            if (strcmp(sources[k].loaded.section, e->section) == 0) {
                size_t eol = text.find('\n', sources[k].end);
                after = eol == std::string_view::npos ? text.size() : eol + 1;
            }
        if (after == std::string_view::npos && e->section[0] == 0) after = 0; // before any header
        if (after != std::string_view::npos) {
            std::string line = after == text.size() && after > 0 && text.back() != '\n' ? "\n" : "";
            append_entry_line(&line, *e);
            edits.push_back({after, after, line});
            continue;
        }
        if (std::find(new_sections.begin(), new_sections.end(), e->section) == new_sections.end())
            new_sections.push_back(e->section);
    }
    for (const std::string& section : new_sections) {
        if (!tail.empty()) tail += '\n';
        tail += "[" + section + "]\n";
        for (int n = int(known); n < count; n++) {
            const ConfigEntry* e = list_get(&config_entries, n);
            if (section == e->section) append_entry_line(&tail, *e);
        }
    }
    // Insertions at one place keep the entries' order.
    std::stable_sort(edits.begin(), edits.end(),
                     [](const Edit& a, const Edit& b) { return a.begin < b.begin; });
    std::string out;
    size_t at = 0;
    for (const Edit& edit : edits) {
        out.append(text.substr(at, edit.begin - at));
        out += edit.with;
        at = edit.end;
    }
    out.append(text.substr(at));
    if (!tail.empty()) {
        if (!out.empty() && out.back() != '\n') out += '\n';
        if (!out.empty()) out += '\n';
        out += tail;
    }
    std::string lf;
    lf.reserve(out.size());
    for (size_t n = 0; n < out.size(); n++)
        if (!(out[n] == '\r' && n + 1 < out.size() && out[n + 1] == '\n')) lf += out[n];
    return lf;
}

// Appends without looking for an existing entry, so a key given twice in the file is remembered
// twice.
void add_entry(const char* section, const char* key, const char* value) {
    ConfigEntry e;
    copy_text(e.section, section, sizeof e.section);
    copy_text(e.key, key, sizeof e.key);
    copy_text(e.value, value, config_long_value_key(key) ? sizeof e.value : ENTRY_TEXT);
    list_add(&config_entries, e);
}

// Puts a setting's current value into every entry of its section and key (appending one when there is
// none), so that the value written is the one the next reload applies. An entry that already reads as
// that value ("2.5" for 2.500000, "0x20" for 32) keeps the player's spelling.
template <typename ReadsAsValue>
void store_entry(const char* section, const char* key, const char* value, ReadsAsValue reads_as_value) {
    bool found = false;
    for (int i = 0; i < list_size(&config_entries); i++) {
        ConfigEntry* e = list_get(&config_entries, i);
        if (strcmp(e->section, section) != 0 || strcmp(e->key, key) != 0) continue;
        found = true;
        if (!reads_as_value(e->value))
            copy_text(e->value, value, config_long_value_key(key) ? sizeof e->value : ENTRY_TEXT);
    }
    if (!found) add_entry(section, key, value);
}

} // namespace

namespace {

template <size_t N>
void set_default(char (&field)[N], const char* value) {
    copy_text(field, value, N);
}
void set_default(int& field, int value) {
    field = value;
}
void set_default(float& field, float value) {
    field = value;
}

} // namespace

bool config_name_unset(const char* name) {
    std::string_view text = name;
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == 127; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text.empty() || text == "DEV_CLIENT";
}

void settings_defaults(Settings* s) {
    memset(s, 0, sizeof *s);
#define GW_SETTING_DEFAULT(field, type, key, read, def, ...) set_default(s->field, def);
    GW_SETTINGS(GW_SETTING_DEFAULT)
#undef GW_SETTING_DEFAULT
}

bool config_long_value_key(const char* key) {
    const SettingRow* r = find_client_key(key);
    return r && r->read == SETTING_READ_TEXT && r->size > ENTRY_TEXT;
}

// Null texts are stored as empty strings, and an empty name is what marks a binding as not
// configurable. The given key is kept twice, so the default remains known after an override
// changes `key`.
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

namespace {

// Calls visit(section, key, value, begin, end) for every pair, where [begin, end) is the value's place
// in `text`, so that a save can put a changed value back where the player wrote it.
template <typename Visit>
void parse_pairs(std::string_view text, Visit visit) {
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
        size_t line_start = pos;
        pos = next;
        auto span_visit = [&](const char* key, const char* value) {
            size_t begin = line_start + size_t(value - line);
            visit(section, key, value, begin, begin + strlen(value));
        };

        char* start = line;
        if (first && strncmp(start, "\xEF\xBB\xBF", 3) == 0) start += 3;
        first = false;
        strip_trailing(start);
        char* s = skip_space(start);
        bool indented = s > start;

        if (*s == ';' || *s == '#') continue;
        if (*prev_key && *s && indented) {
            span_visit(prev_key, s);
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
            span_visit(key, value);
        }
    }
}

} // namespace

void config_parse(std::string_view text, ConfigHandler handler, void* user) {
    parse_pairs(text, [&](const char* section, const char* key, const char* value, size_t, size_t) {
        handler(user, section, key, value);
    });
}

// The entry is stored even when section or key is unknown, which is how config_save can write it
// back. Names are compared with case.
void config_apply(const char* section, const char* key, const char* value) {
    add_entry(section, key, value);
    if (strcmp(section, "client") == 0)
        apply_client(key, value);
    else if (strcmp(section, "controls") == 0)
        apply_control(key, value);
}

void config_reload(std::span<const BindingRow> bindings) {
    list_clear(&config_entries);
    list_clear(&config_keys);

    for (const BindingRow& b : bindings)
        config_key_register(b.action, b.key, b.name, b.toggle, b.display, b.category);
    // The controls menu groups by category; unnamed bindings (empty texts) sort first.
    std::stable_sort(config_keys.data, config_keys.data + config_keys.count,
                     [](const KeyBinding& a, const KeyBinding& b) {
                         int c = strcmp(a.category, b.category);
                         return c != 0 ? c < 0 : strcmp(a.display, b.display) < 0;
                     });

    size_t length = 0;
    char* text = file_load(config_path, &length);
    file_text.assign(text ? text : "", text ? length : 0);
    free(text);
    sources.clear();
    parse_pairs(file_text,
                [](const char* section, const char* key, const char* value, size_t begin, size_t end) {
                    config_apply(section, key, value);
                    const ConfigEntry* e = list_get(&config_entries, list_size(&config_entries) - 1);
                    sources.push_back({begin, end, *e});
                });

    list_clear(&config_settings);
    const SettingRow* menu[std::size(SETTING_ROWS)];
    size_t shown = 0;
    for (const SettingRow& r : SETTING_ROWS)
        if (r.menu > 0) menu[shown++] = &r;
    std::sort(menu, menu + shown, [](const SettingRow* a, const SettingRow* b) { return a->menu < b->menu; });
    for (size_t n = 0; n < shown; n++) {
        const SettingRow& r = *menu[n];
        SettingEntry e;
        memset(&e, 0, sizeof e);
        e.value = reinterpret_cast<char*>(&settings_edit) + r.offset;
        e.type = r.type;
        e.min = r.min;
        e.max = r.max;
        copy_text(e.label, r.label, sizeof e.label);
        copy_text(e.help, r.help, sizeof e.help);
        if (r.suggest) {
            memcpy(e.suggestions, r.suggest->values, sizeof e.suggestions);
            e.suggestion_count = r.suggest->count;
            e.format = r.suggest->format;
        }
        list_add(&config_settings, e);
    }
}

bool config_save(FileError* error) {
    if (config_hooks.release_models) config_hooks.release_models();

    char value[sizeof ConfigEntry::value];
    for (const SettingRow& r : SETTING_ROWS) {
        if (!r.key) continue;
        const char* field = reinterpret_cast<const char*>(&settings) + r.offset;
        int i;
        float f;
        if (r.read == SETTING_READ_TEXT) {
            copy_text(value, field, std::min(sizeof value, r.size));
        } else if (r.type == SETTING_FLOAT) {
            memcpy(&f, field, sizeof f);
            snprintf(value, sizeof value, "%0.6f", double(f));
        } else {
            memcpy(&i, field, sizeof i);
            snprintf(value, sizeof value, "%i", r.read == SETTING_READ_INVERTED ? 1 - i : i);
        }
        store_entry("client", r.key, value, [&](const char* written) {
            char read[256];
            if (r.size > sizeof read) return false;
            read_setting(r, written, read);
            return r.read == SETTING_READ_TEXT ? strcmp(read, field) == 0 : memcmp(read, field, r.size) == 0;
        });
    }
    for (int n = 0; n < list_size(&config_keys); n++) {
        const KeyBinding* b = list_get(&config_keys, n);
        if (b->name[0] == 0) continue;
        input_code_write(b->key, value, int(sizeof value));
        store_entry("controls", b->name, value,
                    [&](const char* written) { return input_code_read(written, INT_MIN) == b->key; });
    }

    std::string out = saved_text();
    FileError why;
    if (file_write(config_path, out.data(), out.size(), &why)) return true;
    log_error("Could not save %s: %s", config_path, why.text);
    if (error) *error = why;
    return false;
}

// Serves width and height alike. Among the suggestions 800 occurs only as a width and 600 only as
// a height, so each is marked as default in its own list.
void config_format_window_size(char* buffer, size_t size, int value, int) {
    if (value == 800 || value == 600)
        snprintf(buffer, size, "default: %ipx", value);
    else
        snprintf(buffer, size, "%ipx", value);
}

// 0 and 1 act as a switch, and larger values are shown as a frame limit: 144 gives "max 144 fps".
void config_format_vsync(char* buffer, size_t size, int value, int) {
    if (value == 0)
        snprintf(buffer, size, "disabled");
    else if (value == 1)
        snprintf(buffer, size, "enabled");
    else
        snprintf(buffer, size, "max %i fps", value);
}

void config_format_hud_scale(char* buffer, size_t size, int value, int index) {
    if (index == 0)
        snprintf(buffer, size, "from the window");
    else
        snprintf(buffer, size, "%i%%", value);
}

void config_format_crosshair_style(char* buffer, size_t size, int value, int) {
    static const char* const NAMES[] = {"picture", "cross", "dot", "circle"};
    snprintf(buffer, size, "%s", value >= 0 && value < 4 ? NAMES[value] : "picture");
}

void config_format_crosshair_color(char* buffer, size_t size, int, int index) {
    static const char* const NAMES[] = {"black",  "red",     "orange", "green",
                                        "yellow", "magenta", "cyan",   "white"};
    snprintf(buffer, size, "%s", index >= 0 && index < 8 ? NAMES[index] : "white");
}

float settings_hud_scale(const Settings& s, int window_height) {
    float scale = s.hud_scale > 0 ? float(s.hud_scale) / 100 : float(window_height) / 600;
    return std::clamp(scale, 0.5f, 2.0f);
}

// Chooses by index rather than value, so 0 has to stay the first suggestion of "Multisamples".
// Index 2 there has the value 4 and reads "4x MSAA".
void config_format_multisamples(char* buffer, size_t size, int value, int index) {
    if (index == 0)
        snprintf(buffer, size, "No MSAA");
    else
        snprintf(buffer, size, "%ix MSAA", value);
}
