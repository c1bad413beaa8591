// SPDX-License-Identifier: GPL-3.0-or-later
// screenshot.cpp -- saving the frame the player saw and the current map into the working directories
#include "app/screenshot.h"

#include "app/window.h"

#include "core/background.h"
#include "core/config.h"
#include "core/file.h"
#include "core/log.h"
#include "game/chat.h"
#include "net/network.h"
#include "ui/hud.h"
#include "ui/hud_serverlist.h"
#include "world/map.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>
#include <lodepng.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

// Saves two things under a time-based name, the drawn frame as a PNG and the map as a voxel file,
// and reports each success in the chat. A screenshot takes two steps: the request only sets a
// flag, and the frame loop's later call reads the back buffer, flips it, encodes it and writes it.
// The map is written at once. Failures to find a name or write the file end without a chat
// message.
std::vector<uint8_t> screenshot_flip_opaque(const uint8_t* pixels, int width, int height) {
    size_t row = size_t(width) * 4;
    std::vector<uint8_t> image(row * size_t(height));
    for (int y = 0; y < height; y++) {
        uint8_t* dst = &image[row * size_t(y)];
        // OpenGL's first row is the bottom one: at height 600, output row 0 is copied from input
        // row 599.
        memcpy(dst, pixels + row * size_t(height - 1 - y), row);
        for (int x = 0; x < width; x++) dst[x * 4 + 3] = 255;
    }
    return image;
}

namespace {

bool screenshot_requested = false; // set by the key, taken by the next frame

// Where a save stands; filled by its work on the background thread and read by its report on the main
// thread, which runs only after the work.
struct SaveOutcome {
    char path[64] = {};
    bool named = false, written = false;
    FileError why = {};
};

// The chat line of a finished save: only a file that is there, whole, is announced as saved; otherwise
// the player learns why not.
void report_save(const SaveOutcome& o, const char* what) {
    char line[256];
    if (!o.named)
        snprintf(line, sizeof line, "Could not save %s: every name for this second is taken", what);
    else if (o.written)
        snprintf(line, sizeof line, "Saved %s as %s", what, o.path);
    else
        snprintf(line, sizeof line, "Could not save %s as %s: %s", what, o.path, o.why.text);
    chat_add(MESSAGE_LIST_CHAT, COLOR_SYSTEM, line);
}

// "<folder>/<seconds now>": the name is chosen from it when the file is written, after every earlier
// save, so that two presses in one second never pick the same one.
std::string save_stem(const char* folder) {
    return std::string(folder) + "/" + std::to_string(long(time(nullptr)));
}

} // namespace

void screenshot_save() {
    screenshot_requested = true;
}

void screenshot_write_later(std::vector<uint8_t> pixels, int width, int height, std::string stem) {
    auto frame = std::make_shared<std::vector<uint8_t>>(std::move(pixels));
    auto outcome = std::make_shared<SaveOutcome>();
    background_run(
        [=] {
            std::vector<uint8_t> image = screenshot_flip_opaque(frame->data(), width, height);
            frame->clear();
            frame->shrink_to_fit();
            SaveOutcome& o = *outcome;
            o.named = file_unused_name(o.path, sizeof o.path, stem.c_str(), ".png");
            if (!o.named) return;
            unsigned char* png = nullptr;
            size_t png_size = 0;
            unsigned error =
                lodepng_encode32(&png, &png_size, image.data(), unsigned(width), unsigned(height));
            if (error != 0)
                snprintf(o.why.text, sizeof o.why.text, "the image could not be encoded (%s)",
                         lodepng_error_text(error));
            else
                o.written = file_write(o.path, png, png_size, &o.why);
            free(png);
        },
        [=] { report_save(*outcome, "screenshot"); });
}

void map_write_later(VoxelMap copy, std::string stem) {
    auto map_copy = std::make_shared<VoxelMap>(copy);
    auto outcome = std::make_shared<SaveOutcome>();
    background_run(
        [=] {
            SaveOutcome& o = *outcome;
            o.named = file_unused_name(o.path, sizeof o.path, stem.c_str(), ".vxl");
            if (o.named) o.written = voxelmap_write_file(map_copy.get(), o.path, &o.why) != 0;
            voxelmap_free(map_copy.get());
        },
        [=] { report_save(*outcome, "map"); });
}

void screenshot_capture_pending() {
    if (!screenshot_requested) return;
    screenshot_requested = false;
    // The frame that was drawn, whatever size the settings ask for, read now; flipping, encoding and
    // writing go to the background thread, so the frame rate does not dip while the file is made.
    int w = 0, h = 0;
    glfwGetFramebufferSize(window, &w, &h);
    if (w <= 0 || h <= 0) return;
    std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    screenshot_write_later(std::move(pixels), w, h, save_stem("screenshots"));
}

void map_save() {
    // Only a screen that shows the world (a match, a demo, a map opened from the browser) has a map on
    // show: the browser's store is empty or a match's leftover.
    if (!hud_current->shows_world || map_transfer.map_loading) {
        chat_add(MESSAGE_LIST_CHAT, COLOR_SYSTEM, "No map to save");
        browser_show_note("No map to save");
        return;
    }
    // The map as it is at the key press, copied under the read lock; writing the copy goes to the
    // background thread, so neither the frame nor the workers that change blocks wait for the file.
    VoxelMap copy;
    {
        std::shared_lock guard(map_lock);
        voxelmap_copy(&map, &copy);
    }
    map_write_later(copy, save_stem("vxl"));
}
