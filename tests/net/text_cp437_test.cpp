// The text encoding of the wire: code page 437 to and from UTF-8.
#include "sim/text_cp437.h"

#include <gtest/gtest.h>

#include <string>

TEST(TextCp437, EveryByteAboveAsciiIsOneCharacterBothWays) {
    for (int byte = 0x80; byte <= 0xFF; byte++) {
        uint32_t c = cp437_decode(uint8_t(byte));
        EXPECT_GE(c, 0xA0u) << byte;
        EXPECT_EQ(cp437_encode(c), byte) << byte;
    }
    for (int byte = 0; byte < 0x80; byte++) EXPECT_EQ(cp437_decode(uint8_t(byte)), uint32_t(byte));
}

TEST(TextCp437, Utf8InDropsWhatThePageLacksAndWhatIsMalformed) {
    struct Case {
        const char* utf8;
        const char* cp437;
    };
    const Case cases[] = {
        {"grüße ä ö", "gr\x81\xE1"
                      "e \x84 \x94"},
        {"Jürgen", "J\x81rgen"},
        {"дом", ""},   // Cyrillic: not on the page, never "4><"
        {"aŁb", "ab"}, // never the low byte's letter
        {"€ ½ ░ █", " \xAB \xB0 \xDB"},
        {"a\xC3", "a"}, // cut in the middle of a character
        {"a\x80\xBF"
         "b",
         "ab"},               // stray continuation bytes
        {"\xC1\x81", ""},     // an overlong 'A'
        {"\xE0\x81\x81", ""}, // an overlong 'A' in three bytes
        {"a\xF0\x9F\x98\x80z", "az"},
    };
    for (const Case& c : cases) {
        char out[64];
        size_t n = cp437_from_utf8(c.utf8, out, sizeof out);
        EXPECT_EQ(std::string(out, n), c.cp437) << c.utf8;
    }
    // The output is cut at its size, terminated.
    char small[4];
    EXPECT_EQ(cp437_from_utf8("äöüß", small, sizeof small), 3u);
    EXPECT_EQ(std::string(small), "\x84\x94\x81");
}

TEST(TextCp437, Utf8OutNeverSplitsACharacter) {
    char out[64];
    cp437_to_utf8("gr\x81\xE1"
                  "e \xDB\x7F",
                  out, sizeof out);
    EXPECT_STREQ(out, "grüße █\x7F"); // control bytes stay as they are, for the log's own rules
    // "ä" takes two bytes, "█" three: what does not fit whole is left out.
    char small[6];
    EXPECT_EQ(cp437_to_utf8("a\x84\xDB", small, sizeof small), 3u);
    EXPECT_STREQ(small, "aä");
    EXPECT_EQ(cp437_to_utf8("abc", small, 0), 0u);
}
