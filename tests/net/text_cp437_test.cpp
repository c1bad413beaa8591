// SPDX-License-Identifier: GPL-3.0-or-later
// The text encoding of the wire: code page 437 to and from UTF-8.
#include "sim/text_cp437.h"

#include <gtest/gtest.h>

#include <cstring>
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

TEST(TextCp437, ShownTextMarksWhatThePageLacks) {
    char out[32];
    EXPECT_EQ(cp437_from_utf8_n("aŁé\xC3", 6, out, sizeof out, '?'), 4u);
    EXPECT_STREQ(out, "a?\x82?"); // a cut character is marked too
    // Only `length` bytes are read, and never past the zero.
    EXPECT_EQ(cp437_from_utf8_n("éa", 2, out, sizeof out, '?'), 1u);
    EXPECT_STREQ(out, "\x82");
    EXPECT_EQ(cp437_from_utf8_n("a", 40, out, sizeof out, '?'), 1u);
}

TEST(TextCp437, Utf8CharactersOneAtATime) {
    for (uint32_t c : {0x41u, 0xE9u, 0x7FFu, 0x800u, 0x2592u, 0xFFFDu, 0x10000u, 0x1F600u, 0x10FFFFu}) {
        char bytes[5];
        size_t n = utf8_encode(c, bytes);
        ASSERT_GT(n, 0u) << c;
        uint32_t back;
        EXPECT_EQ(utf8_decode(bytes, n, &back), n) << c;
        EXPECT_EQ(back, c);
    }
    char bytes[5];
    EXPECT_EQ(utf8_encode(0xDC00, bytes), 0u); // UTF-16 halves and values past the last are none
    EXPECT_EQ(utf8_encode(0x110000, bytes), 0u);
    uint32_t c;
    EXPECT_EQ(utf8_decode("\xE2\x96", 2, &c), 2u); // cut by the length
    EXPECT_EQ(c, UTF8_MALFORMED);
    EXPECT_EQ(utf8_decode("\xE2"
                          "a",
                          2, &c),
              1u);                                     // the 'a' is a character of its own
    EXPECT_EQ(utf8_decode("\xED\xA0\x80", 3, &c), 3u); // an encoded UTF-16 half
    EXPECT_EQ(c, UTF8_MALFORMED);
    EXPECT_EQ(utf8_prefix("Grüße", 3), 4u);
    EXPECT_EQ(utf8_prefix("ab", 5), 2u);
}

TEST(TextCp437, PlayerNamesKeepWhatTheWireCanCarry) {
    struct Case {
        const char* text;
        const char* clean;
    } cases[] = {
        {"Kestrel", "Kestrel"},
        {"  Zoë Grüße  ", "Zoë Grüße"},
        {"a very long player name", "a very long pla"}, // 15 characters
        {"ééééééééééééééééé", "ééééééééééééééé"},       // 15 characters, 30 bytes
        {"Tab\there\n", "Tabhere"},
        {"Łukasz", "ukasz"}, // not on the page: dropped, never its low byte
        {"дом", ""},
        {"a\xC3", "a"},             // a cut character
        {"\xC2\xA0x\xC2\xA0", "x"}, // a no-break space is not kept
        {"\x01\x7F", ""},
        {"a  b", "a  b"},
    };
    for (const Case& c : cases) {
        char out[PLAYER_NAME_UTF8_SIZE];
        size_t n = player_name_clean(c.text, out, sizeof out);
        EXPECT_STREQ(out, c.clean) << c.text;
        EXPECT_EQ(n, strlen(c.clean));
        char page[32];
        EXPECT_LE(cp437_from_utf8(out, page, sizeof page), PLAYER_NAME_MAX);
    }
    // A small room keeps whole characters only.
    char small[4];
    player_name_clean("aéé", small, sizeof small);
    EXPECT_STREQ(small, "aé");
}
