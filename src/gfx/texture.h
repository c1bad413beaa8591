// SPDX-License-Identifier: GPL-3.0-or-later
// texture.h -- the client's 2D images as OpenGL textures, the default palette and the 2D quad helpers
#pragma once

#include "sim/weapon_table.h"
#include <cstddef>

#include <cstdint>

/// One image known to OpenGL. `pixels` is RGBA, rows top to bottom, kept after the upload; may be null.
struct Texture {
    int32_t width;
    int32_t height;
    uint32_t gl_name; // 0 while no texture exists
    uint8_t* pixels;
};

// The texture set, created once by texture_init, process lifetime. Arrays are indexed by weapon
// number, from the weapon table's pictures.
extern Texture tex_splash, tex_health, tex_block, tex_grenade;
extern Texture tex_ammo[WEAPON_COUNT];
extern Texture tex_gun[WEAPON_COUNT];
extern Texture tex_white, tex_target, tex_indicator, tex_player, tex_medical, tex_intel, tex_command,
    tex_tracer;
extern Texture tex_ui_wait, tex_ui_join, tex_ui_reload, tex_ui_bg, tex_ui_input, tex_ui_box_empty,
    tex_ui_box_check, tex_ui_collapsed, tex_ui_expanded, tex_ui_flags, tex_ui_alert;
extern Texture tex_palette;      // 64 × 64, the 8 × 8 default colours
extern Texture tex_map_overview; // 512 × 512, one texel per map column, written by the chunk pipeline
extern Texture tex_fog_gradient; // 512 × 512, black centre to white at radius 256
extern Texture tex_blank;        // 1 × 1, all bytes 0

constexpr int TEXTURE_PALETTE_SIZE = 64;
constexpr int TEXTURE_OVERVIEW_SIZE = 512;
constexpr int TEXTURE_FOG_SIZE = 512;

/// Loads every image of png/ and png/ui/ (a missing file is fatal), then builds the generated textures.
void texture_init();

/// Deletes the texture's GL name and frees its pixels; the record is left empty.
void texture_release(Texture* texture);

/// texture_release for everything texture_init made. For a program that closes its OpenGL context
/// and opens another (test programs): the names would mean nothing, or another texture, there.
void texture_release_all();

/// Fills `texture` from a PNG file. A file that cannot be read is fatal; one that cannot be decoded
/// logs a warning and leaves the texture without a GL name.
void texture_load_png(Texture* texture, const char* path);

/// Larger pictures are refused before they are decoded: no texture of the game comes near.
constexpr int TEXTURE_IMAGE_MAX = 8192;

/// Decodes a PNG file's bytes into `texture->pixels` (RGBA, malloc'd) with its size; false (logged)
/// for a damaged file or one beyond TEXTURE_IMAGE_MAX on a side. No GL work.
bool texture_decode_png(Texture* texture, const uint8_t* data, size_t length);

/// Creates a texture from an RGBA buffer (or none: undefined contents) and takes ownership of it.
void texture_from_pixels(Texture* texture, int width, int height, uint8_t* pixels);

/// Switches the texture to linear minification and magnification.
void texture_set_linear(uint32_t gl_name);

/// Fits `pixels` to the driver's size rules, never below `min_limit` on either side.
void texture_resize_pow2(Texture* texture, int min_limit);

/// The same rule with the driver's answers given: its maximum texture size and whether it takes
/// textures of any size. Returns true when the image was resampled.
bool texture_resize_for_driver(Texture* texture, int min_limit, int driver_max, bool non_power_of_two);

/// Bilinear resampling of an RGBA image, without a half-texel offset; source neighbours past the end of
/// the image read its last pixel.
void texture_resample(const uint8_t* src, int src_w, int src_h, uint8_t* dst, int dst_w, int dst_h);

/// Default palette cell (column 0..7 dark to light, row 0..7 hue): R | G << 8 | B << 16, alpha byte 0.
uint32_t palette_color(int column, int row);

/// The palette image: 6 × 6 opaque squares in 8 × 8 cells, the rest transparent. Caller frees.
uint8_t* texture_palette_image();

/// The fog gradient image: grey rising with the distance from the centre, white from radius 256.
/// Caller frees.
uint8_t* texture_fog_gradient_image();

// 2D drawing in window pixels, origin bottom left. All use the current colour; the texture forms
// leave blending and 2D texturing off afterwards.

/// The whole texture on the rectangle with top-left corner (x, y) reaching to (x + w, y − h).
void texture_draw(const Texture* texture, float x, float y, float w, float h);

/// The same rectangle showing the region (u, v) .. (u + du, v + dv); v = 0 is the image's top row.
void texture_draw_region(const Texture* texture, float x, float y, float w, float h, float u, float v,
                         float du, float dv);

/// A w × h rectangle centred on (x, y), turned counter-clockwise by `angle` radians.
void texture_draw_rotated(const Texture* texture, float x, float y, float w, float h, float angle);

/// The texture_draw rectangle with texture coordinates 0..1 and no state change.
void draw_quad(float x, float y, float w, float h);

/// The texture_draw_rotated rectangle without state change.
void draw_quad_rotated(float x, float y, float w, float h, float angle);

/// The six corners and texture coordinates of an axis-aligned quad, as two triangles.
void texture_quad_vertices(float x, float y, float w, float h, float u, float v, float du, float dv,
                           float positions[12], float coords[12]);

/// The six corners and texture coordinates of a rotated quad, as two triangles.
void texture_rotated_vertices(float x, float y, float w, float h, float angle, float positions[12],
                              float coords[12]);
