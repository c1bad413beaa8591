// SPDX-License-Identifier: GPL-3.0-or-later
// texture_image.cpp -- the pixel work of the texture module: palette, fog gradient, driver fitting
#include "gfx/texture.h"

#include "core/log.h"

#include <lodepng.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

// Does the textures' work in memory, without OpenGL: decoding PNGs, generating the palette and fog
// images, resampling, and computing quad corners. Images are RGBA, four bytes per pixel, with rows
// stored one after another without padding. Decoding fills a Texture record;
// texture_resize_for_driver then picks a size and has texture_resample produce it, swapping the
// record's buffer. The generators return new buffers that the caller owns.
bool texture_decode_png(Texture* texture, const uint8_t* data, size_t length) {
    // The header says how large the picture is before anything is allocated for it.
    unsigned width = 0, height = 0;
    LodePNGState state;
    lodepng_state_init(&state);
    unsigned error = lodepng_inspect(&width, &height, &state, data, length);
    lodepng_state_cleanup(&state);
    if (!error && (width > TEXTURE_IMAGE_MAX || height > TEXTURE_IMAGE_MAX)) {
        log_warn("Could not load texture: %ux%u is larger than %dx%d", width, height, TEXTURE_IMAGE_MAX,
                 TEXTURE_IMAGE_MAX);
        return false;
    }
    unsigned char* pixels = nullptr;
    // Skipped when the header was already bad, so the first error is the one logged and pixels is
    // still null for the free below.
    if (!error) error = lodepng_decode32(&pixels, &width, &height, data, length);
    if (error) {
        free(pixels);
        log_warn("Could not load texture (%u): %s", error, lodepng_error_text(error));
        return false;
    }
    // The record is written only on success; a failed decode leaves its old contents alone.
    texture->pixels = pixels;
    texture->width = int32_t(width);
    texture->height = int32_t(height);
    return true;
}

uint32_t palette_color(int column, int row) {
    static const int BASE[8][3] = {{15, 15, 15}, {31, 0, 0},  {31, 15, 0}, {31, 31, 0},
                                   {0, 31, 0},   {0, 31, 31}, {0, 0, 31},  {31, 0, 31}};
    int a = column;
    uint32_t color = 0;
    for (int ch = 0; ch < 3; ch++) {
        // The mask wraps rows outside 0..7 round; the column is not masked and must be 0..7.
        int c = BASE[row & 7][ch];
        // The light half lifts empty channels too, so that light red is pink instead of red.
        int v = c > 0 ? c + 2 * a * (c + 1) : (a >= 4 ? 64 * a - 225 : 0);
        // A full channel passes 255 from column 4 on: 31 + 8 * 32 = 287. Unclamped, the extra bit
        // would spill into the next channel. An empty channel runs from 31 in column 4 to 223 in
        // column 7.
        if (v > 255) v = 255;
        color |= uint32_t(v) << (8 * ch);
    }
    return color;
}

uint8_t* texture_palette_image() {
    constexpr int S = TEXTURE_PALETTE_SIZE;
    uint8_t* pixels = static_cast<uint8_t*>(gw_calloc(S * S, 4));
    for (int r = 0; r < 8; r++) {
        for (int c = 0; c < 8; c++) {
            uint32_t color = palette_color(c, r);
            // Stopping at 6 of 8 leaves a two-pixel gap right of and below each square,
            // transparent from the zeroed buffer. Column 7 covers x = 56..61.
            for (int y = 8 * r; y < 8 * r + 6; y++) {
                for (int x = 8 * c; x < 8 * c + 6; x++) {
                    uint8_t* p = pixels + 4 * (y * S + x);
                    p[0] = uint8_t(color), p[1] = uint8_t(color >> 8), p[2] = uint8_t(color >> 16),
                    p[3] = 255;
                }
            }
        }
    }
    return pixels;
}

uint8_t* texture_fog_gradient_image() {
    constexpr int S = TEXTURE_FOG_SIZE;
    uint8_t* pixels = static_cast<uint8_t*>(malloc(size_t(S) * S * 4));
    if (!pixels) log_alloc_failure(__func__, __LINE__);
    for (int i = 0; i < S; i++) {
        for (int k = 0; k < S; k++) {
            float d = sqrtf(float((i - 256) * (i - 256) + (k - 256) * (k - 256)));
            // Works out as d * 255 / 256: distance 128 gives 127.5, stored as 127, and 256 gives
            // exactly 255. The corners lie about 362 away and exceed a byte, hence the white
            // branch.
            float g = d / 512.0f * 2.0f * 255.0f;
            uint8_t* p = pixels + 4 * (i * S + k);
            if (g < 255.0f) {
                p[0] = p[1] = p[2] = uint8_t(int(g));
                p[3] = 255;
            } else {
                memset(p, 255, 4);
            }
        }
    }
    return pixels;
}

void texture_resample(const uint8_t* src, int src_w, int src_h, uint8_t* dst, int dst_w, int dst_h) {
    const long last = long(src_w) * src_h - 1;
    for (int r = 0; r < dst_h; r++) {
        // Maps the target row back to a source position. Going from 2 rows to 4, row 1 lands on
        // 0.5 and mixes source rows 0 and 1 equally.
        float sy = float(r) / float(dst_h) * float(src_h);
        int y0 = int(floorf(sy));
        float fy = sy - float(y0);
        for (int c = 0; c < dst_w; c++) {
            float sx = float(c) / float(dst_w) * float(src_w);
            int x0 = int(floorf(sx));
            float fx = sx - float(x0);
            // Neighbours are addressed linearly: the right one of a row's last pixel is the next row's
            // first, and anything past the image reads its last pixel.
            long i = long(y0) * src_w + x0;
            long idx[4] = {i, i + 1, i + src_w, i + src_w + 1}; // p00, p10, p01, p11
            for (long& n : idx)
                if (n > last) n = last;
            const uint8_t* p00 = src + 4 * idx[0];
            const uint8_t* p10 = src + 4 * idx[1];
            const uint8_t* p01 = src + 4 * idx[2];
            const uint8_t* p11 = src + 4 * idx[3];
            uint8_t* out = dst + 4 * (long(r) * dst_w + c);
            for (int ch = 0; ch < 4; ch++) {
                float v = (1 - fy) * (1 - fx) * p00[ch] + (1 - fy) * fx * p10[ch] + fy * fx * p11[ch] +
                          fy * (1 - fx) * p01[ch];
                // The four weights add up to 1, so the value stays within a byte; the fraction is
                // cut off, not rounded. Alpha is blended just like the colours.
                out[ch] = uint8_t(int(v));
            }
        }
    }
}

// Smallest power of two not below side, capped at limit: 300 becomes 512, or 256 when the limit is
// 256. Sizes of 1 or less give 1.
static int next_pow2_clamped(int side, int limit) {
    if (side <= 1) return 1;
    int p = 1;
    while (p < side && p < (1 << 30)) p <<= 1;
    return p < limit ? p : limit;
}

bool texture_resize_for_driver(Texture* texture, int min_limit, int driver_max, bool non_power_of_two) {
    if (!texture->pixels) return false;
    // min_limit wins over a smaller driver maximum, which lets a caller keep its picture from
    // being shrunk.
    int limit = driver_max > min_limit ? driver_max : min_limit;
    int w = texture->width, h = texture->height;
    int nw, nh;
    if (non_power_of_two) {
        if (w <= limit && h <= limit) return false;
        // Each side is cut on its own, so proportions can change: 600 × 300 with limit 512 becomes
        // 512 × 300 here, and 512 × 512 in the power-of-two branch. Coordinates 0..1 still span
        // the whole picture.
        nw = w < limit ? w : limit;
        nh = h < limit ? h : limit;
    } else {
        nw = next_pow2_clamped(w, limit);
        nh = next_pow2_clamped(h, limit);
    }
    if (nw == w && nh == h) return false;
    log_info("texture original: %i:%i now: %i:%i limit: %i", w, h, nw, nh, limit);
    uint8_t* resized = static_cast<uint8_t*>(malloc(size_t(nw) * size_t(nh) * 4));
    if (!resized) log_alloc_failure(__func__, __LINE__);
    texture_resample(texture->pixels, w, h, resized, nw, nh);
    // Only now may the old pixels go, since the resampling reads them. This frees the caller's
    // buffer, so other pointers to it become invalid.
    free(texture->pixels);
    texture->pixels = resized;
    texture->width = nw;
    texture->height = nh;
    return true;
}

void texture_quad_vertices(float x, float y, float w, float h, float u, float v, float du, float dv,
                           float positions[12], float coords[12]) {
    // Order is top left, bottom left, bottom right, then top left, bottom right, top right. y
    // falls while v rises, because image rows run downwards: the corner (x + w, y - h) gets (u +
    // du, v + dv).
    const float p[12] = {x, y, x, y - h, x + w, y - h, x, y, x + w, y - h, x + w, y};
    const float t[12] = {u, v, u, v + dv, u + du, v + dv, u, v, u + du, v + dv, u + du, v};
    memcpy(positions, p, sizeof p);
    memcpy(coords, t, sizeof t);
}

void texture_rotated_vertices(float x, float y, float w, float h, float angle, float positions[12],
                              float coords[12]) {
    const float corners[6][2] = {{-w / 2, h / 2}, {-w / 2, -h / 2}, {w / 2, -h / 2},
                                 {-w / 2, h / 2}, {w / 2, -h / 2},  {w / 2, h / 2}};
    const float t[12] = {0, 0, 0, 1, 1, 1, 0, 0, 1, 1, 1, 0};
    float s = sinf(angle), c = cosf(angle);
    for (int i = 0; i < 6; i++) {
        // Corners are relative to the centre, so they turn about it before x and y move them into
        // place. For a 4 × 2 quad at a quarter turn, corner (-2, 1) goes to (-1, -2).
        positions[2 * i] = corners[i][0] * c - corners[i][1] * s + x;
        positions[2 * i + 1] = corners[i][0] * s + corners[i][1] * c + y;
    }
    memcpy(coords, t, sizeof t);
}
