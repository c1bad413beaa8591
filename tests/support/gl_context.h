// SPDX-License-Identifier: GPL-3.0-or-later
// gl_context.h -- one window with an OpenGL context for a test program, and pixel read-back helpers
#pragma once

#include "app/window.h"
#include "core/config.h"
#include "gfx/font.h"
#include "gfx/texture.h"
#include "render/model.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cstdint>
#include <vector>

/// Opens the process's `window` at width × height with the client's context hints and makes it current.
/// Returns false when no window could be made.
inline bool gl_context_open(int width, int height, bool visible = false) {
    if (!glfwInit()) return false;
    window_clock = glfwGetTime;
    glfwWindowHint(GLFW_VISIBLE, visible ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 1);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
    glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
    // Test windows never take the keyboard focus: a test driving the real client's window through
    // X input may run beside them on the same display.
    glfwWindowHint(GLFW_FOCUSED, GLFW_FALSE);
    glfwWindowHint(GLFW_FOCUS_ON_SHOW, GLFW_FALSE);
    window = glfwCreateWindow(width, height, "gl test", nullptr, nullptr);
    if (!window) return false;
    glfwMakeContextCurrent(window);
    glewExperimental = GL_TRUE;
    if (glewInit() != GLEW_OK) return false;
    while (glGetError() != GL_NO_ERROR) {}
    settings.xres = width;
    settings.yres = height;
    glViewport(0, 0, width, height);
    return true;
}

/// Closes the window and what was made in its context: baked fonts, the texture set, the models' meshes
/// and shader are discarded, since their names mean nothing (or another object) in the next test's
/// context.
inline void gl_context_close() {
    font_discard_all();
    models_release_gl();
    texture_release_all();
    glfwDestroyWindow(window);
    window = nullptr;
    glfwTerminate();
}

/// The back buffer as RGBA rows, top row first (as an image file stores it).
inline std::vector<uint8_t> gl_read_image(int width, int height) {
    std::vector<uint8_t> bottom_up(size_t(width) * height * 4), top_down(bottom_up.size());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
    for (int y = 0; y < height; y++)
        std::copy_n(&bottom_up[size_t(height - 1 - y) * width * 4], size_t(width) * 4,
                    &top_down[size_t(y) * width * 4]);
    return top_down;
}

/// The pixel at window position (x, y), origin bottom left, as R | G << 8 | B << 16.
inline uint32_t gl_read_pixel(int x, int y) {
    uint8_t rgba[4];
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return uint32_t(rgba[0]) | uint32_t(rgba[1]) << 8 | uint32_t(rgba[2]) << 16;
}
