// SPDX-License-Identifier: GPL-3.0-or-later
// Base64 both ways: the padding forms, whitespace, and text that is not Base64.
#include "web/base64.h"

#include <gtest/gtest.h>

#include <string>

TEST(Base64, RoundTripsAndKnownTexts) {
    // The last row gives its length, because a plain literal would end at the zero byte. Its bytes
    // ff fe 00 split into the six-bit values 63, 63, 56 and 0, hence "//4A" without padding.
    struct Case {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
        {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\xff\xfe\x00", 3), "//4A"},
    };
    for (const Case& c : cases) {
        const auto* data = reinterpret_cast<const uint8_t*>(c.bytes.data());
        EXPECT_EQ(base64_encode(data, c.bytes.size()), c.text);
        std::vector<uint8_t> out;
        ASSERT_TRUE(base64_decode(c.text, &out)) << c.text;
        EXPECT_EQ(std::string(out.begin(), out.end()), c.bytes);
    }
    std::vector<uint8_t> out;
    EXPECT_TRUE(base64_decode("Zm9v\r\nYg==\n", &out)); // line breaks as mail and PEM write them
    EXPECT_EQ(std::string(out.begin(), out.end()), "foob");
}

TEST(Base64, MalformedTextFails) {
    for (const char* text :
         {"Zm9", "Zm9vY", "Zg=", "Z===", "====", "Zg==Zg==", "Zm9v!", "Zm=v", "data:image/png"}) {
        // Starts with one byte in it, so the emptiness check below shows that a failed decode
        // clears the caller's vector and leaves neither old contents nor a half-decoded prefix.
        std::vector<uint8_t> out = {1};
        EXPECT_FALSE(base64_decode(text, &out)) << text;
        EXPECT_TRUE(out.empty()) << text;
    }
}
