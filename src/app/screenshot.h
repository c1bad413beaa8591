// screenshot.h -- saving the frame the player saw and the current map into the working directories
#pragma once

#include <cstdint>
#include <vector>

/// Turns bottom-up RGBA rows (as OpenGL reads them) into a top-down, fully opaque image.
std::vector<uint8_t> screenshot_flip_opaque(const uint8_t* pixels, int width, int height);

/// Asks for a screenshot of the next frame: "screenshots/<time>.png", announced in the chat.
void screenshot_save();

/// Called by the frame loop after a frame is drawn and before it is swapped onto the screen: writes the
/// screenshot that was asked for, if any. Reading the drawn frame here is reliable on every driver,
/// where the front buffer after a swap may no longer hold it.
void screenshot_capture_pending();

/// Writes the current map as "vxl/<time>.vxl" under the map's read lock and announces it in the chat.
void map_save();
