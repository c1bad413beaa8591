// SPDX-License-Identifier: GPL-3.0-or-later
// server_options_test.cpp -- the practice server's command line, parsed in-process
#include "server.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Runs the server's option parser inside the test process and checks the outcome, the filled
// options and the error text. Tests hand a list of arguments to one helper, which builds an
// argument vector, calls the parser and returns all three results together. The tests go from
// defaults through accepted values, help and version precedence, and refusals to configuration
// files. Those last ones write temporary files that must exist while the parser runs and are
// removed afterwards.
struct Parsed {
    ServerParse result;
    ServerOptions options;
    std::string error;
};

// The list is taken by value because the parser wants writable char pointers: they point into this
// local copy, so it must stay alive and unresized until the parser returns. The program name goes
// in first, before the pointers are collected, since an insertion could move the strings. No null
// pointer follows the last argument, so argc alone marks the end.
Parsed parse(std::vector<std::string> args) {
    args.insert(args.begin(), "gravelwing-server");
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    Parsed parsed;
    char error[256];
    parsed.result = server_parse_options(int(argv.size()), argv.data(), &parsed.options, error, sizeof error);
    parsed.error = error;
    return parsed;
}

TEST(ServerOptions, DefaultsServeLocallyOnTheGamePort) {
    Parsed parsed = parse({});
    ASSERT_EQ(parsed.result, SERVER_PARSE_RUN);
    EXPECT_STREQ(parsed.options.bind, "127.0.0.1");
    EXPECT_EQ(parsed.options.port, 32887);
    // Protocol versions are a bit mask, one bit per version number: 3 and 4 give 8 | 16 = 24.
    EXPECT_EQ(parsed.options.versions, 1u << 3 | 1u << 4);
    EXPECT_EQ(parsed.options.mode, SERVER_MODE_CTF);
    EXPECT_EQ(parsed.options.max_players, 32);
    EXPECT_FALSE(parsed.options.seeded);
    EXPECT_EQ(parsed.options.capture_limit, 10);
    EXPECT_EQ(parsed.options.bots, 0);
    EXPECT_EQ(parsed.options.bot_skill, 1);
}

TEST(ServerOptions, EveryOptionReachesItsField) {
    // Where the defaults are checked above, the values here differ from them, so an option that is
    // parsed but never stored fails the test. The colours cover both spellings, with and without
    // '#', and hex digits in either case; the log level is accepted in capitals.
    Parsed parsed =
        parse({"--bind",          "0.0.0.0", "--port",        "40000",      "--seed",        "77",
               "--mode",          "tc",      "--max-players", "5",          "--versions",    "4",
               "--team0-name",    "Reds",    "--team1-name",  "TenLettérs", "--team0-color", "#FF0010",
               "--team1-color",   "00ff7f",  "--fog-color",   "102030",     "--log-level",   "WARN",
               "--capture-limit", "3",       "--bots",        "4",          "--bot-skill",   "3",
               "--time-limit",    "2.5"});
    ASSERT_EQ(parsed.result, SERVER_PARSE_RUN) << parsed.error;
    const ServerOptions& o = parsed.options;
    EXPECT_STREQ(o.bind, "0.0.0.0");
    EXPECT_EQ(o.port, 40000);
    EXPECT_TRUE(o.seeded);
    EXPECT_EQ(o.seed, 77u);
    EXPECT_EQ(o.mode, SERVER_MODE_TC);
    EXPECT_EQ(o.max_players, 5);
    EXPECT_EQ(o.versions, 1u << 4);
    EXPECT_STREQ(o.team_name[0], "Reds");
    EXPECT_STREQ(o.team_name[1], "TenLettérs"); // ten characters in eleven bytes
    // Each pair of hex digits fills one element in order: FF0010 becomes 0xFF, 0x00, 0x10.
    EXPECT_EQ(o.team_color[0][0], 0xFF);
    EXPECT_EQ(o.team_color[0][2], 0x10);
    EXPECT_EQ(o.team_color[1][1], 0xFF);
    EXPECT_EQ(o.team_color[1][2], 0x7F);
    EXPECT_EQ(o.fog_color[0], 0x10);
    EXPECT_EQ(o.fog_color[1], 0x20);
    EXPECT_EQ(o.fog_color[2], 0x30);
    EXPECT_EQ(o.log_level, 3);
    EXPECT_EQ(o.capture_limit, 3);
    EXPECT_EQ(o.bots, 4);
    EXPECT_EQ(o.bot_skill, 3);
    // The option is given in minutes and may be fractional, the field holds seconds: 2.5 * 60 =
    // 150.
    EXPECT_DOUBLE_EQ(o.time_limit, 150);
}

TEST(ServerOptions, WebSide) {
    Parsed defaults = parse({});
    EXPECT_TRUE(defaults.options.http);
    EXPECT_EQ(defaults.options.http_port, 32880);
    EXPECT_TRUE(defaults.options.lan);
    EXPECT_EQ(defaults.options.lan_port, -1); // the first free one of 32882-32891
    EXPECT_STREQ(defaults.options.web_version, "v0.1.5");

    Parsed parsed = parse({"--name", "Cellar", "--http-port", "0", "--list-extra", "x.json", "--web-version",
                           "v0.2.0", "--lan-port", "40000", "--no-http", "--no-lan"});
    ASSERT_EQ(parsed.result, SERVER_PARSE_RUN) << parsed.error;
    const ServerOptions& o = parsed.options;
    EXPECT_STREQ(o.name, "Cellar");
    EXPECT_EQ(o.http_port, 0);
    EXPECT_STREQ(o.list_extra, "x.json");
    EXPECT_STREQ(o.web_version, "v0.2.0");
    // The port is kept even though --no-lan switches the feature off in the same command line.
    EXPECT_EQ(o.lan_port, 40000);
    EXPECT_FALSE(o.http);
    EXPECT_FALSE(o.lan);
}

TEST(ServerOptions, HelpWinsWherever) {
    EXPECT_EQ(parse({"--help"}).result, SERVER_PARSE_HELP);
    EXPECT_EQ(parse({"--port", "1", "-h"}).result, SERVER_PARSE_HELP);
    // Help outranks version even when it comes later.
    EXPECT_EQ(parse({"--version", "--help"}).result, SERVER_PARSE_HELP);
    EXPECT_EQ(parse({"--port", "1", "--version"}).result, SERVER_PARSE_VERSION);
    // Version is reported although an unknown option follows it, which alone would be an error.
    EXPECT_EQ(parse({"-V", "--no-such-option"}).result, SERVER_PARSE_VERSION);
}

TEST(ServerOptions, BadValuesAreRefusedWithTheOptionNamed) {
    // Many entries sit just past a limit: 65536 is one above the largest 16-bit port, 4294967296
    // is 2^32, 1441 minutes is a day plus one, and version 32 has no bit in a 32-bit mask. "nan"
    // needs its own entry because it compares false with every bound. Each entry needs an option
    // and a value, as the failure message prints both.
    const std::vector<std::vector<std::string>> cases = {
        {"--port", "x"},
        {"--port", "65536"},
        {"--port", "-1"},
        {"--mode", "dm"},
        {"--max-players", "0"},
        {"--max-players", "33"},
        {"--versions", "3,x"},
        {"--versions", "3,,4"},
        {"--versions", "32"},
        {"--versions", ""},
        {"--team0-name", "ElevenChars"},
        {"--team1-name", ""},
        {"--team1-name", "Дом"},         // not on the code page
        {"--team1-name", "Ümlauteeeee"}, // eleven characters, though under 31 bytes
        {"--team0-color", "12345"},
        {"--fog-color", "GG0000"},
        {"--log-level", "loud"},
        {"--seed", "4294967296"},
        {"--map", ""},
        {"--name", ""},
        {"--name", std::string(32, 'n')},
        {"--http-port", "70000"},
        {"--lan-port", "-2"},
        {"--list-extra", ""},
        {"--capture-limit", "0"},
        {"--bots", "33"},
        {"--bot-skill", "4"},
        {"--time-limit", "0"},
        {"--time-limit", "1441"},
        {"--time-limit", "5m"},
        {"--time-limit", "nan"},
    };
    for (const auto& args : cases) {
        Parsed parsed = parse(args);
        EXPECT_EQ(parsed.result, SERVER_PARSE_ERROR) << args[0] << " " << args[1];
        // Only the option's name is required in the message, so its wording can change without
        // breaking this table.
        EXPECT_NE(parsed.error.find(args[0]), std::string::npos) << parsed.error;
    }
}

TEST(ServerOptions, StructuralMistakes) {
    Parsed unknown = parse({"--frobnicate", "1"});
    EXPECT_EQ(unknown.result, SERVER_PARSE_ERROR);
    EXPECT_EQ(unknown.error, "unknown option --frobnicate");
    Parsed missing = parse({"--port"});
    EXPECT_EQ(missing.result, SERVER_PARSE_ERROR);
    EXPECT_EQ(missing.error, "--port needs a value");
    // Each of these options is valid by itself; the combination is refused.
    EXPECT_EQ(parse({"--map", "a.vxl", "--seed", "1"}).result, SERVER_PARSE_ERROR);
    // Bots take player slots: no more of them than there are.
    Parsed crowded = parse({"--max-players", "4", "--bots", "5"});
    EXPECT_EQ(crowded.result, SERVER_PARSE_ERROR);
    EXPECT_EQ(crowded.error, "--bots 5 exceeds the 4 player slots");
    // Equality is the accepted edge: four bots may fill all four slots.
    EXPECT_EQ(parse({"--max-players", "4", "--bots", "4"}).result, SERVER_PARSE_RUN);
}

TEST(ServerOptions, VersionLists) {
    // The result is the mask itself, so order does not matter, and 0 stands for a refused list
    // because a valid one sets at least one bit. A trailing comma or a sign is refused, though
    // common number parsing would take "+3".
    EXPECT_EQ(server_parse_versions("3"), 1u << 3);
    EXPECT_EQ(server_parse_versions("4,3"), 1u << 3 | 1u << 4);
    EXPECT_EQ(server_parse_versions("3,"), 0u);
    EXPECT_EQ(server_parse_versions("+3"), 0u);
}

} // namespace

namespace {

// Returns the path of a new file holding the text; the caller removes it. mkstemp writes the final
// name over the X's, so the name must be a writable array, and fclose both flushes the text and
// closes the descriptor.
std::string write_config(const std::string& text) {
    char name[] = "/tmp/gw-server-config-XXXXXX";
    int fd = mkstemp(name);
    FILE* file = fdopen(fd, "w");
    fputs(text.c_str(), file);
    fclose(file);
    return name;
}

} // namespace

TEST(ServerOptions, EqualsFormAndConfigurationFileWithTheCommandLineWinning) {
    // Each line tries another accepted form: a comment, a blank line, '=' or a space as separator,
    // surrounding blanks, a quoted value, and a switch without a value. Keys are written without
    // the leading dashes.
    std::string config = write_config("# the practice server of the club\n"
                                      "\n"
                                      "name = Club night = fun\n"
                                      "port 40001\n"
                                      "  bots=6  \n"
                                      "mode = \"tc\"\n"
                                      "no-lan\n"
                                      "bot-skill = 2\n");
    Parsed parsed = parse({"--bot-skill=3", "--config", config, "--max-players=20"});
    ASSERT_EQ(parsed.result, SERVER_PARSE_RUN) << parsed.error;
    const ServerOptions& o = parsed.options;
    EXPECT_STREQ(o.name, "Club night = fun"); // split at the first '=' only
    EXPECT_EQ(o.port, 40001);
    EXPECT_EQ(o.bots, 6);
    EXPECT_EQ(o.mode, SERVER_MODE_TC);
    EXPECT_FALSE(o.lan);
    EXPECT_EQ(o.bot_skill, 3); // the command line wins, wherever it stands
    EXPECT_EQ(o.max_players, 20);
    // --config takes the equals form too; this parse reads the file again, so the removal has to
    // come after it.
    EXPECT_EQ(parse({"--config=" + config}).options.port, 40001);
    remove(config.c_str());
}

TEST(ServerOptions, ABadConfigurationFileSaysWhereAndWhy) {
    std::string unknown = write_config("port = 40001\nsped = 3\n");
    std::string nested = write_config("config = other.conf\n");
    std::string bad_value = write_config("port = many\n");
    // The expected errors are searched for as substrings, so a message may carry more around them,
    // such as a file position. Only the nested case pins that position, as path and line number.
    const struct {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"--config", unknown}, "unknown option --sped"},
        {{"--config", nested}, nested + ":1: --config cannot be set in a configuration file"},
        {{"--config", bad_value}, "invalid value for --port: 'many'"},
        {{"--config", "/nonexistent/gw.conf"}, "cannot read the configuration file /nonexistent/gw.conf"},
        {{"--config"}, "--config needs a value"},
        {{"--port="}, "invalid value for --port: ''"},
    };
    for (const auto& c : cases) {
        Parsed parsed = parse(c.args);
        EXPECT_EQ(parsed.result, SERVER_PARSE_ERROR) << c.error;
        EXPECT_NE(parsed.error.find(c.error), std::string::npos) << parsed.error;
    }
    // The files are removed only after the loop, because each parse opens its own; the checks
    // above are EXPECTs, so a failure still reaches this cleanup.
    for (const std::string& path : {unknown, nested, bad_value}) remove(path.c_str());
}

TEST(ServerOptions, TheShippedExampleConfigurationIsValid) {
    // The path is joined by the compiler from adjacent literals, so GW_SOURCE_DIR must be a string
    // literal macro. Changing the bind address or bot count in the shipped file means changing the
    // checks below.
    Parsed parsed = parse({"--config", GW_SOURCE_DIR "/dist/gravelwing-server.conf"});
    ASSERT_EQ(parsed.result, SERVER_PARSE_RUN) << parsed.error;
    EXPECT_STREQ(parsed.options.bind, "0.0.0.0");
    EXPECT_EQ(parsed.options.bots, 7);
}
