// window.cpp -- the single window, its clock and its input callbacks
#include "core/window.h"

#include "core/config.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

// Wraps GLFW for the client: a framebuffer resize sets the GL viewport, stores the new size in
// settings and sets the swap interval again, which needs a current GL context.
GLFWwindow* window = nullptr;

float window_time() {
    return float(glfwGetTime());
}

void window_apply_swap_interval() {
    glfwSwapInterval(settings.vsync <= 1 ? settings.vsync : 0);
}

static void on_framebuffer_size(GLFWwindow*, int width, int height) {
    glViewport(0, 0, width, height);
    settings.xres = width;
    settings.yres = height;
    window_apply_swap_interval();
}

void window_register_callbacks(GLFWwindow* w) {
    glfwSetFramebufferSizeCallback(w, on_framebuffer_size);
}
