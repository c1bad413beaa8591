// botmatch -- plays a match of the practice server's bots alone on a simulated clock, as fast as the
// machine allows, and reports how it went: captures, round ends, kills, the time from a spawn to the
// first shot, and how often a bot was stuck (no progress along its way for 5 s)
#include "server.h"

#include "core/log.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

double sim_now = 1000; // far from zero, so that "never" times stay in the past
int captures = 0, territory_captures = 0, kills = 0;
uint8_t watcher = 0; // the slot whose messages are counted: each broadcast once

double sim_clock() {
    return sim_now;
}

void tap(const Client* client, uint8_t id, const uint8_t* payload, size_t length) {
    if (client->id != watcher) return;
    if (id == PACKET_INTEL_CAPTURE) captures++;
    if (id == PACKET_TERRITORY_CAPTURE) territory_captures++;
    if (id == PACKET_KILL_ACTION && length >= 3 && payload[0] != payload[1] && payload[2] <= 3) kills++;
}

int usage() {
    fputs("usage: botmatch [--map PATH] [--mode ctf|tc] [--bots N] [--bot-skill N] [--minutes M]\n"
          "                [--time-limit MINUTES] [--capture-limit N]\n"
          "  plays N bots (default 14) alone for M simulated minutes (default 10) and reports the match\n",
          stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    Server* server = new Server();
    ServerOptions& o = server->options;
    o.http = o.lan = false;
    o.bots = 14;
    double minutes = 10;
    for (int i = 1; i < argc; i++) {
        if (i + 1 >= argc) return usage();
        const char* option = argv[i];
        const char* value = argv[++i];
        if (strcmp(option, "--map") == 0)
            snprintf(o.map_path, sizeof o.map_path, "%s", value);
        else if (strcmp(option, "--mode") == 0)
            o.mode = strcmp(value, "tc") == 0 ? SERVER_MODE_TC : SERVER_MODE_CTF;
        else if (strcmp(option, "--bots") == 0)
            o.bots = std::clamp(atoi(value), 0, SERVER_PLAYER_LIMIT);
        else if (strcmp(option, "--bot-skill") == 0)
            o.bot_skill = uint8_t(std::clamp(atoi(value), 0, 3));
        else if (strcmp(option, "--minutes") == 0)
            minutes = std::max(0.1, atof(value));
        else if (strcmp(option, "--time-limit") == 0)
            o.time_limit = std::max(0.0, atof(value)) * 60;
        else if (strcmp(option, "--capture-limit") == 0)
            o.capture_limit = uint8_t(std::clamp(atoi(value), 1, 255));
        else
            return usage();
    }
    log_level = LOG_WARN;
    server_clock = sim_clock;
    server_send_tap = tap;
    if (!server_world_load(server) || !server_bots_start(server)) return 1;
    watcher = uint8_t(o.max_players - 1); // the first bot's slot

    int round_ends = 0;
    bool over = false;
    const double step = 0.01, end = sim_now + minutes * 60;
    while (sim_now < end) {
        sim_now += step;
        server_game_update(server, sim_now);
        bool now_over = server->mode.restart_at > 0;
        round_ends += now_over && !over;
        over = now_over;
    }

    const ServerBotStats* stats = server_bots_stats(server);
    std::vector<double> first = stats->first_fire;
    std::sort(first.begin(), first.end());
    double median = first.empty() ? -1 : first[first.size() / 2];
    printf("map %s, %s, %d bots (skill %u), %.1f minutes%s\n", server->map_name,
           o.mode == SERVER_MODE_TC ? "territory control" : "capture the flag", o.bots, o.bot_skill, minutes,
           o.time_limit > 0 ? (", time limit " + std::to_string(int(o.time_limit)) + " s").c_str() : "");
    printf("captures %d, territory captures %d, round ends %d, kills %d\n", captures, territory_captures,
           round_ends, kills);
    printf("spawn to first shot: median %.1f s over %zu lives\n", median, first.size());
    printf("stuck (walking, not 1.5 blocks on in 5 s): %d, %.2f a minute; ways searched %d\n", stats->stuck,
           stats->stuck / minutes, stats->searches);
    server_bots_free(server);
    server_world_free(server);
    delete server;
    return 0;
}
