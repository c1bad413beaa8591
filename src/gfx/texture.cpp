// SPDX-License-Identifier: GPL-3.0-or-later
// texture.cpp -- loading, generating and uploading the texture set, and the 2D quad helpers
#include "gfx/texture.h"

#include "core/file.h"
#include "core/log.h"
#include "sim/weapon_table.h"

#include <GL/glew.h>
#include <lodepng.h>

#include <cstdlib>
#include <cstring>

// Keeps the client's 2D textures as globals, brings each from a PNG or generated pixels to an
// OpenGL name, and draws rectangles with them. Loading keeps one order: get RGBA pixels, fit them
// to the driver's size rules, then upload. texture_init does this for the whole set and
// texture_release_all undoes it, both with an OpenGL context current. Before loading the globals
// are zero, so a record has no GL name and no pixels. The drawing helpers either set and clear the
// texture state themselves or leave it all to the caller.
Texture tex_splash, tex_health, tex_block, tex_grenade;
Texture tex_ammo[WEAPON_COUNT];
Texture tex_gun[WEAPON_COUNT];
Texture tex_white, tex_target, tex_indicator, tex_player, tex_medical, tex_intel, tex_command, tex_tracer;
Texture tex_ui_wait, tex_ui_join, tex_ui_reload, tex_ui_bg, tex_ui_input, tex_ui_box_empty, tex_ui_box_check,
    tex_ui_collapsed, tex_ui_expanded, tex_ui_flags, tex_ui_alert;
Texture tex_palette, tex_map_overview, tex_fog_gradient, tex_blank;

namespace {

struct TextureFile {
    Texture* texture;
    const char* path;
    // Applied by texture_init after loading, because upload always sets nearest filtering.
    bool linear;
};

// Load order of the image files.
const TextureFile TEXTURE_FILES[] = {
    {&tex_splash, "png/splash.png", false},
    {&tex_health, "png/health.png", false},
    {&tex_block, "png/block.png", false},
    {&tex_grenade, "png/grenade.png", false},
    {&tex_white, "png/white.png", false},
    {&tex_target, "png/target.png", false},
    {&tex_indicator, "png/indicator.png", false},
    {&tex_player, "png/player.png", false},
    {&tex_medical, "png/medical.png", false},
    {&tex_intel, "png/intel.png", false},
    {&tex_command, "png/command.png", false},
    {&tex_tracer, "png/tracer.png", false},
    {&tex_ui_wait, "png/ui/wait.png", true},
    {&tex_ui_join, "png/ui/join.png", false},
    {&tex_ui_reload, "png/ui/reload.png", false},
    {&tex_ui_bg, "png/ui/bg.png", false},
    {&tex_ui_input, "png/ui/input.png", false},
    {&tex_ui_box_empty, "png/ui/box_empty.png", false},
    {&tex_ui_box_check, "png/ui/box_check.png", false},
    {&tex_ui_collapsed, "png/ui/collapsed.png", false},
    {&tex_ui_expanded, "png/ui/expanded.png", false},
    {&tex_ui_flags, "png/ui/flags.png", true},
    {&tex_ui_alert, "png/ui/alert.png", true},
};

// Uploads the texture's pixels (or reserves storage when it has none) with nearest filtering and
// repeat wrap, then unbinds.
void upload(Texture* texture) {
    glBindTexture(GL_TEXTURE_2D, texture->gl_name);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, texture->width, texture->height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 texture->pixels);
    // OpenGL's default minification filter expects mipmaps. Only level 0 is uploaded, so without
    // this line the texture would be incomplete and not sample properly.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glBindTexture(GL_TEXTURE_2D, 0);
}

// Both arrays of six two-component vertices, drawn as one triangle list.
void draw_arrays(const float positions[12], const float coords[12]) {
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    // These are client memory pointers read during glDrawArrays, so the callers' stack arrays live
    // long enough. A buffer bound to GL_ARRAY_BUFFER would turn them into offsets.
    glVertexPointer(2, GL_FLOAT, 0, positions);
    glTexCoordPointer(2, GL_FLOAT, 0, coords);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

void textured_begin(const Texture* texture) {
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glBindTexture(GL_TEXTURE_2D, texture->gl_name);
}

// Switches blending and texturing off outright instead of restoring earlier values, so a caller
// that had them on must enable them again.
void textured_end() {
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
}

} // namespace

void texture_set_linear(uint32_t gl_name) {
    glBindTexture(GL_TEXTURE_2D, gl_name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void texture_resize_pow2(Texture* texture, int min_limit) {
    // Without pixels there is nothing to resample, so the recorded size stays as given.
    if (!texture->pixels) return;
    GLint driver_max = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &driver_max);
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    // A null extension string counts as no support, which leads to power-of-two sizes.
    bool npot = extensions && strstr(extensions, "ARB_texture_non_power_of_two");
    texture_resize_for_driver(texture, min_limit, driver_max, npot);
}

void texture_load_png(Texture* texture, const char* path) {
    size_t length = 0;
    char* data = file_load(path, &length);
    bool decoded = texture_decode_png(texture, reinterpret_cast<const uint8_t*>(data), length);
    free(data);
    // The record is untouched here, so a texture that was empty keeps GL name 0.
    if (!decoded) return;
    // Must precede upload, which reads the width, height and pixels that the resize may replace.
    // The limit of 0 leaves the driver's maximum as the only bound.
    texture_resize_pow2(texture, 0);
    glGenTextures(1, &texture->gl_name);
    upload(texture);
}

// The buffer must come from the malloc family, since it is later released with free. The resize
// may already free it and put another in its place, so callers should use texture->pixels
// afterwards and not their own pointer.
void texture_from_pixels(Texture* texture, int width, int height, uint8_t* pixels) {
    glGenTextures(1, &texture->gl_name);
    texture->width = width;
    texture->height = height;
    texture->pixels = pixels;
    // A texture made in memory keeps at least its own size, whatever the driver's maximum.
    texture_resize_pow2(texture, width > height ? width : height);
    upload(texture);
}

// Running this again without texture_release_all in between would overwrite the names and pixel
// pointers and leak both.
void texture_init() {
    for (const TextureFile& file : TEXTURE_FILES) {
        texture_load_png(file.texture, file.path);
        if (file.linear) texture_set_linear(file.texture->gl_name);
    }
    for (int w = 0; w < WEAPON_COUNT; w++) {
        texture_load_png(&tex_ammo[w], weapon_info[w].ammo);
        texture_load_png(&tex_gun[w], weapon_info[w].sight);
    }

    texture_from_pixels(&tex_palette, TEXTURE_PALETTE_SIZE, TEXTURE_PALETTE_SIZE, texture_palette_image());
    // With null pixels this only reserves storage; the texels are undefined until something writes
    // them.
    texture_from_pixels(&tex_map_overview, TEXTURE_OVERVIEW_SIZE, TEXTURE_OVERVIEW_SIZE, nullptr);
    texture_from_pixels(&tex_fog_gradient, TEXTURE_FOG_SIZE, TEXTURE_FOG_SIZE, texture_fog_gradient_image());
    texture_set_linear(tex_fog_gradient.gl_name);
    texture_from_pixels(&tex_blank, 1, 1, static_cast<uint8_t*>(gw_calloc(1, 4)));
}

void texture_release(Texture* texture) {
    // A record without a GL name makes no OpenGL call. Clearing the record below means a second
    // release finds name 0 and null pixels, and does nothing.
    if (texture->gl_name) glDeleteTextures(1, &texture->gl_name);
    free(texture->pixels);
    *texture = Texture{};
}

// Walks the same file table and weapon arrays as texture_init. A generated texture added there
// must also join the list below, or it is never released.
void texture_release_all() {
    for (const TextureFile& file : TEXTURE_FILES) texture_release(file.texture);
    for (int w = 0; w < WEAPON_COUNT; w++) {
        texture_release(&tex_ammo[w]);
        texture_release(&tex_gun[w]);
    }
    for (Texture* texture : {&tex_palette, &tex_map_overview, &tex_fog_gradient, &tex_blank})
        texture_release(texture);
}

void texture_draw(const Texture* texture, float x, float y, float w, float h) {
    texture_draw_region(texture, x, y, w, h, 0, 0, 1, 1);
}

// The region is given in fractions of the image: u = 0.25 with du = 0.5 shows its middle half
// across the width. Values outside 0..1 repeat the image, as upload sets repeat wrap.
void texture_draw_region(const Texture* texture, float x, float y, float w, float h, float u, float v,
                         float du, float dv) {
    float positions[12], coords[12];
    texture_quad_vertices(x, y, w, h, u, v, du, dv, positions, coords);
    textured_begin(texture);
    draw_arrays(positions, coords);
    textured_end();
}

void texture_draw_rotated(const Texture* texture, float x, float y, float w, float h, float angle) {
    float positions[12], coords[12];
    texture_rotated_vertices(x, y, w, h, angle, positions, coords);
    textured_begin(texture);
    draw_arrays(positions, coords);
    textured_end();
}

// The bound texture, blending and texturing stay as the caller set them. With texturing disabled
// the coordinates have no effect and the quad is filled with the current colour.
void draw_quad(float x, float y, float w, float h) {
    float positions[12], coords[12];
    texture_quad_vertices(x, y, w, h, 0, 0, 1, 1, positions, coords);
    draw_arrays(positions, coords);
}

void draw_quad_rotated(float x, float y, float w, float h, float angle) {
    float positions[12], coords[12];
    texture_rotated_vertices(x, y, w, h, angle, positions, coords);
    draw_arrays(positions, coords);
}
