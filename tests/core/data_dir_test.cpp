// SPDX-License-Identifier: GPL-3.0-or-later
// data_dir_test.cpp -- the installed client's data folder: finding an install, the folder's name,
// and what preparing it links, copies and keeps
#include "core/data_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string temp_dir() {
    char name[] = "/tmp/gw-datadir-XXXXXX";
    return mkdtemp(name);
}

void write(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

std::string read(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string link_target(const std::string& path) {
    char buffer[4096];
    ssize_t n = readlink(path.c_str(), buffer, sizeof buffer);
    return n < 0 ? "" : std::string(buffer, size_t(n));
}

// PREFIX/bin and PREFIX/share/gravelwing with a models folder and a default config.
std::string make_install() {
    std::string prefix = temp_dir();
    for (const char* dir :
         {"/bin", "/share", "/share/gravelwing", "/share/gravelwing/kv6", "/share/gravelwing/wav"})
        mkdir((prefix + dir).c_str(), 0755);
    write(prefix + "/share/gravelwing/config.ini", "[client]\nname = Default\n");
    return prefix;
}

} // namespace

TEST(DataDir, AnInstallIsAProgramFolderBesideItsGameDataInEitherLayout) {
    std::string prefix = make_install();
    std::string bare = temp_dir(); // a bin/ without game data beside it
    mkdir((bare + "/bin").c_str(), 0755);
    // A distribution's layout: /usr/games with /usr/share/games/gravelwing.
    std::string usr = temp_dir();
    for (const char* dir :
         {"/games", "/share", "/share/games", "/share/games/gravelwing", "/share/games/gravelwing/kv6"})
        mkdir((usr + dir).c_str(), 0755);
    struct {
        std::string exe, expected;
    } cases[] = {
        {prefix + "/bin/gravelwing", prefix + "/share/gravelwing"},
        {prefix + "/bin/gravelwing-server", prefix + "/share/gravelwing"},
        {usr + "/games/gravelwing", usr + "/share/games/gravelwing"},
        {usr + "/games/gravelwing-server", usr + "/share/games/gravelwing"},
        {bare + "/bin/gravelwing", ""}, // no share/gravelwing/kv6
        {"/work/build/gravelwing", ""}, // a build folder
        {"gravelwing", ""},             // no folder at all
    };
    for (const auto& c : cases) EXPECT_EQ(data_dir_installed_resources(c.exe), c.expected) << c.exe;
}

TEST(DataDir, EveryFolderFollowsTheBaseDirectoryRules) {
    struct {
        const char *xdg, *home, *fallback, *expected;
    } cases[] = {
        {"/x/config", "/home/ann", ".config", "/x/config/gravelwing"},
        {nullptr, "/home/ann", ".config", "/home/ann/.config/gravelwing"},
        {"", "/home/ann", ".cache", "/home/ann/.cache/gravelwing"},
        {"relative", "/home/ann", ".local/state", "/home/ann/.local/state/gravelwing"},
        {"/x/state", nullptr, ".local/state", "/x/state/gravelwing"},
        {nullptr, nullptr, ".cache", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(data_dir_xdg(c.xdg, c.home, c.fallback), c.expected) << (c.xdg ? c.xdg : "(unset)");

    EXPECT_EQ(data_dir_user("/x/data", "/home/ann"), "/x/data/gravelwing");
    EXPECT_EQ(data_dir_user(nullptr, "/home/ann"), "/home/ann/.local/share/gravelwing");
    EXPECT_EQ(data_dir_user("", "/home/ann"), "/home/ann/.local/share/gravelwing");
    EXPECT_EQ(data_dir_user("relative/data", "/home/ann"), "/home/ann/.local/share/gravelwing");
    EXPECT_EQ(data_dir_user(nullptr, nullptr), "");
    EXPECT_EQ(data_dir_user(nullptr, ""), "");
}

TEST(DataDir, PreparingLinksTheGameDataCopiesTheConfigOnceAndKeepsTheUsersOwn) {
    std::string prefix = make_install(), share = prefix + "/share/gravelwing";
    std::string home = temp_dir(), dir = home + "/deep/er/gravelwing";
    std::string error;
    ASSERT_TRUE(data_dir_prepare(dir, share, &error)) << error;
    EXPECT_EQ(link_target(dir + "/kv6"), share + "/kv6");
    EXPECT_EQ(link_target(dir + "/wav"), share + "/wav");
    EXPECT_EQ(link_target(dir + "/config.ini"), ""); // a copy the menus may rewrite
    EXPECT_EQ(read(dir + "/config.ini"), "[client]\nname = Default\n");

    // The player's settings survive the next start; a folder of their own replaces a game folder; a
    // link left by an install elsewhere follows the new one.
    write(dir + "/config.ini", "[client]\nname = Ann\n");
    unlink((dir + "/wav").c_str());
    mkdir((dir + "/wav").c_str(), 0755);
    unlink((dir + "/kv6").c_str());
    ASSERT_EQ(symlink("/old/prefix/share/gravelwing/kv6", (dir + "/kv6").c_str()), 0);
    ASSERT_TRUE(data_dir_prepare(dir, share, &error)) << error;
    EXPECT_EQ(read(dir + "/config.ini"), "[client]\nname = Ann\n");
    EXPECT_EQ(link_target(dir + "/wav"), "");
    EXPECT_EQ(link_target(dir + "/kv6"), share + "/kv6");
}

TEST(DataDir, AnEarlierSingleFolderMovesOnceIntoTheFoldersOfItsKind) {
    std::string home = temp_dir();
    DataDirs dirs = {home + "/data/gravelwing", home + "/config/gravelwing", home + "/cache/gravelwing",
                     home + "/state/gravelwing"};
    // Today's layout: everything in the data folder.
    for (const char* dir : {"/data", "/data/gravelwing", "/data/gravelwing/cache", "/data/gravelwing/logs",
                            "/data/gravelwing/screenshots"})
        mkdir((home + dir).c_str(), 0755);
    write(dirs.data + "/config.ini", "[client]\nname = Ann\n");
    write(dirs.data + "/favorites.txt", "127.0.0.1:32887\n");
    write(dirs.data + "/cache/0A0B0C0D.vxl", "map");
    write(dirs.data + "/logs/01-02-2027.log", "log");
    write(dirs.data + "/screenshots/1.png", "png");

    std::string note, error;
    ASSERT_TRUE(data_dir_split(dirs, &note, &error)) << error;
    EXPECT_NE(note.find("Moved " + dirs.data + "/config.ini to " + dirs.config + "/config.ini"),
              std::string::npos)
        << note;
    EXPECT_EQ(read(dirs.config + "/config.ini"), "[client]\nname = Ann\n");
    EXPECT_EQ(read(dirs.config + "/favorites.txt"), "127.0.0.1:32887\n");
    EXPECT_EQ(read(dirs.cache + "/0A0B0C0D.vxl"), "map");
    EXPECT_EQ(read(dirs.state + "/01-02-2027.log"), "log");
    EXPECT_EQ(read(dirs.data + "/screenshots/1.png"), "png"); // screenshots stay with the data
    EXPECT_EQ(access((dirs.data + "/config.ini").c_str(), F_OK), -1);
    // The old names lead to the new folders, so "cache/..." and "logs/..." still work.
    EXPECT_EQ(link_target(dirs.data + "/cache"), dirs.cache);
    EXPECT_EQ(link_target(dirs.data + "/logs"), dirs.state);
    EXPECT_EQ(read(dirs.data + "/logs/01-02-2027.log"), "log");

    // The next start finds nothing to move; a config.ini that reappears in the data folder never
    // overwrites the one in use.
    write(dirs.data + "/config.ini", "[client]\nname = Stale\n");
    note.clear();
    ASSERT_TRUE(data_dir_split(dirs, &note, &error)) << error;
    EXPECT_EQ(note, "");
    EXPECT_EQ(read(dirs.config + "/config.ini"), "[client]\nname = Ann\n");
}

TEST(DataDir, PreparingFailsWithAReasonWhenTheFolderCannotBeMade) {
    std::string prefix = make_install(), home = temp_dir();
    write(home + "/file", "not a folder");
    std::string error;
    EXPECT_FALSE(data_dir_prepare(home + "/file/gravelwing", prefix + "/share/gravelwing", &error));
    EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
    EXPECT_FALSE(data_dir_prepare(home + "/ok", prefix + "/missing", &error));
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
}
