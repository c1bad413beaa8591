// SPDX-License-Identifier: GPL-3.0-or-later
// The browser screen's rules that need no window: which version documents mean a newer client.
#include "ui/hud_serverlist.h"

#include <gtest/gtest.h>

#include <string>

TEST(BrowserVersion, OnlyTheExactBodyIsThisVersion) {
    using namespace std::string_literals;
    struct Case {
        std::string body;
        bool other;
    } cases[] = {
        {"v0.1.5", false}, {"v0.1.5\n", true},  {"v0.1.5\r\n", true},
        {" v0.1.5", true}, {"v0.1.50", true},   {"v0.1.", true},
        {"", true},        {"v0.1.5\0"s, true}, {"<html>v0.1.5</html>", true},
    };
    for (const Case& c : cases) EXPECT_EQ(browser_is_other_version(c.body), c.other) << c.body;
}
