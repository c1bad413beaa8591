// SPDX-License-Identifier: GPL-3.0-or-later
// The full-screen key on a real window: the primary monitor's mode, then back to the window's own size.
#include "app/window.h"
#include "core/config.h"
#include "game/actions.h"
#include "ui/hud.h"

#include "support/gl_context.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

namespace {

// Lets the window system deliver the resize; Xvfb answers within a few polls.
void settle(int want_w, int want_h) {
    for (int i = 0; i < 200 && (settings.xres != want_w || settings.yres != want_h); i++) {
        glfwWaitEventsTimeout(0.01);
    }
}

TEST(Fullscreen, KeySwitchesToTheMonitorAndBackToTheWindowsSize) {
    settings_defaults(&settings);
    ASSERT_TRUE(gl_context_open(1280, 720, true));
    settings.xres = 1280; // as config.ini gave it
    settings.yres = 720;
    window_register_callbacks(window);
    list_clear(&config_keys);
    config_key_register(action::fullscreen, GLFW_KEY_F11, "key_fullscreen", 0, "Fullscreen", "Interface");
    Hud screen = {};
    Hud* before = hud_current;
    hud_current = &screen;

    const GLFWvidmode* mode = glfwGetVideoMode(glfwGetPrimaryMonitor());
    ASSERT_NE(mode, nullptr);
    settings.fullscreen = 0;
    window_key_event(GLFW_KEY_F11, 0, GLFW_PRESS, 0);
    window_key_event(GLFW_KEY_F11, 0, GLFW_RELEASE, 0);
    EXPECT_EQ(settings.fullscreen, 1);
    EXPECT_EQ(glfwGetWindowMonitor(window), glfwGetPrimaryMonitor());
    settle(mode->width, mode->height);
    EXPECT_EQ(settings.xres, mode->width);
    EXPECT_EQ(settings.yres, mode->height);

    window_key_event(GLFW_KEY_F11, 0, GLFW_PRESS, 0);
    EXPECT_EQ(settings.fullscreen, 0);
    EXPECT_EQ(glfwGetWindowMonitor(window), nullptr);
    settle(1280, 720);
    // The size it had before, not the monitor's nor a fixed one; the framebuffer callback records it.
    EXPECT_EQ(settings.xres, 1280);
    EXPECT_EQ(settings.yres, 720);
    list_clear(&config_keys);
    hud_current = before; // `screen` ends with this test
    gl_context_close();
}

} // namespace
