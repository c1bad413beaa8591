// SPDX-License-Identifier: GPL-3.0-or-later
// hud_settings.cpp -- the settings menu: the registry's rows on settings_edit, "Apply changes", the help
#include "ui/hud_settings.h"

#include "core/config.h"
#include "sim/text_cp437.h"
#include "ui/hud.h"
#include "ui/menu.h"
#include "ui/ui.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

// Draws the settings menu from the config_settings registry and works on settings_edit, so the
// live settings stay as they are until settings_apply. Entering the screen copies the live
// settings and clamps the copy; while drawing, a registry entry becomes a row whose widget writes
// through the entry's value pointer. The entry's type, limits and suggestions choose the widget.
// Applying clamps again, copies back to settings, then calls the window and volume hooks and
// saves.
SettingsWindow settings_window = {};

namespace {

constexpr const char* HELP_TEXT =
    "To edit a value directly, [SHIFT]+LMB on its container to change it using the keyboard. You can also "
    "drag on a container to modify its value relative to its current one.\n\nWhen finished click [Apply "
    "changes] so that your settings are not lost.";

// A float from a widget as an int in [lo, hi]: rounded, and never an out-of-range conversion.
int to_int(float v, int lo, int hi) {
    if (!(v >= float(lo))) return lo; // also not a number
    // float(INT_MAX) rounds up to 2147483648, which no int holds, so reaching hi has to return
    // here, before lroundf and the cast.
    if (!(v < float(hi))) return hi;
    return std::clamp(int(lroundf(v)), lo, hi);
}

// Entries are recognised by the address they point at, which works because their value pointers
// lead into settings_edit.
bool is_window_size(const SettingEntry& e) {
    return e.value == &settings_edit.xres || e.value == &settings_edit.yres;
}

// The smallest value an entry may hold: its minimum, but a window is at least one pixel wide.
int int_floor(const SettingEntry& e) {
    return is_window_size(e) ? std::max(e.min, 1) : e.min;
}

// The label, control and help columns; a negative width counts from the right edge.
void row_layout(UiContext* ui) {
    int pw = ui_get_current_container(ui)->body.w;
    // A body 400 wide gives 260, -20 and -1: the label takes 260, the control ends about 20 short
    // of the right edge, and the help cell gets what is left.
    int widths[3] = {int(float(pw) * 0.65f), -int(float(pw) * 0.05f), -1};
    ui_layout_row(ui, 3, widths, 0);
}

// The "?" cell: a button opening this entry's own "Help" popup (ids are pushed by the caller).
void help_cell(UiContext* ui, const char* text) {
    // An entry without help still fills its third cell, with an empty label.
    if (!text[0]) {
        ui_label(ui, "");
        return;
    }
    if (ui_button(ui, "?") & UI_RES_SUBMIT) ui_open_popup(ui, "Help");
    if (ui_begin_popup(ui, "Help")) {
        // The popup's one column is as wide as the whole text plus padding on both sides, so the
        // label is not cut.
        int width = ui->text_width(ui->style->font, text, -1) + 2 * ui->style->padding;
        ui_layout_row(ui, 1, &width, 0);
        ui_label(ui, text);
        ui_end_popup(ui);
    }
}

// The tests run from special to general: check box, slider over suggestions, open-ended number
// box, plain slider. The number box and sliders edit a float copy that is written back only on a
// change, because a float cannot hold every int: 16777217 would come back as 16777216 just from
// being shown.
void int_control(UiContext* ui, SettingEntry& e) {
    int* value = static_cast<int*>(e.value);
    if (e.min == 0 && e.max == 1) {
        ui_checkbox(ui, "", value);
        return;
    }
    if (e.suggestion_count > 0) {
        // The slider moves over positions in the list, not values. With suggestions 10, 20, 30 and
        // a value of 25 it starts at 1 and shows 20, yet 25 is kept until the slider changes.
        float index = float(settings_suggestion_index(e, *value));
        if (ui_slider_ex(ui, &index, 0, float(e.suggestion_count - 1), 0, "", 0) & UI_RES_CHANGE)
            *value = e.suggestions[to_int(index, 0, e.suggestion_count - 1)];
        char label[64];
        settings_suggestion_label(e, to_int(index, 0, e.suggestion_count - 1), label, sizeof label);
        // The slider itself prints nothing; the label goes over last_rect, so no other widget may
        // come between the two.
        ui_draw_control_text(ui, label, ui->last_rect, UI_COLOR_TEXT, UI_OPT_ALIGNCENTER);
        return;
    }
    float v = float(*value);
    // INT_MAX stands for no upper limit, which leaves a slider without a right end; a number box
    // takes its place and does not go below 0.
    if (e.max == INT_MAX) {
        if (ui_number_ex(ui, &v, 1, "%.0f", UI_OPT_ALIGNCENTER) & UI_RES_CHANGE)
            *value = to_int(v, std::max(int_floor(e), 0), INT_MAX);
    } else if (ui_slider_ex(ui, &v, float(e.min), float(e.max), 0, "%.0f", UI_OPT_ALIGNCENTER) &
               UI_RES_CHANGE) {
        *value = to_int(v, e.min, e.max);
    }
}

// A value as the control shows it ("%.2f"): what is kept is exactly what was seen.
float shown_value(float v) {
    // 1.2345 becomes 1.23; infinities and not-a-number pass through unchanged.
    return std::isfinite(v) ? roundf(v * 100) / 100 : v;
}

void float_control(UiContext* ui, SettingEntry& e) {
    float* value = static_cast<float*>(e.value);
    if (e.max == INT_MAX) {
        if (ui_number_ex(ui, value, 0.1f, "%.2f", UI_OPT_ALIGNCENTER) & UI_RES_CHANGE) {
            *value = shown_value(*value);
            // Written as a negation so that not-a-number also falls to the minimum.
            if (!(*value >= float(e.min))) *value = float(e.min);
        }
    } else if (ui_slider_ex(ui, value, float(e.min), float(e.max), 0, "%.2f", UI_OPT_ALIGNCENTER) &
               UI_RES_CHANGE) {
        *value = std::clamp(shown_value(*value), float(e.min), float(e.max));
    }
}

// int_control makes the same test for its check box; the two must agree, or a label click would
// flip a value shown with another widget.
bool is_checkbox(const SettingEntry& e) {
    return e.type == SETTING_INT && e.min == 0 && e.max == 1;
}

void setting_row(UiContext* ui, SettingEntry& e) {
    const SettingEntry* self = &e;
    // The id comes from the entry's address, not its contents, so it stays the same while the
    // value is edited and keeps the repeated "?" and "Help" names of different rows apart. It must
    // be popped at the end of the row.
    ui_push_id(ui, &self, int(sizeof self));
    row_layout(ui);
    if (is_checkbox(e)) {
        // A check box's label toggles it as the box does.
        int* value = static_cast<int*>(e.value);
        if (ui_button_ex(ui, e.label, 0, UI_OPT_NOFRAME) & UI_RES_SUBMIT) *value = !*value;
    } else {
        ui_label(ui, e.label);
    }
    switch (e.type) {
    case SETTING_INT:
        int_control(ui, e);
        break;
    case SETTING_FLOAT:
        float_control(ui, e);
        break;
    // For text, max is the longest length in bytes, so the buffer is one larger for the
    // terminator.
    default: {
        char* text = static_cast<char*>(e.value);
        // A name stops at what the wire takes, counted in characters, not in UTF-8's bytes.
        if ((ui_textbox(ui, text, e.max + 1) & UI_RES_CHANGE) && text == settings_edit.name)
            text[utf8_prefix(text, PLAYER_NAME_MAX)] = 0;
        break;
    }
    }
    help_cell(ui, e.help);
    ui_pop_id(ui);
}

} // namespace

// Copying afresh drops edits left unapplied from an earlier visit.
void hud_settings_enter() {
    settings_edit = settings;
    settings_edit_clamp();
}

void settings_edit_clamp() {
    for (int i = 0; i < list_size(&config_settings); i++) {
        SettingEntry& e = *list_get(&config_settings, i);
        if (e.type == SETTING_INT) {
            // The upper bound is raised to the floor as well, since std::clamp needs its low bound
            // not to exceed its high one.
            int* v = static_cast<int*>(e.value);
            *v = std::clamp(*v, int_floor(e), std::max(e.max, int_floor(e)));
        } else if (e.type == SETTING_FLOAT) {
            float* v = static_cast<float*>(e.value);
            if (!(*v >= float(e.min))) *v = float(e.min);
            if (e.max != INT_MAX && *v > float(e.max)) *v = float(e.max);
        } else if (e.max >= 0) {
            // Cuts the text at its longest length; a negative max leaves it alone.
            static_cast<char*>(e.value)[e.max] = 0;
        }
    }
}

int settings_suggestion_index(const SettingEntry& e, int value) {
    int index = 0;
    // Relies on suggestions in ascending order and reads at most 8. For 10, 20, 30: 25 gives 1, 5
    // gives 0 and 99 gives 2.
    for (int i = 0; i < std::min(e.suggestion_count, 8); i++)
        if (e.suggestions[i] <= value) index = i;
    return index;
}

void settings_suggestion_label(const SettingEntry& e, int index, char* out, int size) {
    // At least 1, because a count of 0 would make the next clamp's upper bound -1.
    int count = std::clamp(e.suggestion_count, 1, 8);
    index = std::clamp(index, 0, count - 1);
    if (e.format)
        e.format(out, size_t(size), e.suggestions[index], index);
    else
        snprintf(out, size_t(size), "%i", e.suggestions[index]);
}

// The edited crosshair as the game will draw it, in the kit's own rectangles (the picture as an icon).
void crosshair_preview_row(UiContext* ui) {
    int size = std::clamp(settings_edit.crosshair_size, CROSSHAIR_SIZE_MIN, CROSSHAIR_SIZE_MAX);
    int pw = ui_get_current_container(ui)->body.w;
    int widths[3] = {int(float(pw) * 0.65f), -int(float(pw) * 0.05f), -1};
    // Tall enough for the crosshair with 4 pixels above and below, and never lower than a line of
    // text.
    ui_layout_row(ui, 3, widths, std::max(size + 8, ui_text_size + 2 * ui->style->padding));
    ui_label(ui, "Crosshair preview");
    UiRect cell = ui_layout_next(ui);
    ui_draw_rect(ui, cell, {90, 140, 200, 255}); // a patch of sky behind it
    int cx = cell.x + cell.w / 2, cy = cell.y + cell.h / 2;
    uint32_t c = uint32_t(settings_edit.crosshair_color);
    // The lowest byte is the first channel: 0x332211 gives 0x11, 0x22, 0x33. The top byte is
    // ignored and the colour is opaque.
    UiColor color = {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 255};
    // An eighth of the size, but at least 2: size 20 gives 3, size 8 gives 2.
    int t = std::max(2, int(std::lround(size / 8.0)));
    // Draws the whole shape once, shifted by dx and dy, so the outline and the crosshair share the
    // same geometry.
    auto pass = [&](int dx, int dy, UiColor col) {
        switch (settings_edit.crosshair_style) {
        case CROSSHAIR_CROSS:
            ui_draw_rect(ui, {cx - size / 2 + dx, cy - t / 2 + dy, size, t}, col);
            ui_draw_rect(ui, {cx - t / 2 + dx, cy - size / 2 + dy, t, size}, col);
            break;
        case CROSSHAIR_DOT: {
            int d = std::max(2, int(std::lround(size / 4.0)));
            ui_draw_rect(ui, {cx - d / 2 + dx, cy - d / 2 + dy, d, d}, col);
            break;
        }
        case CROSSHAIR_CIRCLE:
            for (int i = 0; i < 32; i++) {
                // The radius is reduced by half a square so that the ring stays about within size:
                // size 40 has t = 5 and r = 17.5.
                double a = i * 6.2831853 / 32, r = size / 2.0 - t / 2.0;
                ui_draw_rect(ui,
                             {cx + int(std::lround(r * cos(a))) - t / 2 + dx,
                              cy + int(std::lround(r * sin(a))) - t / 2 + dy, t, t},
                             col);
            }
            break;
        default:
            ui_draw_icon(ui, SETTINGS_ICON_CROSSHAIR, {cx - size / 2 + dx, cy - size / 2 + dy, size, size},
                         col);
            break;
        }
    };
    // The four black copies, each one pixel off, must come before the coloured pass, which covers
    // all but their rim.
    if (settings_edit.crosshair_outline)
        for (auto [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}}) pass(dx, dy, {0, 0, 0, 255});
    pass(0, 0, color);
    ui_label(ui, "");
}

void settings_menu_content(UiContext* ui) {
    if (ui_header(ui, "All settings") & UI_RES_ACTIVE)
        for (int i = 0; i < list_size(&config_settings); i++) {
            SettingEntry& e = *list_get(&config_settings, i);
            setting_row(ui, e);
            // The preview sits right below the outline's row and reads the edited copy, so a
            // change shows before it is applied.
            if (e.value == &settings_edit.crosshair_outline) crosshair_preview_row(ui);
        }
    // Sets the columns again, as the rows above may have left others; the empty labels on both
    // sides put the button in the control column.
    row_layout(ui);
    ui_label(ui, "");
    if (ui_button(ui, "Apply changes") & UI_RES_SUBMIT) settings_apply();
    ui_label(ui, "");
    if (ui_header(ui, "Help") & UI_RES_ACTIVE) {
        int fill = -1;
        ui_layout_row(ui, 1, &fill, 0);
        ui_text(ui, HELP_TEXT);
    }
}

void settings_apply() {
    settings_edit_clamp();
    // A name is kept within what the server takes; one with nothing left keeps the name in use.
    char name[PLAYER_NAME_UTF8_SIZE];
    player_name_clean(settings_edit.name, name, sizeof name);
    snprintf(settings_edit.name, sizeof settings_edit.name, "%s", name[0] ? name : settings.name);
    // Must come before the hooks: apply_swap_interval takes no arguments and goes by the live
    // settings.
    settings = settings_edit;
    if (settings_window.set_size) settings_window.set_size(settings.xres, settings.yres);
    if (settings_window.apply_swap_interval) settings_window.apply_swap_interval();
    if (settings.fullscreen) {
        if (settings_window.enter_fullscreen) settings_window.enter_fullscreen(settings.xres, settings.yres);
    } else if (settings_window.leave_fullscreen) {
        settings_window.leave_fullscreen(settings.xres, settings.yres);
    }
    if (config_hooks.volume) config_hooks.volume(settings.volume);
    menu_config_save();
}

void hud_settings_draw_2d(UiContext* ui, float, float) {
    // When the frame does not begin, nothing is drawn and menu_frame_end is not called.
    if (!ui || !menu_frame_begin(ui, MENU_TAB_SETTINGS, nullptr)) return;
    menu_content_begin(ui);
    settings_menu_content(ui);
    menu_content_end(ui);
    menu_frame_end(ui);
}
