// SPDX-License-Identifier: GPL-3.0-or-later
// The screenshot's pixel order: OpenGL reads bottom-up, the PNG is written top row first and opaque.
#include "app/screenshot.h"

#include "core/background.h"
#include "world/map.h"

#include "support/log_capture.h"

#include <gtest/gtest.h>
#include <lodepng.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

namespace fs = std::filesystem;

TEST(Screenshot, FlipsRowsAndMakesEveryPixelOpaque) {
    // Three rows of two pixels as read from the framebuffer: row 0 is the bottom of the window.
    const uint8_t read[3 * 2 * 4] = {
        1, 1, 1, 0,  2, 2, 2, 10,  // bottom
        3, 3, 3, 20, 4, 4, 4, 30,  // middle
        5, 5, 5, 40, 6, 6, 6, 255, // top
    };
    std::vector<uint8_t> image = screenshot_flip_opaque(read, 2, 3);
    ASSERT_EQ(image.size(), sizeof read);
    const uint8_t expected[3 * 2 * 4] = {
        5, 5, 5, 255, 6, 6, 6, 255, 3, 3, 3, 255, 4, 4, 4, 255, 1, 1, 1, 255, 2, 2, 2, 255,
    };
    for (size_t i = 0; i < sizeof expected; i++) EXPECT_EQ(image[i], expected[i]) << i;
}

// Saves leave the frame at once: with the background thread held, both calls return before any file
// exists; once it runs, each file is there whole, two saves in one second keep both, and the chat says
// where (or why not).
TEST(Screenshot, SavesAreWrittenAfterTheCallReturnsAndWhole) {
    char folder_pattern[] = "/tmp/gw-saves-XXXXXX";
    ASSERT_TRUE(mkdtemp(folder_pattern));
    const std::string folder = folder_pattern;

    VoxelMap world;
    voxelmap_create(&world, 32, 32, 16, nullptr, 0);
    voxelmap_set(&world, 3, 4, 9, 0x123456);
    const std::vector<uint8_t> map_bytes = voxelmap_write_bytes(&world);
    // Bottom-up rows of 2 × 2 pixels: the file must hold them top row first.
    const std::vector<uint8_t> frame = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0};

    std::mutex gate;
    gate.lock();
    std::string log = log_captured([&] {
        background_run([&] { std::lock_guard wait(gate); });
        screenshot_write_later(frame, 2, 2, folder + "/7");
        screenshot_write_later(frame, 2, 2, folder + "/7");
        VoxelMap copy;
        voxelmap_copy(&world, &copy);
        map_write_later(copy, folder + "/7");
        voxelmap_copy(&world, &copy);
        map_write_later(copy, folder + "/missing/7"); // a folder that is not there
        EXPECT_FALSE(fs::exists(folder + "/7.png"));
        EXPECT_FALSE(fs::exists(folder + "/7.vxl"));
        gate.unlock();
        background_drain();
    });
    voxelmap_free(&world);

    for (const char* name : {"/7.png", "/7-1.png"}) {
        unsigned char* rgba = nullptr;
        unsigned w = 0, h = 0;
        ASSERT_EQ(lodepng_decode32_file(&rgba, &w, &h, (folder + name).c_str()), 0u) << name;
        EXPECT_EQ(std::vector<uint8_t>(rgba, rgba + w * h * 4),
                  (std::vector<uint8_t>{7, 8, 9, 255, 10, 11, 12, 255, 1, 2, 3, 255, 4, 5, 6, 255}))
            << name;
        free(rgba);
    }
    std::ifstream vxl(folder + "/7.vxl", std::ios::binary);
    EXPECT_EQ(std::vector<uint8_t>(std::istreambuf_iterator<char>(vxl), {}), map_bytes);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 3)
        << "no temporary left";

    for (std::string line :
         {"Saved screenshot as " + folder + "/7.png", "Saved screenshot as " + folder + "/7-1.png",
          "Saved map as " + folder + "/7.vxl", "Could not save map as " + folder + "/missing/7.vxl: "})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    fs::remove_all(folder);
}
