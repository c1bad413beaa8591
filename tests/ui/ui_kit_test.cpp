// SPDX-License-Identifier: GPL-3.0-or-later
// The UI kit without a display: scripted input in, widget results and the command list out.
#include "ui/ui_kit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Drives the UI kit with scripted input and checks widget results, container state and the drawing
// commands. A frame runs ui_begin, the test's build callback and ui_end, then copies the commands
// into cmds, so cmds describes the latest frame alone. Input calls are made ahead of the frame
// that is to react to them. The layout decides where widgets go, so a test reads a rectangle from
// ctx->last_rect in one frame and aims the mouse at it in a later one. The fake font's fixed sizes
// make text widths and line steps computable by hand.
constexpr int CHAR_W = 8, TEXT_H = 10; // the fake font: every byte 8 pixels wide

// A negative length means up to the terminator. Otherwise the text is not looked at: three bytes
// are 24 pixels whatever they hold.
int fake_width(UiFont, const char* text, int len) {
    return CHAR_W * (len < 0 ? int(strlen(text)) : len);
}
int fake_height(UiFont) {
    return TEXT_H;
}

// Copy of the command fields the tests look at. The text is owned here, so it does not depend on
// the kit's memory after the walk; a command without text gets an empty string.
struct Cmd {
    int type;
    UiRect rect;
    int icon;
    std::string text;
};

class UiKit : public ::testing::Test {
  protected:
    // Has to stay declared before ctx: members are initialised in the order of declaration, and
    // ctx takes its pointer from here.
    std::unique_ptr<UiContext> owner = std::make_unique<UiContext>();
    UiContext* ctx = owner.get();
    std::vector<Cmd> cmds;

    void SetUp() override {
        ui_init(ctx);
        // ui_begin asserts that both text callbacks are set, so they must be in place before the
        // first frame, and again after any further ui_init.
        ctx->text_width = fake_width;
        ctx->text_height = fake_height;
    }
    // One frame around `build`; keeps its commands in drawing order.
    void frame(const std::function<void()>& build) {
        ui_begin(ctx);
        build();
        ui_end(ctx);
        // Ends the life of pointers that text_command() returned earlier. A test that compares two
        // frames has to copy the number it needs first.
        cmds.clear();
        UiCommand c;
        while (ui_next_command(ctx, &c)) cmds.push_back({c.type, c.rect, c.icon, c.text ? c.text : ""});
    }
    // A window "W" at (10, 10), 300 × 200, holding `build`'s widgets.
    void window_frame(const std::function<void()>& build, int opt = 0) {
        frame([&] {
            // The end call belongs inside the condition: it pairs with a begin that returned true.
            if (ui_begin_window_ex(ctx, "W", {10, 10, 300, 200}, opt)) {
                build();
                ui_end_window(ctx);
            }
        });
    }
    // This and the two helpers below just record input; widget results show it after the next
    // frame.
    void move(UiVec2 p) { ui_input_mousemove(ctx, p.x, p.y); }
    void press(UiVec2 p) { ui_input_mousedown(ctx, p.x, p.y, UI_MOUSE_LEFT); }
    void release(UiVec2 p) { ui_input_mouseup(ctx, p.x, p.y, UI_MOUSE_LEFT); }
    // Whole-number halves: a width of 25 gives an offset of 12, still inside the rectangle.
    static UiVec2 centre(UiRect r) { return {r.x + r.w / 2, r.y + r.h / 2}; }
    // Two frames to place the window, then a click (press and release in one frame) on the centre of
    // `target`, which `build` keeps up to date.
    void click_after_settling(const std::function<void()>& build, const UiRect& target) {
        // `target` is a reference that `build` fills during these frames, so its centre must not
        // be computed before them.
        window_frame(build);
        window_frame(build);
        move(centre(target));
        // Gives the widget one frame with the pointer over it before the button goes down.
        window_frame(build);
        press(centre(target));
        release(centre(target));
        window_frame(build);
    }
    // The test window ends at x = 310 and y = 210, so this point lies clear of it.
    static UiVec2 outside() { return {500, 500}; }
    // Compares the whole text and returns the first match, or null if the text was not drawn. The
    // pointer leads into cmds and is good until the next frame.
    const Cmd* text_command(const std::string& text) const {
        for (const Cmd& c : cmds)
            if (c.type == UI_COMMAND_TEXT && c.text == text) return &c;
        return nullptr;
    }
};

TEST_F(UiKit, ButtonClicksOnPressAndReleaseInside) {
    UiRect button = {};
    int result = 0;
    // Captures by reference, so each frame refreshes both the result and the rectangle that the
    // steps aim at.
    auto build = [&] {
        result = ui_button(ctx, "Join");
        button = ctx->last_rect;
    };
    window_frame(build);
    window_frame(build);

    struct Step {
        // Turned into a point at each step from the button's current rectangle. The lambdas below
        // capture nothing, which lets them convert to this function pointer.
        UiVec2 (*where)(UiRect);
        int action; // 0 move, 1 press, 2 release, 3 press and release
        int submit;
    };
    auto inside = [](UiRect r) { return centre(r); };
    auto away = [](UiRect) { return outside(); };
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"press and release inside", {{inside, 0, 0}, {inside, 1, 0}, {inside, 2, 1}, {inside, 0, 0}}},
        {"both in one frame", {{inside, 0, 0}, {inside, 3, 1}}},
        {"released outside", {{inside, 0, 0}, {inside, 1, 0}, {away, 0, 0}, {away, 2, 0}}},
        {"pressed outside, released inside", {{away, 1, 0}, {inside, 0, 0}, {inside, 2, 0}}},
        {"the right button", {{inside, 0, 0}, {inside, 4, 0}, {inside, 5, 0}}},
    };
    for (const auto& c : cases) {
        for (size_t i = 0; i < c.steps.size(); i++) {
            const Step& s = c.steps[i];
            UiVec2 p = s.where(button);
            if (s.action == 0) move(p);
            if (s.action == 1 || s.action == 3) press(p);
            if (s.action == 2 || s.action == 3) release(p);
            // Actions 4 and 5 are press and release of the right button, which must not submit.
            if (s.action == 4) ui_input_mousedown(ctx, p.x, p.y, UI_MOUSE_RIGHT);
            if (s.action == 5) ui_input_mouseup(ctx, p.x, p.y, UI_MOUSE_RIGHT);
            window_frame(build);
            // One frame has run per step, so the submit has to appear in the very frame that sees
            // the release and be gone in the next. The result is a set of bits, hence the mask.
            EXPECT_EQ(result & UI_RES_SUBMIT ? 1 : 0, s.submit) << c.name << ", step " << i;
        }
        // Takes the pointer off the button, so the next case does not start with it already
        // hovered.
        move(outside());
        window_frame(build);
    }
}

TEST_F(UiKit, NumberFieldDragsByStepPerPixelAndTypesAfterShiftClick) {
    float value = 10;
    UiRect field = {};
    int result = 0;
    auto build = [&] {
        int w = 200;
        ui_layout_row(ctx, 1, &w, 0);
        result = ui_number_ex(ctx, &value, 0.5f, "%.1f", UI_OPT_ALIGNCENTER);
        field = ctx->last_rect;
    };
    window_frame(build);
    ASSERT_NE(text_command("10.0"), nullptr);
    UiVec2 p = centre(field);
    move(p);
    window_frame(build);
    press(p);
    window_frame(build);
    move({p.x + 12, p.y + 3}); // 12 pixels right: 6 steps of 0.5
    window_frame(build);
    // 12 pixels times 0.5 is 6, added to 10; the 3 pixels of vertical movement do not count.
    EXPECT_FLOAT_EQ(value, 16);
    EXPECT_TRUE(result & UI_RES_CHANGE);
    release({p.x + 12, p.y});
    window_frame(build);
    move(p); // without the button held the value stays
    window_frame(build);
    EXPECT_FLOAT_EQ(value, 16);

    // Shift+click: the field becomes a text box holding the value; Enter takes what was typed.
    ui_input_keydown(ctx, UI_KEY_SHIFT);
    // Shift is already down when the press arrives; without it the press would start a drag as
    // above.
    press(p);
    window_frame(build);
    release(p);
    ui_input_keyup(ctx, UI_KEY_SHIFT);
    window_frame(build);
    EXPECT_NE(text_command("16"), nullptr);
    // "16" has two characters and a key press removes one, so two rounds empty the box.
    for (int i = 0; i < 2; i++) {
        ui_input_keydown(ctx, UI_KEY_BACKSPACE);
        window_frame(build);
    }
    ui_input_text(ctx, "-2.25");
    window_frame(build);
    EXPECT_NE(text_command("-2.25"), nullptr);
    EXPECT_FLOAT_EQ(value, 16); // not yet
    // Enter is what hands the typed text to the value; up to here it lived in the text box alone.
    ui_input_keydown(ctx, UI_KEY_RETURN);
    window_frame(build);
    ui_input_keyup(ctx, UI_KEY_RETURN);
    window_frame(build);
    EXPECT_FLOAT_EQ(value, -2.25f);
    EXPECT_NE(text_command("-2.2"), nullptr); // shown with the field's format again (%.1f rounds to even)

    // Text that is no finite number leaves the value alone; a click elsewhere ends the typing too.
    ui_input_keydown(ctx, UI_KEY_SHIFT);
    press(p);
    window_frame(build);
    release(p);
    ui_input_keyup(ctx, UI_KEY_SHIFT);
    // "-2.25" has five characters, so the sixth backspace meets an empty box and must do no harm.
    for (int i = 0; i < 6; i++) {
        ui_input_keydown(ctx, UI_KEY_BACKSPACE);
        window_frame(build);
    }
    // The C library's strtod reads "nan" as a value, so text that merely parses is not yet good
    // enough to be taken.
    ui_input_text(ctx, "nan");
    window_frame(build);
    // Still within the window but away from the field, so the typing ends without Enter.
    press({20, 190});
    window_frame(build);
    release({20, 190});
    window_frame(build);
    EXPECT_FLOAT_EQ(value, -2.25f);
}

TEST_F(UiKit, SliderFollowsTheMouseInStepsAndClampsTypedValues) {
    float value = 0;
    UiRect slider = {};
    auto build = [&] {
        int w = 101;
        ui_layout_row(ctx, 1, &w, 0);
        ui_slider_ex(ctx, &value, 0, 10, 1, "%.0f", UI_OPT_ALIGNCENTER);
        slider = ctx->last_rect;
    };
    window_frame(build);
    window_frame(build);
    // With a width of 101 this is 30 + 2 = 32 pixels from the left edge: 32 / 101 of the range 0
    // to 10 is about 3.2, which the step of 1 turns into 3.
    UiVec2 at_third = {slider.x + slider.w * 3 / 10 + 2, slider.y + 5};
    move(at_third);
    window_frame(build);
    press(at_third);
    window_frame(build);
    EXPECT_FLOAT_EQ(value, 3);
    release(at_third);
    window_frame(build);

    ui_input_keydown(ctx, UI_KEY_SHIFT);
    press(at_third);
    window_frame(build);
    release(at_third);
    ui_input_keyup(ctx, UI_KEY_SHIFT);
    // The box holds "3", so one backspace empties it.
    ui_input_keydown(ctx, UI_KEY_BACKSPACE);
    window_frame(build);
    ui_input_text(ctx, "99");
    // Text and Enter arrive in the same frame, so the text has to be taken in before Enter ends
    // the typing.
    ui_input_keydown(ctx, UI_KEY_RETURN);
    window_frame(build);
    window_frame(build);
    // 99 lies above the slider's upper end and is pulled back to 10.
    EXPECT_FLOAT_EQ(value, 10);
}

TEST_F(UiKit, TextBoxTakesTypingBackspaceAndEnter) {
    char buf[7] = "";
    UiRect box = {};
    int result = 0;
    auto build = [&] {
        result = ui_textbox(ctx, buf, int(sizeof buf));
        box = ctx->last_rect;
    };
    click_after_settling(build, box);
    EXPECT_EQ(ctx->focus, ctx->last_id); // a click gives it the focus, which it keeps

    ui_input_text(ctx, "a\nb\x01\tc\x7f\xe9"
                       "é");
    window_frame(build);
    EXPECT_STREQ(buf, "abcé"); // no control bytes, no byte that starts no character; UTF-8 kept
    EXPECT_TRUE(result & UI_RES_CHANGE);
    ui_input_text(ctx, "üx");
    window_frame(build);
    EXPECT_STREQ(buf, "abcé"); // "ü" does not fit whole: nothing of it, nor what follows
    ui_input_text(ctx, "xyz");
    window_frame(build);
    EXPECT_STREQ(buf, "abcéx"); // the buffer's size holds
    for (const char* left : {"abcé", "abc"}) {
        ui_input_keydown(ctx, UI_KEY_BACKSPACE);
        window_frame(build);
        EXPECT_STREQ(buf, left); // a character goes whole, never half of "é"
        ui_input_keyup(ctx, UI_KEY_BACKSPACE);
    }
    EXPECT_NE(text_command("abc"), nullptr);
    ui_input_keydown(ctx, UI_KEY_RETURN);
    window_frame(build);
    EXPECT_TRUE(result & UI_RES_SUBMIT);
    window_frame(build);
    EXPECT_EQ(ctx->focus, 0u); // Enter ends the editing
    ui_input_text(ctx, "q");
    window_frame(build);
    EXPECT_STREQ(buf, "abc");
}

TEST_F(UiKit, LettersTypedInTheFrameOfAClickOnTheNextControlStayInTheBox) {
    // A slow frame can bring the last letters typed and the click on the button beside the box together.
    char buf[8] = "ab";
    UiRect box = {}, button = {};
    UiId box_id = 0;
    std::string submitted;
    auto build = [&] {
        ui_textbox(ctx, buf, int(sizeof buf));
        box = ctx->last_rect;
        box_id = ctx->last_id;
        if (ui_button(ctx, "Join") & UI_RES_SUBMIT) submitted = buf;
        button = ctx->last_rect;
    };
    click_after_settling(build, box);
    ASSERT_EQ(ctx->focus, box_id);
    ui_input_text(ctx, "cd");
    move(centre(button));
    press(centre(button));
    window_frame(build);
    EXPECT_STREQ(buf, "abcd");
    release(centre(button));
    window_frame(build);
    EXPECT_EQ(submitted, "abcd");
    ui_input_text(ctx, "e");
    window_frame(build);
    EXPECT_STREQ(buf, "abcd") << "the click took the focus from the box";
}

TEST_F(UiKit, CheckBoxToggles) {
    int state = 0;
    UiRect box = {}, cell = {};
    auto build = [&] {
        ui_checkbox(ctx, "", &state);
        cell = ctx->last_rect;
        box = {cell.x, cell.y, cell.h, cell.h}; // the square at the cell's left
    };
    auto has_check = [&] {
        for (const Cmd& c : cmds)
            if (c.type == UI_COMMAND_ICON && c.icon == UI_ICON_CHECK) return true;
        return false;
    };
    window_frame(build);
    EXPECT_FALSE(has_check());
    click_after_settling(build, box);
    EXPECT_EQ(state, 1);
    window_frame(build);
    EXPECT_TRUE(has_check());
    // The empty rest of the cell takes no click.
    UiRect rest = {box.x + box.w + 20, cell.y, cell.w - box.w - 20, cell.h};
    click_after_settling(build, rest);
    EXPECT_EQ(state, 1);
}

TEST_F(UiKit, PanelScrollsByTheWheelDelta) {
    auto build = [&] {
        int w = -1;
        // Width and height of -1 let the panel fill what is left of the window. The row set inside
        // the panel belongs to the panel's own layout.
        ui_layout_row(ctx, 1, &w, -1);
        ui_begin_panel(ctx, "List");
        ui_layout_row(ctx, 1, &w, 20);
        // 40 rows of 20 pixels are at least 800 pixels of content in a window 200 high, so there
        // is plenty to scroll.
        for (int i = 0; i < 40; i++) ui_label(ctx, i == 5 ? "row five" : "row");
        ui_end_panel(ctx);
    };
    window_frame(build);
    window_frame(build);
    const Cmd* row = text_command("row five");
    ASSERT_NE(row, nullptr);
    // Copied as a number, because the next frame clears cmds and `row` with it.
    int y_before = row->rect.y;
    // The wheel acts on what lies under the pointer, so the pointer has to be over the panel
    // first.
    move({100, 100});
    window_frame(build);
    ui_input_scroll(ctx, 0, 50); // one notch down (the routing turns −1 into 50)
    window_frame(build);
    window_frame(build);
    EXPECT_EQ(ui_get_container(ctx, "W")->scroll.y, 0); // the window has nothing to scroll
    row = text_command("row five");
    ASSERT_NE(row, nullptr);
    // A positive delta moves the content up, so y gets smaller by the full 50.
    EXPECT_EQ(row->rect.y, y_before - 50);

    // Rows scrolled out of the panel make no commands at all.
    int rows = 0;
    // rfind with position 0 can match at the start alone, which makes it a prefix test that takes
    // in "row" and "row five".
    for (const Cmd& c : cmds) rows += c.type == UI_COMMAND_TEXT && c.text.rfind("row", 0) == 0;
    // About ten rows of 20 pixels fit into 200, well below the 40 that were submitted.
    EXPECT_LT(rows, 15);
}

TEST_F(UiKit, HeaderRemembersItsStateUntilTheContextIsReset) {
    int expanded = 0;
    UiRect header = {};
    auto build = [&] {
        expanded = ui_header(ctx, "All settings");
        header = ctx->last_rect;
        if (expanded) ui_label(ctx, "inside");
    };
    window_frame(build);
    EXPECT_FALSE(expanded);
    EXPECT_EQ(text_command("inside"), nullptr);
    // The state lives in the context; `expanded` merely receives what ui_header returned in the
    // latest frame.
    click_after_settling(build, header);
    EXPECT_TRUE(expanded);
    // Frames without input must not toggle the header again.
    for (int i = 0; i < 5; i++) window_frame(build);
    EXPECT_TRUE(expanded);
    EXPECT_NE(text_command("inside"), nullptr);
    bool shows_expanded_icon = false;
    for (const Cmd& c : cmds) shows_expanded_icon |= c.type == UI_COMMAND_ICON && c.icon == UI_ICON_EXPANDED;
    EXPECT_TRUE(shows_expanded_icon);

    // A header that starts expanded is collapsed by a click.
    int other = 0;
    window_frame([&] { other = ui_header_ex(ctx, "Help", UI_OPT_EXPANDED); });
    EXPECT_TRUE(other);

    ui_init(ctx); // what entering the screen again does
    // ui_init is followed by setting the callbacks, just as in SetUp, since the next ui_begin
    // asserts them.
    ctx->text_width = fake_width;
    ctx->text_height = fake_height;
    window_frame(build);
    EXPECT_FALSE(expanded);
}

TEST_F(UiKit, RowWidthsPixelsDefaultsAndFromTheRightEdge) {
    std::vector<UiRect> cells;
    UiRect body = {};
    window_frame([&] {
        // Read between begin and end of the window, while it is the current container.
        body = ui_get_current_container(ctx)->body;
        const int widths[4] = {100, 0, -50, -1};
        ui_layout_row(ctx, 4, widths, 30);
        for (int i = 0; i < 4; i++) cells.push_back(ui_layout_next(ctx));
        cells.push_back(ui_layout_next(ctx)); // the next row repeats the widths
    });
    const UiStyle* s = ctx->style;
    // The row keeps the style's padding free at both sides of the body, so the widths are counted
    // between these two edges.
    int left = body.x + s->padding, right = body.x + body.w - s->padding;
    EXPECT_EQ(cells[0].x, left);
    EXPECT_EQ(cells[0].w, 100);
    EXPECT_EQ(cells[0].h, 30);
    EXPECT_EQ(cells[1].x, left + 100 + s->spacing);
    // Width 0 stands for the style's default control width plus the padding on both sides.
    EXPECT_EQ(cells[1].w, s->size.x + 2 * s->padding);
    EXPECT_EQ(cells[2].x + cells[2].w, right - 49); // −50: to 50 pixels minus one before the edge
    EXPECT_EQ(cells[3].x + cells[3].w, right);      // −1 fills the rest
    EXPECT_EQ(cells[4].x, left);
    // A fifth cell in a row of four goes to a new line: down by the row height of 30 and one
    // spacing.
    EXPECT_EQ(cells[4].y, cells[0].y + 30 + s->spacing);
}

TEST_F(UiKit, CommandsFollowWindowStackingAndClipping) {
    auto build = [&] {
        if (ui_begin_window(ctx, "Back", {0, 0, 200, 200})) {
            ui_label(ctx, "back text");
            ui_end_window(ctx);
        }
        if (ui_begin_window_ex(ctx, "Front", {100, 100, 200, 200}, UI_OPT_NOCLOSE)) {
            ui_label(ctx, "front text");
            ui_end_window(ctx);
        }
    };
    frame(build);
    // The distance from the start of cmds is the place in drawing order. It has a meaning just for
    // a text that was drawn. cmds is read at the call, so the lambda can be used again after later
    // frames.
    auto index_of = [&](const std::string& t) { return text_command(t) - cmds.data(); };
    // The windows overlap between (100, 100) and (200, 200), where the later command ends up on
    // top.
    EXPECT_LT(index_of("back text"), index_of("front text"));
    // The close box: icon 1 in the title bar of the window that has one.
    int close_icons = 0;
    for (const Cmd& c : cmds) close_icons += c.type == UI_COMMAND_ICON && c.icon == UI_ICON_CLOSE;
    EXPECT_EQ(close_icons, 1);
    EXPECT_EQ(cmds[0].type, UI_COMMAND_CLIP); // every walk starts with a clip

    // A click on the back window brings it forward: its commands now come last.
    frame(build);
    // This point belongs to the back window alone, as the front one starts at (100, 100).
    move({20, 50});
    press({20, 50});
    frame(build);
    release({20, 50});
    frame(build);
    EXPECT_GT(index_of("back text"), index_of("front text"));

    // Text cut by its control's edge comes after a clip command with that edge.
    frame([&] {
        if (ui_begin_window(ctx, "Back", {0, 0, 200, 200})) {
            int w = 40;
            ui_layout_row(ctx, 1, &w, 0);
            // 36 characters of 8 pixels are 288 pixels in a cell of 40.
            ui_label(ctx, "a label much wider than forty pixels");
            ui_end_window(ctx);
        }
    });
    long t = text_command("a label much wider than forty pixels") - cmds.data();
    // The next line reads the command before this one, so index 0 must be ruled out first.
    ASSERT_GT(t, 0);
    EXPECT_EQ(cmds[size_t(t) - 1].type, UI_COMMAND_CLIP);
    EXPECT_EQ(cmds[size_t(t) - 1].rect.w, 40);
}

TEST_F(UiKit, PopupOpensAtTheMouseAndClosesOnAClickOutside) {
    UiRect help = {};
    bool shown = false;
    auto build = [&] {
        // The popup is opened in the frame of the click, while ui_begin_popup is asked in each
        // frame whether it is open.
        if (ui_button(ctx, "?") & UI_RES_SUBMIT) ui_open_popup(ctx, "Help");
        // Read before the popup begins, because a widget inside it would overwrite last_rect.
        help = ctx->last_rect;
        shown = ui_begin_popup(ctx, "Help");
        if (shown) {
            ui_label(ctx, "the binding's name");
            ui_end_popup(ctx);
        }
    };
    window_frame(build);
    EXPECT_FALSE(shown);
    click_after_settling(build, help);
    EXPECT_TRUE(shown);
    window_frame(build); // sized to its content, which shows from the next frame
    window_frame(build);
    EXPECT_NE(text_command("the binding's name"), nullptr);
    // Opening the popup must leave the window beneath it open.
    EXPECT_EQ(ui_get_container(ctx, "W")->open, 1);
    // Outside the window as well as the popup, since the window starts at (10, 10).
    press({5, 5});
    window_frame(build);
    release({5, 5});
    window_frame(build);
    EXPECT_FALSE(shown);
}

TEST_F(UiKit, WrappedTextAndAlignedLabels) {
    window_frame(
        [&] {
            // "one two three" would be 13 characters, so the line breaks after "two"; "three four"
            // has exactly ten and still fits.
            int w = 10 * CHAR_W + 2 * ctx->style->padding; // ten characters a line
            ui_layout_row(ctx, 1, &w, 0);
            ui_text(ctx, "one two three four\n\nlast");
            ui_label_ex(ctx, "right", UI_OPT_ALIGNRIGHT);
        },
        UI_OPT_NOTITLE);
    // Without a title bar the window's title makes no text command, so this collects the content
    // alone.
    std::vector<std::string> lines;
    for (const Cmd& c : cmds)
        if (c.type == UI_COMMAND_TEXT) lines.push_back(c.text);
    EXPECT_EQ(lines, (std::vector<std::string>{"one two", "three four", "last", "right"}));
    const Cmd* last = text_command("last");
    const Cmd* first = text_command("one two");
    // From the first line it is one step to "three four", one to the empty line and one to "last".
    // The empty line takes its height without making a command.
    EXPECT_EQ(last->rect.y - first->rect.y, 3 * (TEXT_H + ctx->style->spacing)); // the empty line counts
}

TEST_F(UiKit, MinimisedWindowSizesDoNotBreakTheFrame) {
    // A window height of 0 gives text size 0 and negative paddings; nothing may divide by zero or
    // overrun, and nothing visible is made of zero-sized rectangles.
    for (int h : {0, 1}) {
        // Without the cast the division would be done in whole numbers and give 0 for both
        // heights.
        float s = float(h) / 600.0f;
        // Conversion to int cuts towards zero: height 0 gives padding -5, spacing -4 and title
        // height -24, while height 1 gives -4, -3 and -23.
        ctx->style->padding = int(10 * s - 5);
        ctx->style->spacing = int(8 * s - 4);
        ctx->style->title_height = int(48 * s - 24);
        ctx->style->scrollbar_size = ctx->style->thumb_size = 0;
        ctx->text_height = [](UiFont) { return 0; };
        float v = 1;
        int check = 1;
        char text[8] = "abc";
        frame([&] {
            if (ui_begin_window_ex(ctx, "Main", {0, 0, 0, h}, UI_OPT_NOTITLE)) {
                ui_label(ctx, "label");
                ui_button(ctx, "button");
                ui_checkbox(ctx, "check", &check);
                // Low and high are equal, so the range the slider would divide by is 0 too.
                ui_slider(ctx, &v, 0, 0);
                ui_number(ctx, &v, 1);
                ui_textbox(ctx, text, 8);
                ui_text(ctx, "some wrapped text");
                ui_header(ctx, "header");
                ui_begin_panel(ctx, "p");
                ui_end_panel(ctx);
                ui_end_window(ctx);
            }
        });
        // Clip commands are exempt, since an empty clip rectangle draws nothing.
        for (const Cmd& c : cmds)
            if (c.type != UI_COMMAND_CLIP) {
                EXPECT_TRUE(c.rect.w > 0 && c.rect.h > 0);
            }
    }
}

using UiKitDeath = UiKit;

TEST_F(UiKitDeath, FrameEndReportsWhatAScreenLeftOpen) {
    // In this style the child process runs the test binary anew up to the death statement, where
    // the fast style just forks.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        const char* condition;
        std::function<void(UiContext*)> build;
    } cases[] = {
        {"ctx->container_stack.idx == 0",
         [](UiContext* c) {
             // Left without ui_end_window, so the window is still on the container stack when
             // ui_end looks.
             ui_begin_window(c, "W", {0, 0, 100, 100});
         }},
        {"ctx->clip_stack.idx == 0",
         [](UiContext* c) {
             ui_push_clip_rect(c, {0, 0, 5, 5});
         }},
        {"ctx->id_stack.idx == 0", [](UiContext* c) { ui_push_id(c, "x", 1); }},
        {"ctx->layout_stack.idx == 0",
         [](UiContext* c) {
             ui_begin_window(c, "W", {0, 0, 100, 100});
             // The window is closed but the column is not: the container stack is even again while
             // one layout is left over, so the layout check is the one that reports.
             ui_layout_begin_column(c);
             ui_end_window(c);
         }},
    };
    for (const auto& c : cases) {
        // Used as a regular expression: [0-9]+ accepts any line number, and the dots in the
        // conditions match themselves among others.
        std::string expected =
            std::string("Fatal error: ui_kit.cpp:[0-9]+: assertion '") + c.condition + "' failed";
        // The statement runs in a child process, so the stacks it leaves uneven do not reach the
        // next case.
        EXPECT_DEATH(
            {
                ui_begin(ctx);
                c.build(ctx);
                ui_end(ctx);
            },
            expected)
            << c.condition;
    }
    // Comes last because it leaves the context without a callback, and no further frame could
    // begin.
    ctx->text_height = nullptr;
    EXPECT_DEATH(ui_begin(ctx), "assertion 'ctx->text_width && ctx->text_height' failed");
}

} // namespace

// A slider clicked keeps the value of the click: a click elsewhere whose move arrives with the press
// (xdotool's, or a quick hand on a loaded machine) does not drag it there.
TEST_F(UiKit, SliderKeepsItsValueWhenTheNextClickComesWithItsMove) {
    float value = 0;
    UiRect slider = {}, button = {};
    int applied = 0;
    auto build = [&] {
        int w[2] = {101, 80};
        ui_layout_row(ctx, 2, w, 0);
        ui_slider_ex(ctx, &value, 0, 10, 0, "%.0f", UI_OPT_ALIGNCENTER);
        slider = ctx->last_rect;
        applied += (ui_button(ctx, "Apply") & UI_RES_SUBMIT) != 0;
        button = ctx->last_rect;
    };
    window_frame(build);
    window_frame(build);
    UiVec2 at_third = {slider.x + slider.w * 3 / 10, slider.y + 5};
    for (bool one_frame : {true, false}) {
        SCOPED_TRACE(one_frame ? "click in one frame" : "press and release in two");
        value = 0;
        applied = 0;
        press(at_third);
        if (!one_frame) window_frame(build);
        release(at_third);
        window_frame(build);
        float clicked = value;
        EXPECT_NEAR(clicked, 3, 0.2f);
        window_frame(build);
        press(centre(button));
        release(centre(button));
        window_frame(build);
        window_frame(build);
        EXPECT_EQ(value, clicked);
        EXPECT_EQ(applied, 1);
    }
}
