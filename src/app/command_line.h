// SPDX-License-Identifier: GPL-3.0-or-later
// command_line.h -- what the client is asked to do by its arguments, read before anything starts
#pragma once

#include <string>

enum CommandLineAction {
    COMMAND_LINE_RUN,     // start, on the browser or connecting to `address`
    COMMAND_LINE_HELP,    // print the usage and end
    COMMAND_LINE_VERSION, // print the version line and end
    COMMAND_LINE_ERROR,   // `error` says what was wrong
};

struct CommandLine {
    CommandLineAction action = COMMAND_LINE_RUN;
    std::string address; // empty: the server browser
    std::string demo;    // a demo file to watch; empty: none
    std::string error;
};

/// Reads the arguments with getopt_long: --help (-h), --version (-V), --connect ADDRESS (-c), --demo FILE
/// (-d), or one address as "oru://..." (a link handler's form) or "-oru://..." (the older form).
CommandLine command_line_parse(int argc, char** argv);

/// The usage text for --help, ending with a line break.
const char* command_line_usage();
