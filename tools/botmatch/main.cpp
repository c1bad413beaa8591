// SPDX-License-Identifier: GPL-3.0-or-later
// botmatch -- plays a match of the practice server's bots alone on a simulated clock, as fast as the
// machine allows, and reports how it went: captures, round ends, kills, the time from a spawn to the
// first shot, and how often a bot was stuck (no progress along its way for 5 s); --trace shows why
#include "server.h"

#include "core/log.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs a server with only bots inside this process and prints statistics of the match. main fills
// the server's options, installs sim_clock and tap as its clock and send hooks, loads the world
// and starts the bots, then moves sim_now on by 0.01 s before each game update until the asked
// minutes have passed. Meanwhile tap turns outgoing messages into the counters below and, when
// tracing, into printed events. The closing report joins those counters with the bots' own
// statistics, which are read before the bots are freed.
double sim_now = 1000; // far from zero, so that "never" times stay in the past
int captures = 0, pickups = 0, territory_captures = 0, kills = 0;
uint8_t watcher = 0;      // the slot whose messages are counted: each broadcast once
Server* traced = nullptr; // --trace: the match's events and positions as they happen
double trace_every = 0;
// Indexed by player id and kept up to date only while tracing, since tap returns before touching
// it otherwise.
bool carries[SERVER_PLAYER_LIMIT]; // as the messages tell: taken, and not yet captured or dropped

double sim_clock() {
    return sim_now;
}

// Called with the messages the server sends. The counting comes first and works without --trace;
// the printing after it looks players up by the ids in the payload.
void tap(const Client* client, uint8_t id, const uint8_t* payload, size_t length) {
    if (client->id != watcher) return;
    if (id == PACKET_INTEL_CAPTURE) captures++;
    if (id == PACKET_INTEL_PICKUP) pickups++;
    if (id == PACKET_TERRITORY_CAPTURE) territory_captures++;
    // Equal ids mean the player died by their own doing, and a third byte above 3 is left out too;
    // the trace below still prints such deaths.
    if (id == PACKET_KILL_ACTION && length >= 3 && payload[0] != payload[1] && payload[2] <= 3) kills++;
    if (!traced) return;
    // Both ids index the client array, so they are checked before the lookup.
    if (id == PACKET_KILL_ACTION && length >= 3 && payload[0] < SERVER_PLAYER_LIMIT &&
        payload[1] < SERVER_PLAYER_LIMIT) {
        const Client& v = traced->clients[payload[0]]; // the victim, then the killer
        const Client& k = traced->clients[payload[1]];
        printf("%7.1f kill %u -> %u (team %d)%s at %.0f %.0f from %.0f %.0f (%.0f away, weapon %u)\n",
               sim_now - 1000, k.id, v.id, v.team, carries[v.id] ? " CARRIER" : "", v.pos[0], v.pos[1],
               k.pos[0], k.pos[1], std::hypot(k.pos[0] - v.pos[0], k.pos[1] - v.pos[1]), k.weapon);
        // Cleared only after the line is printed, because that line uses it for the CARRIER mark.
        carries[v.id] = false;
    }
    // For the intel messages the first byte is the player; a kill also gets this far but matches
    // neither branch.
    if (length == 0 || payload[0] >= SERVER_PLAYER_LIMIT) return;
    const Client& p = traced->clients[payload[0]];
    if (id == PACKET_INTEL_PICKUP) {
        carries[p.id] = true;
        printf("%7.1f intel taken by %u (team %d) at %.0f %.0f\n", sim_now - 1000, p.id, p.team, p.pos[0],
               p.pos[1]);
    }
    if (id == PACKET_INTEL_CAPTURE) {
        carries[p.id] = false;
        printf("%7.1f captured by %u (team %d)\n", sim_now - 1000, p.id, p.team);
    }
}

// Returns the exit code 2, so that main can end with return usage().
int usage() {
    fputs("usage: botmatch [--map PATH] [--mode ctf|tc] [--bots N] [--bot-skill N] [--minutes M]\n"
          "                [--time-limit MINUTES] [--capture-limit N] [--respawn-time S] [--seed N]\n"
          "                [--trace SECONDS] [--log info|warn]\n"
          "  plays N bots (default 14) alone for M simulated minutes (default 10) and reports the match;\n"
          "  --seed varies the spawns and the bots' chances, --trace prints the kills and the intel's\n"
          "  moves as they happen and every living player's place every SECONDS\n",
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
    bool verbose = false;
    for (int i = 1; i < argc; i++) {
        // Every option takes a value, so a last argument without one ends in the usage text,
        // whatever it is.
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
        else if (strcmp(option, "--seed") == 0)
            server->random = uint32_t(strtoul(value, nullptr, 10));
        else if (strcmp(option, "--respawn-time") == 0)
            o.respawn_time = uint8_t(std::clamp(atoi(value), 0, 255));
        else if (strcmp(option, "--trace") == 0)
            trace_every = atof(value);
        else if (strcmp(option, "--log") == 0)
            verbose = strcmp(value, "info") == 0;
        else if (strcmp(option, "--capture-limit") == 0)
            o.capture_limit = uint8_t(std::clamp(atoi(value), 1, 255));
        else
            return usage();
    }
    log_level = verbose ? LOG_INFO : LOG_WARN;
    // Both hooks are set before the world loads and the bots start, so anything these do already
    // runs on simulated time.
    server_clock = sim_clock;
    server_send_tap = tap;
    if (!server_world_load(server) || !server_bots_start(server)) return 1;
    watcher = uint8_t(o.max_players - 1); // the first bot's slot

    if (trace_every > 0) traced = server;
    // The first positions are printed on the very first step, and then every trace_every seconds.
    double next_trace = sim_now;
    int round_ends = 0;
    bool over = false;
    // Ten minutes make 600 simulated seconds, about 60,000 updates.
    const double step = 0.01, end = sim_now + minutes * 60;
    while (sim_now < end) {
        sim_now += step;
        server_game_update(server, sim_now);
        if (traced && sim_now >= next_trace) {
            // Adding to the planned time, not to sim_now, keeps the step's rounding from piling up
            // over the match.
            next_trace += trace_every;
            printf("%7.1f", sim_now - 1000);
            for (const Client& c : server->clients)
                if (c.stage == STAGE_PLAYING && c.life.alive)
                    printf(" %c%u:%.0f,%.0f", c.team == 0 ? 'B' : 'G', c.id, c.pos[0], c.pos[1]);
            printf("\n");
        }
        // restart_at can stay above zero for many steps, so only the change from not over to over
        // counts as a round end.
        bool now_over = server->mode.restart_at > 0;
        round_ends += now_over && !over;
        over = now_over;
    }

    const ServerBotStats* stats = server_bots_stats(server);
    // Copied because the statistics are const and the median needs them sorted.
    std::vector<double> first = stats->first_fire;
    std::sort(first.begin(), first.end());
    // For an even number of lives this takes the upper of the two middle values: of 4 it is the
    // third smallest. Without any shot the report shows -1.
    double median = first.empty() ? -1 : first[first.size() / 2];
    // The temporary string behind c_str() lives until the whole printf call is done, so the
    // pointer stays valid.
    printf("map %s, %s, %d bots (skill %u), %.1f minutes%s\n", server->map_name,
           o.mode == SERVER_MODE_TC ? "territory control" : "capture the flag", o.bots, o.bot_skill, minutes,
           o.time_limit > 0 ? (", time limit " + std::to_string(int(o.time_limit)) + " s").c_str() : "");
    printf("captures %d, territory captures %d, round ends %d, kills %d, intel taken %d times\n", captures,
           territory_captures, round_ends, kills, pickups);
    printf("spawn to first shot: median %.1f s over %zu lives\n", median, first.size());
    // minutes is at least 0.1 from the option parsing, so the rate never divides by zero.
    printf("stuck (walking, not 1.5 blocks on in 5 s): %d, %.2f a minute; ways searched %d\n", stats->stuck,
           stats->stuck / minutes, stats->searches);
    // The bots and the world are released through the server, so the server itself goes last.
    server_bots_free(server);
    server_world_free(server);
    delete server;
    return 0;
}
