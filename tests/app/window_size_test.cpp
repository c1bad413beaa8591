// SPDX-License-Identifier: GPL-3.0-or-later
// Window sizes from config.ini fitted to what the display can open.
#include "app/window.h"

#include <gtest/gtest.h>

TEST(WindowSize, FittedBetweenOneAndTheLargestMode) {
    struct Case {
        int width, height, max_width, max_height;
        int fitted_width, fitted_height;
        bool changed;
    } cases[] = {
        {800, 600, 1920, 1080, 800, 600, false},
        {-800, 600, 1920, 1080, 800, 600, true},
        {1024, 0, 1920, 1080, 800, 600, true},
        {2147483647, 2147483647, 1920, 1080, 1920, 1080, true},
        {2560, 600, 1920, 1080, 1920, 600, true},
        {5000, 5000, 0, 0, 5000, 5000, false}, // no monitor known: only the lower bound
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        int w = c.width, h = c.height;
        EXPECT_EQ(window_size_fit(&w, &h, c.max_width, c.max_height), c.changed);
        EXPECT_EQ(w, c.fitted_width);
        EXPECT_EQ(h, c.fitted_height);
    }
}
