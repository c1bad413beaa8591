// SPDX-License-Identifier: GPL-3.0-or-later
// demo_record_test.cpp -- the recorder's thread, its flushing, its file names and a disk that refuses
#include "core/config.h"
#include "demo/demo_capture.h"
#include "demo/demo_record.h"
#include "demo_fixture.h"
#include "game/chat.h"
#include "ui/hud_demo.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Each test in a fresh working directory, so demos/ starts empty.
class DemoRecorder : public ::testing::Test {
  protected:
    // Both paths are kept as strings because the working directory belongs to the whole process:
    // TearDown needs old_dir to go back and dir to know what to remove.
    std::string old_dir, dir;
    void SetUp() override {
        char cwd[4096];
        ASSERT_TRUE(getcwd(cwd, sizeof cwd));
        old_dir = cwd;
        // A writable array, not a string literal: mkdtemp replaces the X's in place with the name
        // it created.
        char tmpl[] = "/tmp/gw-demo-XXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        dir = tmpl;
        ASSERT_EQ(chdir(dir.c_str()), 0);
        // The settings are global, so a test that turns record_demos on would otherwise leave it
        // on for the next one.
        settings_defaults(&settings);
    }
    void TearDown() override {
        // Stopped while still inside the test's directory: recordings are opened under relative
        // paths such as take.demo, and the final rename must resolve against the same folder. It
        // also covers a test that an ASSERT ended early with a recording running.
        demo_record_stop();
        // Leave the directory before removing it; if this fails, the ASSERT returns and nothing is
        // deleted.
        ASSERT_EQ(chdir(old_dir.c_str()), 0);
        std::string cmd = "rm -rf " + dir;
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
};

// Returns -1 when stat fails, so a missing file (-1) can be told from an empty one (0). The tests
// use -1 to mean that a name does not exist.
off_t file_size(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// Waits (up to `seconds`) for a condition the writer thread brings about.
template <class F>
bool eventually(F done, double seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The condition is tested before the deadline, so it is evaluated at least once and once more
    // after the last sleep, even if that sleep ran past the limit.
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The newest line sits at index 1. The pointer goes into the live list, so it must be read before
// another line is added.
const char* last_chat() {
    return message_lists[MESSAGE_LIST_CHAT][1].text;
}

} // namespace

// Feeds parsed records to the recorder, checks the file while it is still being written, then
// reads it back and compares it record by record.
TEST_F(DemoRecorder, RecordsReachTheFileInOrderAndStopRenamesIt) {
    DemoBuilder b;
    b.download(0, demo_flat_map_zlib());
    DemoFile expected;
    std::string error;
    // The builder gets no end record here, and parsing still succeeds. The end that got.ended
    // reports later comes from demo_record_stop.
    ASSERT_TRUE(demo_parse(b.bytes, &expected, &error)) << error;

    DemoHeader h = demo_header_new(1767225600);
    snprintf(h.map_name, sizeof h.map_name, "flat");
    ASSERT_TRUE(demo_record_start("take.demo", h, &error)) << error;
    EXPECT_TRUE(demo_record_active());
    // Each record is added with its own time rather than the clock's, which is what lets the times
    // be compared exactly after loading.
    for (const DemoRecord& r : expected.records) {
        auto p = demo_payload(expected, r);
        demo_record_add_at(r.kind, r.time_ms, p.data(), p.size());
    }
    // Without a stop, what was added is in the file within a flush interval or so: a crash loses less
    // than a second.
    size_t total = DEMO_HEADER_SIZE;
    // Every record takes a fixed head plus its payload, so the expected size is exact to the byte
    // and no end record is counted yet.
    for (const DemoRecord& r : expected.records) total += DEMO_RECORD_HEAD + r.length;
    std::string temporary = demo_record_temporary_path();
    // Five seconds is far more than a flush needs; the slack is for a busy machine, and the wait
    // ends as soon as the size matches.
    EXPECT_TRUE(eventually([&] { return file_size(temporary) == off_t(total); }, 5.0));
    EXPECT_EQ(file_size("take.demo"), -1) << "the final name appears only at the end";

    EXPECT_EQ(demo_record_stop(), "take.demo");
    EXPECT_FALSE(demo_record_active());
    EXPECT_EQ(file_size(temporary), -1);
    DemoFile got;
    ASSERT_TRUE(demo_load("take.demo", &got, &error)) << error;
    EXPECT_TRUE(got.ended);
    EXPECT_TRUE(got.problem.empty()) << got.problem;
    EXPECT_STREQ(got.header.map_name, "flat");
    // Equal counts although the loaded file has ended: the end marks the demo and is not listed
    // among its records.
    ASSERT_EQ(got.records.size(), expected.records.size());
    for (size_t i = 0; i < got.records.size(); i++) {
        auto a = demo_payload(got, got.records[i]), e = demo_payload(expected, expected.records[i]);
        EXPECT_EQ(got.records[i].time_ms, expected.records[i].time_ms);
        // Given both ends of both ranges, std::equal also fails when the payload lengths differ.
        EXPECT_TRUE(std::equal(a.begin(), a.end(), e.begin(), e.end())) << i;
    }
    DemoHeader peeked;
    uint32_t length = 0;
    bool ended = false;
    // The quick look at a file must agree with the full load on its length and on whether it
    // ended.
    ASSERT_TRUE(demo_peek("take.demo", &peeked, &length, &ended));
    EXPECT_TRUE(ended);
    EXPECT_EQ(length, got.length_ms);
}

TEST_F(DemoRecorder, AFullDiskStopsTheRecordingWithAChatLine) {
    // A file size limit is a disk that fills: the writes beyond it fail with EFBIG.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit old_limit;
    getrlimit(RLIMIT_FSIZE, &old_limit);
    // Only the soft limit drops, to 65,536 bytes. The hard limit is kept, since an unprivileged
    // process could not raise it again afterwards.
    struct rlimit limit = {64 << 10, old_limit.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    // The capture's own path: the setting on, a map start from the server.
    settings.record_demos = 1;
    PacketMapStart start = {};
    start.size = 1 << 20;
    start.extended = true;
    snprintf(start.name, sizeof start.name, "big map");
    demo_capture_received(demo_message(start));
    ASSERT_TRUE(demo_record_active());
    std::string path = demo_record_path();
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(path.rfind("demos/", 0), 0u) << path;
    // The suffix is 13 characters long; the space in the map name has become an underscore.
    EXPECT_EQ(path.substr(path.size() - 13), "_big_map.demo") << path;
    std::vector<uint8_t> chunk(4000, 7);
    chunk[0] = PACKET_MAP_CHUNK;
    // 100 chunks of 4,000 bytes make 400,000, well past the limit, so a write is bound to fail.
    for (int i = 0; i < 100; i++) demo_capture_received(chunk);
    bool stopped = eventually(
        [&] {
            // Stands in for the game's frames while waiting: the write fails on the recorder's
            // thread, and the capture gets its chance to react here.
            demo_capture_frame();
            return !demo_record_active();
        },
        10.0);
    // Restored before the ASSERT, because a failure there returns at once and would leave the
    // limit on for the rest of the process.
    setrlimit(RLIMIT_FSIZE, &old_limit);
    ASSERT_TRUE(stopped);
    // The reason is the system's own text for EFBIG.
    EXPECT_STREQ(last_chat(), "Recording stopped: File too large");
    // What did reach the disk stays, under the final name, and plays up to where it stops.
    EXPECT_GT(file_size(path), 0);
    EXPECT_EQ(file_size(demo_record_temporary_path()), -1);
}

TEST_F(DemoRecorder, AFolderThatCannotBeWrittenSaysSoAndTheGameGoesOn) {
    // demos is a file, so nothing can be created inside it.
    FILE* f = fopen("demos", "w");
    ASSERT_TRUE(f);
    fclose(f);
    settings.record_demos = 1;
    PacketMapStart start = {};
    start.size = 100;
    demo_capture_received(demo_message(start));
    EXPECT_FALSE(demo_record_active());
    EXPECT_STREQ(last_chat(), "Could not record a demo: cannot create demos/");
}

TEST_F(DemoRecorder, TheKeyNeedsAMatchAndTheSettingIsOffByDefault) {
    PacketMapStart start = {};
    start.size = 100;
    demo_capture_received(demo_message(start));
    EXPECT_FALSE(demo_record_active()) << "Record demos is off by default";
    demo_capture_toggle();
    EXPECT_FALSE(demo_record_active());
    EXPECT_STREQ(last_chat(), "Nothing to record: not in a match");
}

TEST_F(DemoRecorder, FileNamesCarryTheTimeAndACleanMapName) {
    // The expected names are in UTC, so the zone is pinned; tzset makes the C library take up the
    // changed variable.
    setenv("TZ", "UTC", 1);
    tzset();
    // Each unwanted character becomes one underscore: the four of /../ give four, the space gives
    // one. No separator survives to lead out of demos/.
    EXPECT_EQ(demo_file_name(1767225600, "hill/../x y"), "demos/2026-01-01_00-00-00_hill____x_y.demo");
    EXPECT_EQ(demo_file_name(1767225600, ""), "demos/2026-01-01_00-00-00_map.demo");
    FILE* f = fopen("demos/2026-01-01_00-00-00_map.demo", "w");
    // The folder may not exist yet, in which case the first fopen fails and the file is created
    // after mkdir.
    if (!f) {
        mkdir("demos", 0755);
        f = fopen("demos/2026-01-01_00-00-00_map.demo", "w");
    }
    ASSERT_TRUE(f);
    fclose(f);
    EXPECT_EQ(demo_file_name(1767225600, ""), "demos/2026-01-01_00-00-00_map-1.demo")
        << "a second recording in the same second keeps the first";
}

TEST_F(DemoRecorder, ARecordingAKilledRunLeftGetsItsNameAndARunningOneIsLeftAlone) {
    ASSERT_EQ(mkdir("demos", 0755), 0);
    // The number after part- is a process id. 999999999 is above the highest id Linux hands out,
    // so its owner cannot be running, while getpid() names a process that surely is.
    std::string dead = "demos/a.demo.part-999999999-0",
                mine = "demos/b.demo.part-" + std::to_string(getpid()) + "-0";
    for (const std::string& p : {dead, mine, std::string("demos/c.vxl.part-999999999-0")}) {
        FILE* f = fopen(p.c_str(), "w");
        ASSERT_TRUE(f);
        fclose(f);
    }
    demo_recover_partials();
    // The files are empty, so 0 means the file is there under this name and -1 that it is gone.
    EXPECT_EQ(file_size("demos/a.demo"), 0);
    EXPECT_EQ(file_size(dead), -1);
    EXPECT_EQ(file_size(mine), 0) << "a recording still being written";
    EXPECT_EQ(file_size("demos/c.vxl.part-999999999-0"), 0) << "only demos";
}

TEST_F(DemoRecorder, TheDemosTabListsReadableRecordingsNewestFirst) {
    setenv("TZ", "UTC", 1);
    tzset();
    ASSERT_EQ(mkdir("demos", 0755), 0);
    // An ASSERT returns from the lambda only, not from the test, and needs it to return void.
    auto write = [](const char* path, const std::vector<uint8_t>& bytes) {
        FILE* f = fopen(path, "wb");
        ASSERT_TRUE(f);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    };
    DemoBuilder older, newer;
    older.download(0, demo_flat_map_zlib()).end(65000);
    // A later start, and no end record: cut.
    DemoHeader h = demo_header_new(1767225600 + 3600);
    snprintf(h.server_name, sizeof h.server_name, "Night server");
    snprintf(h.map_name, sizeof h.map_name, "islands");
    // Overwrites the header the builder wrote at the front; records are appended after it, so the
    // order of these calls does not matter to them.
    demo_header_encode(h, newer.bytes.data());
    newer.download(0, demo_flat_map_zlib());
    newer.server(4200, PacketChatMessage{0, 0, "last"});
    write("demos/a.demo", older.bytes);
    write("demos/b.demo", newer.bytes);
    // The junk has the right extension and unreadable content, notes.txt the reverse: each is left
    // out for a different reason.
    write("demos/junk.demo", {'n', 'o', 't', ' ', 'a', ' ', 'd', 'e', 'm', 'o'});
    write("demos/notes.txt", older.bytes);
    std::vector<DemoEntry> list = demos_list("demos");
    ASSERT_EQ(list.size(), 2u) << "only readable .demo files";
    EXPECT_EQ(list[0].path, "demos/b.demo");
    EXPECT_EQ(list[0].date, "2026-01-01 01:00");
    EXPECT_EQ(list[0].server, "Night server");
    EXPECT_EQ(list[0].map, "islands");
    // Without an end record the length comes from the last record: 4,200 ms, shown in whole
    // seconds.
    EXPECT_EQ(list[0].length, "0:04");
    EXPECT_TRUE(list[0].cut);
    EXPECT_EQ(list[1].path, "demos/a.demo");
    EXPECT_EQ(list[1].length, "1:05");
    EXPECT_FALSE(list[1].cut);
    // Sizes are in units of 1,000 bytes, rounded up: 1,001 bytes would show as 2 kB.
    EXPECT_EQ(list[1].size, std::to_string((older.bytes.size() + 999) / 1000) + " kB");
}

TEST_F(DemoRecorder, TheDemosTabRenamesAndDeletesOnlyItsOwnFiles) {
    struct Name {
        const char* name;
        const char* says; // "" when the name is good
    } names[] = {
        {"Night fight", ""},
        {"final (2).demo", ""},
        {"", "needs a name"},
        {"../escape", "cannot hold /"},
        {"a/b", "cannot hold /"},
        {"..\\up", "cannot hold /"},
        {".hidden", "cannot start with a dot"},
        {" x", "start or end with a space"},
        {"x ", "start or end with a space"},
        {"na\xC3\xAFve", "letters, digits"},
        {"a*b", "letters, digits"},
        {"a\nb", "letters, digits"},
        {"", "at most 64"}, // the name is set below
    };
    std::string too_long(DEMO_NAME_MAX + 1, 'a');
    // The table keeps only a pointer, so too_long must outlive the loop and stay unchanged.
    names[std::size(names) - 1].name = too_long.c_str();
    for (const Name& n : names) {
        std::string problem = demos_name_problem(n.name);
        // An empty says expects no problem at all; otherwise a fragment is searched for, so the
        // rest of the message may be reworded freely.
        if (!n.says[0])
            EXPECT_EQ(problem, "") << n.name;
        else
            EXPECT_NE(problem.find(n.says), std::string::npos) << n.name << ": " << problem;
    }

    ASSERT_EQ(mkdir("demos", 0755), 0);
    DemoBuilder b;
    b.download(0, demo_flat_map_zlib()).end(1000);
    // config.ini holds valid demo bytes too, so a refusal to touch it can only come from its path.
    for (const char* path : {"demos/a.demo", "demos/b.demo", "config.ini"}) {
        FILE* f = fopen(path, "wb");
        ASSERT_TRUE(f);
        fwrite(b.bytes.data(), 1, b.bytes.size(), f);
        fclose(f);
    }
    std::string error;
    ASSERT_TRUE(demos_rename("demos", "demos/a.demo", "Night fight", &error)) << error;
    EXPECT_EQ(file_size("demos/a.demo"), -1);
    EXPECT_EQ(file_size("demos/Night fight.demo"), off_t(b.bytes.size()));
    // Plain byte order would put the capital N before b; the expected order is the one that
    // ignores case.
    EXPECT_EQ(demos_list("demos")[0].name, "b") << "the same start: by name";
    // Never over another demo, never out of the folder, never a file that is not one of its demos.
    EXPECT_FALSE(demos_rename("demos", "demos/b.demo", "Night fight.demo", &error));
    // The name was typed with its extension this time, and .demo is not added twice.
    EXPECT_EQ(error, "there is already a demo named Night fight.demo");
    EXPECT_FALSE(demos_rename("demos", "demos/b.demo", "../b", &error));
    // This path does begin with demos/, so comparing the prefix alone would accept it.
    EXPECT_FALSE(demos_rename("demos", "demos/../config.ini", "x", &error));
    EXPECT_FALSE(demos_delete("demos", "demos/../config.ini", &error));
    EXPECT_EQ(error, "demos/../config.ini is not a demo of demos/");
    EXPECT_FALSE(demos_delete("demos", "config.ini", &error));
    EXPECT_EQ(file_size("config.ini"), off_t(b.bytes.size()));
    EXPECT_EQ(file_size("demos/b.demo"), off_t(b.bytes.size()));
    EXPECT_EQ(file_size("b"), -1);
    ASSERT_TRUE(demos_delete("demos", "demos/b.demo", &error)) << error;
    EXPECT_EQ(file_size("demos/b.demo"), -1);
    EXPECT_FALSE(demos_delete("demos", "demos/b.demo", &error));
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
    ASSERT_EQ(demos_list("demos").size(), 1u);
}
