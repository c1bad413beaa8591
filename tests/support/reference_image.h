// SPDX-License-Identifier: GPL-3.0-or-later
// reference_image.h -- comparing a rendered frame with a committed reference picture
#pragma once

#include <gtest/gtest.h>
#include <lodepng.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

/// Compares an RGBA frame (top row first) with `dir`/`name`.png: a channel may be off by 8, and 0.3 % of
/// the pixels may be off by more (rasteriser differences along edges). With GRAVELWING_WRITE_REFERENCES
/// set it rewrites the picture instead; a frame that differs is written to the test's temporary folder.
inline void expect_matches_reference(const std::vector<uint8_t>& img, int width, int height,
                                     const std::string& dir, const char* name) {
    std::string path = dir + name + ".png";
    if (getenv("GRAVELWING_WRITE_REFERENCES")) {
        ASSERT_EQ(lodepng_encode32_file(path.c_str(), img.data(), unsigned(width), unsigned(height)), 0u);
        return;
    }
    unsigned char* ref = nullptr;
    unsigned rw = 0, rh = 0;
    ASSERT_EQ(lodepng_decode32_file(&ref, &rw, &rh, path.c_str()), 0u) << path;
    ASSERT_EQ(rw, unsigned(width));
    ASSERT_EQ(rh, unsigned(height));
    int off = 0;
    for (size_t i = 0; i < img.size(); i += 4)
        for (int c = 0; c < 3; c++)
            if (abs(int(img[i + c]) - int(ref[i + c])) > 8) {
                off++;
                break;
            }
    free(ref);
    std::string actual = std::string(testing::TempDir()) + name + ".png";
    int allowed = width * height * 3 / 1000;
    if (off > allowed) lodepng_encode32_file(actual.c_str(), img.data(), unsigned(width), unsigned(height));
    EXPECT_LE(off, allowed) << name << ": " << off << " pixels differ; this frame: " << actual;
}
