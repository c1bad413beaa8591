// SPDX-License-Identifier: GPL-3.0-or-later
// hud_controls.cpp -- the controls menu: bindings by category, rebinding, "Reset" and "Reset all"
#include "ui/hud_controls.h"

#include "core/config.h"
#include "core/input.h"
#include "core/log.h"
#include "ui/hud.h"
#include "ui/menu.h"
#include "ui/ui.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

// Shows the key bindings by category and lets the player give each a new key. A click on a row's
// key button stores that binding in controls_selected; the next usable key event reaches
// hud_controls_key, which writes the key, saves the configuration and ends the wait. The pointer
// refers to an entry of config_keys, so that list must not move its entries while a binding waits.
// Key names come from the window system where they can be drawn and from a local table otherwise.
KeyBinding* controls_selected = nullptr;
// May stay null; names then come from own_key_name alone.
const char* (*controls_system_key_name)(int key) = nullptr;

namespace {

constexpr UiColor TEXT_GREY = {MENU_TEXT_GREY, MENU_TEXT_GREY, MENU_TEXT_GREY, 255};
constexpr UiColor TEXT_SELECTED = {255, 0, 0, 255};
constexpr UiColor TEXT_SHARED = {255, 160, 0, 255}; // a key another binding of the category uses too

// Names of the keys a window system leaves unnamed (it names only the printable ones), by key code.
struct KeyName {
    int key;
    const char* name;
};
constexpr KeyName KEY_NAMES[] = {
    {32, "Space"},          {256, "Escape"},       {257, "Enter"},        {258, "Tab"},
    {259, "Backspace"},     {260, "Insert"},       {261, "Delete"},       {262, "Right"},
    {263, "Left"},          {264, "Down"},         {265, "Up"},           {266, "Page Up"},
    {267, "Page Down"},     {268, "Home"},         {269, "End"},          {280, "Caps Lock"},
    {281, "Scroll Lock"},   {282, "Num Lock"},     {283, "Print Screen"}, {284, "Pause"},
    {330, "Keypad ."},      {331, "Keypad /"},     {332, "Keypad *"},     {333, "Keypad -"},
    {334, "Keypad +"},      {335, "Keypad Enter"}, {336, "Keypad ="},     {340, "Left Shift"},
    {341, "Left Control"},  {342, "Left Alt"},     {343, "Left Super"},   {344, "Right Shift"},
    {345, "Right Control"}, {346, "Right Alt"},    {347, "Right Super"},  {348, "Menu"},
    {161, "World 1"},       {162, "World 2"},
};
constexpr int KEY_F1 = 290, KEY_F25 = 314, KEY_KP_0 = 320, KEY_KP_9 = 329;

// The mouse's and the pad's buttons by binding code (core/input.h); the pad's in its gamepad order.
constexpr const char* MOUSE_NAMES[INPUT_MOUSE_COUNT] = {
    "Left Mouse", "Right Mouse", "Middle Mouse", "Mouse 4", "Mouse 5", "Mouse 6", "Mouse 7", "Mouse 8"};
constexpr const char* PAD_NAMES[INPUT_PAD_COUNT] = {
    "Pad A",     "Pad B",     "Pad X",     "Pad Y",          "Pad LB",          "Pad RB",
    "Pad Back",  "Pad Start", "Pad Guide", "Pad Left Stick", "Pad Right Stick", "Pad Up",
    "Pad Right", "Pad Down",  "Pad Left",  "Pad LT",         "Pad RT"};

// A button's name, or null for a key code.
const char* button_name(int code) {
    if (code >= INPUT_MOUSE && code < INPUT_MOUSE + INPUT_MOUSE_COUNT) return MOUSE_NAMES[code - INPUT_MOUSE];
    if (code == INPUT_WHEEL_UP) return "Wheel Up";
    if (code == INPUT_WHEEL_DOWN) return "Wheel Down";
    if (input_is_pad(code)) return PAD_NAMES[code - INPUT_PAD];
    return nullptr;
}

// A name the fonts can draw on one line and a player can see: printable ASCII, not only blanks (the
// space bar's character is a blank).
bool drawable(const char* name) {
    if (!name) return false;
    bool visible = false;
    for (const char* p = name; *p; p++) {
        // The cast keeps bytes above 127 from turning negative where char is signed. A name with
        // accented letters is refused here, and the caller falls back on own_key_name.
        if (uint8_t(*p) < 32 || uint8_t(*p) > 126) return false;
        visible |= *p != ' ';
    }
    return visible;
}

// Tries the table first, then the ranges, and ends with the bare number, so every code gets some
// text: 301 gives "F12", 325 "Keypad 5", 65 "A" and 200 "Key 200".
void own_key_name(int key, char* out, int size) {
    for (const KeyName& k : KEY_NAMES)
        if (k.key == key) {
            snprintf(out, size_t(size), "%s", k.name);
            return;
        }
    if (key >= KEY_F1 && key <= KEY_F25)
        snprintf(out, size_t(size), "F%i", key - KEY_F1 + 1);
    else if (key >= KEY_KP_0 && key <= KEY_KP_9)
        snprintf(out, size_t(size), "Keypad %i", key - KEY_KP_0);
    else if (key > 32 && key < 97) // the printable key codes are their characters
        snprintf(out, size_t(size), "%c", char(key));
    else
        snprintf(out, size_t(size), "Key %i", key);
}

void save() {
    menu_config_save();
}

// Changes the style shared by everything drawn afterwards, so binding_row puts the grey back after
// its coloured button.
void with_text_color(UiContext* ui, UiColor color) {
    ui->style->colors[UI_COLOR_TEXT] = color;
}

void binding_row(UiContext* ui, KeyBinding& b) {
    const KeyBinding* self = &b; // by its place, so the id stays while the key changes
    ui_push_id(ui, &self, int(sizeof self));
    int pw = ui_get_current_container(ui)->body.w;
    bool changed = b.key != b.default_key;
    int label_w = int(float(pw) * 0.65f), control_w = -int(float(pw) * 0.05f);
    if (changed) {
        int widths[4] = {label_w, int(1.5f * float(ui->text_width(ui->style->font, "Reset", -1))), control_w,
                         -1};
        ui_layout_row(ui, 4, widths, 0);
    } else {
        int widths[3] = {label_w, control_w, -1};
        ui_layout_row(ui, 3, widths, 0);
    }

    const KeyBinding* shared = controls_shared_with(&b);
    if (shared) {
        char label[80];
        bool button = input_is_mouse(b.key) || input_is_pad(b.key);
        snprintf(label, sizeof label, "%s (same %s as %s)", b.display, button ? "button" : "key",
                 shared->display);
        ui_label(ui, label);
    } else {
        ui_label(ui, b.display);
    }
    if (changed && (ui_button(ui, "Reset") & UI_RES_SUBMIT)) {
        b.key = b.default_key;
        save();
    }

    char name[64];
    controls_key_name(b.key, name, sizeof name);
    with_text_color(ui, controls_selected == &b ? TEXT_SELECTED : shared ? TEXT_SHARED : TEXT_GREY);
    int pressed = ui_button(ui, name) & UI_RES_SUBMIT;
    with_text_color(ui, TEXT_GREY);
    if (pressed) {
        controls_selected = controls_selected == &b ? nullptr : &b;
        if (controls_selected) log_info("Waiting for a key for %s", b.name);
    }

    if (ui_button(ui, "?") & UI_RES_SUBMIT) ui_open_popup(ui, "Help");
    if (ui_begin_popup(ui, "Help")) {
        int width = ui->text_width(ui->style->font, b.name, -1) + 2 * ui->style->padding;
        ui_layout_row(ui, 1, &width, 0);
        ui_label(ui, b.name);
        ui_end_popup(ui);
    }
    ui_pop_id(ui);
}

} // namespace

void controls_key_name(int key, char* out, int size) {
    if (size <= 0) return;
    if (const char* button = button_name(key)) {
        snprintf(out, size_t(size), "%s", button);
        return;
    }
    const char* system = controls_system_key_name ? controls_system_key_name(key) : nullptr;
    if (!drawable(system)) {
        own_key_name(key, out, size);
        return;
    }
    snprintf(out, size_t(size), "%s", system);
    if (out[0] >= 'a' && out[0] <= 'z' && out[1] == 0) out[0] = char(out[0] - 'a' + 'A');
}

// Returns the first clash in list order, or null. The same key in two categories is no clash, and
// bindings without a display name are skipped because the menu does not show them.
const KeyBinding* controls_shared_with(const KeyBinding* binding) {
    for (int i = 0; i < list_size(&config_keys); i++) {
        const KeyBinding* other = list_get(&config_keys, i);
        if (other != binding && other->display[0] && other->key == binding->key &&
            strcmp(other->category, binding->category) == 0)
            return other;
    }
    return nullptr;
}

void controls_reset_all() {
    for (int i = 0; i < list_size(&config_keys); i++) {
        KeyBinding* b = list_get(&config_keys, i);
        b->key = b->default_key;
    }
    // Ends a pending wait, so that the next key press does not alter a binding just reset.
    controls_selected = nullptr;
    save();
}

// Drops a wait left over from an earlier visit, which would otherwise catch the first key pressed.
void hud_controls_enter() {
    controls_selected = nullptr;
}

void hud_controls_key(int, int action, int, int key) {
    // The first press is taken: a release may be of a key held since before the click, and a repeat
    // comes after a press. Keys the window system cannot identify arrive as -1: no binding could hold one.
    if (!controls_selected || action != WINDOW_ACTION_PRESS || key <= 0) return;
    controls_selected->key = key;
    char name[64], written[32];
    controls_key_name(key, name, sizeof name);
    input_code_write(key, written, sizeof written);
    log_info("Bound %s to %s %s (%s)", controls_selected->name,
             input_is_mouse(key) || input_is_pad(key) ? "button" : "key", written, name);
    controls_selected = nullptr;
    save();
}

void controls_menu_content(UiContext* ui) {
    int pw = ui_get_current_container(ui)->body.w;
    int widths[3] = {int(float(pw) * 0.65f), -int(float(pw) * 0.05f), -1};
    ui_layout_row(ui, 3, widths, 0);
    // The empty labels fill the outer cells, which puts "Reset all" in the same column as the key
    // buttons of unchanged rows.
    ui_label(ui, "");
    if (ui_button(ui, "Reset all") & UI_RES_SUBMIT) controls_reset_all();
    ui_label(ui, "");

    // config_keys is sorted by category: each category's bindings follow its header.
    const char* category = nullptr;
    bool expanded = false;
    for (int i = 0; i < list_size(&config_keys); i++) {
        KeyBinding& b = *list_get(&config_keys, i);
        // Tested before the category, so a category made up of hidden bindings gets no header.
        if (!b.display[0]) continue; // not configurable
        if (!category || strcmp(category, b.category) != 0) {
            category = b.category;
            // The header's open state is kept for all the rows up to the next category.
            expanded = ui_header(ui, b.category) & UI_RES_ACTIVE;
        }
        if (expanded) binding_row(ui, b);
    }
}

void hud_controls_draw_2d(UiContext* ui, float, float) {
    // When the frame does not open, the matching end calls are skipped as well.
    if (!ui || !menu_frame_begin(ui, MENU_TAB_CONTROLS, nullptr)) return;
    menu_content_begin(ui);
    controls_menu_content(ui);
    menu_content_end(ui);
    menu_frame_end(ui);
}
