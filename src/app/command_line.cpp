// SPDX-License-Identifier: GPL-3.0-or-later
// command_line.cpp -- the client's arguments
#include "app/command_line.h"

#include <getopt.h>

#include <cstring>
#include <vector>

namespace {

// Turns the argument vector into a CommandLine that main_run acts on before it opens a window. The
// arguments are first copied and normalised, then getopt_long sorts them into flags, a demo and a
// list of addresses, and the combination is judged last. A bad option ends the parse early with an
// error text. An address is not checked for its form here: main_run tests whether it names a
// regular file before it connects.
constexpr char OLD_ADDRESS_PREFIX[] = "-oru://";

} // namespace

const char* command_line_usage() {
    return "Usage: gravelwing [OPTION]... [oru://HOST[:PORT] | MAP.vxl]\n"
           "Without an address the server browser opens; a map file is shown without a server.\n"
           "\n"
           "  -c, --connect oru://HOST[:PORT]  join that server at once (also -oru://HOST[:PORT])\n"
           "  -d, --demo FILE                  watch a demo\n"
           "  -h, --help                       print this text and exit\n"
           "  -V, --version                    print the version and the commit and exit\n";
}

CommandLine command_line_parse(int argc, char** argv) {
    CommandLine result;
    // getopt would read the older "-oru://..." as a row of short options; it is an address.
    std::vector<std::string> copies;
    copies.reserve(size_t(argc > 0 ? argc : 0));
    for (int i = 0; i < argc; i++) {
        const char* arg = argv[i];
        copies.emplace_back(
            i > 0 && strncmp(arg, OLD_ADDRESS_PREFIX, strlen(OLD_ADDRESS_PREFIX)) == 0 ? arg + 1 : arg);
    }
    // Pointers are taken only once copies is complete, since growth would move the strings. The
    // array must be writable because getopt_long reorders it.
    std::vector<char*> args;
    for (std::string& copy : copies) args.push_back(copy.data());
    args.push_back(nullptr);

    static const option LONG_OPTIONS[] = {
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {"connect", required_argument, nullptr, 'c'},
        {"demo", required_argument, nullptr, 'd'},
        {nullptr, 0, nullptr, 0},
    };
    // getopt keeps its position in globals; 0 starts it afresh (a second parse in one process).
    optind = 0;
    opterr = 0;
    std::vector<std::string> addresses;
    bool help = false, version = false;
    for (;;) {
        // The leading colon makes a missing argument come back as ':' rather than '?', so the two
        // errors can be worded apart.
        int c = getopt_long(argc, args.data(), ":hVc:d:", LONG_OPTIONS, nullptr);
        if (c == -1) break;
        switch (c) {
        case 'h':
            help = true;
            break;
        case 'V':
            version = true;
            break;
        case 'c':
            addresses.emplace_back(optarg);
            break;
        case 'd':
            // A repeated --demo replaces the one before, while repeated addresses pile up and are
            // refused below.
            result.demo = optarg;
            break;
        case ':':
            result.action = COMMAND_LINE_ERROR;
            result.error = std::string("option ") + args[optind - 1] +
                           (optopt == 'd' ? " needs a file" : " needs an address");
            return result;
        default:
            result.action = COMMAND_LINE_ERROR;
            // optopt holds the letter of an unknown short option and is 0 for an unknown long one:
            // -x is reported as "-x", --foo as the whole word.
            result.error = optopt ? std::string("unknown option -") + char(optopt)
                                  : std::string("unknown option ") + args[optind - 1];
            return result;
        }
    }
    // Operands have been moved behind the options by now. They share the list with --connect, so
    // "-c A B" counts as two addresses.
    for (int i = optind; i < argc; i++) addresses.emplace_back(args[size_t(i)]);
    // Help and version win over everything else, so that they work with any other argument.
    if (help) {
        result.action = COMMAND_LINE_HELP;
    } else if (version) {
        result.action = COMMAND_LINE_VERSION;
    } else if (!result.demo.empty() && !addresses.empty()) {
        result.action = COMMAND_LINE_ERROR;
        result.error = "a demo or a server address, not both";
    } else if (addresses.size() > 1) {
        result.action = COMMAND_LINE_ERROR;
        result.error = "one server address at most, got " + std::to_string(addresses.size());
    } else if (addresses.size() == 1 && addresses[0].empty()) {
        // An empty address in the result means the server browser, so an explicitly empty one has
        // to be refused here.
        result.action = COMMAND_LINE_ERROR;
        result.error = "the server address is empty";
    } else if (addresses.size() == 1) {
        result.address = addresses[0];
    }
    return result;
}
