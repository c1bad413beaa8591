// SPDX-License-Identifier: GPL-3.0-or-later
// server_options.cpp -- the practice server's command line
#include "server.h"

#include "sim/text_cp437.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <strings.h>
#include <vector>

namespace {

// Turns the command line and configuration files into one ServerOptions and hands out the usage
// text. server_parse_options first splits "--name=value" arguments, then replaces each --config by
// the options read_config collects, and lays everything out as a single argument list with the
// file options in front. parse_arguments walks that list from left to right, so a later value
// overwrites an earlier one, and checks the rules between options only after the walk. The small
// parsers report failure by returning false (or 0 for a version set), and the caller words the
// error message.
const char USAGE[] =
    "Usage: gravelwing-server [options]\n"
    "Every option may be given as --option VALUE or --option=VALUE.\n"
    "  --help                 this text\n"
    "  --version              the version and the commit\n"
    "  --config FILE          read options from FILE, one \"name = value\" a line\n"
    "                         (names without --); the command line wins\n"
    "  --bind ADDRESS         address to listen on (default 127.0.0.1)\n"
    "  --port N               UDP game port, 0 = any free port (default 32887)\n"
    "  --map FILE             VXL map to serve (default: the first map in maps/,\n"
    "                         resources/maps/ or the installed game data, else one\n"
    "                         generated from seed 1)\n"
    "  --seed N               serve a map generated from this seed instead\n"
    "  --mode ctf|tc          capture the flag or territory control (default ctf)\n"
    "  --max-players N        1 to 32 (default 32)\n"
    "  --versions LIST        accepted protocol versions, e.g. 3,4 (default 3,4)\n"
    "  --team0-name NAME      up to 10 characters (default Blue)\n"
    "  --team1-name NAME      up to 10 characters (default Green)\n"
    "  --team0-color RRGGBB   team colour in hexadecimal (default 2C75DB)\n"
    "  --team1-color RRGGBB   (default 27AE4C)\n"
    "  --fog-color RRGGBB     sky and fog colour (default 80E8FF)\n"
    "  --respawn-time N       seconds from a death to the next life, 0 to 255 (default 5)\n"
    "  --capture-limit N      captures that win a round of ctf, 1 to 255 (default 10)\n"
    "  --time-limit MINUTES   a round ends after this long (0.1 to 1440, decimals allowed),\n"
    "                         the leading team winning; none by default\n"
    "  --bots N               server-side players on both teams, at most the player\n"
    "                         limit (default 0)\n"
    "  --bot-skill N          0 (slow, wild) to 3 (quick, precise) (default 1)\n"
    "  --log-level LEVEL      trace, debug, info, warn or error (default info)\n"
    "  --log-file FILE        also log to FILE (appended); SIGHUP reopens it, for\n"
    "                         log rotation\n"
    "  --name NAME            server name in the list, up to 31 characters\n"
    "                         (default Gravelwing practice)\n"
    "  --public-address HOST[:PORT]\n"
    "                         the address the list and the news advertise (default:\n"
    "                         the bind address, or this machine's first address that\n"
    "                         is not loopback when bound to 0.0.0.0)\n"
    "  --http-port N          TCP port of the server list, version and news documents\n"
    "                         on the bind address, 0 = any free port (default 32880)\n"
    "  --no-http              serve no web documents\n"
    "  --list-extra FILE      a JSON array of further server entries to list\n"
    "  --web-version TEXT     the newest client version to announce (default: this\n"
    "                         build's own, v" GW_VERSION_TEXT ")\n"
    "  --lan-port N           UDP port answering LAN discovery, 0 = any free port\n"
    "                         (default: the first free port of 32882-32891)\n"
    "  --no-lan               do not answer LAN discovery\n"
    "  --hostile SEED         soak testing: damage a share of what clients in the game\n"
    "                         receive and add what no server should send (random seed)\n"
    "  --hostile-rate N       percent of messages damaged, 1 to 100 (default 10)\n";

// Whole-string unsigned number in [min, max].
bool parse_number(const char* text, unsigned long min, unsigned long max, unsigned long* out) {
    // strtoul accepts a sign itself and would wrap "-1" round to a huge value, so a leading sign
    // is refused before it is called. An empty text is refused too.
    if (!*text || *text == '-' || *text == '+') return false;
    // strtoul sets errno when the number overflows but does not clear it on success, so an old
    // error would otherwise fail a good number.
    errno = 0;
    char* end;
    unsigned long value = strtoul(text, &end, 10);
    // A non-zero *end means something follows the digits, as in "80x". On any failure *out is left
    // as it was.
    if (errno || *end || value < min || value > max) return false;
    *out = value;
    return true;
}

// "RRGGBB", optionally with a leading '#', into red, green, blue.
bool parse_color(const char* text, uint8_t out[3]) {
    // Only one '#' is passed over; the length test below then counts the digits alone.
    if (*text == '#') text++;
    if (strlen(text) != 6) return false;
    unsigned value = 0;
    for (const char* p = text; *p; p++) {
        char c = *p;
        int digit = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
        if (digit < 0) return false;
        // Each digit moves the earlier ones up four bits, so six digits fill 24 bits with red on
        // top: "2C75DB" becomes 0x2C75DB, stored below as 44, 117, 219.
        value = value << 4 | unsigned(digit);
    }
    out[0] = uint8_t(value >> 16);
    out[1] = uint8_t(value >> 8);
    out[2] = uint8_t(value);
    return true;
}

// Team names travel in fixed 10-byte fields; printable ASCII only, so every client can show them.
// A team name is UTF-8 here and code page 437 on the wire: 1 to 10 printable characters, each on the page.
bool parse_team_name(const char* text, char out[TEAM_NAME_BYTES]) {
    size_t length = strlen(text), characters = 0;
    // This limit is in bytes and keeps room for the terminator. The limit of 10 characters is
    // checked separately, as one character may take several bytes.
    if (length == 0 || length >= TEAM_NAME_BYTES) return false;
    for (size_t i = 0; i < length; i++) {
        // The cast matters where char is signed: the bytes of a non-ASCII character would be
        // negative there and be refused as control characters.
        if (uint8_t(text[i]) < 32 || text[i] == 127) return false;
        // UTF-8 continuation bytes have the form 10xxxxxx and are not counted, so each character
        // counts once, by its first byte: "Zoë" is 4 bytes but 3 characters.
        characters += (uint8_t(text[i]) & 0xC0) != 0x80;
    }
    char page[TEAM_NAME_BYTES];
    // The conversion serves only as a test: its result must equal the number of characters counted
    // above. The converted text is then dropped.
    if (characters > 10 || cp437_from_utf8(text, page, sizeof page) != characters) return false;
    // The name is kept as UTF-8; length + 1 brings the terminator along.
    memcpy(out, text, length + 1);
    return true;
}

// What one host may cost the server (server_limits.cpp): listed and parsed like the rest.
const char LIMITS_USAGE[] =
    "  --address-limit N      connections one address may hold, 0 = no limit (default 8)\n"
    "  --attempt-limit N      connection attempts one address may make per second,\n"
    "                         0 = no limit (default 5)\n"
    "  --refused-limit N      refused or malformed messages in 10 s that get a\n"
    "                         player kicked, 0 = never (default 100)\n";
// A new limit needs its name here, its text in LIMITS_USAGE and its branch in parse_arguments.
const char* const LIMIT_OPTIONS[] = {"--address-limit", "--attempt-limit", "--refused-limit"};

// Tells whether an option that takes a value exists; parse_arguments asks before it takes the next
// argument. The flags, help and version are handled before this call, and --config has been
// removed by then, so none of them is listed. A name listed here without a branch in
// parse_arguments would be accepted and have no effect.
bool known_option(const char* option) {
    static const char* const OPTIONS[] = {
        "--bind",           "--port",       "--map",         "--seed",         "--mode",
        "--max-players",    "--versions",   "--team0-name",  "--team1-name",   "--team0-color",
        "--team1-color",    "--fog-color",  "--log-level",   "--respawn-time", "--name",
        "--http-port",      "--list-extra", "--web-version", "--lan-port",     "--capture-limit",
        "--bots",           "--bot-skill",  "--hostile",     "--hostile-rate", "--time-limit",
        "--public-address", "--log-file"};
    for (const char* known : OPTIONS)
        if (strcmp(option, known) == 0) return true;
    for (const char* known : LIMIT_OPTIONS)
        if (strcmp(option, known) == 0) return true;
    return false;
}

// The position in NAMES is the level itself, which main puts into log_level, so the order of the
// names matters: "warn" gives 3. Case is ignored, and *out is untouched when nothing matches.
bool parse_level(const char* text, int* out) {
    static const char* const NAMES[] = {"trace", "debug", "info", "warn", "error"};
    for (int i = 0; i < 5; i++)
        if (strcasecmp(text, NAMES[i]) == 0) {
            *out = i;
            return true;
        }
    return false;
}

} // namespace

const char* server_usage() {
    // Joined once, on the first call, and kept for the rest of the run, so the returned pointer
    // stays valid and the caller must not free it.
    static const std::string text = std::string(USAGE) + LIMITS_USAGE;
    return text.c_str();
}

// Makes a bit set from a comma-separated list, bit N standing for version N: "3,4" gives 8 | 16 =
// 24. Zero means the list was bad, which cannot be mistaken for a result because a good list sets
// at least one bit. Repeated versions do no harm.
uint32_t server_parse_versions(const char* text) {
    uint32_t set = 0;
    char item[16];
    while (true) {
        const char* comma = strchr(text, ',');
        size_t length = comma ? size_t(comma - text) : strlen(text);
        // Refuses an empty list as well as an empty item, as in "3,,4" or "3,", and an item that
        // would not fit the buffer with its terminator.
        if (length == 0 || length >= sizeof item) return 0;
        memcpy(item, text, length);
        item[length] = 0;
        unsigned long version;
        // 31 is the highest bit of the 32-bit set; a larger shift would be undefined.
        if (!parse_number(item, 0, 31, &version)) return 0;
        set |= 1u << version;
        if (!comma) return set;
        text = comma + 1;
    }
}

namespace {

// Reads a configuration file into `out` as "--name" "value" pairs: one option a line, "name = value"
// or "name value" with the names of the command line (without "--"), a flag alone ("no-http"),
// blank lines and lines starting with '#' passed over. False with the reason in `error`.
bool read_config(const char* path, std::vector<std::string>* out, char* error, size_t error_size) {
    // Once the file is open, every way out of the loop goes through the fclose at the end, which
    // is why errors below set ok and break instead of returning.
    FILE* file = fopen(path, "r");
    if (!file) {
        snprintf(error, error_size, "cannot read the configuration file %s: %s", path, strerror(errno));
        return false;
    }
    char line[1024];
    int number = 0;
    bool ok = true;
    while (ok && fgets(line, sizeof line, file)) {
        number++;
        std::string_view text(line);
        // fgets stops without a newline either when the buffer is full or at the end of the file.
        // Only the first is an error; a last line without a newline is fine.
        if (!text.empty() && text.back() != '\n' && !feof(file)) {
            snprintf(error, error_size, "%s:%d: line too long", path, number);
            ok = false;
            break;
        }
        auto trim = [](std::string_view t) {
            while (!t.empty() && strchr(" \t\r\n", t.front())) t.remove_prefix(1);
            while (!t.empty() && strchr(" \t\r\n", t.back())) t.remove_suffix(1);
            return t;
        };
        text = trim(text);
        if (text.empty() || text.front() == '#') continue;
        // The name ends at the first '=', space or tab. Without one, split is npos and the whole
        // line is the name, with an empty value.
        size_t split = text.find_first_of("= \t");
        std::string_view name = trim(text.substr(0, split));
        std::string_view value = split == std::string_view::npos ? "" : trim(text.substr(split));
        // With "port = 32887" the split falls on the space, so the value starts out as "= 32887"
        // and loses its '=' here. "port 32887" has none to lose, and only the first '=' goes, so a
        // value may contain others.
        if (!value.empty() && value.front() == '=') value = trim(value.substr(1));
        // Quotes let a value keep spaces at its ends, since trimming is already done. The size
        // test keeps a single '"' from counting as both the opening and the closing quote.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        std::string option = "--" + std::string(name);
        // Files therefore cannot include one another: the caller looks for --config only among the
        // command line's arguments, not in what is collected here.
        if (option == "--config" || option == "--help") {
            snprintf(error, error_size, "%s:%d: %s cannot be set in a configuration file", path, number,
                     option.c_str());
            ok = false;
            break;
        }
        // The views point into line, which the next fgets overwrites, so the name and value are
        // stored as strings of their own.
        out->push_back(option);
        // A flag takes no value; every other option takes the rest of the line, empty or not.
        if (option != "--no-http" && option != "--no-lan") out->push_back(std::string(value));
    }
    fclose(file);
    return ok;
}

// Declared ahead because server_parse_options calls it and the definition follows further down.
ServerParse parse_arguments(int argc, char** argv, ServerOptions* options, char* error, size_t error_size);

} // namespace

// Returns what main should do next; error holds a message only with SERVER_PARSE_ERROR.
// Configuration files are read before any other option is looked at, so an unreadable one ends the
// start even if --help is given too.
ServerParse server_parse_options(int argc, char** argv, ServerOptions* options, char* error,
                                 size_t error_size) {
    error[0] = 0;
    // "--name=value" is "--name value"; a configuration file's options come first, so that the
    // command line wins.
    std::vector<std::string> from_file, given;
    for (int i = 1; i < argc; i++) {
        std::string_view argument = argv[i];
        size_t equals = argument.find('=');
        // Only arguments starting with "--" are split, and at their first '=': "--name=a=b" gives
        // the value "a=b", while a separate value "a=b" stays whole.
        if (argument.starts_with("--") && equals != std::string_view::npos) {
            given.emplace_back(argument.substr(0, equals));
            given.emplace_back(argument.substr(equals + 1));
        } else {
            given.emplace_back(argument);
        }
    }
    std::vector<std::string> arguments;
    // Takes the --config pairs out and keeps the rest in order. With several files their options
    // are appended in the order given, so a later file wins over an earlier one.
    for (size_t i = 0; i < given.size(); i++) {
        if (given[i] != "--config") {
            arguments.push_back(given[i]);
            continue;
        }
        if (i + 1 >= given.size()) {
            snprintf(error, error_size, "--config needs a value");
            return SERVER_PARSE_ERROR;
        }
        if (!read_config(given[++i].c_str(), &from_file, error, error_size)) return SERVER_PARSE_ERROR;
    }
    // Holds bare pointers into from_file and arguments, so neither may change from here on; both
    // live until the parse is done. argv[0] fills the first place because parse_arguments starts
    // at index 1. With "port = 1000" in the file and --port 2000 given, the list reads --port 1000
    // --port 2000, and 2000 stays.
    std::vector<char*> all = {argv[0]};
    for (std::string& item : from_file) all.push_back(item.data());
    for (std::string& item : arguments) all.push_back(item.data());
    return parse_arguments(int(all.size()), all.data(), options, error, error_size);
}

namespace {

// Starts from fresh defaults, so whatever the caller had in options is lost, and stops at the
// first error, help or version it meets. After an error the options may be partly filled in.
ServerParse parse_arguments(int argc, char** argv, ServerOptions* options, char* error, size_t error_size) {
    *options = ServerOptions{};
    // Set before the walk so that --web-version can replace it.
    snprintf(options->web_version, sizeof options->web_version, "%s", VERSION_TAG);
    for (int i = 1; i < argc; i++) {
        const char* option = argv[i];
        if (strcmp(option, "--help") == 0 || strcmp(option, "-h") == 0) return SERVER_PARSE_HELP;
        // The version answers whatever else is there, after help.
        if (strcmp(option, "--version") == 0 || strcmp(option, "-V") == 0) {
            // Looks only for help and checks nothing else, so a bad option after --version raises
            // no error.
            for (int j = i + 1; j < argc; j++)
                if (strcmp(argv[j], "--help") == 0 || strcmp(argv[j], "-h") == 0) return SERVER_PARSE_HELP;
            return SERVER_PARSE_VERSION;
        }
        if (strcmp(option, "--no-http") == 0 || strcmp(option, "--no-lan") == 0) {
            (option[5] == 'h' ? options->http : options->lan) = false;
            continue;
        }
        // Tested before the value, so that a mistyped option at the end of the line is called
        // unknown and not said to lack a value.
        if (!known_option(option)) {
            snprintf(error, error_size, "unknown option %s", option);
            return SERVER_PARSE_ERROR;
        }
        if (i + 1 >= argc) {
            snprintf(error, error_size, "%s needs a value", option);
            return SERVER_PARSE_ERROR;
        }
        // The next argument is the value whatever it looks like: "--name --bots" names the server
        // "--bots".
        const char* value = argv[++i];
        unsigned long number;
        bool ok = true;
        if (strcmp(option, "--bind") == 0) {
            // Here and in the other text options, a length strictly below the field's size leaves
            // room for the terminator, which is what allows the strcpy.
            ok = strlen(value) < sizeof options->bind;
            if (ok) strcpy(options->bind, value);
        } else if (strcmp(option, "--port") == 0) {
            ok = parse_number(value, 0, 65535, &number);
            options->port = uint16_t(number);
        } else if (strcmp(option, "--map") == 0) {
            ok = *value && strlen(value) < sizeof options->map_path;
            if (ok) strcpy(options->map_path, value);
        } else if (strcmp(option, "--seed") == 0) {
            ok = parse_number(value, 0, 0xFFFFFFFFul, &number);
            // Zero is a valid seed, so a flag of its own records that one was given.
            options->seeded = true;
            options->seed = uint32_t(number);
        } else if (strcmp(option, "--mode") == 0) {
            ok = strcmp(value, "ctf") == 0 || strcmp(value, "tc") == 0;
            options->mode = strcmp(value, "tc") == 0 ? SERVER_MODE_TC : SERVER_MODE_CTF;
        } else if (strcmp(option, "--max-players") == 0) {
            ok = parse_number(value, 1, SERVER_PLAYER_LIMIT, &number);
            options->max_players = int(number);
        } else if (strcmp(option, "--versions") == 0) {
            options->versions = server_parse_versions(value);
            ok = options->versions != 0;
        } else if (strcmp(option, "--team0-name") == 0 || strcmp(option, "--team1-name") == 0) {
            // Character 6 of "--team0-name" and "--team0-color" is the team's digit, which serves
            // as the index; the comparison before has made sure it is 0 or 1.
            ok = parse_team_name(value, options->team_name[option[6] - '0']);
        } else if (strcmp(option, "--team0-color") == 0 || strcmp(option, "--team1-color") == 0) {
            ok = parse_color(value, options->team_color[option[6] - '0']);
        } else if (strcmp(option, "--fog-color") == 0) {
            ok = parse_color(value, options->fog_color);
        } else if (strcmp(option, "--respawn-time") == 0) {
            ok = parse_number(value, 0, 255, &number);
            options->respawn_time = uint8_t(number);
        } else if (strcmp(option, "--capture-limit") == 0) {
            ok = parse_number(value, 1, 255, &number);
            options->capture_limit = uint8_t(number);
        } else if (strcmp(option, "--time-limit") == 0) {
            char* end = nullptr;
            double minutes = strtod(value, &end);
            // strtod also reads "nan" and "inf"; the range test refuses both, as a comparison with
            // NaN is false. The limit is stored in seconds, so 0.5 becomes 30, and
            // update_time_limit takes 0 as no limit.
            ok = end != value && *end == 0 && minutes >= 0.1 && minutes <= 1440;
            options->time_limit = ok ? minutes * 60 : 0;
        } else if (strcmp(option, "--bots") == 0) {
            ok = parse_number(value, 0, SERVER_PLAYER_LIMIT, &number);
            options->bots = int(number);
        } else if (strcmp(option, "--bot-skill") == 0) {
            ok = parse_number(value, 0, 3, &number);
            options->bot_skill = uint8_t(number);
        } else if (strcmp(option, "--address-limit") == 0) {
            ok = parse_number(value, 0, 1000, &number);
            options->address_limit = int(number);
        } else if (strcmp(option, "--attempt-limit") == 0) {
            ok = parse_number(value, 0, 100000, &number);
            options->attempt_limit = int(number);
        } else if (strcmp(option, "--refused-limit") == 0) {
            ok = parse_number(value, 0, 1000000, &number);
            options->refused_limit = int(number);
        } else if (strcmp(option, "--log-level") == 0) {
            ok = parse_level(value, &options->log_level);
        } else if (strcmp(option, "--name") == 0) {
            ok = *value && strlen(value) < sizeof options->name;
            if (ok) strcpy(options->name, value);
        } else if (strcmp(option, "--http-port") == 0) {
            ok = parse_number(value, 0, 65535, &number);
            options->http_port = uint16_t(number);
        } else if (strcmp(option, "--list-extra") == 0) {
            ok = *value && strlen(value) < sizeof options->list_extra;
            if (ok) strcpy(options->list_extra, value);
        } else if (strcmp(option, "--web-version") == 0) {
            ok = strlen(value) < sizeof options->web_version;
            if (ok) strcpy(options->web_version, value);
        } else if (strcmp(option, "--hostile") == 0) {
            ok = parse_number(value, 0, 0xFFFFFFFFul, &number);
            options->hostile = true;
            options->hostile_seed = uint32_t(number);
        } else if (strcmp(option, "--hostile-rate") == 0) {
            ok = parse_number(value, 1, 100, &number);
            options->hostile_rate = int(number);
        } else if (strcmp(option, "--public-address") == 0) {
            // HOST or HOST:PORT; what goes into a link and a JSON text must not break out of them.
            std::string_view text = value;
            // Splits at the last colon. Without one, colon is npos and substr yields the whole
            // text as the host.
            size_t colon = text.rfind(':');
            std::string host(text.substr(0, colon));
            // A colon left in the host is refused as well, so a bare IPv6 address such as "::1"
            // does not pass: its host part would be ":".
            ok = !host.empty() && host.size() < sizeof options->public_address &&
                 host.find_first_of(" \t/\"\\<>'&:") == std::string::npos;
            if (ok && colon != std::string_view::npos) {
                // Port 0 is refused here, unlike for --port, since this one is advertised to
                // others and not chosen by the system.
                ok = parse_number(std::string(text.substr(colon + 1)).c_str(), 1, 65535, &number);
                options->public_port = uint16_t(number);
            }
            if (ok) strcpy(options->public_address, host.c_str());
        } else if (strcmp(option, "--log-file") == 0) {
            ok = *value && strlen(value) < sizeof options->log_file;
            if (ok) strcpy(options->log_file, value);
        } else if (strcmp(option, "--lan-port") == 0) {
            ok = parse_number(value, 0, 65535, &number);
            options->lan_port = int(number);
        }
        // The one place where a bad value is reported; the branches above only set ok.
        if (!ok) {
            snprintf(error, error_size, "invalid value for %s: '%s'", option, value);
            return SERVER_PARSE_ERROR;
        }
    }
    // Checked after the walk because --max-players may come after --bots, or one of them from a
    // file and the other from the command line.
    if (options->bots > options->max_players) {
        snprintf(error, error_size, "--bots %d exceeds the %d player slots", options->bots,
                 options->max_players);
        return SERVER_PARSE_ERROR;
    }
    // The two clash wherever they came from: a map in the configuration file is not overridden by
    // --seed on the command line but ends the start.
    if (options->seeded && options->map_path[0]) {
        snprintf(error, error_size, "--map and --seed exclude each other");
        return SERVER_PARSE_ERROR;
    }
    return SERVER_PARSE_RUN;
}

} // namespace
