// SPDX-License-Identifier: GPL-3.0-or-later
// config.ini parsing, settings and key bindings applied from it, the fixed save layout and bad input.
#include "core/config.h"

#include "core/file.h"
#include "core/input.h"
#include "core/log.h"
#include "game/actions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

// One call of the parser's handler, or one kept entry as entries() copies it. The defaulted
// comparison covers section, key and value, so whole vectors of these can go into a single
// EXPECT_EQ, order included.
struct Call {
    std::string section, key, value;
    bool operator==(const Call&) const = default;
};

// googletest picks this up when it prints a failed comparison. The quotes make an empty key or a
// stray blank at the end of a value visible.
std::ostream& operator<<(std::ostream& os, const Call& c) {
    return os << "[" << c.section << "] '" << c.key << "' = '" << c.value << "'";
}

// Records what config_parse reports, before any setting or binding is involved. The lambda
// captures nothing, so the vector travels through the user pointer, and the three texts are copied
// into strings during the call.
std::vector<Call> parse(std::string_view text) {
    std::vector<Call> calls;
    config_parse(
        text,
        [](void* user, const char* s, const char* k, const char* v) {
            static_cast<std::vector<Call>*>(user)->push_back({s, k, v});
        },
        &calls);
    return calls;
}

// Runs each test in a fresh working directory with default settings; restores everything afterwards.
class ConfigFile : public ::testing::Test {
  protected:
    // The old directory is saved before chdir, since TearDown has to return to it. The tests name
    // "config.ini" by a relative path, so the change of directory is what keeps each one on a file
    // of its own.
    void SetUp() override {
        ASSERT_TRUE(getcwd(saved_cwd, sizeof saved_cwd));
        char pattern[] = "/tmp/gravelwing-config-XXXXXX";
        ASSERT_TRUE(mkdtemp(pattern));
        dir = pattern;
        ASSERT_EQ(chdir(dir.c_str()), 0);
        settings_defaults(&settings);
        saved_level = log_level;
    }
    // The order matters: the log lets go of the capture file before it is closed, and the process
    // leaves the temporary directory before that is removed. The hooks are cleared so that a
    // lambda set by one test is not called in the next.
    void TearDown() override {
        log_set_console(nullptr, false);
        log_level = saved_level;
        config_hooks = {};
        if (console) fclose(console);
        ASSERT_EQ(chdir(saved_cwd), 0);
        std::string cmd = "rm -rf '" + dir + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }

    void write(const std::string& text) { ASSERT_TRUE(file_write("config.ini", text.data(), text.size())); }
    // Goes through a real file, as the program does. It does not reset the settings itself, so a
    // test that loads several files calls settings_defaults in between.
    void load(const std::string& text) {
        write(text);
        config_reload(ACTION_BINDINGS);
    }
    // Saves and returns the file's bytes. The check is an EXPECT because ASSERT needs a function
    // returning void. The text is built from the length, not up to a terminator, and the loaded
    // buffer is the caller's to free.
    std::string saved() {
        EXPECT_TRUE(config_save());
        size_t length = 0;
        char* data = file_load("config.ini", &length);
        std::string text(data, length);
        free(data);
        return text;
    }
    // Sends the log to an unnamed temporary file and lowers the threshold to debug messages.
    // TearDown puts back the level and closes the file.
    void capture_debug_log() {
        console = tmpfile();
        log_set_console(console, false);
        log_level = LOG_DEBUG;
    }
    // Flushes first, as the log may still sit in the stream's buffer, then reads from the start.
    // The position ends up at the end of the file again.
    std::string captured_log() {
        fflush(console);
        rewind(console);
        std::string text;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, console)) > 0) text.append(buf, n);
        return text;
    }

    std::string dir;
    char saved_cwd[4096];
    int saved_level = LOG_INFO;
    FILE* console = nullptr;
};

// Gives the live row of the binding table, so assigning to its key changes what config_save
// writes. An unknown name gives nullptr, and the callers dereference the result unchecked, so they
// must ask for names that exist. Unnamed rows share the empty name and cannot be told apart here.
KeyBinding* binding(const char* name) {
    for (int i = 0; i < list_size(&config_keys); i++)
        if (strcmp(list_get(&config_keys, i)->name, name) == 0) return list_get(&config_keys, i);
    return nullptr;
}

// A copy of the kept entries in list order. Because the texts are copied, a result taken before
// config_reload can still be compared with the list afterwards.
std::vector<Call> entries() {
    std::vector<Call> out;
    for (int i = 0; i < list_size(&config_entries); i++) {
        const ConfigEntry* e = list_get(&config_entries, i);
        out.push_back({e->section, e->key, e->value});
    }
    return out;
}

// One line the save adds: the key padded with blanks to 31 columns, then "= " and the value.
std::string line(const std::string& key, const std::string& value) {
    // "xres" has 4 characters and gets 27 blanks. A key of 31 or more gets none; without the test,
    // 31 minus a larger size would wrap round to a huge count and the string constructor would
    // throw.
    return key + std::string(key.size() < 31 ? 31 - key.size() : 0, ' ') + "= " + value + "\n";
}

// The search resumes one character after the last match, so overlapping matches count too: "aa" is
// found twice in "aaa".
int count_of(const std::string& text, const std::string& needle) {
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) n++;
    return n;
}

} // namespace

// Rules of the parser alone: which lines lead to a call, and with which section, key and value. An
// empty list in the table means the text must produce no call at all, which is different from a
// call with an empty value.
TEST(ConfigParse, LineRules) {
    const std::string cut_line = "k=" + std::string(197, 'a'); // exactly 199 characters: one line
    // The first 199 characters hold no separator and give no call. The remaining "=v" is then
    // parsed by itself, which yields an empty key with the value "v".
    const std::string long_key = std::string(199, 'x') + "=v"; // cut: the rest is a line of its own
    // The zero-byte case passes its length, 12, because a string built from the bare literal would
    // stop at the zero and lose the second line.
    struct Case {
        const char* what;
        std::string text;
        std::vector<Call> calls;
    } cases[] = {
        {"equals and colon", "a=1\nb : 2", {{"", "a", "1"}, {"", "b", "2"}}},
        {"first separator wins", "a==b\nc:d=e", {{"", "a", "=b"}, {"", "c", "d=e"}}},
        {"inline comment after a blank", "k = v ; note", {{"", "k", "v"}}},
        {"semicolon after a value character stays", "k = v;w x", {{"", "k", "v;w x"}}},
        {"comment right after the separator", "k = ;note", {{"", "k", ""}}},
        {"separator search stops at a comment", "k ;x = 1", {}},
        {"comment lines", "; a=1\n# b=2\n  ;c=3", {}},
        {"no separator", "just words\n=\n", {{"", "", ""}}},
        {"sections", "[one]\nk=v\n[two] trailing\nk=w", {{"one", "k", "v"}, {"two", "k", "w"}}},
        {"unclosed or commented header is ignored", "[s]\n[open\n[x ;y]\nk=v", {{"s", "k", "v"}}},
        {"section name kept to 49",
         "[" + std::string(60, 's') + "]\nk=v",
         {{std::string(49, 's'), "k", "v"}}},
        {"continuation", "name = a\n   b c", {{"", "name", "a"}, {"", "name", "b c"}}},
        {"continuation survives blank lines", "k=v\n\n\t more", {{"", "k", "v"}, {"", "k", "more"}}},
        {"indented first key is a key", "[s]\n  x = 1", {{"s", "x", "1"}}},
        {"a header forgets the key", "k=v\n[s]\n  x=1", {{"", "k", "v"}, {"s", "x", "1"}}},
        {"byte-order mark on the first line", "\xEF\xBB\xBFk=v", {{"", "k", "v"}}},
        {"byte-order mark elsewhere is text",
         "a=1\n\xEF\xBB\xBFk=v",
         {{"", "a", "1"}, {"", "\xEF\xBB\xBFk", "v"}}},
        {"CR LF", "[s]\r\nk = v\r\n\r\n  w\r\n", {{"s", "k", "v"}, {"s", "k", "w"}}},
        {"zero byte ends its line only", std::string("k=v\0junk\nj=w", 12), {{"", "k", "v"}, {"", "j", "w"}}},
        {"199 characters are one line", cut_line, {{"", "k", std::string(197, 'a')}}},
        {"longer lines are cut after 199", long_key, {{"", "", "v"}}},
    };
    // EXPECT rather than ASSERT, so one run lists every rule that fails, each with its
    // description.
    for (const Case& c : cases) EXPECT_EQ(parse(c.text), c.calls) << c.what;
}

// Out-of-range numbers go to the nearest limit, and a number is read up to the first character
// that does not fit: "1280px" is 1280 and "wide" is 0. NaN needs its own case because every
// ordered comparison with it is false, so it can slip through a plain range check. "windowed" is
// stored the other way round as fullscreen, where any nonzero value, such as 7, means 0.
TEST_F(ConfigFile, ClientValuesAreReadClampedAndInverted) {
    // The field is read through a function returning double, so int and float settings fit in one
    // table.
    struct Case {
        const char* line;
        std::function<double()> field;
        double want;
    } cases[] = {
        {"vol = 25", [] { return settings.volume; }, 10},
        {"vol = -3", [] { return settings.volume; }, 0},
        {"vol = 4", [] { return settings.volume; }, 4},
        {"camera_fov = 120", [] { return settings.camera_fov; }, 100},
        {"camera_fov = 10", [] { return settings.camera_fov; }, 70},
        {"camera_fov = 85.5", [] { return settings.camera_fov; }, 85.5},
        {"camera_fov = nan", [] { return settings.camera_fov; }, 70},
        {"windowed = 0", [] { return settings.fullscreen; }, 1},
        {"windowed = 1", [] { return settings.fullscreen; }, 0},
        {"windowed = 7", [] { return settings.fullscreen; }, 0},
        {"xres = 1280px", [] { return settings.xres; }, 1280},
        {"xres = wide", [] { return settings.xres; }, 0},
        {"yres = 99999999999999", [] { return settings.yres; }, INT_MAX},
        {"inverty = 1", [] { return settings.invert_y; }, 1},
        {"mouse_sensitivity = 0.25", [] { return settings.mouse_sensitivity; }, 0.25f},
        {"show_player_arms = 1", [] { return settings.show_player_arms; }, 1},
    };
    for (const Case& c : cases) {
        // Starts each case from the defaults, so a value left by the case before cannot make this
        // one pass.
        settings_defaults(&settings);
        load(std::string("[client]\n") + c.line + "\n");
        // An exact comparison is fine here: 85.5 and 0.25 have exact float forms, and a double
        // holds every int, INT_MAX included.
        EXPECT_EQ(c.field(), c.want) << c.line;
    }
}

// Settings are taken from "[client]", spelled exactly so. Lines elsewhere are still kept as
// entries, because a save must not lose them.
TEST_F(ConfigFile, TextSettingsAndOtherSections) {
    load("name = a name longer than fifteen\n" // before any section: only kept
         "[client]\n"
         "name = abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz\n"
         "news_url = http://127.0.0.1:9/a/path/longer/than/thirty-one/characters\n"
         "[Client]\nxres = 1\n"
         "[other]\nyres = 2\n");
    EXPECT_STREQ(settings.name, "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstu"); // the field's 47 bytes
    EXPECT_STREQ(settings.news_url, "http://127.0.0.1:9/a/path/longer/than/thirty-one/characters");
    EXPECT_EQ(settings.xres, 800) << "section names are case-sensitive";
    EXPECT_EQ(settings.yres, 600);
    // The entry for a known setting keeps the whole text, all 52 letters of the name, though the
    // setting itself holds 47 bytes. The 31-character limit on entries shows up with keys that are
    // not settings, as in the next test.
    std::vector<Call> want = {
        {"", "name", "a name longer than fifteen"},
        {"client", "name", "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz"},
        {"client", "news_url", "http://127.0.0.1:9/a/path/longer/than/thirty-one/characters"},
        {"Client", "xres", "1"},
        {"other", "yres", "2"},
    };
    EXPECT_EQ(entries(), want);
}

// All three texts have 40 characters, and the parser passes section names of up to 49, so the cut
// to 31 happens when the entry is stored.
TEST_F(ConfigFile, EntryTextsAreCutTo31) {
    std::string s40(40, 's'), k40(40, 'k'), v40(40, 'v');
    load("[" + s40 + "]\n" + k40 + " = " + v40 + "\n");
    ASSERT_EQ(list_size(&config_entries), 1);
    EXPECT_EQ(entries()[0], (Call{s40.substr(0, 31), k40.substr(0, 31), v40.substr(0, 31)}));
}

// The continuation is not joined to the first line. It arrives as a second call with the same key,
// so the list holds two "name" entries and the setting takes the last.
TEST_F(ConfigFile, ContinuationCallsTheHandlerAgainAndTheLaterValueWins) {
    load("[client]\nname = first\n    second\n");
    EXPECT_STREQ(settings.name, "second");
    std::vector<Call> want = {{"client", "name", "first"}, {"client", "name", "second"}};
    EXPECT_EQ(entries(), want);
}

TEST_F(ConfigFile, VolumeReachesTheListenerAtOnce) {
    static int heard;
    // The variable is static so that the lambda needs no capture. It is set on every run, as a
    // static keeps its value when the test is repeated, and -1 lies outside the volume's range of
    // 0 to 10, so it shows whether the hook ran. The hook must get the clamped 10, not the 30 in
    // the file.
    heard = -1;
    config_hooks.volume = [](int volume) { heard = volume; };
    load("[client]\nvol = 30\n");
    EXPECT_EQ(heard, 10);
}

// The prefix picks the base: 0x20 is 32 and 010 is octal, hence 8. An override changes key and
// leaves default_key alone. It is logged even when it makes no difference, as with jump going from
// 32 to 32.
TEST_F(ConfigFile, ControlsOverridesUseAutomaticBase) {
    capture_debug_log();
    load("[controls]\njump = 0x20\nsprint = 010\nreload = 300\n");
    EXPECT_EQ(binding("jump")->key, 32);
    EXPECT_EQ(binding("jump")->default_key, 32);
    EXPECT_EQ(binding("sprint")->key, 8);
    EXPECT_EQ(binding("reload")->key, 300);
    EXPECT_EQ(binding("reload")->default_key, 82);
    std::string log = captured_log();
    EXPECT_NE(log.find("found override for jump, from 32 to 32\n"), std::string::npos) << log;
    EXPECT_NE(log.find("found override for sprint, from 340 to 8\n"), std::string::npos) << log;
}

TEST_F(ConfigFile, MouseAndPadButtonsAreMarkedWordsAndKeyCodesStayNumbers) {
    // The words count buttons from 1 and the codes from 0, so "mouse:4" is INPUT_MOUSE + 3.
    struct Case {
        const char* value; // as the file has it
        int code;          // the binding afterwards (82: reload's default, kept)
        const char* saved; // as config_save leaves it
    } cases[] = {
        {"mouse:left", INPUT_MOUSE + 0, "mouse:left"},
        {"mouse:right", INPUT_MOUSE + 1, "mouse:right"},
        {"mouse:middle", INPUT_MOUSE + 2, "mouse:middle"},
        {"mouse:4", INPUT_MOUSE + 3, "mouse:4"},
        {"mouse:8", INPUT_MOUSE + 7, "mouse:8"},
        {"mouse:wheel_up", INPUT_WHEEL_UP, "mouse:wheel_up"},
        {"mouse:wheel_down", INPUT_WHEEL_DOWN, "mouse:wheel_down"},
        {"pad:a", INPUT_PAD + 0, "pad:a"},
        {"pad:left", INPUT_PAD + 14, "pad:left"},
        {"pad:lt", INPUT_PAD_LEFT_TRIGGER, "pad:lt"},
        {"pad:rt", INPUT_PAD_RIGHT_TRIGGER, "pad:rt"},
        {"87", 87, "87"},       // today's files: a key code
        {"0x57", 87, "0x57"},   // in any base, as before, and kept as written
        {"4096", 4096, "4096"}, // a number in the buttons' range is that button
        {"mouse:9", 82, "82"},  // no such button: the binding stays
        {"pad:z", 82, "82"},
        {"Mouse:Left", 82, "82"}, // the words are exact
        {"mouse:", 82, "82"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // A new capture file for each case, so the search below cannot find a message that an
        // earlier case caused.
        capture_debug_log();
        load(std::string("[controls]\nreload = ") + c.value + "\n");
        EXPECT_EQ(binding("reload")->key, c.code);
        std::string log = captured_log();
        // 82 doubles as the mark of a rejected value. That works as long as no accepted case in
        // the table maps to 82. The message must appear for exactly the rejected ones.
        EXPECT_EQ(log.find("names no key or button") != std::string::npos, c.code == 82) << log;
        std::string text = saved();
        // The added line break lets a match at the very start of the text count, while something
        // like "xreload = " does not. A spelling that still reads as the binding's code is left
        // alone, so "0x57" stays. A rejected word does not read as the code in force, so 82
        // replaces it.
        EXPECT_NE(("\n" + text).find(std::string("\nreload = ") + c.saved + "\n"), std::string::npos) << text;
    }
}

// The empty key in "= 300" equals the empty name of the unnamed bindings, so a lookup by name
// alone would rebind one of them. No binding goes by the names "shift" or "paste" either, so every
// key must still be its default.
TEST_F(ConfigFile, UnnamedBindingsCannotBeOverridden) {
    load("[controls]\n= 300\nshift = 1\npaste = 2\n");
    for (int i = 0; i < list_size(&config_keys); i++) {
        const KeyBinding* b = list_get(&config_keys, i);
        EXPECT_EQ(b->key, b->default_key) << "action " << b->action;
    }
}

TEST_F(ConfigFile, BindingTableIsSortedByCategoryThenDisplay) {
    load("");
    ASSERT_EQ(list_size(&config_keys), 65);
    int unnamed = 0, toggles = 0, actions[action::count] = {};
    for (int i = 0; i < list_size(&config_keys); i++) {
        const KeyBinding* b = list_get(&config_keys, i);
        // Comparing each row with the one before is enough to prove the whole order. Equal display
        // names within a category are allowed.
        if (i > 0) {
            const KeyBinding* a = list_get(&config_keys, i - 1);
            int c = strcmp(a->category, b->category);
            EXPECT_TRUE(c < 0 || (c == 0 && strcmp(a->display, b->display) <= 0))
                << a->name << " " << b->name;
        }
        // The counter equals the index only while every row so far was unnamed, so an unnamed row
        // further down fails here. Their empty category sorts before any other.
        if (b->name[0] == 0) {
            EXPECT_EQ(i, unnamed) << "unnamed bindings sort first";
            EXPECT_STREQ(b->display, "");
            EXPECT_STREQ(b->category, "");
            unnamed++;
        }
        toggles += b->toggle;
        // Both limits are ASSERTs because the action is the array index two lines down.
        ASSERT_GT(b->action, 0);
        ASSERT_LT(b->action, action::count);
        actions[b->action]++;
    }
    // 13 unnamed and 52 named rows make up the 65. The save tests below rely on the 52.
    EXPECT_EQ(unnamed, 13);
    EXPECT_EQ(toggles, 3);
    EXPECT_EQ(binding("view_map")->toggle, 1);
    EXPECT_EQ(binding("hide_hud")->toggle, 1);
    EXPECT_EQ(binding("network_stats")->toggle, 1);
    // Fire and aim have a mouse button and two pad inputs; the pad's other rows double a key's action.
    for (int a = 1; a < action::count; a++) {
        bool on_pad = a == action::tool_spade || a == action::tool_gun || a == action::tool_grenade ||
                      a == action::tool_block || a == action::quit_game || a == action::jump ||
                      a == action::crouch || a == action::sprint || a == action::reload;
        // Fire and aim have three rows each, the nine pad actions and confirm_yes two, the rest
        // one. That accounts for all 65 rows with 51 actions: 51 + 2 × 2 + 10. A new binding
        // changes these figures along with the totals above.
        int want = a == action::fire || a == action::aim ? 3 : on_pad || a == action::confirm_yes ? 2 : 1;
        EXPECT_EQ(actions[a], want) << a;
    }
    EXPECT_EQ(list_get(&config_keys, unnamed)->action, action::cube_color_down) << "Block, Color down";
    EXPECT_EQ(list_get(&config_keys, 64)->action, action::tool_spade) << "Tools & Weapons, Select spade";
    EXPECT_EQ(binding("fire")->key, INPUT_MOUSE + 0);
    EXPECT_EQ(binding("aim")->key, INPUT_MOUSE + 1);
    EXPECT_EQ(binding("pad_fire")->key, INPUT_PAD_RIGHT_TRIGGER);
    EXPECT_EQ(binding("sneak")->key, 86);
    EXPECT_EQ(binding("fullscreen")->action, action::fullscreen);
}

// A reload rebuilds the lists instead of adding to them: the binding table stays at 65 rows, jump
// falls back to 32 because the second file does not mention it, and the first file's entries are
// gone.
TEST_F(ConfigFile, ReloadStartsOver) {
    load("[controls]\njump = 7\n[x]\ny = z\n");
    load("[a]\nb = c\n");
    EXPECT_EQ(list_size(&config_keys), 65);
    EXPECT_EQ(binding("jump")->key, 32);
    EXPECT_EQ(entries(), (std::vector<Call>{{"a", "b", "c"}}));
    EXPECT_EQ(list_size(&config_settings), 30);
}

// The registry points into settings_edit, not settings, so a change made through an entry does not
// touch the live settings by itself. The position of each entry is part of what is checked, since
// the code below looks them up by index.
TEST_F(ConfigFile, SettingsRegistryDescribesTheEditCopy) {
    load("");
    // An ASSERT, because the loop and the lookups below use indexes up to 29.
    ASSERT_EQ(list_size(&config_settings), 30);
    const char* labels[] = {"Name",
                            "Mouse sensitivity",
                            "Camera FOV",
                            "Volume",
                            "Game width",
                            "Game height",
                            "V-Sync",
                            "Fullscreen",
                            "Multisamples",
                            "Chat background",
                            "HUD scale",
                            "Crosshair",
                            "Crosshair size",
                            "Crosshair colour",
                            "Crosshair outline",
                            "Point models",
                            "Hold down sights",
                            "Greedy meshing",
                            "Force Displaylist",
                            "Smooth fog",
                            "Ambient occlusion",
                            "Show fps",
                            "Invert y",
                            "Show news",
                            "Record demos",
                            "Pad dead zone",
                            "Pad response curve",
                            "Pad look speed",
                            "Toggle crouch",
                            "Toggle sprint"};
    for (int i = 0; i < 30; i++) EXPECT_STREQ(list_get(&config_settings, i)->label, labels[i]);
    const SettingEntry* name = list_get(&config_settings, 0);
    EXPECT_EQ(name->value, settings_edit.name);
    EXPECT_EQ(name->type, SETTING_TEXT);
    EXPECT_EQ(name->max, 47); // bytes of UTF-8: 15 characters of the wire's page take up to 45
    const SettingEntry* fov = list_get(&config_settings, 2);
    EXPECT_EQ(fov->value, &settings_edit.camera_fov);
    EXPECT_EQ(fov->type, SETTING_FLOAT);
    EXPECT_EQ(fov->min, 70);
    EXPECT_EQ(fov->max, 100);
    const SettingEntry* vsync = list_get(&config_settings, 6);
    EXPECT_EQ(vsync->value, &settings_edit.vsync);
    // The suggestions do not limit the value: the list ends at 240 while the maximum stays
    // INT_MAX.
    EXPECT_EQ(vsync->max, INT_MAX);
    EXPECT_EQ(vsync->suggestion_count, 6);
    EXPECT_EQ(vsync->suggestions[5], 240);
    EXPECT_EQ(vsync->format, config_format_vsync);
    EXPECT_EQ(list_get(&config_settings, 7)->value, &settings_edit.fullscreen);
    EXPECT_EQ(list_get(&config_settings, 22)->value, &settings_edit.invert_y);
    // A help text of exactly 32 characters is kept whole and still terminated.
    EXPECT_STREQ(list_get(&config_settings, 21)->help, "Show current fps and ping ingame");
    EXPECT_STREQ(list_get(&config_settings, 1)->help, "");
    EXPECT_EQ(list_get(&config_settings, 1)->format, nullptr);
}

// A formatter gets both the value and its place in the suggestion list, and the label may depend
// on either. A multisample value of 0 reads "No MSAA" at index 0 but "0x MSAA" at index 3.
// Crosshair colours hold red in the lowest byte, so 0x0000FF is red.
TEST(ConfigFormat, SuggestionLabels) {
    struct Case {
        SettingFormat format;
        int value, index;
        const char* want;
    } cases[] = {
        {config_format_window_size, 800, 1, "default: 800px"},
        {config_format_window_size, 600, 1, "default: 600px"},
        {config_format_window_size, 1024, 3, "1024px"},
        {config_format_vsync, 0, 0, "disabled"},
        {config_format_vsync, 1, 1, "enabled"},
        {config_format_vsync, 144, 4, "max 144 fps"},
        {config_format_multisamples, 0, 0, "No MSAA"},
        {config_format_multisamples, 4, 2, "4x MSAA"},
        {config_format_multisamples, 0, 3, "0x MSAA"},
        {config_format_hud_scale, 0, 0, "from the window"},
        {config_format_hud_scale, 125, 4, "125%"},
        {config_format_crosshair_style, CROSSHAIR_DOT, 2, "dot"},
        {config_format_crosshair_style, 99, 3, "picture"},
        {config_format_crosshair_color, 0xFFFFFF, 7, "white"},
        {config_format_crosshair_color, 0x0000FF, 1, "red"},
    };
    for (const Case& c : cases) {
        char buffer[32];
        c.format(buffer, sizeof buffer, c.value, c.index);
        EXPECT_STREQ(buffer, c.want);
    }
    // Five bytes leave room for four characters and the terminator, so a label that is too long is
    // cut and still ends properly.
    char small[5];
    config_format_window_size(small, sizeof small, 800, 1);
    EXPECT_STREQ(small, "defa");
}

TEST_F(ConfigFile, SaveKeepsThePlayersFileAndChangesOnlyItsValues) {
    load("; my settings\r\n"
         "[client]\r\n"
         "name = Tester   ; the one I use\r\n"
         "\r\n"
         "# as I like it\r\n"
         "mouse_sensitivity=2.5\r\n"
         "camera_fov : 70\r\n"
         "vol =\r\n"
         "[controls]\r\n"
         "jump = 0x20\r\n"
         "crouch = 0x20"); // the last line without its line end
    // Three values change and everything else must come through as written. An untouched 2.5 is
    // not rewritten as 2.500000, whereas the changed field of view gets the writer's own form,
    // 90.000000, behind its old " : " separator.
    strcpy(settings.name, "Kestrel");
    settings.camera_fov = 90;
    binding("crouch")->key = 67;
    std::string text = saved();
    // Comments, blank lines, spacing and spellings that read as the value stay; CR LF becomes LF.
    std::string client = "; my settings\n"
                         "[client]\n"
                         "name = Kestrel   ; the one I use\n"
                         "\n"
                         "# as I like it\n"
                         "mouse_sensitivity=2.5\n"
                         "camera_fov : 90.000000\n"
                         "vol =\n" +
                         line("xres", "800");
    // The file already has the name, sensitivity, field of view and volume, so xres is the first
    // missing setting and follows "vol =" directly.
    EXPECT_EQ(text.substr(0, client.size()), client) << text;
    EXPECT_EQ(text.find('\r'), std::string::npos);
    // What the file lacked follows the last line of its section; no section gets a second header.
    size_t controls = text.find("\n[controls]\njump = 0x20\ncrouch = 67\n" + line("cube_color_down", "264"));
    ASSERT_NE(controls, std::string::npos) << text;
    // The last setting to be added still has to stand above "[controls]". If it were missing, find
    // would return npos, the largest value, and the check would fail as well.
    EXPECT_LT(text.find(line("toggle_sprint", "0")), controls);
    EXPECT_EQ(count_of(text, "[client]"), 1);
    EXPECT_EQ(count_of(text, "[controls]"), 1);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(saved(), text) << "a second save changes nothing";
}

TEST_F(ConfigFile, SaveWithoutAFileWritesBothSectionsAndNamedBindingsOnly) {
    load("");
    std::string text = saved();
    // rfind with position 0 tests for a prefix. "name" and 27 blanks fill the 31 columns.
    EXPECT_EQ(text.rfind("[client]\nname" + std::string(27, ' ') + "= DEV_CLIENT\n", 0), 0u) << text;
    EXPECT_EQ(count_of(text, "\n"), 3 + 37 + 52)
        << "two headers and a blank line, 37 settings, 52 named bindings";
    EXPECT_NE(text.find("\n\n[controls]\n"), std::string::npos);
    // An unnamed binding written out would begin its line with the equals sign, and the next load
    // would read it as an empty key.
    EXPECT_EQ(text.find("\n= "), std::string::npos) << "no entry without a key";
    // Shift and paste share their keys with named bindings: their codes appear once each.
    EXPECT_EQ(count_of(text, "= 340\n"), 1);
    EXPECT_EQ(count_of(text, "= 86\n"), 1);
}

TEST_F(ConfigFile, SaveAndReloadKeepUnknownSectionsAndKeys) {
    load("top = 1\n"
         "[client]\n"
         "name = Tester\n"
         "unknown_key = kept ; the comment goes\n"
         "windowed = 0\n"
         "[mods]\n"
         "a = b;c\n"
         "[controls]\n"
         "jump = 0x20\n"
         "no_such_action = 5\n"
         "[mods]\n"
         "d : e\n");
    settings.camera_fov = 90;
    binding("reload")->key = 300;
    std::string text = saved();
    EXPECT_EQ(text.rfind("top = 1\n[client]\nname = Tester\nunknown_key = kept ; the comment goes\n", 0), 0u)
        << text;
    EXPECT_EQ(count_of(text, "[mods]"), 2);
    // Taken after the save, which adds an entry for each key the file lacked. The reload below
    // must find the same set in the file.
    std::vector<Call> before = entries();

    // Back to the defaults first, so the values checked below can only have come from the saved
    // file.
    settings_defaults(&settings);
    config_reload(ACTION_BINDINGS);
    // The same entries; the added ones now stand in their sections, so the order differs.
    auto sorted = [](std::vector<Call> calls) {
        std::sort(calls.begin(), calls.end(), [](const Call& a, const Call& b) {
            return std::tie(a.section, a.key, a.value) < std::tie(b.section, b.key, b.value);
        });
        return calls;
    };
    EXPECT_EQ(sorted(entries()), sorted(before));
    EXPECT_STREQ(settings.name, "Tester");
    EXPECT_EQ(settings.fullscreen, 1);
    EXPECT_EQ(settings.camera_fov, 90);
    EXPECT_EQ(binding("jump")->key, 32);
    EXPECT_EQ(binding("reload")->key, 300);
    EXPECT_EQ(saved(), text) << "a second save changes nothing";
    std::vector<Call> kept = {{"client", "unknown_key", "kept"},
                              {"mods", "a", "b;c"},
                              {"controls", "no_such_action", "5"},
                              {"mods", "d", "e"}};
    for (const Call& c : kept) EXPECT_NE(std::find(before.begin(), before.end(), c), before.end()) << c;
}

TEST_F(ConfigFile, SavedValueIsTheOneTheNextReloadApplies) {
    // A continuation leaves two "name" entries and a stray "name" outside the section; both must follow.
    load("name = outside\n[client]\nname = first\n  second\n[controls]\njump = 1\n[misc]\njump = 2\n");
    // Both "name" lines in "[client]" have to change: the later one wins on loading, so updating
    // just the first would bring "second" back. The "name" above the sections and the "jump" in
    // "[misc]" set nothing and keep their values.
    strcpy(settings.name, "changed");
    binding("jump")->key = 74;
    saved();
    settings_defaults(&settings);
    config_reload(ACTION_BINDINGS);
    EXPECT_STREQ(settings.name, "changed");
    EXPECT_EQ(binding("jump")->key, 74);
    std::vector<Call> want = {{"", "name", "outside"},
                              {"client", "name", "changed"},
                              {"client", "name", "changed"},
                              {"controls", "jump", "74"},
                              {"misc", "jump", "2"}};
    // The save also adds every key the file lacked, so the list is reduced to the two keys in
    // question.
    std::vector<Call> got;
    for (const Call& c : entries())
        if (c.key == "name" || c.key == "jump") got.push_back(c);
    EXPECT_EQ(got, want);
}

TEST_F(ConfigFile, ServiceAddressesSurviveSaving) {
    const char* url = "http://127.0.0.1:32880/a/rather/long/path/to/the/server/list.json";
    load(std::string("[client]\nserverlist_url = ") + url + "\nlong_unknown = " + std::string(40, 'u') +
         "\n");
    saved();
    settings_defaults(&settings);
    config_reload(ACTION_BINDINGS);
    EXPECT_STREQ(settings.serverlist_url, url);
    // Index 1 is the file's second line, as added keys come after those already there. Not being a
    // setting, it is held to 31 characters, while the longer address above comes back whole.
    EXPECT_EQ(entries()[1], (Call{"client", "long_unknown", std::string(31, 'u')}));
}

TEST_F(ConfigFile, SaveCallsTheModelHookAndFailsQuietly) {
    load("");
    static int released;
    released = 0;
    config_hooks.release_models = [] { released++; };
    // A directory in place of the file makes writing fail whatever rights the user has; removing
    // write permission would not stop root. The model hook must still run exactly once, although
    // the save reports failure.
    ASSERT_EQ(unlink("config.ini"), 0);
    ASSERT_EQ(mkdir("config.ini", 0755), 0);
    EXPECT_FALSE(config_save());
    EXPECT_EQ(released, 1);
    rmdir("config.ini");
}

TEST_F(ConfigFile, ShippedFileHoldsTheDefaults) {
    size_t length = 0;
    char* text = file_load(GW_SOURCE_DIR "/resources/config.ini", &length);
    load(std::string(text, length));
    free(text);
    Settings want;
    settings_defaults(&want);
    // memcmp below looks at every byte, including those after a text's terminator. The longer
    // default would leave its tail behind a plain strcpy, so the field is cleared first. The name
    // is cleared whole for the same reason.
    memset(want.lan_broadcast, 0, sizeof want.lan_broadcast);
    strcpy(want.lan_broadcast, "127.0.0.1");
    want.vsync = 1; // shipped waiting for the display; a file without the key gets the free-running 0
    want.greedy_meshing = 1; // shipped merging faces (the same picture, fewer quads); without the key 0
    memset(want.name, 0, sizeof want.name); // shipped without a name: the first run asks for one
    EXPECT_EQ(memcmp(&settings, &want, sizeof want), 0);
    for (const char* url :
         {settings.serverlist_url, settings.version_url, settings.news_url, settings.download_url})
        EXPECT_EQ(std::string(url).rfind("http://127.0.0.1:", 0), 0u) << url;
    std::vector<Call> before = entries();
    EXPECT_EQ(before.size(), 37u + 52u) << "every setting and every named binding";
    saved();
    config_reload(ACTION_BINDINGS);
    // Compared without sorting: the shipped file already has all 89 keys, so the save must neither
    // add an entry nor move one.
    EXPECT_EQ(entries(), before) << "nothing added on saving";
}

TEST_F(ConfigFile, DefaultsKeepBroadcastForUsers) {
    EXPECT_STREQ(settings.lan_broadcast, "255.255.255.255");
}

// EXPECT_EXIT runs the call in a child process, so the exit does not end the test run, and matches
// the message against the child's error output. SetUp leaves the directory empty, which is why the
// file is missing.
TEST_F(ConfigFile, MissingFileIsFatal) {
    EXPECT_EXIT(config_reload(ACTION_BINDINGS), ::testing::ExitedWithCode(1),
                "ERROR: failed to open 'config.ini', exiting");
}

TEST_F(ConfigFile, BadInputLoadsWithoutHarm) {
    // The fixed seed makes the inputs the same on each run, so a failure can be repeated.
    std::mt19937 rng(1234);
    std::vector<std::string> inputs = {
        std::string(100000, '='),
        std::string(100000, ':'),
        std::string(100000, '['),
        std::string(100000, ']'),
        std::string(100000, ';'),
        std::string(5000, '\n') + std::string(5000, '\r'),
        "[client]\nname = " + std::string(100000, 'n') + "\n  " + std::string(300, 'c'),
        "[" + std::string(100000, 's') + "]\n" + std::string(100000, 'k') + "=1",
        "[controls]\njump = 0x" + std::string(300, 'f') + "\nsprint = -99999999999999999999",
        "[client]\n" + std::string(2000, '=') + "\n" + std::string(2000, '[') + "]\n=:=:=\n[]]\n[[\n",
        "\xEF\xBB",
        "\xEF\xBB\xBF",
    };
    for (int i = 0; i < 40; i++) {
        std::string bytes(size_t(rng() % 20000), '\0');
        for (char& c : bytes) c = char(rng());
        inputs.push_back(bytes);
        // Mostly separators, brackets, comment marks and blanks: reaches the deeper branches.
        const char alphabet[] = "=:[];# \t\r\n\xEF\xBB\xBF"
                                "ab";
        // Reuses the same length with characters that mean something to the parser. The minus 1
        // leaves out the literal's terminator. The alphabet is written in two pieces because a and
        // b are hex digits and would otherwise be read as part of the \xBF escape.
        for (char& c : bytes) c = alphabet[rng() % (sizeof alphabet - 1)];
        inputs.push_back("[client]\n" + bytes);
        inputs.push_back("[controls]\n" + bytes);
    }
    for (const std::string& input : inputs) {
        settings_defaults(&settings);
        load(input);
        for (int i = 0; i < list_size(&config_entries); i++) {
            const ConfigEntry* e = list_get(&config_entries, i);
            // strnlen returns the full size when it finds no terminator, so a smaller result
            // proves that the text ends inside its array.
            ASSERT_LT(strnlen(e->section, sizeof e->section), sizeof e->section);
            ASSERT_LT(strnlen(e->key, sizeof e->key), sizeof e->key);
            ASSERT_LT(strnlen(e->value, sizeof e->value), sizeof e->value);
        }
        ASSERT_LT(strnlen(settings.name, sizeof settings.name), sizeof settings.name);
        ASSERT_GE(settings.volume, 0);
        ASSERT_LE(settings.volume, 10);
        ASSERT_GE(settings.camera_fov, 70);
        ASSERT_LE(settings.camera_fov, 100);
        // The second half of each round: whatever survived the bad input is written out and must
        // load again. Save and reload thus also run on entries with empty or odd keys.
        ASSERT_TRUE(config_save());
        config_reload(ACTION_BINDINGS);
    }
}

TEST(ConfigHudScale, SetOrFromTheWindowHeightWithinHalfAndDouble) {
    Settings s;
    settings_defaults(&s);
    const struct {
        int hud_scale, height;
        float scale;
    } cases[] = {{0, 600, 1},      {0, 480, 0.8f},  {0, 1080, 1.8f}, {0, 2160, 2}, {0, 200, 0.5f},
                 {150, 480, 1.5f}, {20, 600, 0.5f}, {900, 600, 2},   {-5, 1200, 2}};
    // 100 percent is a scale of 1, and without a setting the scale is the height divided by 600:
    // 480 gives 0.8, while 2160 gives 3.6 and is held to 2. A negative setting counts as unset: -5
    // at 1200 gives 2 from the window, where minus five percent would have ended at 0.5.
    for (const auto& c : cases) {
        s.hud_scale = c.hud_scale;
        EXPECT_FLOAT_EQ(settings_hud_scale(s, c.height), c.scale) << c.hud_scale << " at " << c.height;
    }
}

TEST(ConfigName, UnsetWhenBlankOrTheOldShippedName) {
    struct Case {
        const char* text;
        bool unset;
    } cases[] = {
        {"Kestrel", false},     {"Zoë", false},         {"", true}, {"   ", true},
        {"\x01\x02\t", true},   {"DEV_CLIENT", true}, // the old shipped name is nobody's choice
        {" DEV_CLIENT ", true}, {"DEV_CLIENTS", false},
    };
    // Control characters count as blank, but the bytes above 127 in "Zoë" do not. Blanks around
    // the old name are ignored before comparing, and the whole name has to match, so "DEV_CLIENTS"
    // is a name like any other.
    for (const Case& c : cases) EXPECT_EQ(config_name_unset(c.text), c.unset) << c.text;
}
