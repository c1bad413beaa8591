// screenshot.h -- saving the frame the player saw and the current map into the working directories
#pragma once

#include <cstdint>
#include <vector>

/// Turns bottom-up RGBA rows (as OpenGL reads them) into a top-down, fully opaque image.
std::vector<uint8_t> screenshot_flip_opaque(const uint8_t* pixels, int width, int height);

/// Writes the current framebuffer as "screenshots/<time>.png" and announces it in the chat.
void screenshot_save();

/// Writes the current map as "vxl/<time>.vxl" under the map's read lock and announces it in the chat.
void map_save();
