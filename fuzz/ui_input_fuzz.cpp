// SPDX-License-Identifier: GPL-3.0-or-later
// ui_input_fuzz.cpp -- arbitrary input to the UI kit: mouse, wheel, keys and text (typed or pasted)
// over a screen of every widget, at window heights down to a minimised 0
#include "ui/ui_kit.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Every byte is 7 wide and a negative len measures up to the terminator, so "row" with -1 gives
// 21.
int width_of(UiFont, const char* text, int len) {
    return 7 * (len < 0 ? int(strlen(text)) : len);
}
int height_of(UiFont) {
    return 12;
}

// The values the widgets edit through pointers. They outlive a frame, so a change made in one
// build is there in the next, until the input ends.
struct State {
    float slider = 0.5f, number = 3;
    int check = 0;
    char text[16] = "";
    char address[128] = "";
};

void build(UiContext* ctx, State* s, int window_height) {
    UiContainer* main = ui_get_container(ctx, "Main");
    // Set on every build, so a height picked between frames takes hold in the next one.
    main->rect = {0, 0, 400, window_height};
    if (ui_begin_window_ex(ctx, "Main", main->rect, UI_OPT_NOTITLE | UI_OPT_NORESIZE)) {
        const int tabs[4] = {60, 60, 60, -1};
        ui_layout_row(ctx, 4, tabs, 0);
        ui_button_ex(ctx, "Servers", 0, UI_OPT_ALIGNCENTER | UI_OPT_NOINTERACT);
        ui_button(ctx, "Settings");
        ui_button_ex(ctx, "Join", 16, UI_OPT_ALIGNRIGHT);
        ui_label_ex(ctx, "3 players", UI_OPT_ALIGNRIGHT);
        const int row[3] = {150, -30, -1};
        ui_layout_row(ctx, 3, row, 0);
        if (ui_textbox(ctx, s->address, int(sizeof s->address)) & UI_RES_SUBMIT) s->address[0] = 0;
        ui_checkbox(ctx, "", &s->check);
        if (ui_button(ctx, "?") & UI_RES_SUBMIT) ui_open_popup(ctx, "Help");
        if (ui_begin_popup(ctx, "Help")) {
            ui_text(ctx, "A help text that wraps over\nseveral lines.");
            ui_end_popup(ctx);
        }
        ui_slider_ex(ctx, &s->slider, 0, 10, 1, "%.0f", UI_OPT_ALIGNCENTER);
        ui_number(ctx, &s->number, 0.1f);
        ui_textbox(ctx, s->text, int(sizeof s->text));
        if (ui_header(ctx, "Rows")) {
            int fill = -1;
            ui_layout_row(ctx, 1, &fill, -1);
            ui_begin_panel(ctx, "List");
            const int cells[3] = {40, 40, -1};
            ui_layout_row(ctx, 3, cells, 0);
            for (int i = 0; i < 60; i++) {
                // All 60 rows use the same labels, so the row index is pushed as an id to tell
                // their buttons apart.
                ui_push_id(ctx, &i, int(sizeof i));
                ui_button_ex(ctx, "a", 0, UI_OPT_NOFRAME);
                ui_button_ex(ctx, nullptr, 64 + i, UI_OPT_NOFRAME);
                ui_label(ctx, "row");
                ui_pop_id(ctx);
            }
            ui_end_panel(ctx);
        }
        ui_end_window(ctx);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One context serves every input. malloc leaves it unset, so ui_init comes first, and the
    // measuring callbacks are set again after it.
    static UiContext* ctx = static_cast<UiContext*>(malloc(sizeof(UiContext)));
    ui_init(ctx);
    ctx->text_width = width_of;
    ctx->text_height = height_of;
    State state;
    int window_height = 300;
    size_t i = 0;
    // Past the end it gives 0, so an event cut short still runs, with zeros for its missing bytes.
    auto next = [&]() -> int { return i < size ? data[i++] : 0; };
    while (i < size) {
        // Remainders 0 to 7 feed input or change the height; 8 builds a frame, so several events
        // can pile up before one build.
        switch (next() % 9) {
        case 0:
            ui_input_mousemove(ctx, next() * 2 - 40, next() * 2 - 40);
            break;
        case 1:
            ui_input_mousedown(ctx, ctx->mouse_pos.x, ctx->mouse_pos.y, 1 << (next() % 3));
            break;
        case 2:
            ui_input_mouseup(ctx, ctx->mouse_pos.x, ctx->mouse_pos.y, 1 << (next() % 3));
            break;
        case 3:
            ui_input_scroll(ctx, (next() - 128) * 50, (next() - 128) * 50);
            break;
        case 4:
            ui_input_keydown(ctx, next() & (UI_KEY_SHIFT | UI_KEY_BACKSPACE | UI_KEY_RETURN));
            break;
        case 5:
            ui_input_keyup(ctx, next() & (UI_KEY_SHIFT | UI_KEY_BACKSPACE | UI_KEY_RETURN));
            break;
        case 6: {
            char text[64];
            // n counts the terminator: a byte of 5 takes four characters and ends them at text[4],
            // while 0 and 1 both give an empty string. The longest, 62 characters, is more than
            // the 16-byte text box holds.
            size_t n = size_t(next()) % sizeof text;
            for (size_t k = 0; k + 1 < n; k++) text[k] = char(next());
            text[n ? n - 1 : 0] = 0;
            ui_input_text(ctx, text);
            break;
        }
        case 7: {
            // A new window height: the style follows it as the back end does.
            window_height = next() * 4;
            // Heights run from 0 to 1020. At 600 the scale is 1 and padding is 5; at 300 padding,
            // spacing and title height are 0; at 0 they are -5, -4 and -24.
            float s = float(window_height) / 600.0f;
            ctx->style->padding = int(10 * s - 5);
            ctx->style->spacing = int(8 * s - 4);
            ctx->style->title_height = int(48 * s - 24);
            ctx->style->scrollbar_size = int(12 * s);
            ctx->style->thumb_size = int(8 * s);
            break;
        }
        default: {
            ui_begin(ctx);
            build(ctx, &state, window_height);
            ui_end(ctx);
            UiCommand cmd;
            // Commands are read after ui_end has closed the frame. The buttons with a null label
            // must not yield a text command without text.
            while (ui_next_command(ctx, &cmd))
                if (cmd.type == UI_COMMAND_TEXT && !cmd.text) abort();
            break;
        }
        }
    }
    return 0;
}
