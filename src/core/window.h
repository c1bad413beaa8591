// window.h -- the single window, its clock and its input callbacks
#pragma once

struct GLFWwindow;

/// The one window of the client (null before main opens it).
extern GLFWwindow* window;

/// Seconds since the windowing library was initialised, in single precision.
float window_time();

/// Registers the window callbacks in their fixed order: framebuffer size, cursor position, key, mouse
/// button, scroll, character.
void window_register_callbacks(GLFWwindow* w);

/// Applies the swap-interval rule: `settings.vsync` when it is 1 or less, else 0 (a frame cap).
void window_apply_swap_interval();
