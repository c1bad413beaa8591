// SPDX-License-Identifier: GPL-3.0-or-later
// The user's gamepad mapping file read at start-up: a good one is taken, a bad or foreign one is a warning
// (its lines never reach the window system, so its own mappings stay), a missing one says nothing.
#include "app/window.h"
#include "core/file.h"
#include "core/log.h"

#include "support/log_capture.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

std::string load_logged(const std::string& path) {
    return log_captured([&] { window_load_gamepad_mappings(path.c_str()); });
}

TEST(GamepadMappingFile, GoodBadForeignAndMissingFiles) {
    ASSERT_TRUE(glfwInit());
    char dir[] = "/tmp/gravelwing-pads-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string path = std::string(dir) + "/gamecontrollerdb.txt";
    const std::string id = "0300000012340000abcd000010010000";
    const struct {
        const char* name;
        std::string content;
        const char* expected;
    } cases[] = {
        {"two of ours",
         "# ours\n" + id + ",Pad One,a:b0,b:b1,platform:Linux,\n" + id.substr(0, 31) +
             "1,Pad Two,a:b0,platform:Linux,\n",
         "2 gamepad mappings from"},
        {"one good line among bad ones", id + ",Pad,a:b0,platform:Linux,\nnonsense\n",
         "left out 1 line without a gamepad mapping"},
        {"text that is no mapping", "[client]\nname = x\n", "holds no gamepad mapping"},
        {"a picture", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "holds no gamepad mapping"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(file_write(path.c_str(), c.content.data(), c.content.size()));
        std::string log = load_logged(path);
        EXPECT_NE(log.find(c.expected), std::string::npos) << log;
    }
    unlink(path.c_str());
    EXPECT_EQ(load_logged(path), ""); // no file: nothing to say
    rmdir(dir);
    glfwTerminate();
}

} // namespace
