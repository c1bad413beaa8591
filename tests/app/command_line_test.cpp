// SPDX-License-Identifier: GPL-3.0-or-later
// The client's arguments: help and version, the address forms, and what is refused.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Takes the arguments by value so that it can put a program name in front of them. The strings die
// on return, so nothing in the result may point into them.
CommandLine parse(std::vector<std::string> args) {
    args.insert(args.begin(), "gravelwing");
    std::vector<char*> argv;
    // Pointers are taken only after the insert above, which may move the strings and leave earlier
    // pointers dangling.
    for (std::string& a : args) argv.push_back(a.data());
    // Ends the array with a null, as main's argv does; the count passed on leaves it out, so
    // {"-h"} gives a count of 2 and three pointers.
    argv.push_back(nullptr);
    return command_line_parse(int(args.size()), argv.data());
}

} // namespace

TEST(CommandLine, ReadsEveryAcceptedForm) {
    struct Case {
        std::vector<std::string> args;
        CommandLineAction action;
        const char* address;
    } cases[] = {
        {{}, COMMAND_LINE_RUN, ""},
        {{"oru://127.0.0.1:32887"}, COMMAND_LINE_RUN, "oru://127.0.0.1:32887"}, // a link handler's %u
        {{"-oru://127.0.0.1:32887"}, COMMAND_LINE_RUN, "oru://127.0.0.1:32887"},
        {{"--connect", "oru://host:1"}, COMMAND_LINE_RUN, "oru://host:1"},
        {{"--connect=oru://host:1"}, COMMAND_LINE_RUN, "oru://host:1"},
        {{"-c", "oru://host"}, COMMAND_LINE_RUN, "oru://host"},
        {{"--help"}, COMMAND_LINE_HELP, ""},
        {{"-h"}, COMMAND_LINE_HELP, ""},
        {{"--version"}, COMMAND_LINE_VERSION, ""},
        {{"-V"}, COMMAND_LINE_VERSION, ""},
        // Help and version answer whatever else is there, even another error.
        {{"oru://a", "--version"}, COMMAND_LINE_VERSION, ""},
        {{"--version", "--help"}, COMMAND_LINE_HELP, ""},
    };
    for (const Case& c : cases) {
        // The rows have no names, so a failure is traced by its arguments joined with spaces.
        std::string shown;
        for (const std::string& a : c.args) shown += a + " ";
        SCOPED_TRACE(shown);
        CommandLine line = parse(c.args);
        EXPECT_EQ(line.action, c.action) << line.error;
        EXPECT_EQ(line.address, c.address);
    }
}

TEST(CommandLine, ReadsADemoToWatch) {
    // The first element spells out its type because the loop cannot deduce one from bare braces;
    // the others convert to it.
    for (const auto& args : {std::vector<std::string>{"--demo", "demos/a.demo"},
                             {"--demo=demos/a.demo"},
                             {"-d", "demos/a.demo"}}) {
        CommandLine line = parse(args);
        EXPECT_EQ(line.action, COMMAND_LINE_RUN) << line.error;
        EXPECT_EQ(line.demo, "demos/a.demo");
        // The file must not be taken for a server address as well, even when it stands as an
        // argument of its own.
        EXPECT_EQ(line.address, "");
    }
}

TEST(CommandLine, RefusesWhatItCannotMean) {
    struct Case {
        std::vector<std::string> args;
        // Compared as the whole text. An address from --connect and a bare one count together,
        // hence "got 2", and an empty address is told apart from an absent one.
        const char* error;
    } cases[] = {
        {{"--fullscreen"}, "unknown option --fullscreen"},
        {{"-x"}, "unknown option -x"},
        {{"--connect"}, "option --connect needs an address"},
        {{"-c"}, "option -c needs an address"},
        {{"oru://a", "oru://b"}, "one server address at most, got 2"},
        {{"--connect", "oru://a", "oru://b"}, "one server address at most, got 2"},
        {{"--connect", ""}, "the server address is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        CommandLine line = parse(c.args);
        EXPECT_EQ(line.action, COMMAND_LINE_ERROR);
        EXPECT_EQ(line.error, c.error);
        EXPECT_EQ(line.address, "");
    }
    EXPECT_EQ(parse({"--demo"}).error, "option --demo needs a file");
    // Each is accepted alone; only the pair is refused.
    EXPECT_EQ(parse({"--demo", "a.demo", "oru://b"}).error, "a demo or a server address, not both");
    // getopt's state does not carry from one parse into the next.
    EXPECT_EQ(parse({"oru://a"}).address, "oru://a");
}
