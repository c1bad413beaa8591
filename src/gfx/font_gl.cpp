// SPDX-License-Identifier: GPL-3.0-or-later
// font_gl.cpp -- the fonts' OpenGL side: alpha textures and the one draw call per batch of glyphs
#include "gfx/font.h"

#include <GL/glew.h>

namespace {

// Needs a current OpenGL context. The zero start value matters because a failing glGet call leaves
// its output untouched.
int gl_max_texture_size() {
    GLint size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    return size;
}

// Uploads one byte per texel as alpha only, so with OpenGL's default modulate environment the
// glyph colour comes from the current colour.
uint32_t gl_create_texture(const uint8_t* alpha, int width, int height) {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // Rows are tightly packed bytes. With the default alignment of 4, a 6-texel row would be read
    // as 8 bytes and the picture would shear.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, width, height, 0, GL_ALPHA, GL_UNSIGNED_BYTE, alpha);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
    return name;
}

void gl_delete_texture(uint32_t gl_name) {
    GLuint name = gl_name;
    glDeleteTextures(1, &name);
}

void gl_draw(const BakedFont* font, const int16_t* positions, const int16_t* coords, int count) {
    // 16-bit texture coordinates count in 1/8192 of the texture.
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    // Coordinate 8192 maps to 1.0 and 4096 to 0.5, whatever the bitmap's size.
    glScalef(1.0f / 8192.0f, 1.0f / 8192.0f, 1.0f);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, font->gl_name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(2, GL_SHORT, 0, positions);
    glTexCoordPointer(2, GL_SHORT, 0, coords);
    // The arrays are read from client memory during this call, so the caller may refill them for
    // the next batch once it returns.
    glDrawArrays(GL_TRIANGLES, 0, count * 6);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisable(GL_BLEND);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    // The texture matrix must go back to identity, or the 0..1 coordinates of the 2D quads would
    // shrink to almost nothing.
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
}

} // namespace

// Initialised by position, so the entries must keep the field order of FontDriver.
FontDriver font_driver = {gl_max_texture_size, gl_create_texture, gl_delete_texture, gl_draw};

void font_render_shadowed(const char* text, float x, float y, float size) {
    GLfloat color[4];
    glGetFloatv(GL_CURRENT_COLOR, color);
    // A dark copy one pixel right and down, then the text on top: a shadow, a fifth of the fill
    // cost of a full ring of four copies.
    glColor4f(0, 0, 0, color[3] * 0.85f);
    font_render(text, x + 1, y - 1, size);
    glColor4fv(color);
    font_render(text, x, y, size);
}
