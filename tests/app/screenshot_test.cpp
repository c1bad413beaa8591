// The screenshot's pixel order: OpenGL reads bottom-up, the PNG is written top row first and opaque.
#include "app/screenshot.h"

#include <gtest/gtest.h>

TEST(Screenshot, FlipsRowsAndMakesEveryPixelOpaque) {
    // Three rows of two pixels as read from the framebuffer: row 0 is the bottom of the window.
    const uint8_t read[3 * 2 * 4] = {
        1, 1, 1, 0,  2, 2, 2, 10,  // bottom
        3, 3, 3, 20, 4, 4, 4, 30,  // middle
        5, 5, 5, 40, 6, 6, 6, 255, // top
    };
    std::vector<uint8_t> image = screenshot_flip_opaque(read, 2, 3);
    ASSERT_EQ(image.size(), sizeof read);
    const uint8_t expected[3 * 2 * 4] = {
        5, 5, 5, 255, 6, 6, 6, 255, 3, 3, 3, 255, 4, 4, 4, 255, 1, 1, 1, 255, 2, 2, 2, 255,
    };
    for (size_t i = 0; i < sizeof expected; i++) EXPECT_EQ(image[i], expected[i]) << i;
}
