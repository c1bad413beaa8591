// SPDX-License-Identifier: GPL-3.0-or-later
// ui.cpp -- the UI back end: contexts, input-free text measuring, style metrics, drawing the commands
#include "ui/ui.h"

#include "core/clock.h"
#include "core/config.h"
#include "core/log.h"
#include "gfx/font.h"
#include "gfx/texture.h"
#include "sim/text_cp437.h"
#include "ui/hud.h"

#include <GL/glew.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

// Joins the UI library to the game's fonts, textures and OpenGL. ui_frame runs a screen: it fits
// the style to the window height, lets the screen's draw_2d build its interface between ui_begin
// and ui_end, then has the resulting commands drawn. ui_text_size is set along with the style
// metrics and read by both measuring and drawing, so text fits the boxes laid out for it. UI
// rectangles count y down from the window's top, and the drawing code flips them to OpenGL's
// bottom-left origin.
int ui_text_size = 16;

namespace {

// The flag sheet: 14 columns of 9/128 and rows of 3/64 in texture coordinates; the cell at column 0,
// row 20 means "no country".
constexpr float FLAG_W = 0.0703125f, FLAG_H = 0.046875f;
constexpr int FLAG_COLUMNS = 14, FLAG_ROWS = 21;
constexpr int ICON_NO_COUNTRY = 63, ICON_FIRST_FLAG = 64;

} // namespace

namespace {

// The kit's texts are UTF-8 (the settings, the lists, what is typed); the fonts draw code page 437, one
// byte a character, with '?' for what the page lacks.
struct ShownText {
    char page[512];
    ShownText(const char* text, int len) { // len <= 0: up to the zero
        cp437_from_utf8_n(text, len > 0 ? size_t(len) : strlen(text), page, sizeof page, '?');
    }
};

} // namespace

int ui_text_width(UiFont, const char* text, int len) {
    return int(ceilf(font_width(ShownText(text, len).page, float(ui_text_size)))); // len <= 0: the whole text
}

int ui_text_height(UiFont) {
    return ui_text_size;
}

UiContext* ui_context_create() {
    auto* ctx = static_cast<UiContext*>(gw_malloc(sizeof(UiContext)));
    ui_reset(ctx);
    return ctx;
}

void ui_reset(UiContext* ctx) {
    // Has to come first: in a context fresh from ui_context_create the style pointer used below
    // isn't set before this.
    ui_init(ctx);
    ctx->text_width = ui_text_width;
    ctx->text_height = ui_text_height;
    ctx->style->colors[UI_COLOR_BUTTONHOVER] = {95, 95, 70, 255};
    ctx->style->colors[UI_COLOR_PANELBG] = {10, 10, 10, 192};
    ctx->style->colors[UI_COLOR_SCROLLTHUMB] = {128, 128, 128, 255};
}

void ui_style_metrics(UiStyle* style, int window_height) {
    // At height 600 the text is 16, padding 5 and title 24; at 1200 they are 32, 15 and 72. The
    // subtracted constants make padding, spacing and title grow faster than the window.
    float s = float(window_height) / 600.0f;
    ui_text_size = int(lroundf(s * 16.0f));
    style->padding = int(10 * s - 5);
    style->spacing = int(8 * s - 4);
    style->title_height = int(48 * s - 24);
    style->scrollbar_size = int(12 * s);
    style->thumb_size = int(8 * s);
}

void ui_frame(Hud* screen, float scale_x, float scale_y) {
    UiContext* ctx = screen->ui;
    if (!ctx) {
        if (screen->draw_2d) screen->draw_2d(nullptr, scale_x, scale_y);
        return;
    }
    int height = settings.yres;
    // Before ui_begin, so layout, measuring and drawing share one text size within the frame.
    ui_style_metrics(ctx->style, height);
    ui_begin(ctx);
    if (screen->draw_2d) screen->draw_2d(ctx, scale_x, scale_y);
    ui_end(ctx);
    ui_render_commands(ctx, screen, height);
}

void ui_draw_background() {
    float w = float(settings.xres), h = float(settings.yres), t = window_time();
    glColor3f(0.5f, 0.5f, 0.5f);
    // The picture repeats each 512 pixels, and the growing offset makes it drift: it has moved by
    // one whole repeat when t has grown by 32.
    texture_draw_region(&tex_ui_bg, 0, h, w, h, t / 32, t / 32, w / 512, h / 512);
}

UiIconDraw ui_icon_draw(const Hud* screen, int icon, UiRect r, int window_height) {
    float x = float(r.x), y = float(window_height - r.y), s = float(r.w < r.h ? r.w : r.h);
    if (icon >= ICON_NO_COUNTRY) {
        // A flag keeps its 3 : 2 shape, vertically centred in the square of the smaller side. Ids past
        // the sheet show "no country" rather than whatever lies beyond it.
        long k = long(icon) - ICON_FIRST_FLAG;
        float u = 0, v = 20 * FLAG_H;
        // Icon 80 gives k = 16, so column 2, row 1. Icon 63 gives -1 and icon 344 gives 280, the
        // first past 14 * 20 flags; both keep the "no country" cell.
        if (k >= 0 && k < long(FLAG_COLUMNS) * (FLAG_ROWS - 1)) {
            u = float(k % FLAG_COLUMNS) * FLAG_W;
            v = float(k / FLAG_COLUMNS) * FLAG_H;
        }
        // For s = 30 the flag is about 20 high and starts about 5 below the top, leaving 5
        // beneath.
        return {&tex_ui_flags, x, y - 0.167f * s, s, 0.667f * s, u, v, FLAG_W, FLAG_H};
    }
    uint8_t square = 0;
    const Texture* texture = screen && screen->icon_texture ? screen->icon_texture(icon, &square) : nullptr;
    if (!texture) return {};
    if (square) return {texture, x, y, s, s, 0, 0, 1, 1};
    return {texture, x, y, float(r.w), float(r.h), 0, 0, 1, 1};
}

void ui_render_commands(UiContext* ctx, const Hud* screen, int window_height) {
    const float text_size = float(ui_text_size);
    glDisable(GL_TEXTURE_2D); // rectangles are untextured, whatever the screen drew before
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_SCISSOR_TEST);
    UiCommand cmd;
    while (ui_next_command(ctx, &cmd)) {
        const UiRect& r = cmd.rect;
        switch (cmd.type) {
        case UI_COMMAND_CLIP:
            glScissor(r.x, window_height - r.y - r.h, r.w > 0 ? r.w : 0, r.h > 0 ? r.h : 0);
            break;
        case UI_COMMAND_RECT:
            glColor4ub(cmd.color.r, cmd.color.g, cmd.color.b, cmd.color.a);
            draw_quad(float(r.x), float(window_height - r.y), float(r.w), float(r.h));
            break;
        case UI_COMMAND_TEXT:
            glColor4ub(cmd.color.r, cmd.color.g, cmd.color.b, cmd.color.a);
            font_render(ShownText(cmd.text, -1).page, float(r.x), float(window_height - r.y), text_size);
            glEnable(GL_BLEND); // text drawing leaves it off
            break;
        case UI_COMMAND_ICON: {
            glColor4ub(cmd.color.r, cmd.color.g, cmd.color.b, cmd.color.a);
            UiIconDraw d = ui_icon_draw(screen, cmd.icon, r, window_height);
            if (d.texture && d.texture->gl_name)
                texture_draw_region(d.texture, d.x, d.y, d.w, d.h, d.u, d.v, d.du, d.dv);
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            break;
        }
        default:
            break;
        }
    }
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
}
