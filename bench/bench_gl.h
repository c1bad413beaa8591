// SPDX-License-Identifier: GPL-3.0-or-later
// bench_gl.h -- the hidden window with a current OpenGL context that the drawing benchmarks draw into
#pragma once

#include <GL/glew.h>
#include <GLFW/glfw3.h>

/// Opens a hidden width × height window, makes its context current and loads the GL entry points.
/// Returns false when there is no display or no context.
inline bool bench_gl_window(int width, int height) {
    if (!glfwInit()) return false;
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    GLFWwindow* w = glfwCreateWindow(width, height, "bench", nullptr, nullptr);
    if (!w) return false;
    glfwMakeContextCurrent(w);
    glewExperimental = GL_TRUE;
    return glewInit() == GLEW_OK;
}
