// SPDX-License-Identifier: GPL-3.0-or-later
// Whole-file reads of things that are not files, and export names that never overwrite.
#include "core/file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

TEST(File, OnlyRegularFilesAreLoadedAndNothingWaits) {
    // A FIFO without a writer would block an ordinary open for ever: the test hangs if it does.
    fs::path dir = fs::temp_directory_path() / ("gw-file-" + std::to_string(getpid()));
    fs::create_directories(dir / "folder");
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
    for (const char* name : {"folder", "fifo"}) {
        SCOPED_TRACE(name);
        std::string path = (dir / name).string();
        size_t length = 123;
        EXPECT_EQ(file_try_load(path.c_str(), &length), nullptr);
        EXPECT_EXIT(file_load(path.c_str(), &length), testing::ExitedWithCode(1), "is not a regular file");
    }
    fs::remove_all(dir);
}

TEST(File, UnusedNamesCountUpBeforeTheExtension) {
    fs::path dir = fs::temp_directory_path() / ("gw-names-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::string stem = (dir / "1766400000").string();
    char name[256];
    std::vector<std::string> taken;
    for (int i = 0; i < 3; i++) {
        ASSERT_TRUE(file_unused_name(name, sizeof name, stem.c_str(), ".png"));
        ASSERT_TRUE(file_write(name, "x", 1));
        taken.push_back(fs::path(name).filename().string());
    }
    EXPECT_EQ(taken, (std::vector<std::string>{"1766400000.png", "1766400000-1.png", "1766400000-2.png"}));
    // Another extension is another name.
    ASSERT_TRUE(file_unused_name(name, sizeof name, stem.c_str(), ".vxl"));
    EXPECT_EQ(fs::path(name).filename(), "1766400000.vxl");
    // A buffer too small for the name is refused rather than cut into another name.
    char tiny[8];
    EXPECT_FALSE(file_unused_name(tiny, sizeof tiny, stem.c_str(), ".png"));
    fs::remove_all(dir);
}
