// screenshot.cpp -- saving the frame the player saw and the current map into the working directories
#include "app/screenshot.h"

#include "app/window.h"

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

std::vector<uint8_t> screenshot_flip_opaque(const uint8_t* pixels, int width, int height) {
    size_t row = size_t(width) * 4;
    std::vector<uint8_t> image(row * size_t(height));
    for (int y = 0; y < height; y++) {
        uint8_t* dst = &image[row * size_t(y)];
        memcpy(dst, pixels + row * size_t(height - 1 - y), row);
        for (int x = 0; x < width; x++) dst[x * 4 + 3] = 255;
    }
    return image;
}

namespace {

bool screenshot_requested = false; // set by the key, taken by the next frame

} // namespace

void screenshot_save() {
    screenshot_requested = true;
}

void screenshot_capture_pending() {
    if (!screenshot_requested) return;
    screenshot_requested = false;
    char stem[48], path[64];
    snprintf(stem, sizeof stem, "screenshots/%ld", long(time(nullptr)));
    if (!file_unused_name(path, sizeof path, stem, ".png")) {
        chat_add(MESSAGE_LIST_CHAT, COLOR_SYSTEM,
                 "Could not save screenshot: every name for this second is taken");
        return;
    }
    // The frame that was drawn, whatever size the settings ask for.
    int w = 0, h = 0;
    glfwGetFramebufferSize(window, &w, &h);
    if (w <= 0 || h <= 0) return;
    uint8_t* pixels = static_cast<uint8_t*>(malloc(size_t(w) * size_t(h) * 4));
    if (!pixels) log_alloc_failure(__func__, __LINE__);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    std::vector<uint8_t> image = screenshot_flip_opaque(pixels, w, h);
    free(pixels);

    unsigned char* png = nullptr;
    size_t png_size = 0;
    unsigned error = lodepng_encode32(&png, &png_size, image.data(), unsigned(w), unsigned(h));
    FileError why = {};
    bool written = false;
    if (error != 0)
        snprintf(why.text, sizeof why.text, "the image could not be encoded (%s)", lodepng_error_text(error));
    else
        written = file_write(path, png, png_size, &why);
    free(png);
    // Only a file that is there, whole, is announced as saved; otherwise the player learns why not.
    char line[256];
    if (written)
        snprintf(line, sizeof line, "Saved screenshot as %s", path);
    else
        snprintf(line, sizeof line, "Could not save screenshot as %s: %s", path, why.text);
    chat_add(MESSAGE_LIST_CHAT, COLOR_SYSTEM, line);
}

void map_save() {
    // Only a screen that shows the world (a match, a demo, a map opened from the browser) has a map on
    // show: the browser's store is empty or a match's leftover.
    if (!hud_current->shows_world || map_transfer.map_loading) {
        chat_add(MESSAGE_LIST_CHAT, COLOR_SYSTEM, "No map to save");
        browser_show_note("No map to save");
        return;
    }
    char stem[48], path[64];
    snprintf(stem, sizeof stem, "vxl/%ld", long(time(nullptr)));
    if (!file_unused_name(path, sizeof path, stem, ".vxl")) {
        chat_add(MESSAGE_LIST_CHAT, COLOR_SYSTEM, "Could not save map: every name for this second is taken");
        return;
    }
    size_t written;
    FileError why = {};
    {
        std::shared_lock guard(map_lock);
        written = voxelmap_write_file(&map, path, &why);
    }
    char line[256];
    if (written != 0)
        snprintf(line, sizeof line, "Saved map as %s", path);
    else
        snprintf(line, sizeof line, "Could not save map as %s: %s", path, why.text);
    chat_add(MESSAGE_LIST_CHAT, COLOR_SYSTEM, line);
}
