// SPDX-License-Identifier: GPL-3.0-or-later
// server_commands.cpp -- the chat commands of the practice server: what the client's tab completion
// offers is answered here, done or said to be unavailable
#include "server.h"

#include "core/log.h"
#include "sim/text_cp437.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Answers chat lines that begin with a slash. The chat handler passes each cleaned line to
// server_command before sending it on, and a true return keeps it from the other players. The
// first word is looked up in COMMANDS and the matching row's function runs, either reporting
// something or handing an action to the combat code. Replies go through answer as system lines to
// the asking client alone; a bot gets no reply, though its command still takes effect.
void answer(Client* client, const char* text) {
    if (client->bot) return;
    PacketChatMessage line = {SERVER_SYSTEM_SENDER, CHAT_SYSTEM, {}};
    snprintf(line.text, sizeof line.text, "%s", text);
    server_send_packet(client, line);
}

// Declared ahead of its body because COMMANDS needs its address while the body itself walks
// COMMANDS.
void do_help(Server*, Client* client, std::string_view);

void do_kill(Server* server, Client* client, std::string_view) {
    if (client->stage != STAGE_PLAYING || !client->life.alive) {
        answer(client, "You are not alive");
        return;
    }
    server_combat_kill(server, client, client, KILL_FALL, "/kill");
}

void do_switch(Server* server, Client* client, std::string_view) {
    if (client->stage != STAGE_PLAYING || (client->team != 0 && client->team != 1)) {
        answer(client, "Only a player on a team can switch");
        return;
    }
    // Swaps 0 and 1. The check above must come first: a spectator's -1 would give 2, which is no
    // team.
    int8_t other = int8_t(1 - client->team);
    answer(client, client->life.alive ? "You switch teams at your next life" : "You switch teams");
    // Passes next_weapon, not weapon, so a weapon change still waiting for the next life survives
    // the switch.
    server_combat_change(server, client, other, client->next_weapon);
}

void do_ratio(Server*, Client* client, std::string_view) {
    char text[96];
    // Without deaths there is no ratio to divide; otherwise 7 kills and 2 deaths print 3.50.
    if (client->deaths == 0)
        snprintf(text, sizeof text, "%u kills, no deaths", client->kills);
    else
        snprintf(text, sizeof text, "%u kills, %u deaths: %.2f", client->kills, client->deaths,
                 double(client->kills) / client->deaths);
    answer(client, text);
}

void do_ping(Server*, Client* client, std::string_view) {
    char text[64];
    snprintf(text, sizeof text, "Your ping: %u ms",
             client->peer ? unsigned(client->peer->roundTripTime) : 0u);
    answer(client, text);
}

void do_intel(Server* server, Client* client, std::string_view) {
    if (server->options.mode != SERVER_MODE_CTF) {
        answer(client, "No intel in territory control");
        return;
    }
    for (int team = 0; team < 2; team++) {
        char text[96];
        // A negative carrier means nobody holds this intel, and only then does the away flag
        // decide the text; otherwise it indexes the clients.
        int carrier = server->mode.carrier[team];
        if (carrier >= 0)
            snprintf(text, sizeof text, "%s intel: carried by %s", server->options.team_name[team],
                     server->clients[carrier].name);
        else
            snprintf(text, sizeof text, "%s intel: %s", server->options.team_name[team],
                     server->mode.away[team] ? "dropped" : "at home");
        answer(client, text);
    }
}

// Commands of bigger servers that this one does not offer: said so, never silently ignored.
void unavailable(Server*, Client* client, std::string_view name);

struct Command {
    const char* name;
    const char* help; // null: not offered here
    // Offered commands get the rest of the line including its leading space, so "/kill now" passes
    // " now"; rows without help get their own name instead.
    void (*run)(Server* server, Client* client, std::string_view arguments);
};

// In the order /help lists them; the client completes the same names.
constexpr Command COMMANDS[] = {
    {"/help", "lists the commands", do_help},
    {"/kill", "ends your life", do_kill},
    {"/switch", "moves you to the other team", do_switch},
    {"/ratio", "your kills and deaths", do_ratio},
    {"/ping", "your round trip time", do_ping},
    {"/intel", "where the intels are", do_intel},
    {"/votekick", nullptr, unavailable},
    {"/login", nullptr, unavailable},
    {"/admin", nullptr, unavailable},
    {"/medkit", nullptr, unavailable},
    {"/squad", nullptr, unavailable},
    {"/airstrike", nullptr, unavailable},
    {"/streak", nullptr, unavailable},
    {"/time", nullptr, unavailable},
};

void unavailable(Server*, Client* client, std::string_view name) {
    char text[96];
    snprintf(text, sizeof text, "%.*s is not available on this server", int(name.size()), name.data());
    answer(client, text);
}

void do_help(Server*, Client* client, std::string_view) {
    for (const Command& command : COMMANDS) {
        if (!command.help) continue;
        char text[96];
        snprintf(text, sizeof text, "%s: %s", command.name, command.help);
        answer(client, text);
    }
}

} // namespace

bool server_command(Server* server, Client* client, const char* text) {
    std::string_view line = text;
    if (!line.starts_with("/")) return false;
    // With no space, find gives npos and substr takes the whole line. The match is exact, so
    // "/Kill" is unknown.
    std::string_view name = line.substr(0, line.find(' '));
    // A code page 437 character takes at most three bytes in UTF-8.
    char said[sizeof(PacketChatMessage::text) * 3];
    cp437_to_utf8(text, said, sizeof said);
    log_info("Player %u '%s' command: %s", client->id, client->log_name, said);
    for (const Command& command : COMMANDS) {
        if (name != command.name) continue;
        command.run(server, client, command.help ? line.substr(name.size()) : name);
        return true;
    }
    char reply[128];
    // Capping the name at 64 characters keeps the /help hint whole: 16 + 64 + 18 is 98, within the
    // 128 bytes.
    snprintf(reply, sizeof reply, "Unknown command %.*s; /help lists them",
             int(std::min<size_t>(name.size(), 64)), name.data());
    answer(client, reply);
    return true;
}
