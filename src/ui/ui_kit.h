// SPDX-License-Identifier: GPL-3.0-or-later
// ui_kit.h -- our immediate-mode UI kit: input in, a command list out; no window, no OpenGL
//
// Each frame: feed input (ui_input_*), ui_begin, build windows and widgets, ui_end, then walk the
// commands with ui_next_command. Coordinates are window pixels, origin top left, y down.
#pragma once

#include "core/input.h"

#include <cstddef>
#include <cstdint>

using UiId = uint32_t;

struct UiVec2 {
    int x, y;
};
struct UiRect {
    int x, y, w, h;
};
struct UiColor {
    uint8_t r, g, b, a;
};

// Limits of one context; everything is inside the context, nothing is allocated per frame.
constexpr int UI_COMMAND_CAPACITY = 8192;      // draw commands per frame; later ones are dropped
constexpr int UI_TEXT_ARENA_SIZE = 128 * 1024; // bytes of command text per frame
constexpr int UI_ROOT_CAPACITY = 32;           // windows and popups open in one frame
constexpr int UI_CONTAINER_POOL_SIZE = 48;     // windows, panels and popups remembered
constexpr int UI_HEADER_POOL_SIZE = 64;        // expanded headers remembered
constexpr int UI_STACK_DEPTH = 32;             // nesting of containers, clips, ids and layouts
constexpr int UI_MAX_WIDTHS = 16;              // cells of one layout row
constexpr int UI_INPUT_TEXT_SIZE = 32;         // text input of one frame: 31 bytes and a zero
constexpr int UI_EDIT_BUFFER_SIZE = 128;       // typing into a slider or number field
constexpr int UI_ID_COPY_SIZE = 32;            // pushed id data up to this size is hashed when first used

enum UiCommandType { UI_COMMAND_CLIP = 1, UI_COMMAND_RECT, UI_COMMAND_TEXT, UI_COMMAND_ICON };

// Icons the kit draws itself; a screen may use any other id for its own pictures.
enum UiIcon { UI_ICON_CLOSE = 1, UI_ICON_CHECK = 2, UI_ICON_COLLAPSED = 3, UI_ICON_EXPANDED = 4 };

enum UiColorId {
    UI_COLOR_TEXT,
    UI_COLOR_BORDER,
    UI_COLOR_WINDOWBG,
    UI_COLOR_TITLEBG,
    UI_COLOR_TITLETEXT,
    UI_COLOR_PANELBG,
    UI_COLOR_BUTTON,
    UI_COLOR_BUTTONHOVER,
    UI_COLOR_BUTTONFOCUS,
    UI_COLOR_BASE, // text boxes, check boxes, sliders, number fields
    UI_COLOR_BASEHOVER,
    UI_COLOR_BASEFOCUS,
    UI_COLOR_SCROLLBASE,
    UI_COLOR_SCROLLTHUMB,
    UI_COLOR_COUNT
};

// Option bits of windows, panels and widgets.
enum UiOption {
    UI_OPT_ALIGNCENTER = 1 << 0, // text and icon alignment (default left)
    UI_OPT_ALIGNRIGHT = 1 << 1,
    UI_OPT_NOINTERACT = 1 << 2, // drawn, never hovered, focused or clicked
    UI_OPT_NOFRAME = 1 << 3,    // no background or frame
    UI_OPT_NORESIZE = 1 << 4,   // windows: no resize handle
    UI_OPT_NOSCROLL = 1 << 5,   // windows, panels: no scroll bars
    UI_OPT_NOCLOSE = 1 << 6,    // windows: no close box in the title bar
    UI_OPT_NOTITLE = 1 << 7,    // windows: no title bar
    UI_OPT_HOLDFOCUS = 1 << 8,  // keeps the focus after the mouse button is released
    UI_OPT_AUTOSIZE = 1 << 9,   // windows: sized to their content
    UI_OPT_POPUP = 1 << 10,     // windows: closed by a click outside
    UI_OPT_CLOSED = 1 << 11,    // windows: start closed
    UI_OPT_EXPANDED = 1 << 12,  // headers: start expanded
};

// Result bits of widgets.
enum UiResult {
    UI_RES_ACTIVE = 1 << 0, // windows and panels: open; headers: expanded
    UI_RES_SUBMIT = 1 << 1, // buttons: clicked; text boxes: Enter pressed
    UI_RES_CHANGE = 1 << 2, // the value or text changed
};

// Input bits: UI_MOUSE_LEFT, UI_MOUSE_RIGHT, UI_MOUSE_MIDDLE, UI_KEY_SHIFT, UI_KEY_BACKSPACE and
// UI_KEY_RETURN of core/input.h.

using UiFont = const void*; // handed to the text callbacks untouched

struct UiStyle {
    UiFont font;
    UiVec2 size; // a control's content size, before padding
    int padding;
    int spacing;
    int indent;
    int title_height;
    int scrollbar_size;
    int thumb_size;
    UiColor colors[UI_COLOR_COUNT];
};

/// A window, panel or popup, kept between frames.
struct UiContainer {
    UiRect rect;         // whole area, including the title bar
    UiRect body;         // inside area, without the title bar and the scroll bars
    UiVec2 content_size; // what the last frame's content took
    UiVec2 scroll;       // pixels the content is scrolled by
    int zindex;          // stacking order of root windows, higher in front
    int open;
};

/// One command as ui_next_command hands it out.
struct UiCommand {
    int type;         // UiCommandType
    UiRect rect;      // clip and rectangle: the area; icon: its box; text: rect.x, rect.y is the top left
    UiColor color;    // rectangle, text, icon
    int icon;         // icon id
    const char* text; // zero-terminated, valid until the next ui_begin
};

// ---- internals a screen reads but does not write (except `style` and container rectangles) ----

template <typename T, int N>
struct UiStack {
    int idx;
    T items[N];
};

struct UiLayout {
    UiRect body; // the area the layout fills
    UiVec2 max;  // furthest extent reached, absolute
    int widths[UI_MAX_WIDTHS];
    int items;  // cells per row, as given
    int height; // the rows' height, as given
    // The current row, laid out when it starts (relative to body): every cell is then one lookup.
    int cell_x[UI_MAX_WIDTHS];
    int cell_w[UI_MAX_WIDTHS];
    int row_y, row_h;
    int cells;         // cells of the current row
    int item_index;    // next cell of the current row
    int cells_valid;   // cell_x and cell_w hold the widths' cells (rows repeat them)
    int row_hidden;    // the current row lies wholly outside the clip it started under
    int row_clip_mark; // clip_mark when the row started
    int next_row;      // where the next row starts
    int indent;
};

struct UiStoredCommand {
    uint8_t type;
    uint8_t root; // index into the frame's root list
    UiColor color;
    int icon;
    UiRect rect;
    UiRect clip;
    int text; // offset into the text arena, or −1
};

struct UiPoolItem {
    UiId id;
    int last_update; // frame number
};

/// One UI: its retained state, this frame's input and this frame's commands. Large (about half a
/// megabyte): allocate it once and keep it.
struct UiContext {
    // Text measuring, installed by the owner; ui_begin requires both. len −1: up to the zero byte.
    int (*text_width)(UiFont font, const char* text, int len);
    int (*text_height)(UiFont font);
    // Draws a window's or control's background; ui_init installs the kit's own.
    void (*draw_frame)(UiContext* ctx, UiRect rect, int colorid);
    UiStyle _style;
    UiStyle* style; // the style in use; ui_init points it at _style

    // Retained between frames.
    UiId hover;
    UiId focus;
    UiId last_id;
    UiRect last_rect; // the last widget's rectangle
    int last_zindex;
    int updated_focus;
    int frame;
    UiContainer* hover_root;
    UiContainer* next_hover_root;
    UiContainer* scroll_target;
    char number_edit_buf[UI_EDIT_BUFFER_SIZE];
    UiId number_edit; // the slider or number field being typed into
    UiPoolItem container_pool[UI_CONTAINER_POOL_SIZE];
    UiContainer containers[UI_CONTAINER_POOL_SIZE];
    UiPoolItem header_pool[UI_HEADER_POOL_SIZE]; // the expanded (or collapsed-from-expanded) headers

    // Stacks; each must be empty again at ui_end.
    UiStack<UiContainer*, UI_STACK_DEPTH> container_stack;
    UiStack<UiRect, UI_STACK_DEPTH> clip_stack;
    int clip_mark; // changes with every push and pop of a clip
    UiStack<UiId, UI_STACK_DEPTH> id_stack;
    // Pushed ids are hashed when an id under them is first needed: rows hidden by the clip need none.
    struct {
        int size;
        char bytes[UI_ID_COPY_SIZE];
    } id_pending[UI_STACK_DEPTH];
    int id_resolved; // the first this many id_stack items are hashed
    UiStack<UiLayout, UI_STACK_DEPTH> layout_stack;
    UiStack<UiContainer*, UI_ROOT_CAPACITY> root_list; // this frame's root windows
    UiStack<int, UI_STACK_DEPTH> root_stack;           // root_list index that draws are tagged with

    // Input, consumed by the next frame.
    UiVec2 mouse_pos;
    UiVec2 last_mouse_pos;
    UiVec2 mouse_delta;
    UiVec2 scroll_delta;
    int mouse_down;
    int mouse_pressed;
    int mouse_released;
    int key_down;
    int key_pressed;
    char input_text[UI_INPUT_TEXT_SIZE];

    // This frame's commands, in the order they were made; ui_end orders them by window stacking.
    UiStoredCommand commands[UI_COMMAND_CAPACITY];
    uint16_t order[UI_COMMAND_CAPACITY];
    int command_count;
    int commands_dropped; // commands or text that did not fit this frame
    char text_arena[UI_TEXT_ARENA_SIZE];
    int text_used;
    int command_cursor;     // ui_next_command's position in `order`
    UiRect emitted_clip;    // the clip ui_next_command reported last
    int emitted_clip_valid; // 0 before the first clip of a walk
};

// ---- Context and frame ----

/// Zeroes the whole context and installs the default style and frame drawing; text callbacks stay
/// unset (the owner installs them).
void ui_init(UiContext* ctx);

/// Starts a frame. Fatal assertion when a text callback is missing.
void ui_begin(UiContext* ctx);

/// Ends a frame: checks that every container, clip, id and layout was closed (fatal assertion
/// otherwise), applies the scroll, keeps or drops the focus, brings a clicked window to the front,
/// clears the frame's input and orders the commands by window stacking.
void ui_end(UiContext* ctx);

/// The next command of the frame in drawing order, or false at the end. A clip command comes before
/// every draw whose clip differs from the previous one's.
bool ui_next_command(UiContext* ctx, UiCommand* cmd);

// ---- Input (between frames) ----

void ui_input_mousemove(UiContext* ctx, int x, int y);
void ui_input_mousedown(UiContext* ctx, int x, int y, int button_bits); // held and pressed
void ui_input_mouseup(UiContext* ctx, int x, int y, int button_bits);   // held cleared
void ui_input_scroll(UiContext* ctx, int dx, int dy);                   // added to the frame's delta
void ui_input_keydown(UiContext* ctx, int key_bits);                    // held and pressed
void ui_input_keyup(UiContext* ctx, int key_bits);                      // held cleared
/// Appends UTF-8 to the frame's text input (every text of the kit is UTF-8; what the fonts cannot draw
/// shows as '?'); what does not fit in its 31 bytes is dropped.
void ui_input_text(UiContext* ctx, const char* text);

// ---- Ids, clipping, containers ----

/// An id from `size` bytes of `data` (size −1: a zero-terminated text), mixed with the id stack's top.
UiId ui_get_id(UiContext* ctx, const void* data, int size);
void ui_push_id(UiContext* ctx, const void* data, int size);
void ui_pop_id(UiContext* ctx);

/// Narrows drawing to `rect` intersected with the current clip.
void ui_push_clip_rect(UiContext* ctx, UiRect rect);
void ui_pop_clip_rect(UiContext* ctx);
UiRect ui_get_clip_rect(UiContext* ctx);
enum UiClip { UI_CLIP_NONE = 0, UI_CLIP_PART = 1, UI_CLIP_ALL = 2 };
/// How much of `rect` the current clip cuts away.
int ui_check_clip(UiContext* ctx, UiRect rect);

/// The container (window, panel or popup) of that name, created if needed; its rect may be set.
UiContainer* ui_get_container(UiContext* ctx, const char* name);
/// The innermost container being built.
UiContainer* ui_get_current_container(UiContext* ctx);
void ui_bring_to_front(UiContext* ctx, UiContainer* cnt);

// ---- Layout ----

/// Starts rows of `items` cells of these widths (copied) and `height`. A width or height > 0 is pixels,
/// 0 the default control size, < 0 reaches to that many pixels minus one before the right (bottom)
/// edge: −1 fills the rest. Rows repeat until the next call.
void ui_layout_row(UiContext* ctx, int items, const int* widths, int height);
/// A column in the next cell: rows inside it fill the cell's width; the parent continues after it.
void ui_layout_begin_column(UiContext* ctx);
void ui_layout_end_column(UiContext* ctx);
/// The next cell's rectangle (for drawing of one's own); widgets call it themselves.
UiRect ui_layout_next(UiContext* ctx);

// ---- Drawing into the command list (clipped; skipped when clipped away) ----

void ui_draw_rect(UiContext* ctx, UiRect rect, UiColor color);
void ui_draw_box(UiContext* ctx, UiRect rect, UiColor color); // a one-pixel outline
void ui_draw_text(UiContext* ctx, const char* text, int len, UiVec2 pos, UiColor color);
void ui_draw_icon(UiContext* ctx, int icon, UiRect rect, UiColor color);
/// Text in a control's rectangle, vertically centred, aligned by UI_OPT_ALIGN*, clipped to the rect.
void ui_draw_control_text(UiContext* ctx, const char* text, UiRect rect, int colorid, int opt);
/// The hover and focus bookkeeping of one control; true when the mouse is over it.
bool ui_update_control(UiContext* ctx, UiId id, UiRect rect, int opt);

// ---- Widgets ----

/// A line of text in the next cell (no interaction). Options: alignment.
void ui_label(UiContext* ctx, const char* text);
void ui_label_ex(UiContext* ctx, const char* text, int opt);
/// Text wrapped at word boundaries over as many rows of the cell's width as it needs.
void ui_text(UiContext* ctx, const char* text);
/// A button; clicked (UI_RES_SUBMIT) when the left button is pressed and released on it. With both an
/// icon (≠ 0) and a label the icon sits at the left and the label is aligned by the options.
int ui_button(UiContext* ctx, const char* label); // centred text
int ui_button_ex(UiContext* ctx, const char* label, int icon, int opt);
// Sliders, number fields and check boxes are identified by their value's address: when the value is a
// temporary (the same address for several widgets), push an id around each one.

/// A check box with a label; a click toggles *state (UI_RES_CHANGE).
int ui_checkbox(UiContext* ctx, const char* label, int* state);
/// A one-line text box on buf (bufsz bytes with the zero). Typing and Backspace edit (UI_RES_CHANGE),
/// Enter gives UI_RES_SUBMIT and drops the focus. Control bytes are not taken in.
int ui_textbox(UiContext* ctx, char* buf, int bufsz);
int ui_textbox_ex(UiContext* ctx, char* buf, int bufsz, int opt);
/// A slider from low to high (step 0: continuous) showing the value with `fmt` (null or "": no
/// text). Dragging moves it; Shift+click types a value (Enter or a click elsewhere takes it).
int ui_slider(UiContext* ctx, float* value, float low, float high);
int ui_slider_ex(UiContext* ctx, float* value, float low, float high, float step, const char* fmt, int opt);
/// A number field: dragging changes the value by `step` per pixel; Shift+click types a value.
int ui_number(UiContext* ctx, float* value, float step);
int ui_number_ex(UiContext* ctx, float* value, float step, const char* fmt, int opt);
/// A full-width collapsible header; UI_RES_ACTIVE while expanded. The context remembers which headers
/// are expanded until ui_init.
int ui_header(UiContext* ctx, const char* label);
int ui_header_ex(UiContext* ctx, const char* label, int opt);

// ---- Windows, panels, popups ----

/// A root window, placed at `rect` when first seen (set ui_get_container(...)->rect to move it).
/// Returns UI_RES_ACTIVE while open; only then call ui_end_window.
int ui_begin_window(UiContext* ctx, const char* title, UiRect rect);
int ui_begin_window_ex(UiContext* ctx, const char* title, UiRect rect, int opt);
void ui_end_window(UiContext* ctx);
/// A scrolling panel filling the next cell; always pair with ui_end_panel.
void ui_begin_panel(UiContext* ctx, const char* name);
void ui_begin_panel_ex(UiContext* ctx, const char* name, int opt);
void ui_end_panel(UiContext* ctx);
/// Opens the popup of that name at the mouse, in front of everything.
void ui_open_popup(UiContext* ctx, const char* name);
/// UI_RES_ACTIVE while the popup is open (a click outside closes it); only then call ui_end_popup.
int ui_begin_popup(UiContext* ctx, const char* name);
void ui_end_popup(UiContext* ctx);
