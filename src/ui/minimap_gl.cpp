// SPDX-License-Identifier: GPL-3.0-or-later
// minimap_gl.cpp -- drawing the minimap and the large map inside the in-game HUD (main thread)
#include "ui/minimap.h"

#include "gfx/font.h"
#include "gfx/texture.h"
#include "ui/hud_ingame.h"

#include <GL/glew.h>

namespace {

void draw_item(const MinimapItem& item, void*) {
    glColor3fv(item.color);
    switch (item.kind) {
    case MINIMAP_ITEM_SQUARE:
        glBindTexture(GL_TEXTURE_2D, 0);
        draw_quad(item.x, item.y, item.size, item.size);
        break;
    case MINIMAP_ITEM_OVERVIEW:
        texture_draw_region(&tex_map_overview, item.x, item.y, item.size, item.size, item.u, item.v, item.du,
                            item.dv);
        break;
    case MINIMAP_ITEM_TEXT:
        font_face = item.face;
        font_render(item.text, item.x - font_width(item.text, item.size) / 2, item.y, item.size);
        font_face = 0;
        break;
    case MINIMAP_ITEM_ICON:
        if (item.texture) {
            texture_draw_rotated(item.texture, item.x, item.y, item.size, item.size, item.angle);
        } else {
            glBindTexture(GL_TEXTURE_2D, 0);
            draw_quad_rotated(item.x, item.y, item.size, item.size, item.angle);
        }
        break;
    }
}

} // namespace

void minimap_draw(float scale_x, float scale_y) {
    // The HUD's units are window / (800, 600), so the window width is 800 of them.
    minimap_plan(minimap_view_current(scale_x * 800, scale_y), draw_item, nullptr);
    glColor3f(1, 1, 1);
}
