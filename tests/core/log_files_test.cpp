// SPDX-License-Identifier: GPL-3.0-or-later
// log_files_test.cpp -- old logs and crash reports go, the newest and other files stay
#include "core/log_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace {

std::string temp_dir() {
    char name[] = "/tmp/gw-logs-XXXXXX";
    return mkdtemp(name);
}

void write_aged(const std::string& path, time_t written) {
    FILE* f = fopen(path.c_str(), "w");
    fputs("x", f);
    fclose(f);
    utimbuf times = {written, written};
    utime(path.c_str(), &times);
}

bool exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

} // namespace

TEST(LogPrune, LogsOlderThanTheirDaysOrBeyondTheCountGoAndNothingElse) {
    std::string dir = temp_dir();
    const time_t now = 2000000000, day = 86400;
    write_aged(dir + "/01-01-2033.log", now - 31 * day);         // too old
    write_aged(dir + "/crash-01-01-2033-1.txt", now - 40 * day); // too old
    write_aged(dir + "/05-01-2033.log", now - 29 * day);         // young enough
    write_aged(dir + "/notes.md", now - 400 * day);              // not a log: kept however old
    mkdir((dir + "/old.log").c_str(), 0755);                     // a folder with a log's name: kept
    EXPECT_EQ(log_prune(dir.c_str(), now), 2);
    EXPECT_FALSE(exists(dir + "/01-01-2033.log"));
    EXPECT_FALSE(exists(dir + "/crash-01-01-2033-1.txt"));
    EXPECT_TRUE(exists(dir + "/05-01-2033.log"));
    EXPECT_TRUE(exists(dir + "/notes.md"));
    EXPECT_TRUE(exists(dir + "/old.log"));

    // Sixty young logs: the ten oldest go.
    for (int i = 0; i < 60; i++) write_aged(dir + "/day" + std::to_string(100 + i) + ".log", now - i * 60);
    EXPECT_EQ(log_prune(dir.c_str(), now), 11); // ten of these and the 29-day-old one
    EXPECT_TRUE(exists(dir + "/day100.log"));
    EXPECT_TRUE(exists(dir + "/day149.log"));
    EXPECT_FALSE(exists(dir + "/day150.log"));
    EXPECT_FALSE(exists(dir + "/05-01-2033.log"));
    EXPECT_EQ(log_prune((dir + "/missing").c_str(), now), 0);
}
