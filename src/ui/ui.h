// SPDX-License-Identifier: GPL-3.0-or-later
// ui.h -- the UI back end: the menu screens' contexts, text measured with our fonts, the style scaled
// to the window, and the kit's commands drawn with OpenGL
#pragma once

#include "ui/ui_kit.h"

struct Hud;
struct Texture;

/// The UI's text size in pixels, round(window height / 600 × 16); written before every UI frame.
extern int ui_text_size;

/// The kit's text callbacks: ceil(font_width) at ui_text_size of the first len bytes (len ≤ 0: all of
/// the zero-terminated text), and ui_text_size. The font argument is not used.
int ui_text_width(UiFont font, const char* text, int len);
int ui_text_height(UiFont font);

/// One context for a menu screen, allocated once for the process and already reset.
UiContext* ui_context_create();

/// A fresh context for a screen's entry: all of it zeroed, the kit's default style and frame drawing,
/// our text measuring, and the menus' button-hover, panel and scroll-thumb colours.
void ui_reset(UiContext* ctx);

/// Sets ui_text_size and the style values that follow the window height (padding, spacing, title
/// height, scroll bar and thumb sizes); the rest of the style is left alone.
void ui_style_metrics(UiStyle* style, int window_height);

/// The screen's draw_2d; with a UI context it runs inside a UI frame whose commands are then drawn.
void ui_frame(Hud* screen, float scale_x, float scale_y);

/// The menus' background: the tiled image, grey, drifting diagonally by one tile every 32 seconds.
void ui_draw_background();

/// How one icon command is drawn: texture_draw_region's arguments (top-left corner, y up), or no
/// texture when nothing is drawn.
struct UiIconDraw {
    const Texture* texture;
    float x, y, w, h;
    float u, v, du, dv;
};
UiIconDraw ui_icon_draw(const Hud* screen, int icon, UiRect rect, int window_height);

/// Draws a finished frame's commands (after ui_end) with scissor, blending, text and icons.
void ui_render_commands(UiContext* ctx, const Hud* screen, int window_height);
