// SPDX-License-Identifier: GPL-3.0-or-later
// screenshot.h -- saving the frame the player saw and the current map into the working directories
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct VoxelMap;

/// Turns bottom-up RGBA rows (as OpenGL reads them) into a top-down, fully opaque image.
std::vector<uint8_t> screenshot_flip_opaque(const uint8_t* pixels, int width, int height);

/// Asks for a screenshot of the next frame: "screenshots/<time>.png", announced in the chat.
void screenshot_save();

/// Called by the frame loop after a frame is drawn and before it is swapped onto the screen: reads the
/// frame for the screenshot that was asked for, if any, and leaves the file to screenshot_write_later.
/// Reading the drawn frame here is reliable on every driver, where the front buffer after a swap may no
/// longer hold it.
void screenshot_capture_pending();

/// Copies the map on show under its read lock and leaves the file to map_write_later ("vxl/<time>.vxl");
/// "No map to save" when no screen shows one.
void map_save();

/// On the background thread: `pixels` (bottom-up RGBA rows, as OpenGL reads them) become an opaque PNG
/// written whole as the first unused "<stem>.png", "<stem>-1.png", ...; the chat says so (or why not)
/// at the main thread's next background_finish.
void screenshot_write_later(std::vector<uint8_t> pixels, int width, int height, std::string stem);

/// The same for a map: `copy` (owned from now on, freed when written) as the first unused
/// "<stem>.vxl", ...
void map_write_later(VoxelMap copy, std::string stem);
