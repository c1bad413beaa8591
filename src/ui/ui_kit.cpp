// SPDX-License-Identifier: GPL-3.0-or-later
// ui_kit.cpp -- the immediate-mode UI kit: layout, widgets, retained window state and the command list
#include "ui/ui_kit.h"

#include "core/log.h"
#include "sim/text_cp437.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A programming error in a screen (an unbalanced stack, a missing callback): reported and fatal.
#define UI_ASSERT(cond) ((cond) ? (void)0 : assert_failed(__LINE__, #cond))

// Reached through UI_ASSERT, which does not depend on NDEBUG, so the checks stay active in release
// builds too.
[[noreturn]] void assert_failed(int line, const char* condition) {
    fprintf(stderr, "Fatal error: %s:%d: assertion '%s' failed\n", log_base_name(__FILE__), line, condition);
    fflush(stderr);
    abort();
}

// Starts at 0, not at a negative corner: a rectangle wholly left of or above the screen is still
// hidden by it, and one that crosses the edge counts as partly clipped. The size leaves room for x
// + w to be added in an int.
constexpr UiRect UNCLIPPED = {0, 0, 0x1000000, 0x1000000};
// A command keeps its root index in one byte, so this value can't also be a window's index;
// order_commands uses it directly as an index into rank.
constexpr uint8_t NO_ROOT = 0xFF;
// The seed of an id made while the id stack is empty.
constexpr UiId HASH_START = 2166136261u;

template <typename T, int N>
void push(UiStack<T, N>& stack, const T& value) {
    // Checked before the write, so a stack that is too deep stops the program instead of
    // overwriting the fields behind it.
    UI_ASSERT(stack.idx < N);
    stack.items[stack.idx++] = value;
}

template <typename T, int N>
void pop(UiStack<T, N>& stack) {
    UI_ASSERT(stack.idx > 0);
    // The count alone goes down; the item's bytes stay until the next push overwrites them.
    stack.idx--;
}

// Returns a reference into the stack's array, so callers edit the item in place. After a pop, the
// next push reuses that slot; copy the item first if it is needed beyond the pop.
template <typename T, int N>
T& top(UiStack<T, N>& stack) {
    UI_ASSERT(stack.idx > 0);
    return stack.items[stack.idx - 1];
}

// Eight bytes a step: ids of long texts (server addresses) are hashed for every listed row.
UiId hash_into(UiId seed, const void* data, int size) {
    constexpr uint64_t K = 0x9E3779B97F4A7C15ull;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // The size is part of the start value because the tail is padded with zeros: without it, "ab"
    // and the three bytes "ab\0" would hash alike.
    uint64_t h = (uint64_t(seed) << 32 | uint32_t(size)) * K;
    for (; size >= 8; size -= 8, p += 8) {
        uint64_t word;
        // Copied rather than read through a cast pointer, since the data may start at any address.
        memcpy(&word, p, 8);
        h = (h ^ word) * K;
        h ^= h >> 29;
    }
    // The last 0 to 7 bytes go into a zeroed word. A text of 20 bytes takes two full steps and
    // leaves a tail of 4.
    uint64_t tail = 0;
    memcpy(&tail, p, size_t(size));
    h = (h ^ tail) * K;
    // A multiplication carries changes upwards only, so the high half is folded down before the
    // cast to UiId.
    h ^= h >> 32;
    return UiId(h);
}

inline int min_int(int a, int b) {
    return a < b ? a : b;
}
inline int max_int(int a, int b) {
    return a > b ? a : b;
}

// A negative n shrinks the rectangle: with n = -5 a width of 200 becomes 190 and x moves right by
// 5. Nothing is clamped, so a small rectangle can come out with a negative size.
UiRect expand(UiRect r, int n) {
    return {r.x - n, r.y - n, r.w + 2 * n, r.h + 2 * n};
}

UiRect intersect(UiRect a, UiRect b) {
    int x1 = max_int(a.x, b.x), y1 = max_int(a.y, b.y);
    int x2 = min_int(a.x + a.w, b.x + b.w), y2 = min_int(a.y + a.h, b.y + b.h);
    return {x1, y1, max_int(x2 - x1, 0), max_int(y2 - y1, 0)};
}

// The right and bottom edges are outside: x = 10, w = 5 covers 10 to 14, so two controls side by
// side never both hold the mouse.
bool contains(UiRect r, UiVec2 p) {
    return p.x >= r.x && p.x < r.x + r.w && p.y >= r.y && p.y < r.y + r.h;
}

bool same_rect(UiRect a, UiRect b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

// The kit never asks for the width of zero bytes: the owner's callback reads 0 as "the whole text".
int measure(UiContext* ctx, const char* text, int len) {
    if (len == 0 || !text[0]) return 0;
    return ctx->text_width(ctx->style->font, text, len);
}

// ---- pools of retained records, least recently used first out ----

int pool_find(const UiPoolItem* items, int n, UiId id) {
    // The index found in the pool is also the index of the record's data in a parallel array, as
    // with container_pool and containers. Unused slots have id 0.
    for (int i = 0; i < n; i++)
        if (items[i].id == id) return i;
    return -1;
}

// Overwrites the slot with the smallest last_update and returns its index; the lower index wins a
// tie. With last_update values 7, 0, 5 in frame 9 it takes slot 1. The slot's id and frame are set
// here, but data kept in a parallel array is the caller's to reset. The check on id 0 lets an
// unused slot be taken before the first frame, when the frame number is still 0.
int pool_take(UiContext* ctx, UiPoolItem* items, int n, UiId id) {
    int oldest = 0;
    for (int i = 1; i < n; i++)
        if (items[i].last_update < items[oldest].last_update) oldest = i;
    // A record used in this very frame may still be on a stack.
    UI_ASSERT(items[oldest].last_update < ctx->frame || items[oldest].id == 0);
    items[oldest] = {id, ctx->frame};
    return oldest;
}

// Finds a container by id or makes a new one that is open and in front. With UI_OPT_CLOSED nothing
// is made, and an unknown id gives null. A known container is returned even when closed, so
// callers check open themselves.
UiContainer* container_of(UiContext* ctx, UiId id, int opt) {
    int i = pool_find(ctx->container_pool, UI_CONTAINER_POOL_SIZE, id);
    // An open container is refreshed at each lookup and so keeps its slot. A closed one that is
    // looked up with UI_OPT_CLOSED is left to age, and its slot can go to another container.
    if (i >= 0) {
        if (ctx->containers[i].open || !(opt & UI_OPT_CLOSED))
            ctx->container_pool[i].last_update = ctx->frame;
        return &ctx->containers[i];
    }
    if (opt & UI_OPT_CLOSED) return nullptr;
    // The slot may hold the data of an evicted container, so it is zeroed. The resulting rect.w of
    // 0 is what makes ui_begin_window_ex take the caller's rectangle.
    i = pool_take(ctx, ctx->container_pool, UI_CONTAINER_POOL_SIZE, id);
    UiContainer* cnt = &ctx->containers[i];
    *cnt = {};
    cnt->open = 1;
    ui_bring_to_front(ctx, cnt);
    return cnt;
}

// ---- commands ----

int current_root(UiContext* ctx) {
    // root_stack holds indices into root_list, and the top one is the window being built now.
    return ctx->root_stack.idx > 0 ? top(ctx->root_stack) : NO_ROOT;
}

// Stores a draw command unless the clip hides it; `text` (len bytes) goes to the frame's arena.
void push_command(UiContext* ctx, int type, UiRect rect, UiColor color, int icon, const char* text, int len) {
    int clipped = ui_check_clip(ctx, rect);
    if (clipped == UI_CLIP_ALL) return;
    // A full list drops the command and counts it; the frame goes on without it.
    if (ctx->command_count >= UI_COMMAND_CAPACITY) {
        ctx->commands_dropped++;
        return;
    }
    // An offset of -1 means no text, and ui_next_command turns it into a null pointer.
    int offset = -1;
    if (text) {
        // One more byte than the text is needed for its terminator, so 5 bytes take 6. This is
        // tested before a command slot is taken, so that a text without room leaves no half-filled
        // command behind.
        if (ctx->text_used + len + 1 > UI_TEXT_ARENA_SIZE) {
            ctx->commands_dropped++;
            return;
        }
        offset = ctx->text_used;
        memcpy(ctx->text_arena + offset, text, size_t(len));
        ctx->text_arena[offset + len] = 0;
        ctx->text_used += len + 1;
    }
    UiStoredCommand& c = ctx->commands[ctx->command_count++];
    c.type = uint8_t(type);
    c.root = uint8_t(current_root(ctx));
    c.color = color;
    c.icon = icon;
    c.rect = rect;
    // A rectangle that is fully visible doesn't need its real clip. Storing the same UNCLIPPED for
    // all of these means ui_next_command has fewer clip changes to report.
    c.clip = clipped == UI_CLIP_PART ? ui_get_clip_rect(ctx) : UNCLIPPED;
    c.text = offset;
}

void draw_text_measured(UiContext* ctx, const char* text, int len, int width, UiVec2 pos, UiColor color) {
    // The width comes from the caller, which has often measured the text already. An empty text
    // has width 0, which ui_check_clip reports as hidden, so no command is stored for it.
    UiRect rect = {pos.x, pos.y, width, ctx->text_height(ctx->style->font)};
    push_command(ctx, UI_COMMAND_TEXT, rect, color, 0, text, len);
}

// Puts the frame's commands in drawing order: the commands made outside any window first, then each
// root window's, back to front; within a window in the order they were made.
void order_commands(UiContext* ctx) {
    // A counting sort by window depth. by_depth lists the root indices from back to front, and
    // rank is its inverse, shifted by one to leave rank 0 to commands outside any window. Entries
    // of rank that belong to no window stay unset, and are not read because a command's root is
    // either NO_ROOT or a window of this frame.
    int roots = ctx->root_list.idx;
    int by_depth[UI_ROOT_CAPACITY];
    for (int i = 0; i < roots; i++) by_depth[i] = i;
    for (int i = 1; i < roots; i++) // insertion sort: few windows, stable
        for (int j = i; j > 0 && ctx->root_list.items[by_depth[j - 1]]->zindex >
                                     ctx->root_list.items[by_depth[j]]->zindex;
             j--) {
            int t = by_depth[j];
            by_depth[j] = by_depth[j - 1];
            by_depth[j - 1] = t;
        }
    int rank[256]; // by root index; NO_ROOT draws first
    rank[NO_ROOT] = 0;
    for (int i = 0; i < roots; i++) rank[by_depth[i]] = i + 1;
    // Counts are stored one place up, so that the running sum turns start[r] into the first
    // position of rank r. For commands of ranks 0, 1, 2, 1 the sums are 0, 1, 3, 4, and the order
    // becomes commands 0, 1, 3, 2.
    int start[UI_ROOT_CAPACITY + 2] = {};
    for (int i = 0; i < ctx->command_count; i++) start[rank[ctx->commands[i].root] + 1]++;
    for (int r = 1; r <= roots + 1; r++) start[r] += start[r - 1];
    for (int i = 0; i < ctx->command_count; i++)
        ctx->order[start[rank[ctx->commands[i].root]]++] = uint16_t(i);
}

// ---- layout ----

UiLayout& layout(UiContext* ctx) {
    // Fails when no window, panel or column is open, which is where a widget called outside a
    // window stops.
    return top(ctx->layout_stack);
}

// Opens a layout over body, moved back by the scroll: with body.y = 100 and scroll.y = 30 the
// first row lies at 70. Cell positions are kept relative to this shifted body.
void push_layout(UiContext* ctx, UiRect body, UiVec2 scroll) {
    UiLayout l = {};
    l.body = {body.x - scroll.x, body.y - scroll.y, body.w, body.h};
    // Far below any real coordinate, so the first cell sets the maximum even when it lies at a
    // negative position.
    l.max = {-0x1000000, -0x1000000};
    push(ctx->layout_stack, l);
    // Until the screen sets a row of its own, each row is a single cell of the control size. This
    // must follow the push, because ui_layout_row works on the top layout.
    int width = 0;
    ui_layout_row(ctx, 1, &width, 0);
}

// ---- controls ----

UiContainer* current_root_container(UiContext* ctx) {
    int r = current_root(ctx);
    // Null outside any window, which also equals hover_root when the mouse is over no window.
    return r == NO_ROOT ? nullptr : ctx->root_list.items[r];
}

// The mouse must be in the rectangle, in the visible part of it, and in a window that no other
// window covers there; hover_root was settled in ui_begin.
bool mouse_over(UiContext* ctx, UiRect rect) {
    return contains(rect, ctx->mouse_pos) && contains(ui_get_clip_rect(ctx), ctx->mouse_pos) &&
           current_root_container(ctx) == ctx->hover_root;
}

// Also used with id 0 to drop the focus. updated_focus tells ui_end that the focus was dealt with
// in this frame, so it doesn't clear it.
void set_focus(UiContext* ctx, UiId id) {
    ctx->focus = id;
    ctx->updated_focus = 1;
}

// A click: the left button went down on the control (now or in an earlier frame, while it kept the
// focus) and came up over it.
bool clicked(UiContext* ctx, bool had_focus, bool over) {
    // had_focus has to be read before ui_update_control, which takes the focus away in the very
    // frame the button comes up. The mouse_pressed case covers a press and release that both
    // arrive within one frame, when the control never had the focus before.
    return over && (ctx->mouse_released & UI_MOUSE_LEFT) &&
           (had_focus || (ctx->mouse_pressed & UI_MOUSE_LEFT));
}

// Needs the hover and focus colours to follow directly after the base colour, in that order. Focus
// wins over hover.
void draw_control_frame(UiContext* ctx, UiId id, UiRect rect, int colorid, int opt) {
    if (opt & UI_OPT_NOFRAME) return;
    colorid += ctx->focus == id ? 2 : ctx->hover == id ? 1 : 0;
    ctx->draw_frame(ctx, rect, colorid);
}

void default_draw_frame(UiContext* ctx, UiRect rect, int colorid) {
    ui_draw_rect(ctx, rect, ctx->style->colors[colorid]);
    if (colorid == UI_COLOR_SCROLLBASE || colorid == UI_COLOR_SCROLLTHUMB || colorid == UI_COLOR_TITLEBG)
        return;
    // The border lies one pixel outside the rectangle, so it takes no room from the control; a
    // border colour with alpha 0 turns it off.
    if (ctx->style->colors[UI_COLOR_BORDER].a)
        ui_draw_box(ctx, expand(rect, 1), ctx->style->colors[UI_COLOR_BORDER]);
}

int textbox_in(UiContext* ctx, char* buf, int bufsz, UiId id, UiRect r, int opt);

// A slider or number field being typed into after a Shift+click: true while it is edited. The typed
// value is taken with Enter or when the focus goes elsewhere; text that is no finite number is not.
bool number_textbox(UiContext* ctx, float* value, UiRect rect, UiId id) {
    if ((ctx->mouse_pressed & UI_MOUSE_LEFT) && (ctx->key_down & UI_KEY_SHIFT) && mouse_over(ctx, rect) &&
        ctx->number_edit != id) {
        ctx->number_edit = id;
        // The edit starts from three significant digits: 0.12345 appears as 0.123.
        snprintf(ctx->number_edit_buf, sizeof ctx->number_edit_buf, "%.3g", double(*value));
    }
    if (ctx->number_edit != id) return false;
    // The editor runs under the control's own id. On the press that starts the edit it takes the
    // focus at once, so the focus test below is not met until the user presses elsewhere or the
    // control loses the focus some other way.
    int res = textbox_in(ctx, ctx->number_edit_buf, int(sizeof ctx->number_edit_buf), id, rect, 0);
    if ((res & UI_RES_SUBMIT) || ctx->focus != id) {
        // strtof leaves end at the start when it could read no number, and then the old value
        // stays. It reads as far as it can, so "12abc" gives 12.
        char* end = nullptr;
        float typed = strtof(ctx->number_edit_buf, &end);
        if (end != ctx->number_edit_buf && std::isfinite(typed)) *value = typed;
        // Returning false lets the caller carry on as a normal control in this same frame: a
        // slider still clamps the typed value, and the change is reported.
        ctx->number_edit = 0;
        return false;
    }
    return true;
}

// One scroll bar of a container: `vertical` picks the axis. Shrinks nothing; the caller made room.
void scrollbar(UiContext* ctx, UiContainer* cnt, const UiRect& body, UiVec2 content, bool vertical) {
    // With content 300 high in a view of 100, scroll runs from 0 to 200. The thumb is 100 × 100 /
    // 300 = 33 long, and at scroll 100 it sits at 100 × 67 / 200 = 33.
    int extent = vertical ? content.y : content.x;
    int view = vertical ? body.h : body.w;
    int& scroll = vertical ? cnt->scroll.y : cnt->scroll.x;
    int max_scroll = extent - view;
    // Content that fits goes back to the start and gets no bar. It doesn't become scroll_target
    // either, so the wheel reaches a scrollable container around it. The test also keeps zero out
    // of the divisions below.
    if (max_scroll <= 0 || view <= 0) {
        scroll = 0;
        return;
    }
    int sz = ctx->style->scrollbar_size;
    UiRect base =
        vertical ? UiRect{body.x + body.w, body.y, sz, body.h} : UiRect{body.x, body.y + body.h, body.w, sz};
    // The container's id is already on the id stack, so the same text gives another id in another
    // container. The length 11 leaves out the terminator.
    UiId id = ui_get_id(ctx, vertical ? "!scrollbary" : "!scrollbarx", 11);
    ui_update_control(ctx, id, base, 0);
    if (ctx->focus == id && ctx->mouse_down == UI_MOUSE_LEFT)
        scroll += (vertical ? ctx->mouse_delta.y : ctx->mouse_delta.x) * extent / view;
    // ui_end adds the wheel's movement without limits; it is brought back into range here in the
    // next frame, before the content is laid out.
    if (scroll > max_scroll) scroll = max_scroll;
    if (scroll < 0) scroll = 0;
    ctx->draw_frame(ctx, base, UI_COLOR_SCROLLBASE);
    UiRect thumb = base;
    int track = vertical ? base.h : base.w;
    // Very long content would make the thumb too small to grab, so it has a minimum length. The
    // offset below is scaled to the track that is left, so the thumb still ends exactly at the
    // track's end.
    int length = max_int(ctx->style->thumb_size, track * view / extent);
    int offset = scroll * (track - length) / max_scroll;
    if (vertical) {
        thumb.h = length;
        thumb.y += offset;
    } else {
        thumb.w = length;
        thumb.x += offset;
    }
    ctx->draw_frame(ctx, thumb, UI_COLOR_SCROLLTHUMB);
    // The wheel scrolls the innermost scrollable container under the mouse.
    if (mouse_over(ctx, body)) ctx->scroll_target = cnt;
}

// Handles the scroll bars, then opens the layout for the contents. The bars come first because
// dragging one changes cnt->scroll, which the layout must already use in this frame. Sizes come
// from the content_size of the last time the container was built.
void push_container_body(UiContext* ctx, UiContainer* cnt, UiRect body, int opt) {
    if (!(opt & UI_OPT_NOSCROLL)) {
        int sz = ctx->style->scrollbar_size;
        UiVec2 content = {cnt->content_size.x + 2 * ctx->style->padding,
                          cnt->content_size.y + 2 * ctx->style->padding};
        // Pushed before the body is narrowed: the bars lie beside the narrowed body but inside
        // this clip.
        ui_push_clip_rect(ctx, body);
        // Room for the bars is judged by last frame's body, so they do not flicker in and out.
        if (content.y > cnt->body.h) body.w -= sz;
        if (content.x > cnt->body.w) body.h -= sz;
        scrollbar(ctx, cnt, body, content, true);
        scrollbar(ctx, cnt, body, content, false);
        ui_pop_clip_rect(ctx);
    }
    push_layout(ctx, expand(body, -ctx->style->padding), cnt->scroll);
    // The narrowed body, without the bars, clips the contents and is next frame's measure for
    // whether bars are needed.
    cnt->body = body;
}

// Records how far the contents reached, then undoes what the begin call pushed. The layout is read
// before it is popped. Both l.max and l.body are shifted by the scroll, so the size doesn't depend
// on it.
void pop_container(UiContext* ctx) {
    UiContainer* cnt = ui_get_current_container(ctx);
    const UiLayout& l = layout(ctx);
    cnt->content_size = {l.max.x - l.body.x, l.max.y - l.body.y};
    pop(ctx->container_stack);
    pop(ctx->layout_stack);
    ui_pop_id(ctx);
}

// root_list keeps the window after the frame, for the hover test of the next ui_begin, while
// root_stack holds it just while it is being built. next_hover_root collects the frontmost window
// under the mouse for ui_end.
void begin_root_container(UiContext* ctx, UiContainer* cnt) {
    push(ctx->container_stack, cnt);
    push(ctx->root_list, cnt);
    push(ctx->root_stack, ctx->root_list.idx - 1);
    if (contains(cnt->rect, ctx->mouse_pos) &&
        (!ctx->next_hover_root || cnt->zindex > ctx->next_hover_root->zindex))
        ctx->next_hover_root = cnt;
    // A window is not clipped by whatever was being built around it.
    push(ctx->clip_stack, UNCLIPPED);
    // Any change of the clip stack moves the mark on, so a row can tell whether its stored hidden
    // state still applies.
    ctx->clip_mark++;
}

void end_root_container(UiContext* ctx) {
    ui_pop_clip_rect(ctx);
    pop_container(ctx);
    pop(ctx->root_stack);
}

} // namespace

// ---- context and frame ----

void ui_init(UiContext* ctx) {
    // The zeros also mean no focus, no hover, empty stacks and unused pool slots. Both text
    // callbacks are null afterwards and must be set before ui_begin, which checks them.
    memset(static_cast<void*>(ctx), 0, sizeof *ctx);
    ctx->draw_frame = default_draw_frame;
    UiStyle& s = ctx->_style;
    s.font = nullptr;
    // Padding is added on both sides, so with these values a cell of the control size is 74 by 20.
    s.size = {64, 10};
    s.padding = 5;
    s.spacing = 4;
    s.indent = 24;
    s.title_height = 24;
    s.scrollbar_size = 12;
    s.thumb_size = 8;
    s.colors[UI_COLOR_TEXT] = {230, 230, 230, 255};
    s.colors[UI_COLOR_BORDER] = {24, 24, 28, 255};
    s.colors[UI_COLOR_WINDOWBG] = {48, 48, 52, 255};
    s.colors[UI_COLOR_TITLEBG] = {26, 26, 30, 255};
    s.colors[UI_COLOR_TITLETEXT] = {240, 240, 240, 255};
    s.colors[UI_COLOR_PANELBG] = {0, 0, 0, 0};
    s.colors[UI_COLOR_BUTTON] = {72, 72, 76, 255};
    s.colors[UI_COLOR_BUTTONHOVER] = {92, 92, 96, 255};
    s.colors[UI_COLOR_BUTTONFOCUS] = {112, 112, 116, 255};
    s.colors[UI_COLOR_BASE] = {28, 28, 32, 255};
    s.colors[UI_COLOR_BASEHOVER] = {34, 34, 38, 255};
    s.colors[UI_COLOR_BASEFOCUS] = {40, 40, 44, 255};
    s.colors[UI_COLOR_SCROLLBASE] = {42, 42, 46, 255};
    s.colors[UI_COLOR_SCROLLTHUMB] = {28, 28, 32, 255};
    // Points into the context itself; a copy of the context made as plain bytes would still use
    // the style of the original.
    ctx->style = &ctx->_style;
}

void ui_begin(UiContext* ctx) {
    UI_ASSERT(ctx->text_width && ctx->text_height);
    // The text pointers handed out by ui_next_command point into the arena and hold until here,
    // where it starts to be reused.
    ctx->command_count = 0;
    ctx->commands_dropped = 0;
    ctx->text_used = 0;
    ctx->command_cursor = 0;
    ctx->emitted_clip_valid = 0;
    // The window under the mouse, from the windows of the last frame and where the mouse is now: a
    // press that arrives with its move still lands on the right window.
    ctx->hover_root = nullptr;
    for (int i = 0; i < ctx->root_list.idx; i++) {
        UiContainer* cnt = ctx->root_list.items[i];
        if (cnt->open && contains(cnt->rect, ctx->mouse_pos) &&
            (!ctx->hover_root || cnt->zindex > ctx->hover_root->zindex))
            ctx->hover_root = cnt;
    }
    // Cleared after the loop above, which still needs the windows of the last frame.
    ctx->root_list.idx = 0;
    ctx->root_stack.idx = 0;
    ctx->scroll_target = nullptr;
    ctx->next_hover_root = nullptr;
    // The movement since the previous ui_end; the controls being dragged add it once a frame.
    ctx->mouse_delta = {ctx->mouse_pos.x - ctx->last_mouse_pos.x, ctx->mouse_pos.y - ctx->last_mouse_pos.y};
    ctx->frame++;
}

void ui_end(UiContext* ctx) {
    // Whatever a screen opened must be closed by now; a missing end call shows up here, not at the
    // place it was left out.
    UI_ASSERT(ctx->container_stack.idx == 0);
    UI_ASSERT(ctx->clip_stack.idx == 0);
    UI_ASSERT(ctx->id_stack.idx == 0);
    UI_ASSERT(ctx->layout_stack.idx == 0);

    // The contents of this frame are already laid out, so the wheel shows its effect in the next
    // one.
    if (ctx->scroll_target) {
        ctx->scroll_target->scroll.x += ctx->scroll_delta.x;
        ctx->scroll_target->scroll.y += ctx->scroll_delta.y;
    }
    // A focused control renews the focus in ui_update_control. If it wasn't built in this frame,
    // nothing did, and the focus is dropped.
    if (!ctx->updated_focus) ctx->focus = 0;
    ctx->updated_focus = 0;
    // A click on a window behind others brings it forward.
    if (ctx->mouse_pressed && ctx->next_hover_root && ctx->next_hover_root->zindex < ctx->last_zindex &&
        ctx->next_hover_root->zindex >= 0)
        ui_bring_to_front(ctx, ctx->next_hover_root);

    // Presses, releases, text and wheel steps last for one frame, so input has to be fed in before
    // the widgets run. mouse_down and key_down stay until the matching release.
    ctx->key_pressed = 0;
    ctx->input_text[0] = 0;
    ctx->mouse_pressed = 0;
    ctx->mouse_released = 0;
    ctx->scroll_delta = {0, 0};
    ctx->last_mouse_pos = ctx->mouse_pos;
    // Comes after the window is brought forward, so the clicked window is drawn in front in this
    // same frame.
    order_commands(ctx);
}

bool ui_next_command(UiContext* ctx, UiCommand* cmd) {
    // Call it after ui_end until it returns false; ctx->order is filled there.
    if (ctx->command_cursor >= ctx->command_count) return false;
    const UiStoredCommand& c = ctx->commands[ctx->order[ctx->command_cursor]];
    // A changed clip is reported first, without moving the cursor, so the next call returns the
    // command itself. emitted_clip_valid is 0 at the start of a frame, so the first thing reported
    // is a clip.
    if (!ctx->emitted_clip_valid || !same_rect(ctx->emitted_clip, c.clip)) {
        ctx->emitted_clip = c.clip;
        ctx->emitted_clip_valid = 1;
        *cmd = {UI_COMMAND_CLIP, c.clip, {0, 0, 0, 0}, 0, nullptr};
        return true;
    }
    ctx->command_cursor++;
    *cmd = {c.type, c.rect, c.color, c.icon, c.text >= 0 ? ctx->text_arena + c.text : nullptr};
    return true;
}

// ---- input ----

void ui_input_mousemove(UiContext* ctx, int x, int y) {
    ctx->mouse_pos = {x, y};
}

void ui_input_mousedown(UiContext* ctx, int x, int y, int button_bits) {
    ui_input_mousemove(ctx, x, y);
    // The pressed bit stays until ui_end even if the button comes up at once, so a quick click
    // within one frame is not lost.
    ctx->mouse_down |= button_bits;
    ctx->mouse_pressed |= button_bits;
}

void ui_input_mouseup(UiContext* ctx, int x, int y, int button_bits) {
    ui_input_mousemove(ctx, x, y);
    ctx->mouse_down &= ~button_bits;
    ctx->mouse_released |= button_bits;
}

// Steps add up, as several wheel events can arrive between two frames.
void ui_input_scroll(UiContext* ctx, int dx, int dy) {
    ctx->scroll_delta.x += dx;
    ctx->scroll_delta.y += dy;
}

void ui_input_keydown(UiContext* ctx, int key_bits) {
    // A repeated keydown sets the pressed bit again, which lets a held key act in later frames.
    ctx->key_pressed |= key_bits;
    ctx->key_down |= key_bits;
}

void ui_input_keyup(UiContext* ctx, int key_bits) {
    ctx->key_down &= ~key_bits;
}

void ui_input_text(UiContext* ctx, const char* text) {
    // Text events of one frame are joined. What exceeds the buffer is cut off, with one byte kept
    // for the terminator.
    size_t used = strlen(ctx->input_text);
    size_t room = UI_INPUT_TEXT_SIZE - 1 - used;
    size_t n = strnlen(text, room);
    memcpy(ctx->input_text + used, text, n);
    ctx->input_text[used + n] = 0;
}

// ---- ids, clipping, containers ----

namespace {

// Turns copied id bytes into hashes, from the bottom up, because each hash is seeded with the one
// below. With id_resolved = 1 and three ids on the stack, entries 1 and 2 are hashed. An id that
// is pushed and popped without being asked for is never hashed.
void resolve_ids(UiContext* ctx) {
    for (int i = ctx->id_resolved; i < ctx->id_stack.idx; i++) {
        UiId parent = i > 0 ? ctx->id_stack.items[i - 1] : HASH_START;
        ctx->id_stack.items[i] = hash_into(parent, ctx->id_pending[i].bytes, ctx->id_pending[i].size);
    }
    ctx->id_resolved = ctx->id_stack.idx;
}

void push_resolved_id(UiContext* ctx, UiId id) {
    // The ids below have to be hashed first: id_resolved marks everything under it as done, and
    // raising it past a pending id would leave that one unhashed.
    resolve_ids(ctx);
    push(ctx->id_stack, id);
    ctx->id_resolved = ctx->id_stack.idx;
}

} // namespace

// The id depends on the ids pushed around it, so equal labels under different parents stay apart.
// A negative size means zero-terminated text.
UiId ui_get_id(UiContext* ctx, const void* data, int size) {
    resolve_ids(ctx);
    UiId h = ctx->id_stack.idx > 0 ? top(ctx->id_stack) : HASH_START;
    if (size < 0) size = int(strlen(static_cast<const char*>(data)));
    h = hash_into(h, data, size);
    ctx->last_id = h;
    return h;
}

void ui_push_id(UiContext* ctx, const void* data, int size) {
    if (size < 0) size = int(strlen(static_cast<const char*>(data)));
    // Too long for the copy buffer, so it is hashed now instead of later.
    if (size > UI_ID_COPY_SIZE) {
        push_resolved_id(ctx, ui_get_id(ctx, data, size));
        return;
    }
    // id_pending is written at the same index, so the depth is checked before the copy.
    UI_ASSERT(ctx->id_stack.idx < UI_STACK_DEPTH);
    auto& pending = ctx->id_pending[ctx->id_stack.idx];
    pending.size = size;
    memcpy(pending.bytes, data, size_t(size));
    ctx->id_stack.idx++;
}

void ui_pop_id(UiContext* ctx) {
    pop(ctx->id_stack);
    // The slot may be reused for other bytes; lowering the mark makes sure those are hashed again.
    if (ctx->id_resolved > ctx->id_stack.idx) ctx->id_resolved = ctx->id_stack.idx;
}

void ui_push_clip_rect(UiContext* ctx, UiRect rect) {
    // Cut down to the clip already in force, so a nested clip can never show more than the one
    // around it.
    push(ctx->clip_stack, intersect(rect, ui_get_clip_rect(ctx)));
    ctx->clip_mark++;
}

void ui_pop_clip_rect(UiContext* ctx) {
    pop(ctx->clip_stack);
    ctx->clip_mark++;
}

UiRect ui_get_clip_rect(UiContext* ctx) {
    return ctx->clip_stack.idx > 0 ? top(ctx->clip_stack) : UNCLIPPED;
}

// For a clip over x from 0 to 100: x = 80, w = 20 is fully visible, x = 90, w = 20 is partly
// clipped, and x = 100 is hidden, since touching the edge is not overlapping. Rectangles without
// area count as hidden.
int ui_check_clip(UiContext* ctx, UiRect r) {
    if (r.w <= 0 || r.h <= 0) return UI_CLIP_ALL;
    UiRect c = ui_get_clip_rect(ctx);
    if (r.x >= c.x + c.w || r.x + r.w <= c.x || r.y >= c.y + c.h || r.y + r.h <= c.y) return UI_CLIP_ALL;
    if (r.x >= c.x && r.x + r.w <= c.x + c.w && r.y >= c.y && r.y + r.h <= c.y + c.h) return UI_CLIP_NONE;
    return UI_CLIP_PART;
}

UiContainer* ui_get_container(UiContext* ctx, const char* name) {
    // Without UI_OPT_CLOSED an unknown name makes a new, open container. The name is hashed under
    // the current id stack, so the same name at another id depth means another container.
    return container_of(ctx, ui_get_id(ctx, name, -1), 0);
}

UiContainer* ui_get_current_container(UiContext* ctx) {
    return top(ctx->container_stack);
}

void ui_bring_to_front(UiContext* ctx, UiContainer* cnt) {
    // The counter just rises, so the highest zindex is the frontmost window and no two windows
    // share one.
    cnt->zindex = ++ctx->last_zindex;
}

// ---- layout ----

void ui_layout_row(UiContext* ctx, int items, const int* widths, int height) {
    UiLayout& l = layout(ctx);
    UI_ASSERT(items >= 0 && items <= UI_MAX_WIDTHS);
    // The widths are copied, so the caller's array may be a local. Null keeps the widths set
    // before.
    if (widths) memcpy(l.widths, widths, size_t(items) * sizeof(int));
    l.items = items;
    l.height = height;
    l.cells = l.item_index = 0; // the next cell starts a row
    l.cells_valid = 0;
}

void ui_layout_begin_column(UiContext* ctx) {
    // The cell is taken from the current layout before the new one is pushed on top, so the column
    // fills one cell of its parent.
    push_layout(ctx, ui_layout_next(ctx), {0, 0});
}

void ui_layout_end_column(UiContext* ctx) {
    // A copy, because it is still needed after the pop. Its next_row counts from the column's own
    // body: 60 in a column at y = 120, under a parent at y = 100, is 80 for the parent.
    UiLayout inner = layout(ctx);
    pop(ctx->layout_stack);
    UiLayout& outer = layout(ctx);
    // The parent's next row starts below the column's lowest row.
    outer.next_row = max_int(outer.next_row, inner.next_row + inner.body.y - outer.body.y);
    // Passed upwards so that the contents of the column count towards the content size of the
    // container.
    outer.max.x = max_int(outer.max.x, inner.max.x);
    outer.max.y = max_int(outer.max.y, inner.max.y);
}

namespace {

// Places every cell of a new row: a width or height of 0 is the control size, a negative one
// reaches that far minus one before the right or bottom edge.
void lay_out_cells(UiContext* ctx, UiLayout& l) {
    const UiStyle* style = ctx->style;
    l.cells = l.items > 0 ? l.items : 1;
    int x = l.indent, right = 0;
    for (int i = 0; i < l.cells; i++) {
        int w = l.items > 0 ? l.widths[i] : 0;
        if (w == 0) w = style->size.x + 2 * style->padding;
        // With a body 200 wide and x = 50, a width of -1 gives 150 and ends at the right edge; -11
        // gives 140 and leaves 10 free. Without room left the width is 0.
        if (w < 0) w = max_int(w + l.body.w - x + 1, 0);
        l.cell_x[i] = x;
        l.cell_w[i] = w;
        right = max_int(right, x + w);
        x += w + style->spacing;
    }
    // right is the end of the furthest cell without the spacing after it, so the spacing doesn't
    // make the content look wider.
    l.max.x = max_int(l.max.x, l.body.x + right);
    // Later rows reuse these cells until ui_layout_row is called again.
    l.cells_valid = 1;
}

// Starts the next row of already laid out cells.
inline void begin_row(UiContext* ctx, UiLayout& l) {
    const UiStyle* style = ctx->style;
    // With the default style a row is 10 + 2 × 5 = 20 high, and with a spacing of 4 the rows start
    // at 0, 24, 48 and so on.
    l.row_y = l.next_row;
    int h = l.height;
    if (h == 0) h = style->size.y + 2 * style->padding;
    if (h < 0) h = max_int(h + l.body.h - l.row_y + 1, 0);
    l.row_h = h;
    l.item_index = 0;
    l.next_row = max_int(l.next_row, l.row_y + h + style->spacing);
    l.max.y = max_int(l.max.y, l.body.y + l.row_y + h);
    const UiRect clip = ui_get_clip_rect(ctx);
    // row_hidden is worked out once for the row, against the clip of this moment. The mark is
    // stored with it so that it isn't trusted after the clip has changed.
    l.row_clip_mark = ctx->clip_mark;
    int y = l.body.y + l.row_y;
    l.row_hidden = h <= 0 || y >= clip.y + clip.h || y + h <= clip.y;
}

// Places every cell of a new row: a width or height of 0 is the control size, a negative one
// reaches that far minus one before the right or bottom edge. Rows repeat their cells.
void start_row(UiContext* ctx, UiLayout& l) {
    if (!l.cells_valid) lay_out_cells(ctx, l);
    begin_row(ctx, l);
}

} // namespace

// Hands out the cells from left to right and starts a new row when they are used up: with three
// cells, the fourth call begins the next row.
UiRect ui_layout_next(UiContext* ctx) {
    UiLayout& l = layout(ctx);
    if (l.item_index >= l.cells) start_row(ctx, l);
    int i = l.item_index++;
    UiRect r = {l.body.x + l.cell_x[i], l.body.y + l.row_y, l.cell_w[i], l.row_h};
    ctx->last_rect = r;
    return r;
}

// ---- drawing ----

void ui_draw_rect(UiContext* ctx, UiRect rect, UiColor color) {
    push_command(ctx, UI_COMMAND_RECT, rect, color, 0, nullptr, 0);
}

void ui_draw_box(UiContext* ctx, UiRect r, UiColor color) {
    // The horizontal lines stop one pixel short at both ends, where the vertical ones cover the
    // corners. Each pixel is drawn once, which matters for a translucent colour.
    ui_draw_rect(ctx, {r.x + 1, r.y, r.w - 2, 1}, color);
    ui_draw_rect(ctx, {r.x + 1, r.y + r.h - 1, r.w - 2, 1}, color);
    ui_draw_rect(ctx, {r.x, r.y, 1, r.h}, color);
    ui_draw_rect(ctx, {r.x + r.w - 1, r.y, 1, r.h}, color);
}

void ui_draw_text(UiContext* ctx, const char* text, int len, UiVec2 pos, UiColor color) {
    if (len < 0) len = int(strlen(text));
    draw_text_measured(ctx, text, len, measure(ctx, text, len), pos, color);
}

void ui_draw_icon(UiContext* ctx, int icon, UiRect rect, UiColor color) {
    push_command(ctx, UI_COMMAND_ICON, rect, color, icon, nullptr, 0);
}

void ui_draw_control_text(UiContext* ctx, const char* text, UiRect rect, int colorid, int opt) {
    // Measuring is the expensive part of a control hidden by the clip: skip it.
    if (!text || !text[0] || ui_check_clip(ctx, rect) == UI_CLIP_ALL) return;
    int len = int(strlen(text));
    int width = measure(ctx, text, len), height = ctx->text_height(ctx->style->font);
    UiVec2 pos;
    if (opt & UI_OPT_ALIGNCENTER)
        pos.x = rect.x + (rect.w - width) / 2;
    else if (opt & UI_OPT_ALIGNRIGHT)
        pos.x = rect.x + rect.w - width - ctx->style->padding;
    else
        pos.x = rect.x + ctx->style->padding;
    // A text 16 high in a control 30 high starts 7 pixels down.
    pos.y = rect.y + (rect.h - height) / 2;
    // A text wider than its control is cut off at the control's edges instead of running into its
    // neighbours.
    ui_push_clip_rect(ctx, rect);
    draw_text_measured(ctx, text, len, width, pos, ctx->style->colors[colorid]);
    ui_pop_clip_rect(ctx);
}

bool ui_update_control(UiContext* ctx, UiId id, UiRect rect, int opt) {
    bool over = mouse_over(ctx, rect);
    if (ctx->focus == id) ctx->updated_focus = 1;
    if (opt & UI_OPT_NOINTERACT) return false;
    // A press counts on a control the mouse reached in the same frame.
    if (over && (!ctx->mouse_down || (ctx->mouse_pressed & UI_MOUSE_LEFT))) ctx->hover = id;
    if (ctx->focus == id) {
        if (ctx->mouse_pressed && !over) set_focus(ctx, 0);
        if (!ctx->mouse_down && !(opt & UI_OPT_HOLDFOCUS)) set_focus(ctx, 0);
    }
    if (ctx->hover == id) {
        // Only a press over the control takes the focus: the hover of the last frame is stale when the
        // press arrives with a move elsewhere (a slider clicked, then a button: the slider would jump
        // to the button's place).
        if (!over)
            ctx->hover = 0;
        else if (ctx->mouse_pressed & UI_MOUSE_LEFT)
            set_focus(ctx, id);
    }
    return over;
}

// ---- widgets ----

namespace {

// The cell just taken lies in a row the clip hides, and no control has the focus that would have to
// be kept: nothing to draw or decide.
bool in_hidden_row(UiContext* ctx) {
    // The mark must match: a hidden state worked out under another clip says nothing about the
    // present one.
    const UiLayout& l = layout(ctx);
    return l.row_hidden && ctx->focus == 0 && l.row_clip_mark == ctx->clip_mark;
}

// The quick way past a cell of a hidden row: no call beyond this one, so that long lists cost little
// more than their visible part.
inline bool take_hidden_cell(UiContext* ctx) {
    // A focused control has to go through ui_update_control to keep its focus, so while anything
    // has the focus no widget takes this way.
    if (ctx->focus != 0 || ctx->layout_stack.idx <= 0) return false;
    UiLayout& l = ctx->layout_stack.items[ctx->layout_stack.idx - 1];
    if (l.item_index >= l.cells) {
        // The first row after ui_layout_row has no cells yet; the widget places them through
        // ui_layout_next.
        if (!l.cells_valid) return false;
        begin_row(ctx, l); // a visible row is then taken from its first cell by the widget itself
    }
    if (!l.row_hidden || l.row_clip_mark != ctx->clip_mark) return false;
    int i = l.item_index++;
    // The same rectangle ui_layout_next would have given, so last_rect is right for skipped cells
    // as well.
    ctx->last_rect = {l.body.x + l.cell_x[i], l.body.y + l.row_y, l.cell_w[i], l.row_h};
    return true;
}

[[gnu::noinline]] int button(UiContext* ctx, const char* label, int icon, int opt);

} // namespace

void ui_label(UiContext* ctx, const char* text) {
    ui_label_ex(ctx, text, 0);
}

void ui_label_ex(UiContext* ctx, const char* text, int opt) {
    if (take_hidden_cell(ctx)) return;
    UiRect r = ui_layout_next(ctx);
    // The cell can still be hidden here, when its row was the first one and take_hidden_cell had
    // to pass it on.
    if (!in_hidden_row(ctx)) ui_draw_control_text(ctx, text, r, UI_COLOR_TEXT, opt);
}

void ui_text(UiContext* ctx, const char* text) {
    UiColor color = ctx->style->colors[UI_COLOR_TEXT];
    int space = measure(ctx, " ", 1);
    // The text takes one cell of its parent, and inside it every line becomes a row as high as the
    // font.
    ui_layout_begin_column(ctx);
    int width = -1;
    ui_layout_row(ctx, 1, &width, ctx->text_height(ctx->style->font));
    const char* p = text;
    for (;;) {
        UiRect r = ui_layout_next(ctx);
        const char* line = p;
        const char* end = p; // after the last word that fits
        int w = 0;
        while (*p && *p != '\n') {
            const char* word_end = p;
            while (*word_end && *word_end != ' ' && *word_end != '\n') word_end++;
            int ww = measure(ctx, p, int(word_end - p));
            if (end != line && w + ww > r.w) break; // a line holds at least one word
            w += ww;
            end = p = word_end;
            while (*p == ' ') {
                w += space;
                p++;
            }
        }
        // Stops at end, so spaces before a break are not drawn. An empty line draws nothing but
        // has already taken its row.
        if (end > line) ui_draw_text(ctx, line, int(end - line), {r.x, r.y}, color);
        if (*p == '\n')
            p++;
        else if (!*p)
            break;
    }
    ui_layout_end_column(ctx);
}

int ui_button(UiContext* ctx, const char* label) {
    return ui_button_ex(ctx, label, 0, UI_OPT_ALIGNCENTER);
}

int ui_button_ex(UiContext* ctx, const char* label, int icon, int opt) {
    if (take_hidden_cell(ctx)) return 0;
    return button(ctx, label, icon, opt);
}

namespace {

int button(UiContext* ctx, const char* label, int icon, int opt) {
    UiRect r = ui_layout_next(ctx);
    // Hidden by the clip and not focused: nothing to draw or decide, and no id to hash.
    if (in_hidden_row(ctx) || (ctx->focus == 0 && ui_check_clip(ctx, r) == UI_CLIP_ALL)) return 0;
    // The id comes from the label, or from the icon number when there is none. Two buttons with
    // the same label need different ids pushed around them to be told apart.
    UiId id = label && label[0] ? ui_get_id(ctx, label, -1) : ui_get_id(ctx, &icon, int(sizeof icon));
    int res = 0;
    bool had_focus = ctx->focus == id;
    bool over = ui_update_control(ctx, id, r, opt);
    if (!(opt & UI_OPT_NOINTERACT) && clicked(ctx, had_focus, over)) res |= UI_RES_SUBMIT;
    draw_control_frame(ctx, id, r, UI_COLOR_BUTTON, opt);
    UiColor color = ctx->style->colors[UI_COLOR_TEXT];
    if (icon && label && label[0]) {
        // The icon gets a square at the left as wide as the row is high, and the label the rest.
        ui_draw_icon(ctx, icon, {r.x, r.y, r.h, r.h}, color);
        ui_draw_control_text(ctx, label, {r.x + r.h, r.y, r.w - r.h, r.h}, UI_COLOR_TEXT, opt);
    } else if (label && label[0]) {
        ui_draw_control_text(ctx, label, r, UI_COLOR_TEXT, opt);
    } else if (icon) {
        ui_draw_icon(ctx, icon, r, color);
    }
    return res;
}

} // namespace

int ui_checkbox(UiContext* ctx, const char* label, int* state) {
    UiId id = ui_get_id(ctx, &state, int(sizeof state));
    UiRect r = ui_layout_next(ctx);
    UiRect box = {r.x, r.y, r.h, r.h};
    // Only the box and its label take the click, not the empty rest of a wide cell.
    int label_w = label && label[0] ? measure(ctx, label, int(strlen(label))) + 2 * ctx->style->padding : 0;
    UiRect hit = {r.x, r.y, min_int(r.w, box.w + label_w), r.h};
    int res = 0;
    bool had_focus = ctx->focus == id;
    bool over = ui_update_control(ctx, id, hit, 0);
    if (clicked(ctx, had_focus, over)) {
        *state = !*state;
        res |= UI_RES_CHANGE;
    }
    draw_control_frame(ctx, id, box, UI_COLOR_BASE, 0);
    // A light edge shows the box when it is empty too.
    UiColor text = ctx->style->colors[UI_COLOR_TEXT];
    ui_draw_box(ctx, {box.x + 1, box.y + 1, box.w - 2, box.h - 2},
                {uint8_t(text.r * 2 / 3), uint8_t(text.g * 2 / 3), uint8_t(text.b * 2 / 3), text.a});
    if (*state) ui_draw_icon(ctx, UI_ICON_CHECK, box, text);
    ui_draw_control_text(ctx, label, {r.x + box.w, r.y, r.w - box.w, r.h}, UI_COLOR_TEXT, 0);
    return res;
}

int ui_textbox(UiContext* ctx, char* buf, int bufsz) {
    return ui_textbox_ex(ctx, buf, bufsz, 0);
}

int ui_textbox_ex(UiContext* ctx, char* buf, int bufsz, int opt) {
    // The buffer's address identifies the box, so a buffer that moves between frames loses the
    // focus.
    UiId id = ui_get_id(ctx, &buf, int(sizeof buf));
    return textbox_in(ctx, buf, bufsz, id, ui_layout_next(ctx), opt);
}

namespace {

// A text box with a given id and place: the one-line editor behind text boxes and typed numbers.
int textbox_in(UiContext* ctx, char* buf, int bufsz, UiId id, UiRect r, int opt) {
    if (bufsz <= 0) return 0;
    int res = 0;
    // What was typed during the frame went to the box that had the focus when it began, even when a
    // press elsewhere in the same frame takes the focus away: a slow frame can bring the last letters
    // and the click on the button beside the box together.
    bool typed_here = ctx->focus == id;
    ui_update_control(ctx, id, r, opt | UI_OPT_HOLDFOCUS);
    if (typed_here || ctx->focus == id) {
        int len = int(strnlen(buf, size_t(bufsz - 1)));
        // Typed and pasted UTF-8, a whole character at a time (one that does not fit is left out),
        // without line breaks, tabs or other control characters, nor malformed bytes.
        size_t input = strlen(ctx->input_text);
        for (size_t i = 0; i < input;) {
            uint32_t c;
            int n = int(utf8_decode(ctx->input_text + i, input - i, &c));
            if (c != UTF8_MALFORMED && c >= 32 && c != 127 && !(c >= 0x80 && c < 0xA0)) {
                if (len + n > bufsz - 1) break;
                memcpy(buf + len, ctx->input_text + i, size_t(n));
                len += n;
                res |= UI_RES_CHANGE;
            }
            i += size_t(n);
        }
        buf[len] = 0;
        if ((ctx->key_pressed & UI_KEY_BACKSPACE) && len > 0) {
            // The last character goes whole: its continuation bytes, then its first.
            while (len > 1 && (static_cast<unsigned char>(buf[len - 1]) & 0xC0) == 0x80) len--;
            buf[--len] = 0;
            res |= UI_RES_CHANGE;
        }
        if (ctx->focus == id && (ctx->key_pressed & UI_KEY_RETURN)) {
            set_focus(ctx, 0);
            res |= UI_RES_SUBMIT;
        }
    }
    draw_control_frame(ctx, id, r, UI_COLOR_BASE, opt);
    if (ctx->focus == id) {
        // The end of the text and the caret stay in view.
        UiColor color = ctx->style->colors[UI_COLOR_TEXT];
        int len = int(strnlen(buf, size_t(bufsz - 1)));
        int width = measure(ctx, buf, len), height = ctx->text_height(ctx->style->font);
        int x = r.x + min_int(r.w - ctx->style->padding - width - 1, ctx->style->padding);
        int y = r.y + (r.h - height) / 2;
        ui_push_clip_rect(ctx, r);
        draw_text_measured(ctx, buf, len, width, {x, y}, color);
        ui_draw_rect(ctx, {x + width, y, 1, height}, color);
        ui_pop_clip_rect(ctx);
    } else {
        ui_draw_control_text(ctx, buf, r, UI_COLOR_TEXT, opt);
    }
    return res;
}

} // namespace

int ui_slider(UiContext* ctx, float* value, float low, float high) {
    return ui_slider_ex(ctx, value, low, high, 0, "%.2f", UI_OPT_ALIGNCENTER);
}

int ui_slider_ex(UiContext* ctx, float* value, float low, float high, float step, const char* fmt, int opt) {
    UiId id = ui_get_id(ctx, &value, int(sizeof value));
    UiRect base = ui_layout_next(ctx);
    // Read before the number editor runs, so that a typed value counts as a change too.
    float last = *value;
    int res = 0;
    if (number_textbox(ctx, value, base, id)) return res;
    float v = *value;
    ui_update_control(ctx, id, base, opt);
    // mouse_pressed is included so that a press and release within one frame still moves the
    // slider.
    if (ctx->focus == id && (ctx->mouse_down | ctx->mouse_pressed) == UI_MOUSE_LEFT && base.w > 0) {
        // On a slider from 0 to 10 that is 200 wide, the mouse at 50 gives 2.5, and a step of 1
        // rounds that to 3. Steps are multiples counted from zero, not from low.
        v = low + float(ctx->mouse_pos.x - base.x) * (high - low) / float(base.w);
        if (step > 0) v = floorf((v + step / 2) / step) * step;
    }
    // Comes after the rounding, which can step past an end. A NaN passes both comparisons and is
    // caught by the isfinite test.
    if (v > high) v = high;
    if (v < low) v = low;
    if (!std::isfinite(v)) v = low;
    *value = v;
    if (last != v) res |= UI_RES_CHANGE;
    draw_control_frame(ctx, id, base, UI_COLOR_BASE, opt);
    int w = ctx->style->thumb_size;
    // The thumb travels base.w minus its own width: 2.5 of 0 to 10, 200 wide with a thumb of 8,
    // gives 48. An empty range puts it at the left instead of dividing by zero.
    int x = high > low ? int((v - low) * float(base.w - w) / (high - low)) : 0;
    draw_control_frame(ctx, id, {base.x + x, base.y, w, base.h}, UI_COLOR_BUTTON, opt);
    if (fmt && fmt[0]) {
        char text[64];
        snprintf(text, sizeof text, fmt, double(v));
        ui_draw_control_text(ctx, text, base, UI_COLOR_TEXT, opt);
    }
    ctx->last_id = id;
    return res;
}

int ui_number(UiContext* ctx, float* value, float step) {
    return ui_number_ex(ctx, value, step, "%.2f", UI_OPT_ALIGNCENTER);
}

int ui_number_ex(UiContext* ctx, float* value, float step, const char* fmt, int opt) {
    UiId id = ui_get_id(ctx, &value, int(sizeof value));
    UiRect base = ui_layout_next(ctx);
    float last = *value;
    int res = 0;
    if (number_textbox(ctx, value, base, id)) return res;
    ui_update_control(ctx, id, base, opt);
    // Dragging counts from where the value was: `step` per pixel of horizontal movement.
    if (ctx->focus == id && ctx->mouse_down == UI_MOUSE_LEFT) *value += float(ctx->mouse_delta.x) * step;
    if (*value != last) res |= UI_RES_CHANGE;
    draw_control_frame(ctx, id, base, UI_COLOR_BASE, opt);
    char text[64];
    // Without a format the number is still shown, unlike the slider, which then draws no text.
    snprintf(text, sizeof text, fmt && fmt[0] ? fmt : "%.2f", double(*value));
    ui_draw_control_text(ctx, text, base, UI_COLOR_TEXT, opt);
    ctx->last_id = id;
    return res;
}

int ui_header(UiContext* ctx, const char* label) {
    return ui_header_ex(ctx, label, 0);
}

int ui_header_ex(UiContext* ctx, const char* label, int opt) {
    UiId id = ui_get_id(ctx, label, -1);
    // The header takes a full-width row of its own, and this row setting stays in force for what
    // follows it.
    int width = -1;
    ui_layout_row(ctx, 1, &width, 0);
    UiRect r = ui_layout_next(ctx);
    // The pool holds the headers whose state differs from their start: expanded ones by default.
    int index = pool_find(ctx->header_pool, UI_HEADER_POOL_SIZE, id);
    // Being in the pool is the whole stored state: there is no separate flag for open or closed.
    bool toggled = index >= 0;
    bool had_focus = ctx->focus == id;
    bool over = ui_update_control(ctx, id, r, 0);
    if (clicked(ctx, had_focus, over)) toggled = !toggled;
    if (index >= 0) {
        // A toggled header is refreshed whenever it is built. One that isn't built for long can
        // lose its slot to another and then returns to its starting state.
        if (toggled)
            ctx->header_pool[index].last_update = ctx->frame;
        else
            ctx->header_pool[index] = {0, 0};
    } else if (toggled) {
        pool_take(ctx, ctx->header_pool, UI_HEADER_POOL_SIZE, id);
    }
    // With UI_OPT_EXPANDED, a header in the pool is a collapsed one.
    bool expanded = (opt & UI_OPT_EXPANDED) ? !toggled : toggled;
    draw_control_frame(ctx, id, r, UI_COLOR_BUTTON, 0);
    ui_draw_icon(ctx, expanded ? UI_ICON_EXPANDED : UI_ICON_COLLAPSED, {r.x, r.y, r.h, r.h},
                 ctx->style->colors[UI_COLOR_TEXT]);
    // ui_draw_control_text adds the padding again, so the label starts right after the square of
    // the icon.
    int shift = r.h - ctx->style->padding;
    ui_draw_control_text(ctx, label, {r.x + shift, r.y, r.w - shift, r.h}, UI_COLOR_TEXT, 0);
    ctx->last_id = id;
    return expanded ? UI_RES_ACTIVE : 0;
}

// ---- windows, panels, popups ----

int ui_begin_window(UiContext* ctx, const char* title, UiRect rect) {
    return ui_begin_window_ex(ctx, title, rect, 0);
}

int ui_begin_window_ex(UiContext* ctx, const char* title, UiRect rect, int opt) {
    UI_ASSERT(title);
    UiId id = ui_get_id(ctx, title, -1);
    UiContainer* cnt = container_of(ctx, id, opt);
    // Nothing has been pushed yet, so after a result of 0 ui_end_window must not be called.
    if (!cnt || !cnt->open) return 0;
    push_resolved_id(ctx, id);
    // The caller's rectangle is the starting place only; from then on the window keeps where it
    // was moved and how it was sized.
    if (cnt->rect.w == 0) cnt->rect = rect;
    begin_root_container(ctx, cnt);
    // Copies taken before dragging changes cnt->rect, so a move or resize shows from the next
    // frame on.
    UiRect full = cnt->rect, body = cnt->rect;
    if (!(opt & UI_OPT_NOFRAME)) ctx->draw_frame(ctx, full, UI_COLOR_WINDOWBG);

    if (!(opt & UI_OPT_NOTITLE)) {
        UiRect title_bar = {full.x, full.y, full.w, ctx->style->title_height};
        ctx->draw_frame(ctx, title_bar, UI_COLOR_TITLEBG);
        UiRect close = {title_bar.x + title_bar.w - title_bar.h, title_bar.y, title_bar.h, title_bar.h};
        // The close square is cut off the title bar, so that pressing it doesn't drag the window.
        if (!(opt & UI_OPT_NOCLOSE)) title_bar.w -= close.w;
        UiId title_id = ui_get_id(ctx, "!title", 6);
        ui_update_control(ctx, title_id, title_bar, opt);
        ui_draw_control_text(ctx, title, title_bar, UI_COLOR_TITLETEXT, opt);
        if (ctx->focus == title_id && ctx->mouse_down == UI_MOUSE_LEFT) {
            cnt->rect.x += ctx->mouse_delta.x;
            cnt->rect.y += ctx->mouse_delta.y;
        }
        if (!(opt & UI_OPT_NOCLOSE)) {
            UiId close_id = ui_get_id(ctx, "!close", 6);
            ui_draw_icon(ctx, UI_ICON_CLOSE, close, ctx->style->colors[UI_COLOR_TITLETEXT]);
            bool had_focus = ctx->focus == close_id;
            bool over = ui_update_control(ctx, close_id, close, opt);
            // The window is still built to the end in this frame; the next call for it returns 0.
            if (clicked(ctx, had_focus, over)) cnt->open = 0;
        }
        body.y += ctx->style->title_height;
        body.h -= ctx->style->title_height;
    }

    push_container_body(ctx, cnt, body, opt);

    if (!(opt & UI_OPT_NORESIZE)) {
        int sz = ctx->style->title_height;
        UiId resize_id = ui_get_id(ctx, "!resize", 7);
        UiRect handle = {full.x + full.w - sz, full.y + full.h - sz, sz, sz};
        ui_update_control(ctx, resize_id, handle, opt);
        if (ctx->focus == resize_id && ctx->mouse_down == UI_MOUSE_LEFT) {
            // Dragging can't make the window smaller than 96 by 64.
            cnt->rect.w = max_int(96, cnt->rect.w + ctx->mouse_delta.x);
            cnt->rect.h = max_int(64, cnt->rect.h + ctx->mouse_delta.y);
        }
    }
    if (opt & UI_OPT_AUTOSIZE) {
        // The difference between the window and its layout body is what padding and title take up.
        // For a popup of 1 by 1 with a padding of 5 the body is -9 wide, so the difference is 10,
        // and content 120 wide makes the window 130 wide in the next frame.
        UiRect inner = layout(ctx).body;
        cnt->rect.w = cnt->content_size.x + (cnt->rect.w - inner.w);
        cnt->rect.h = cnt->content_size.y + (cnt->rect.h - inner.h);
    }
    // A popup closes at a press anywhere outside it.
    if ((opt & UI_OPT_POPUP) && ctx->mouse_pressed && ctx->hover_root != cnt) cnt->open = 0;
    // Holds for the widgets of the window until ui_end_window pops it.
    ui_push_clip_rect(ctx, cnt->body);
    return UI_RES_ACTIVE;
}

void ui_end_window(UiContext* ctx) {
    ui_pop_clip_rect(ctx);
    end_root_container(ctx);
}

void ui_begin_panel(UiContext* ctx, const char* name) {
    ui_begin_panel_ex(ctx, name, 0);
}

void ui_begin_panel_ex(UiContext* ctx, const char* name, int opt) {
    UI_ASSERT(name);
    UiId id = ui_get_id(ctx, name, -1);
    // Pushed before the container is set up, so the ids of its scroll bars and contents are made
    // under the panel's own.
    push_resolved_id(ctx, id);
    UiContainer* cnt = container_of(ctx, id, opt);
    // Taken from the surrounding layout again in each frame, so a panel can't be moved or sized
    // like a window.
    cnt->rect = ui_layout_next(ctx);
    if (!(opt & UI_OPT_NOFRAME)) ctx->draw_frame(ctx, cnt->rect, UI_COLOR_PANELBG);
    // The panel is not added to root_list: it shares the hover test and the drawing order of the
    // window it lies in.
    push(ctx->container_stack, cnt);
    push_container_body(ctx, cnt, cnt->rect, opt);
    ui_push_clip_rect(ctx, cnt->body);
}

void ui_end_panel(UiContext* ctx) {
    ui_pop_clip_rect(ctx);
    pop_container(ctx);
}

void ui_open_popup(UiContext* ctx, const char* name) {
    // Has to run at the same id depth as ui_begin_popup, or the two would hash the name to
    // different containers.
    UiContainer* cnt = ui_get_container(ctx, name);
    // In front and hovered at once, so the click that opened it does not close it.
    ctx->hover_root = ctx->next_hover_root = cnt;
    // The width of 1 keeps ui_begin_window_ex from replacing the position with its empty
    // rectangle; UI_OPT_AUTOSIZE then grows the popup to its contents.
    cnt->rect = {ctx->mouse_pos.x, ctx->mouse_pos.y, 1, 1};
    cnt->open = 1;
    ui_bring_to_front(ctx, cnt);
}

int ui_begin_popup(UiContext* ctx, const char* name) {
    // UI_OPT_CLOSED makes the call return 0 for a popup that was never opened, instead of creating
    // it open.
    int opt =
        UI_OPT_POPUP | UI_OPT_AUTOSIZE | UI_OPT_NORESIZE | UI_OPT_NOSCROLL | UI_OPT_NOTITLE | UI_OPT_CLOSED;
    return ui_begin_window_ex(ctx, name, {0, 0, 0, 0}, opt);
}

void ui_end_popup(UiContext* ctx) {
    ui_end_window(ctx);
}
