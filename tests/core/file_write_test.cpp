// SPDX-License-Identifier: GPL-3.0-or-later
// Saves are whole or absent: a full disk, a kill in the middle of a write or a folder that cannot take
// the file leaves the older file as it was, no temporary behind, and a reason.
#include "core/config.h"
#include "core/file.h"
#include "game/actions.h"
#include "world/map.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

std::string read_text(const std::string& path) {
    size_t length = 0;
    char* data = file_try_load(path.c_str(), &length);
    if (!data) return "<missing>";
    std::string text(data, length);
    free(data);
    return text;
}

std::vector<std::string> entries(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A fresh folder per test, removed afterwards; the tests run in it.
class Saves : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(getcwd(saved_cwd, sizeof saved_cwd));
        char pattern[] = "/tmp/gravelwing-saves-XXXXXX";
        ASSERT_TRUE(mkdtemp(pattern));
        dir = pattern;
        ASSERT_EQ(chdir(dir.c_str()), 0);
        settings_defaults(&settings);
    }
    void TearDown() override {
        ASSERT_EQ(chdir(saved_cwd), 0);
        umount2((dir + "/disk").c_str(), MNT_DETACH);
        std::string cmd = "rm -rf '" + dir + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
    char saved_cwd[4096];
    std::string dir;
};

// One kind of save the player can make, with the file it replaces.
struct Save {
    const char* what;
    const char* file;
    std::function<bool(FileError*)> run; // true when the save reports success
};

// The map export (F9), the settings and controls menus' config.ini and a screenshot's bytes (F5 writes
// its PNG with file_write).
std::vector<Save> saves() {
    return {
        {"map export", "map.vxl",
         [](FileError* error) {
             VoxelMap m;
             voxelmap_create(&m, 64, 64, 64, nullptr, 0);
             bool ok = voxelmap_write_file(&m, "map.vxl", error) > 0;
             voxelmap_free(&m);
             return ok;
         }},
        {"settings save", "config.ini",
         [](FileError* error) {
             config_reload(ACTION_BINDINGS);
             snprintf(settings.name, sizeof settings.name, "Changed");
             return config_save(error);
         }},
        {"screenshot", "shot.png",
         [](FileError* error) {
             std::string png(200 * 1024, 'p');
             return file_write("shot.png", png.data(), png.size(), error);
         }},
    };
}

const char* OLD_TEXT = "[client]\r\nname = Older\r\n";

// Fills what the file system at `folder` has left, so that the next block written fails.
void fill(const std::string& folder) {
    int fd = open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string block(4096, 'f');
    while (write(fd, block.data(), block.size()) > 0) {}
    // A partial last block may still fit.
    while (write(fd, "f", 1) > 0) {}
    close(fd);
}

} // namespace

TEST_F(Saves, ReplaceWholeAndLeaveNothingBehind) {
    for (const Save& save : saves()) {
        SCOPED_TRACE(save.what);
        ASSERT_TRUE(file_write(save.file, OLD_TEXT, strlen(OLD_TEXT)));
        FileError error;
        ASSERT_TRUE(save.run(&error)) << error.text;
        EXPECT_STREQ(error.text, "");
        EXPECT_NE(read_text(save.file), OLD_TEXT);
    }
    EXPECT_EQ(entries("."), (std::vector<std::string>{"config.ini", "map.vxl", "shot.png"}));
}

TEST_F(Saves, AFolderThatCannotTakeTheFileGivesTheReason) {
    // A missing folder fails at the start; a folder under the name fails only at the rename.
    ASSERT_EQ(mkdir("taken.vxl", 0755), 0);
    struct Case {
        const char* path;
        const char* reason;
    } cases[] = {
        {"missing/map.vxl", "No such file or directory while creating"},
        {"taken.vxl", "Is a directory while renaming"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        FileError error;
        EXPECT_FALSE(file_write(c.path, "abc", 3, &error));
        EXPECT_STREQ(error.text, c.reason);
    }
    EXPECT_EQ(entries("."), (std::vector<std::string>{"taken.vxl"}));
}

TEST_F(Saves, AFullDiskKeepsTheOlderFile) {
    // The child gets a 64 KiB file system of its own (a private mount namespace), so the full disk is
    // the kernel's own "no space left on device".
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(report[0]);
        std::string failures;
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mkdir("disk", 0755) != 0 || mount("tmpfs", "disk", "tmpfs", 0, "size=64k") != 0 ||
            chdir("disk") != 0)
            _exit(77);
        for (const Save& save : saves())
            if (!file_write(save.file, OLD_TEXT, strlen(OLD_TEXT))) failures += "old file not written; ";
        fill(".");
        for (const Save& save : saves()) {
            FileError error;
            if (save.run(&error)) failures += std::string(save.what) + " reported success; ";
            if (!strstr(error.text, "No space left on device"))
                failures += std::string(save.what) + " gave the reason '" + error.text + "'; ";
            if (read_text(save.file) != OLD_TEXT)
                failures += std::string(save.what) + " lost the older file; ";
        }
        for (const std::string& name : entries("."))
            if (file_is_temporary_name(name.c_str())) failures += "temporary " + name + " left; ";
        (void)!write(report[1], failures.data(), failures.size());
        _exit(failures.empty() ? 0 : 1);
    }
    close(report[1]);
    char buffer[2048];
    ssize_t n = read(report[0], buffer, sizeof buffer);
    close(report[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no private mount of a small file system here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << std::string(buffer, size_t(n > 0 ? n : 0));
}

TEST_F(Saves, AKillInTheMiddleKeepsTheOlderFileAndTheNextStartClearsUp) {
    for (const Save& save : saves()) {
        SCOPED_TRACE(save.what);
        ASSERT_TRUE(file_write(save.file, OLD_TEXT, strlen(OLD_TEXT)));
        // The kernel kills the child (SIGXFSZ) at the first write past 512 bytes into any file: in the
        // middle of the save, after its temporary exists and before the rename.
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            rlimit limit = {512, 512};
            setrlimit(RLIMIT_FSIZE, &limit);
            save.run(nullptr);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
        EXPECT_EQ(read_text(save.file), OLD_TEXT);
        int temporaries = 0;
        for (const std::string& name : entries(".")) temporaries += file_is_temporary_name(name.c_str());
        EXPECT_EQ(temporaries, 1);
        // What the next start does.
        EXPECT_EQ(file_remove_stale("."), 1);
        EXPECT_EQ(read_text(save.file), OLD_TEXT);
    }
    EXPECT_EQ(entries("."), (std::vector<std::string>{"config.ini", "map.vxl", "shot.png"}));
}

TEST_F(Saves, OnlyTemporariesOfEndedRunsAreStale) {
    pid_t ended = fork();
    if (ended == 0) _exit(0);
    ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
    std::string mine = "config.ini.part-" + std::to_string(getpid()) + "-0";
    std::string theirs = "1766400000.vxl.part-" + std::to_string(ended) + "-3";
    for (const std::string& name :
         {mine, theirs, std::string("0A0B0C0D.vxl.part"), std::string("keep.vxl"),
          std::string("notes.part-x"), std::string("a.part-12"), std::string("download.part")})
        ASSERT_TRUE(file_write(name.c_str(), "x", 1));
    EXPECT_EQ(file_remove_stale("."), 2);
    EXPECT_EQ(entries("."),
              (std::vector<std::string>{"a.part-12", mine, "download.part", "keep.vxl", "notes.part-x"}));
}
