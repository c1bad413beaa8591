// reference_image.h -- compares a drawn frame with a reference picture, or rewrites the picture
#pragma once

#include <gtest/gtest.h>
#include <lodepng.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

/// With GRAVELWING_WRITE_REFERENCES set, writes `image` (RGBA rows, top first) to `path`. Otherwise
/// expects it to match the picture there: a channel may be off by 8, and 0.3 % of the pixels may be off
/// by more (rasteriser differences along edges). A mismatching frame is saved in the test's temporary
/// folder under `name` for a look.
inline void expect_matches_reference(const std::vector<uint8_t>& image, int width, int height,
                                     const std::string& path, const std::string& name) {
    if (getenv("GRAVELWING_WRITE_REFERENCES")) {
        ASSERT_EQ(lodepng_encode32_file(path.c_str(), image.data(), unsigned(width), unsigned(height)), 0u);
        return;
    }
    unsigned char* ref = nullptr;
    unsigned rw = 0, rh = 0;
    ASSERT_EQ(lodepng_decode32_file(&ref, &rw, &rh, path.c_str()), 0u) << path;
    ASSERT_EQ(rw, unsigned(width));
    ASSERT_EQ(rh, unsigned(height));
    int off = 0;
    for (size_t i = 0; i < image.size(); i += 4)
        for (int c = 0; c < 3; c++)
            if (abs(int(image[i + c]) - int(ref[i + c])) > 8) {
                off++;
                break;
            }
    free(ref);
    std::string actual = std::string(testing::TempDir()) + name + ".png";
    int allowed = width * height * 3 / 1000;
    if (off > allowed) lodepng_encode32_file(actual.c_str(), image.data(), unsigned(width), unsigned(height));
    EXPECT_LE(off, allowed) << name << ": " << off << " pixels differ; this frame: " << actual;
}
