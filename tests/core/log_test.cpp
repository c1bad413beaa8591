// SPDX-License-Identifier: GPL-3.0-or-later
// Console and file formats of the logger, and whole lines from concurrent threads.
#include "core/log.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

// The stream was last written to, so it is flushed before it is read, and the rewind starts the
// text at the first line whatever was read before. Reading stops at the end of the file, so later
// log lines are appended there and a second call returns old and new lines together.
std::string read_all(FILE* f) {
    fflush(f);
    rewind(f);
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    return text;
}

// Points the logger's console and file at two temporary files for the length of one test. The
// logger's settings are globals, so the level is saved before a test changes it and put back at
// the end. Read both streams while the object lives, since the destructor closes them.
struct LogCapture {
    FILE* console = tmpfile();
    FILE* file = tmpfile();
    int saved_level = log_level;
    LogCapture(bool colors) {
        log_set_console(console, colors);
        log_file = file;
    }
    ~LogCapture() {
        // The logger lets go of both streams before they are closed, so a later line cannot go to
        // a closed FILE.
        log_set_console(nullptr, false);
        log_file = nullptr;
        log_level = saved_level;
        fclose(console);
        fclose(file);
    }
};

// True when `text` equals `pattern` with every '#' of the pattern standing for one digit.
bool shaped(const std::string& text, const std::string& pattern) {
    // Equal lengths keep pattern[i] in range below, and they make an extra or missing line fail
    // the match.
    if (text.size() != pattern.size()) return false;
    for (size_t i = 0; i < text.size(); i++) {
        // isdigit takes an unsigned char value; a byte from 0x80 up can be negative as a plain
        // char, which is undefined there.
        if (pattern[i] == '#' ? !isdigit(static_cast<unsigned char>(text[i])) : text[i] != pattern[i])
            return false;
    }
    return true;
}

} // namespace

TEST(Log, PlainFormatsPadTheLevelToSixColumns) {
    LogCapture cap(false);
    log_level = LOG_INFO;
    log_message(LOG_INFO, "main.cpp", 12, "Game started!");
    log_message(LOG_ERROR, "net.cpp", 7, "value %d", 42);
    log_message(LOG_DEBUG, "config.cpp", 1, "dropped"); // below the threshold
    std::string console = read_all(cap.console), file = read_all(cap.file);
    // INFO gets two spaces and ERROR one, so the source names start in the same column. The whole
    // text is compared, so the debug line would show up as extra length.
    EXPECT_TRUE(
        shaped(console, "##:##:## INFO  main.cpp:12: Game started!\n##:##:## ERROR net.cpp:7: value 42\n"))
        << console;
    EXPECT_TRUE(shaped(file, "####-##-## ##:##:## INFO  main.cpp:12: Game started!\n"
                             "####-##-## ##:##:## ERROR net.cpp:7: value 42\n"))
        << file;
}

TEST(Log, ColoursWrapTheFieldsOnTheConsoleOnly) {
    LogCapture cap(true);
    log_message(LOG_WARN, "a.cpp", 3, "careful");
    std::string console = read_all(cap.console), file = read_all(cap.file);
    EXPECT_TRUE(shaped(console, "\x1b[37m##:##:## \x1b[33mWARN  \x1b[90ma.cpp:3: \x1b[0mcareful\n"))
        << console;
    EXPECT_EQ(file.find('\x1b'), std::string::npos);
    EXPECT_NE(file.find("WARN  a.cpp:3: careful\n"), std::string::npos);
}

// A server's chat line or a player's name is logged as it came: it must neither drive the terminal
// nor start a line of its own, and a huge one is cut rather than written whole.
TEST(Log, ControlBytesAreReplacedAndLongMessagesCut) {
    LogCapture cap(false);
    log_message(LOG_INFO, "chat.cpp", 1, "%s", "\x1b[2J\x1b]0;title\x07red\r\nfake line\x7f\tend");
    std::string big(10000, 'x');
    log_message(LOG_INFO, "chat.cpp", 2, "%s", big.c_str());
    std::string console = read_all(cap.console), file = read_all(cap.file);
    for (const std::string& text : {console, file}) {
        EXPECT_NE(text.find("chat.cpp:1: ?[2J?]0;title?red??fake line??end\n"), std::string::npos) << text;
        // The limit counts the message alone: LOG_LINE_MAX - 1 of the 10000 letters remain, with
        // the prefix and the newline on top.
        EXPECT_NE(text.find("chat.cpp:2: " + std::string(LOG_LINE_MAX - 1, 'x') + "\n"), std::string::npos);
    }
    EXPECT_EQ(file.find('\x1b'), std::string::npos);
}

TEST(Log, EightBitControlsAndBrokenUtf8NeverReachTheLog) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"\x9b"
         "2J",
         "?2J"}, // CSI as one byte
        {"a\xc2\x9b"
         "b\xc2\x85"
         "c",
         "a??b??c"}, // CSI and NEL written as UTF-8
        {"caf\xc3\xa9 \xe2\x96\x88 \xf0\x9f\x99\x82",
         "caf\xc3\xa9 \xe2\x96\x88 \xf0\x9f\x99\x82"},   // text stays
        {"\xe9t\xe9", "?t?"},                            // Latin-1, not UTF-8
        {"\xc0\xaf \xed\xa0\x80 \xe2\x96", "?? ??? ??"}, // overlong, surrogate, cut short
    };
    for (const Case& c : cases) {
        char text[64];
        // log_clean edits the text in place, so the literal is copied into a writable buffer
        // first.
        snprintf(text, sizeof text, "%s", c.in);
        log_clean(text);
        EXPECT_STREQ(text, c.out) << c.in;
    }
}

TEST(Log, AQuotaHoldsBackOnlyThisThreadsLinesAndSumsThemUp) {
    LogCapture cap(false);
    // Static, so that the clock lambda can read it without a capture; the test moves the time by
    // hand.
    static double now = 100;
    LogQuota quota = {3, 10.0, [] { return now; }, "the test"};
    log_quota_begin(&quota);
    for (int i = 0; i < 5; i++) log_message(LOG_INFO, "a.cpp", i, "line %d", i);
    std::thread([] { log_message(LOG_INFO, "b.cpp", 1, "another thread"); }).join();
    log_message(LOG_FATAL, "a.cpp", 9, "fatal lines always go");
    log_quota_end();
    log_quota_flush(&quota); // the interval is not over
    // 110 is exactly 10 s after the start, and the interval counts as over at that point.
    now += 10;
    log_quota_flush(&quota);
    std::string file = read_all(cap.file);
    EXPECT_NE(file.find("a.cpp:2: line 2\n"), std::string::npos);
    EXPECT_EQ(file.find("a.cpp:3: line 3"), std::string::npos);
    EXPECT_NE(file.find("another thread"), std::string::npos);
    EXPECT_NE(file.find("fatal lines always go"), std::string::npos);
    EXPECT_NE(file.find("2 lines caused by the test not logged in the last 10 s"), std::string::npos) << file;
    // A new interval starts with the whole quota.
    log_quota_begin(&quota);
    log_message(LOG_INFO, "a.cpp", 10, "line 10");
    log_quota_end();
    EXPECT_NE(read_all(cap.file).find("line 10"), std::string::npos);
}

TEST(Log, FilePositionFollowsEveryLine) {
    LogCapture cap(false);
    log_message(LOG_INFO, "a.cpp", 1, "one");
    long after_one = log_file_position;
    log_message(LOG_INFO, "a.cpp", 2, "two");
    // Flushed line by line: what the position says is in the file already.
    EXPECT_GT(after_one, 0);
    EXPECT_EQ(log_file_position, ftell(cap.file));
    EXPECT_GT(log_file_position, after_one);
}

TEST(Log, BaseNameDropsDirectories) {
    // Checked by the compiler, so log_base_name has to stay usable in constant expressions.
    static_assert(std::string_view(log_base_name("src/core/log.cpp")) == "log.cpp");
    EXPECT_STREQ(log_base_name("plain.cpp"), "plain.cpp");
}

TEST(Log, ConcurrentThreadsWriteWholeLines) {
    LogCapture cap(true);
    constexpr int per_thread = 500;
    auto writer = [](const char* who) {
        for (int i = 0; i < per_thread; i++) log_message(LOG_INFO, "t.cpp", 1, "%s message %d", who, i);
    };
    std::thread a(writer, "alpha"), b(writer, "beta");
    a.join();
    b.join();
    std::string console = read_all(cap.console);
    const std::string head = "\x1b[37m##:##:## \x1b[92mINFO  \x1b[90mt.cpp:1: \x1b[0m";
    size_t start = 0, lines = 0;
    while (start < console.size()) {
        size_t end = console.find('\n', start);
        ASSERT_NE(end, std::string::npos);
        std::string text = console.substr(start, end - start);
        // A line no longer than the head gives an empty string here, so substr cannot throw and
        // the line fails as not whole.
        std::string who = text.size() > head.size() ? text.substr(head.size()) : "";
        bool whole = (who.rfind("alpha message ", 0) == 0 || who.rfind("beta message ", 0) == 0) &&
                     shaped(text.substr(0, head.size()), head);
        ASSERT_TRUE(whole) << text;
        start = end + 1;
        lines++;
    }
    // The loop judges the lines it finds; the count of 1000 also catches lines that were lost or
    // run together.
    EXPECT_EQ(lines, 2u * per_thread);
}
