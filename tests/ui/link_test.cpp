// SPDX-License-Identifier: GPL-3.0-or-later
// Which links the browser hands to the desktop's URL handler.
#include "ui/link.h"

#include <gtest/gtest.h>

#include <string>

TEST(Link, OnlyPlainWebAddressesAreOpened) {
    struct Case {
        // A std::string because two rows are joined at run time.
        std::string url;
        bool safe;
    } cases[] = {
        {"http://127.0.0.1:32880/gw/download/", true},
        {"https://example.org/news?id=3&x=%20", true},
        {"http://h", true},
        {"http://" + std::string(LINK_MAX - 7, 'a'), true},
        {"http://" + std::string(200, 'a'), false}, // 200 bytes
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"HTTP://example.org/", false},
        {"ftp://example.org/", false},
        {"oru://127.0.0.1:32887", false},
        {"http://", false},
        {"http:///etc/passwd", false},
        {"http://example.org/a b", false},
        {"http://example.org/\nsecond line", false},
        {"http://example.org/\ttab", false},
        {"http://example.org/\x7f", false},
        {"http://ex\xc3\xa4mple.org/", false},
        {"--help", false},
        {"", false},
    };
    // EXPECT lets the remaining rows run after a mismatch; the printed address tells which row
    // failed.
    for (const Case& c : cases) EXPECT_EQ(link_is_safe(c.url), c.safe) << c.url;
}

// Both addresses are refused in the table above, one for its scheme, one for its space; link_open
// must report that by returning false.
TEST(Link, RefusedLinksAreNotStarted) {
    EXPECT_FALSE(link_open("file:///etc/passwd"));
    EXPECT_FALSE(link_open("http://example.org/a b"));
}
