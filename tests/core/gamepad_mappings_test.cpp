// SPDX-License-Identifier: GPL-3.0-or-later
// The checks on a user's gamepad mapping file: which lines reach the window system.
#include "core/gamepad_mappings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string ID = "0300000012340000abcd000010010000";

TEST(GamepadMappings, OnlyLinesOfTheMappingFormPass) {
    const struct {
        std::string line;
        bool valid;
    } cases[] = {
        {ID + ",Test Pad,a:b0,b:b1,leftx:a0,lefty:+a1,righttrigger:a5~,dpup:h0.1,platform:Linux,", true},
        {ID + ",Name with spaces (2),a:b0", true},
        {ID + ",,a:b0", true}, // an empty name
        {ID.substr(1) + ",Short id,a:b0", false},
        {"0300000012340000abcd00001001000g,Not hex,a:b0", false},
        {ID + ",No pairs,", false},
        {ID + ",No pairs", false},
        {ID + ",Empty value,a:", false},
        {ID + ",Empty key,:b0", false},
        {ID + ",No colon,a", false},
        {ID + ",Empty pair,a:b0,,b:b1", false},
        {ID + ",Odd byte,a:b\x01", false},
        {ID + ",Long," + std::string(1000, 'x') + ":b0", false}, // the window system would cut it
        {"not a mapping at all", false},
    };
    for (const auto& c : cases) EXPECT_EQ(gamepad_mapping_valid(c.line), c.valid) << c.line;
}

TEST(GamepadMappings, AFileKeepsItsValidLinesAndCountsTheRest) {
    std::string text = "# pads of ours\r\n\n   \n" + ID + ",One,a:b0\r\n" + "garbage\n" + ID + ",Two,b:b1";
    GamepadMappings m = gamepad_mappings_filter(text);
    EXPECT_EQ(m.valid, 2);
    EXPECT_EQ(m.invalid, 1);
    EXPECT_EQ(m.lines, ID + ",One,a:b0\n" + ID + ",Two,b:b1\n");
    // Bytes of another kind of file: nothing passes.
    std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    m = gamepad_mappings_filter(png);
    EXPECT_EQ(m.valid, 0);
    EXPECT_GT(m.invalid, 0);
    EXPECT_TRUE(m.lines.empty());
    EXPECT_EQ(gamepad_mappings_filter("").valid, 0);
}

} // namespace
