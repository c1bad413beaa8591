// SPDX-License-Identifier: GPL-3.0-or-later
// hud_demos.cpp -- the "Demos" tab: the recordings in demos/, newest first; a click plays one, and each
// can be renamed or deleted (after a question)
#include "core/log.h"
#include "demo/demo_capture.h"
#include "demo/demo_file.h"
#include "demo/demo_play.h"
#include "sim/text_cp437.h"
#include "ui/hud.h"
#include "ui/hud_demo.h"
#include "ui/menu.h"
#include "ui/ui.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Replaced as a whole by hud_demos_enter and after a successful rename or delete, so references
// into it must not outlive either step.
std::vector<DemoEntry> entries; // read when the tab opens
// hud_demos_enter leaves this text in place, so a reason stored just before the switch to the tab
// is still there to be drawn.
std::string message;            // shown in red above the list
std::string notice;             // what the last rename or delete did, in the text's colour

// A rename or a delete waiting for its answer, on the file `pending_path`.
enum Pending { PENDING_NONE, PENDING_DELETE, PENDING_RENAME };
// There is one question at a time: pressing "Rename" or "Delete" on another row replaces the one
// that waits.
Pending pending = PENDING_NONE;
std::string pending_path;
// Room for the longest permitted name and its terminator; the text box edits this buffer in place.
char rename_text[DEMO_NAME_MAX + 1];
// Set for one frame by the "Rename" button; draw_pending clears it once the text box has been
// given the focus.
bool rename_focus = false;

constexpr const char* EXTENSION = ".demo";

bool ends_with(const std::string& s, const char* end) {
    size_t n = strlen(end);
    // The size test comes first because `s.size() - n` would wrap around for a string shorter than
    // the ending.
    return s.size() >= n && s.compare(s.size() - n, n, end) == 0;
}

std::string base_name(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Only the tab's own files: a ".demo" directly in `dir`, never a path that leads elsewhere.
bool in_folder(const char* dir, const std::string& path, std::string* error) {
    std::string prefix = std::string(dir) + "/";
    // A path no longer than the prefix gives an empty base, which is refused below. With `dir`
    // "demos", "demos/a.demo" leaves "a.demo" and passes, while "demos/../a.demo" leaves
    // "../a.demo" and fails on its slash.
    std::string base = path.size() > prefix.size() ? path.substr(prefix.size()) : "";
    if (path.compare(0, prefix.size(), prefix) != 0 || base.empty() || base.find('/') != std::string::npos ||
        base[0] == '.' || !ends_with(base, EXTENSION)) {
        *error = path + " is not a demo of " + dir + "/";
        return false;
    }
    return true;
}

std::string size_text(long long bytes) {
    char text[32];
    // Units are decimal. Below a megabyte the division rounds up, so 1 byte shows as "1 kB" and
    // 1500 bytes as "2 kB"; 1500000 bytes show as "1.5 MB".
    if (bytes >= 1000000)
        snprintf(text, sizeof text, "%.1f MB", double(bytes) / 1e6);
    else
        snprintf(text, sizeof text, "%lld kB", (bytes + 999) / 1000);
    return text;
}

} // namespace

std::vector<DemoEntry> demos_list(const char* dir) {
    std::vector<DemoEntry> out;
    DIR* folder = opendir(dir);
    // A folder that cannot be opened, such as one that does not exist yet, counts as having no
    // demos.
    if (!folder) return out;
    while (dirent* e = readdir(folder)) {
        size_t n = strlen(e->d_name);
        // The length must exceed the five characters of the extension, so a file called just
        // ".demo" is skipped: its shown name would be empty.
        if (n <= 5 || strcmp(e->d_name + n - 5, ".demo") != 0) continue;
        DemoEntry entry;
        entry.path = std::string(dir) + "/" + e->d_name;
        entry.name = std::string(e->d_name, n - 5);
        DemoHeader h;
        uint32_t length = 0;
        bool ended = false;
        struct stat st;
        // Directories and other special files can carry the extension too; they are passed over
        // before anything tries to read a header.
        if (stat(entry.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (!demo_peek(entry.path.c_str(), &h, &length, &ended)) continue;
        entry.start = demo_header_start_time(h);
        time_t t = time_t(entry.start);
        struct tm local;
        localtime_r(&t, &local);
        char date[32], time_text[24];
        strftime(date, sizeof date, "%Y-%m-%d %H:%M", &local);
        demo_format_time(length, time_text, sizeof time_text);
        entry.date = date;
        entry.server = h.server_name;
        // A CP437 character takes at most three bytes in UTF-8, so three times the source array
        // holds even a full name.
        char map[sizeof h.map_name * 3];
        cp437_to_utf8(h.map_name, map, sizeof map); // the map's name as the server sent it; the list is UTF-8
        entry.map = map;
        entry.length = time_text;
        entry.size = size_text(st.st_size);
        entry.cut = !ended;
        out.push_back(entry);
    }
    closedir(folder);
    // readdir promises no order. Equal start times fall back to the path, which is unique within
    // the folder, so the rows keep their places from one reading to the next.
    std::sort(out.begin(), out.end(), [](const DemoEntry& a, const DemoEntry& b) {
        return a.start != b.start ? a.start > b.start : a.path > b.path;
    });
    return out;
}

void demos_show_message(const std::string& text) {
    message = text;
}

std::string demos_name_problem(const char* name) {
    size_t n = strlen(name);
    // Must come before the checks at the end, which read `name[n - 1]`.
    if (n == 0) return "A demo needs a name";
    if (n > DEMO_NAME_MAX) return "A demo's name is at most " + std::to_string(DEMO_NAME_MAX) + " characters";
    for (size_t i = 0; i < n; i++) {
        unsigned char c = (unsigned char)name[i];
        if (c == '/' || c == '\\') return "A demo's name cannot hold / or \\: it stays in the demos folder";
        // Bytes above 127 are refused before isalnum sees them, so accented letters fail whatever
        // the locale. strchr would also match a terminating zero, but the loop stops short of it.
        if (c > 127 || !(isalnum(c) || strchr(" -_.()", c)))
            return "A demo's name may hold letters, digits, spaces and - _ . ( ) only";
    }
    if (name[0] == '.' || name[0] == ' ' || name[n - 1] == ' ')
        return "A demo's name cannot start with a dot or start or end with a space";
    return "";
}

bool demos_rename(const char* dir, const std::string& path, const char* name, std::string* error) {
    // Both ends are checked before the disk is touched: the old path here, then the new name,
    // whose ban on slashes keeps the target in `dir`.
    if (!in_folder(dir, path, error)) return false;
    std::string problem = demos_name_problem(name);
    if (!problem.empty()) {
        *error = problem;
        return false;
    }
    std::string target = std::string(dir) + "/" + name;
    // "a" and "a.demo" both lead to "a.demo". The length limit was applied to the name as typed,
    // before this addition.
    if (!ends_with(target, EXTENSION)) target += EXTENSION;
    // Saving an unchanged name succeeds here; the call below would find the target taken, by the
    // file itself, and report a clash.
    if (target == path) return true;
    // Never over another file: the kernel refuses when the new name is taken.
    if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
        *error = errno == EEXIST ? "there is already a demo named " + base_name(target)
                                 : "cannot rename " + path + ": " + strerror(errno);
        return false;
    }
    log_info("Renamed the demo %s to %s", path.c_str(), target.c_str());
    return true;
}

bool demos_delete(const char* dir, const std::string& path, std::string* error) {
    if (!in_folder(dir, path, error)) return false;
    if (unlink(path.c_str()) != 0) {
        *error = "cannot delete " + path + ": " + strerror(errno);
        return false;
    }
    log_info("Deleted the demo %s", path.c_str());
    return true;
}

void demos_play(const char* path) {
    std::string error;
    if (demo_play_open(path, &error)) {
        message.clear();
        hud_change(&hud_demo);
        return;
    }
    // Set before the switch, so the tab has the reason from its first frame.
    message = std::string("Cannot play ") + path + ": " + error;
    hud_change(&hud_demos);
}

void hud_demos_enter() {
    // Leaving the playback screen for this tab ends the playback here; hud_demo_key merely changes
    // the screen.
    if (demo_playing()) demo_play_close();
    entries = demos_list(DEMO_DIR);
    // A question left unanswered on an earlier visit is dropped, so it cannot be answered against
    // the newly read list.
    pending = PENDING_NONE;
    notice.clear();
}

namespace {

// The question above the list while a delete or a rename waits; the answer is acted on after the frame.
enum Answer { ANSWER_NONE, ANSWER_YES, ANSWER_NO };

// Draws the waiting question and reports the answer without acting on it. Called with a question
// pending; whatever is not a delete is drawn as a rename.
Answer draw_pending(UiContext* ui) {
    int fill = -1;
    std::string file = base_name(pending_path);
    Answer answer = ANSWER_NONE;
    int button = ui_text_width(nullptr, "Yes, delete", -1) + 4 * ui->style->padding;
    if (pending == PENDING_DELETE) {
        ui_layout_row(ui, 1, &fill, 0);
        std::string question = "Delete " + file + " for good?";
        ui_label(ui, question.c_str());
        // The negative first width keeps room at the right for two buttons and their spacing: with
        // a button of 80 and a spacing of 4 it is -168.
        int widths[3] = {-2 * (button + ui->style->spacing), button, -1};
        ui_layout_row(ui, 3, widths, 0);
        ui_label(ui, "");
        if (ui_button(ui, "Yes, delete") & UI_RES_SUBMIT) answer = ANSWER_YES;
        if (ui_button(ui, "Keep it") & UI_RES_SUBMIT) answer = ANSWER_NO;
        return answer;
    }
    ui_layout_row(ui, 1, &fill, 0);
    std::string label = "New name for " + file + ":";
    ui_label(ui, label.c_str());
    char* buffer = rename_text;
    if (rename_focus) {
        // The id is made from the pointer's bytes, not from the text, so it stays the same while
        // the player types.
        ui->focus = ui_get_id(ui, &buffer, int(sizeof buffer)); // the text box's id
        rename_focus = false;
    }
    int widths[3] = {-2 * (button + ui->style->spacing), button, -1};
    ui_layout_row(ui, 3, widths, 0);
    // Submitting the box counts the same as pressing "Save name".
    if (ui_textbox(ui, buffer, int(sizeof rename_text)) & UI_RES_SUBMIT) answer = ANSWER_YES;
    if (ui_button(ui, "Save name") & UI_RES_SUBMIT) answer = ANSWER_YES;
    if (ui_button(ui, "Cancel") & UI_RES_SUBMIT) answer = ANSWER_NO;
    return answer;
}

void answer_pending(Answer answer) {
    if (answer == ANSWER_NONE) return;
    Pending what = pending;
    if (answer == ANSWER_NO) {
        pending = PENDING_NONE;
        return;
    }
    std::string error, file = base_name(pending_path);
    bool done = what == PENDING_DELETE ? demos_delete(DEMO_DIR, pending_path, &error)
                                       : demos_rename(DEMO_DIR, pending_path, rename_text, &error);
    if (!done) {
        // A refused name stays in the box to be mended; a failed delete ends the question.
        message = (what == PENDING_DELETE ? "Could not delete " : "Could not rename ") + file + ": " + error;
        if (what == PENDING_DELETE) pending = PENDING_NONE;
        return;
    }
    message.clear();
    // Repeats the extension rule of demos_rename so that the notice shows the file's final name; a
    // delete does not use it.
    std::string to = rename_text;
    if (!ends_with(to, EXTENSION)) to += EXTENSION;
    notice = what == PENDING_DELETE ? "Deleted " + file : "Renamed " + file + " to " + to;
    pending = PENDING_NONE;
    // The old entries still hold the path that was just renamed or removed.
    entries = demos_list(DEMO_DIR);
}

} // namespace

void hud_demos_draw_2d(UiContext* ui, float, float) {
    char status[32];
    snprintf(status, sizeof status, "%zu demo%s", entries.size(), entries.size() == 1 ? "" : "s");
    // When the menu frame does not open, nothing is drawn and a waiting question stays as it is.
    if (!menu_frame_begin(ui, MENU_TAB_DEMOS, status)) return;
    menu_content_begin(ui);
    int pw = ui_get_current_container(ui)->body.w;
    int action = ui_text_width(nullptr, "Rename", -1) + 3 * ui->style->padding;
    // What the two buttons and their spacing leave is shared by the three text columns. With pw
    // 600, action 60 and spacing 4, rest is 472 and the columns get 292, 103 and 75.
    int rest = pw - 2 * (action + ui->style->spacing);
    // Each demo takes two lines: its name, length and size with the buttons, then where and when.
    int widths[5] = {int(float(rest) * 0.62f), int(float(rest) * 0.22f), int(float(rest) * 0.16f), action,
                     -1};
    int details[4] = {int(float(pw) * 0.03f), int(float(pw) * 0.28f), int(float(pw) * 0.42f), -1};
    int fill = -1;
    if (!message.empty()) {
        ui_layout_row(ui, 1, &fill, 0);
        ui->style->colors[UI_COLOR_TEXT] = {255, 80, 80, 255};
        ui_text(ui, message.c_str());
        // The style is shared by what follows, so without this the notice and the list would be
        // red too.
        ui->style->colors[UI_COLOR_TEXT] = {MENU_TEXT_GREY, MENU_TEXT_GREY, MENU_TEXT_GREY, 255};
    }
    if (!notice.empty()) {
        ui_layout_row(ui, 1, &fill, 0);
        ui_text(ui, notice.c_str());
    }
    Answer answer = pending == PENDING_NONE ? ANSWER_NONE : draw_pending(ui);
    ui_layout_row(ui, 3, widths, 0);
    for (const char* heading : {"Demo", "Length", "Size"}) ui_label(ui, heading);
    // A copy of the path, not a reference into `entries`: a refused demo reopens the tab, which
    // reads the list again while the path is in use.
    std::string chosen;
    if (entries.empty()) {
        ui_layout_row(ui, 1, &fill, 0);
        ui_label(ui, "No demos yet: turn on \"Record demos\" in the settings, or press F8 in a match.");
    }
    for (const DemoEntry& e : entries) {
        ui_layout_row(ui, 5, widths, 0);
        // The path keeps the rows' widgets apart, since the "Rename" and "Delete" labels repeat
        // from row to row.
        ui_push_id(ui, e.path.c_str(), int(e.path.size()));
        bool clicked = false;
        // `|=` evaluates its right side even when `clicked` is already true, so the remaining
        // cells are still drawn; `||` would skip them.
        clicked |= (ui_button_ex(ui, e.name.c_str(), 0, 0) & UI_RES_SUBMIT) != 0;
        std::string length = e.cut ? e.length + " (cut)" : e.length;
        clicked |= (ui_button_ex(ui, length.c_str(), 0, UI_OPT_ALIGNCENTER) & UI_RES_SUBMIT) != 0;
        clicked |= (ui_button_ex(ui, e.size.c_str(), 0, UI_OPT_ALIGNRIGHT) & UI_RES_SUBMIT) != 0;
        if (ui_button_ex(ui, "Rename", 0, UI_OPT_ALIGNCENTER) & UI_RES_SUBMIT) {
            pending = PENDING_RENAME;
            pending_path = e.path;
            // A file name longer than DEMO_NAME_MAX is cut to fit, so the box then starts with a
            // shortened name.
            snprintf(rename_text, sizeof rename_text, "%s", e.name.c_str());
            rename_focus = true;
            notice.clear();
        }
        if (ui_button_ex(ui, "Delete", 0, UI_OPT_ALIGNCENTER) & UI_RES_SUBMIT) {
            pending = PENDING_DELETE;
            pending_path = e.path;
            notice.clear();
        }
        ui_layout_row(ui, 4, details, 0);
        ui_label(ui, "");
        clicked |= (ui_button_ex(ui, e.date.c_str(), 0, UI_OPT_NOFRAME) & UI_RES_SUBMIT) != 0;
        clicked |= (ui_button_ex(ui, e.server.c_str(), 0, UI_OPT_NOFRAME) & UI_RES_SUBMIT) != 0;
        clicked |= (ui_button_ex(ui, e.map.c_str(), 0, UI_OPT_NOFRAME) & UI_RES_SUBMIT) != 0;
        ui_pop_id(ui);
        if (clicked) chosen = e.path;
    }
    menu_content_end(ui);
    menu_frame_end(ui);
    // After the frame: the answer changes the list, and playing changes the screen.
    answer_pending(answer);
    if (!chosen.empty()) demos_play(chosen.c_str());
}
