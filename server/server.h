// SPDX-License-Identifier: GPL-3.0-or-later
// server.h -- the practice server's state by lifetime and the functions its files share
#pragma once

#include "core/log.h"
#include "sim/protocol.h"

#include <enet/enet.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Player ids 0..SERVER_PLAYER_LIMIT-1; 255 stays free because it names the server in chat.
constexpr int SERVER_PLAYER_LIMIT = 32;
constexpr uint16_t SERVER_DEFAULT_PORT = 32887;
// The web documents of the server browser; the shipped config.ini names this port.
constexpr uint16_t SERVER_DEFAULT_HTTP_PORT = 32880;
// A LAN discovery answer comes from the first free port of this range unless --lan-port says otherwise.
constexpr uint16_t SERVER_LAN_FIRST_PORT = 32882;
constexpr int SERVER_LAN_PORT_COUNT = 10;

// ENet disconnect data values the client turns into reasons.
constexpr uint32_t DISCONNECT_CONNECTION_LIMIT = 2;
constexpr uint32_t DISCONNECT_WRONG_PROTOCOL = 3;
constexpr uint32_t DISCONNECT_SERVER_FULL = 4;
constexpr uint32_t DISCONNECT_SHUTDOWN = 5;
constexpr uint32_t DISCONNECT_KICKED = 10;

enum ServerMode : uint8_t { SERVER_MODE_CTF = 0, SERVER_MODE_TC = 1 };

/// Everything the command line decides; fixed for the whole run.
constexpr size_t TEAM_NAME_BYTES = 31; // ten characters of UTF-8 and the terminator

struct ServerOptions {
    char bind[64] = "127.0.0.1";
    uint16_t port = SERVER_DEFAULT_PORT; // 0 = any free port, logged once bound
    char map_path[512] = "";             // empty: a sample map, or a generated one
    bool seeded = false;                 // --seed given: generate instead of loading
    uint32_t seed = 0;
    uint8_t mode = SERVER_MODE_CTF;
    int max_players = SERVER_PLAYER_LIMIT;
    uint32_t versions = 1u << 3 | 1u << 4;                      // bit n set = protocol version n accepted
    char team_name[2][TEAM_NAME_BYTES] = {"Blue", "Green"};     // UTF-8
    uint8_t team_color[2][3] = {{44, 117, 219}, {39, 174, 76}}; // red, green, blue
    uint8_t fog_color[3] = {128, 232, 255};                     // red, green, blue
    int log_level = LOG_INFO;
    // One host must not fill the server, starve others or flood the log (server_limits.cpp).
    int address_limit = 8;      // connections held by one address; 0 = no limit
    int attempt_limit = 5;      // connection attempts per address per second; 0 = no limit
    int refused_limit = 100;    // refused messages per log interval that end a connection; 0 = never
    uint8_t respawn_time = 5;   // seconds between a death and the next life
    uint8_t capture_limit = 10; // captures (ctf) that win a round
    double time_limit = 0;      // seconds a round lasts at most (the leading team wins); 0: no limit
    int bots = 0;               // server-side players, joined at start-up
    uint8_t bot_skill = 1;      // 0 (slow, wild) to 3 (quick, precise)
    // The web side: the server list, version and news documents, and the LAN discovery answer.
    char name[32] = "Gravelwing practice"; // as listed
    bool http = true;
    uint16_t http_port = SERVER_DEFAULT_HTTP_PORT; // 0 = any free port, logged once bound
    char list_extra[512] = "";                     // a JSON array file whose entries are listed too
    char web_version[32] = {};     // what "/gw/version/" answers; the client's own version by default
    char public_address[128] = ""; // the host the list and news advertise; empty: from the bind address
    uint16_t public_port = 0;      // the game port they advertise; 0: the one bound
    char log_file[512] = "";       // the log also goes here, reopened on SIGHUP; empty: the console only
    bool lan = true;
    int lan_port = -1; // -1: the first free port of the LAN range; 0: any free port
    // Soak testing: damage a share of what clients in the game receive (server_hostile.cpp).
    bool hostile = false;
    uint32_t hostile_seed = 0;
    int hostile_rate = 10; // percent
};

enum ServerParse { SERVER_PARSE_RUN, SERVER_PARSE_HELP, SERVER_PARSE_VERSION, SERVER_PARSE_ERROR };

/// Reads the command line into `options`. On SERVER_PARSE_ERROR `error` holds one line saying why.
ServerParse server_parse_options(int argc, char** argv, ServerOptions* options, char* error,
                                 size_t error_size);

/// The text --help prints.
const char* server_usage();

/// Parses "3,4" into a version bit set; 0 when the text is not a list of numbers 0..31.
uint32_t server_parse_versions(const char* text);

// How far a connection has come. Messages are accepted only in the stages that expect them.
enum ClientStage : uint8_t {
    STAGE_FREE = 0,    // slot unused
    STAGE_HANDSHAKE,   // queries sent, waiting for the handshake answer
    STAGE_MAP_OFFERED, // map start sent, waiting to hear whether the client has that map cached
    STAGE_LOBBY,       // has the map and the state, no player yet (team and weapon screens)
    STAGE_PLAYING,     // created in the world, seen by everyone
};

/// What a player has during one life; reset whole at every spawn (server_combat.cpp owns the rules).
struct PlayerLife {
    bool alive;
    uint8_t health; // 0..100
    uint8_t blocks; // 0..50; builds cost what they fill, spade digs give one back
    uint8_t grenades;
    double position_time; // server clock of the last position report
    float fall_top;       // highest point (lowest store z) since the last report on the ground
    double shot_time;     // first hit of the current shot or swing
    int shot_hits;        // hits counted for it (a shotgun shot has up to eight)
    double refill_time;   // the last restock
    bool supplies_used;   // something to restock since then
    bool shot_melee;      // the current shot is a spade swing
    bool line_armed;      // the last secondary press was made with the block tool: a line may follow
    uint8_t clip;         // rounds in the gun, counted by its shots
    uint8_t reserve;
    bool reloading; // a reload was asked for at reload_time and has not been settled yet
    double reload_time;
};

/// What a log line about a player is about; each kind has its own budget of lines per interval, so that
/// one peer cannot flood the log (server_limits.cpp).
enum LogKind : uint8_t {
    LOG_KIND_CONNECTION, // its connection's progress; counted against its address, not the slot
    LOG_KIND_REFUSED,    // messages refused by the rules or dropped as malformed
    LOG_KIND_ACTIONS,    // blocks, reloads, throws
    LOG_KIND_CHAT,
    LOG_KIND_COUNT
};

/// Lines of one kind within the current interval: how many there were and how many were written.
struct LogBudget {
    double window; // server clock when the interval began
    uint32_t total;
    uint32_t logged;
};

/// One connected client; the slot index is its player id. Reset whole on connect.
struct Client {
    ENetPeer* peer;
    ClientStage stage;
    uint8_t id;
    uint32_t version;     // the protocol version it connected with
    uint32_t offered_crc; // the map announced to it while in STAGE_MAP_OFFERED
    bool map_waiting;     // to be offered the map once the next snapshot is ready
    double stage_time;    // when the current stage began (seconds, server clock)
    uint8_t challenge[8]; // handshake payload it must echo
    int bad_messages;     // malformed or unexpected messages so far (the kick counts them in `refused`)
    char address[64];     // "ip:port" for log lines
    uint32_t host;        // the IPv4 address alone, as ENet keeps it: what the per-address limits count
    LogBudget log_budget[LOG_KIND_COUNT];
    LogBudget refused; // refused and malformed messages in the interval, logged or not: too many end it

    // The player, valid from the join request on.
    char name[20];     // code page 437, as sent
    char log_name[64]; // the same in UTF-8, for the log
    int8_t team;
    uint8_t weapon;
    uint8_t tool;
    uint8_t color[3]; // red, green, blue
    uint8_t input_keys;
    uint8_t input_fire;
    float pos[3];         // store coordinates
    float orientation[3]; // store axes

    // Across lives.
    uint32_t kills; // the score: +1 a kill, +10 a capture
    uint32_t deaths;
    bool bot;             // played by the server itself (server_bots.cpp); no peer
    uint32_t spawn_count; // lives so far, so that a bot notices each new one
    bool color_unsent;    // joined, its colour not yet told to everyone (the first spawn does)
    double respawn_at;    // server clock; 0 while alive or not yet joined
    int8_t next_team;     // asked for while alive; applied at the next spawn
    uint8_t next_weapon;
    PlayerLife life;
};

/// Seconds on the server's monotonic clock, or on `server_clock` when a test sets one.
double server_time();
/// A clock of a test's own: simulated matches run fast and the same every time. Null: the real one.
extern double (*server_clock)();
/// Sees every message queued for a client, bots included; for tests. Null: nobody looks.
extern void (*server_send_tap)(const Client* client, uint8_t id, const uint8_t* payload, size_t length);

/// The compressed map as it is sent: rebuilt only when the map changed since the last one.
struct MapSnapshot {
    uint8_t* data; // zlib stream of the VXL bytes
    size_t size;
    uint32_t crc; // CRC-32 of the VXL bytes
};

/// Where the game-mode objects stand, in store coordinates; fixed per map.
struct Objectives {
    float base[2][3];
    float intel[2][3];      // where each intel lies while not carried
    float intel_home[2][3]; // and where it returns to
    uint8_t territory_count;
    float territory[16][3]; // all 16 slots travel in the state data; territory_count are used
    int8_t territory_owner[16];
};

/// The round's progress in either mode (server_modes.cpp); reset whole at each map start.
struct ModeState {
    uint8_t score[2];         // captures this round
    int8_t carrier[2];        // who carries each team's intel, -1 nobody
    bool away[2];             // the intel lies dropped, away from home
    double dropped_at[2];     // when it fell
    int8_t progress_team[16]; // the team a territory's progress counts for, -1 none
    float progress[16];       // 0..1 towards that team's capture
    int8_t rate[16];          // as last sent: progress per second in 1/20
    double progress_time;     // server clock of the last progress step
    double restart_at;        // the round is over; the map restarts then (0: playing)
    double round_start;       // server clock when the round began
    int warned;               // time-limit announcements made this round (the nearest first)
};

struct VoxelMap;
struct ServerWorld; // server_world.cpp: the map store and its snapshot
struct ServerBots;  // server_bots.cpp: the server's own players' minds
struct ServerWeb;   // server_web.cpp: the HTTP listener and the LAN socket

/// A grenade in flight on the server, store axes.
struct ServerGrenade {
    uint8_t thrower;
    double explode_at; // server clock
    float pos[3];
    float velocity[3]; // blocks per 1/32 s
};
constexpr int SERVER_GRENADE_LIMIT = 128; // three for each of 32 players, and some

/// What the server remembers of one remote address: its connection attempts and its log lines.
struct AddressRecord {
    uint32_t host;         // 0: unused
    double last_seen;      // server clock; the oldest record is reused for a new address
    double attempt_window; // the second in which `attempts` were counted
    int attempts;
    LogBudget log;
};
constexpr int SERVER_ADDRESS_RECORDS = 64;

/// The running server: options for the process, clients by connection, the world for the map.
struct Server {
    ServerOptions options;
    ENetHost* host;
    Client clients[SERVER_PLAYER_LIMIT];
    double next_world_update; // server clock
    ServerWorld* world;
    char map_name[64];
    Objectives objectives;
    uint32_t random; // spawn spread; any sequence will do
    ServerGrenade grenades[SERVER_GRENADE_LIMIT];
    int grenade_count;
    double grenade_clock; // server clock up to which grenades have moved
    double next_refill_check;
    ServerWeb* web;
    ModeState mode;
    ServerBots* bots;
    AddressRecord addresses[SERVER_ADDRESS_RECORDS];
};

// server_host.cpp: the ENet host and connection accounting.

/// Whether an outgoing datagram (its command and data buffers, as ENet hands them to a compressor)
/// carries a fragment of a larger packet: the map's pieces are the only packets that large.
bool server_datagram_has_fragment(const ENetBuffer* buffers, size_t count);

/// Creates the host on the configured address and port; false (logged) when it cannot bind.
bool server_host_start(Server* server);
/// Waits up to `timeout_ms` for network events and handles all that arrived.
void server_host_service(Server* server, uint32_t timeout_ms);
/// Tells every client the server is going away and closes the host.
void server_host_stop(Server* server);
/// Queues one reliable message (id byte + payload) to one client.
void server_send(Client* client, uint8_t id, const void* payload, size_t length);
/// Queues one message to every client at `min_stage` or later, except `except` (may be null).
void server_broadcast(Server* server, ClientStage min_stage, const Client* except, uint8_t id,
                      const void* payload, size_t length);
/// Disconnects a client with an ENet reason code once what is queued for it has gone out. Its slot is
/// free at once; nothing more is read from it.
void server_kick(Server* server, Client* client, uint32_t reason, const char* why);

// server_limits.cpp: what one host may cost the server.

/// Whether one more line may go to the log out of `budget`, `lines` per interval; counted either way.
bool server_budget_take(LogBudget* budget, uint32_t lines, double now);
/// Ends the budget's interval when it is over, summing up what was held back ("WHO: N COUNTED in the last
/// 10 s").
void server_budget_roll(LogBudget* budget, double now, const char* who, const char* counted);
/// Whether a line of `kind` about `client` may go to the log now; counted either way. Lines beyond the
/// kind's budget are summed up in one line per interval ("Player 3: 1,204 messages refused in the last
/// 10 s").
bool server_log_allowed(Server* server, Client* client, LogKind kind);
/// A message the rules refuse: logged as "Player N: <text>" within the budget, and counted; a client
/// past --refused-limit in one interval is kicked.
void server_refused(Server* server, Client* client, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
/// Counts a message the server did not take, refused or malformed, in the client's interval; a client
/// past --refused-limit in it is kicked with `reason` as the line it shows.
void server_count_refused(Server* server, Client* client, const char* reason);
/// Why a new connection from `address` is refused (too many held, too many attempts), or null; counts the
/// attempt.
const char* server_address_refusal(Server* server, const ENetAddress* address);
/// Whether a line about a connection from `host` (one not admitted) may go to the log now.
bool server_address_log_allowed(Server* server, uint32_t host);
/// Writes the summary lines of intervals that have ended.
void server_limits_update(Server* server, double now);
/// Writes what is pending for a client whose connection ends now.
void server_limits_flush(Server* server, Client* client);

// server_web.cpp: what the server browser reads.

/// Opens the HTTP listener and the LAN socket the options ask for. A port that cannot be bound is
/// logged and that part stays off; false only when --list-extra names an unreadable file or one that
/// is not a JSON array. The game port is read only when answering, so it may start before the host.
bool server_web_start(Server* server);
/// Answers waiting HTTP requests and LAN discovery datagrams; never blocks.
void server_web_poll(Server* server);
/// Closes the listener and the socket.
void server_web_stop(Server* server);
/// The HTTP answer for a GET of `path`: the status code, the body and its content type.
int server_web_document(Server* server, const char* path, std::string* body, const char** content_type);
/// The JSON object a LAN discovery answer carries.
std::string server_web_lan_answer(Server* server);

// server_world.cpp: the map the server owns.

/// Loads the map the options name (a file, a seed, or the default sample) and places the objectives.
bool server_world_load(Server* server);
/// The map as it is now, compressed (made again if it changed since the last time).
const MapSnapshot* server_world_snapshot(Server* server);
/// The snapshot joins may use at `now`: the current one, or null while the map has changed since a
/// snapshot made less than a second ago (the joins wait for the next one and share it).
const MapSnapshot* server_world_snapshot_ready(Server* server, double now);
/// Applies a block action (0 build, 1 destroy, 2 column, 3 the grenade's cube) with the builder's colour
/// (red, green, blue). False when a coordinate lies outside the map.
bool server_world_block_action(Server* server, uint8_t action, int32_t x, int32_t y, int32_t z,
                               const uint8_t color[3]);
/// Applies a block line between two cells; false when either end lies outside the map.
bool server_world_block_line(Server* server, const int32_t start[3], const int32_t end[3],
                             const uint8_t color[3]);
/// How many spawn points a team (0 or 1) has: open ground in its spawn area, found at each map load.
int server_world_spawn_count(Server* server, int team);
/// Spawn point `index` (modulo the count) of a team: the middle of its block's top, store coordinates
/// (an object on it would stand there). The team's base when the area has no open ground.
void server_world_spawn_point(Server* server, int team, int index, float out[3]);
/// Store z of the highest solid cell of a column (63 when only the bottom is solid).
int server_world_surface(Server* server, int x, int y);
/// Whether a store cell lies inside the map.
bool server_world_inside(int32_t x, int32_t y, int32_t z);
/// Whether a cell is solid; cells outside the map are not.
bool server_world_solid(Server* server, int x, int y, int z);
/// Frees the map.
void server_world_free(Server* server);
/// The server's own map, for the bots' physics and sight. Read and changed on the main thread only.
const VoxelMap* server_world_map(Server* server);
/// Counts the map's loads and reloads: a new count is a new map.
uint32_t server_world_serial(Server* server);
/// Takes one box of columns x0, y0, x1, y1 (inclusive) in which blocks changed since it was last
/// taken; false when no change is left.
bool server_world_take_change(Server* server, int box[4]);
/// Reloads the map from where it came (file, seed or sample) for a new round, with the objectives in
/// their first places. False (logged) when it cannot be read: the round goes on on the map as it is.
bool server_world_reload(Server* server);

// server_game.cpp: what the server does with each client and message.

/// A new client took a slot: the opening queries go out.
void server_game_connected(Server* server, Client* client);
/// A client's connection ended; the others learn it left if it was playing.
void server_game_disconnected(Server* server, Client* client);
/// One message from a client: checked against its layout and stage, then applied or dropped.
void server_game_receive(Server* server, Client* client, const uint8_t* data, size_t length);
/// The payload lengths a client message with this id may have; false for ids no client sends.
bool server_game_accepted_lengths(uint8_t id, size_t* min_length, size_t* max_length);
/// Periodic work: world updates, stage time-outs and the combat rules' timers.
void server_game_update(Server* server, double now);
/// Creates the client's player (team, weapon and name already set) at a spawn of its team, for
/// everyone, and starts a new life.
void server_game_spawn(Server* server, Client* client);
/// Sends the map, the state and the players to a client that has finished the handshake (or the last
/// round); it chooses its team again.
void server_game_send_world(Server* server, Client* client);
/// The state data a client receives with the map: objectives, scores, who carries what.
PacketStateData server_game_state_data(Server* server, const Client* client);
/// Sends the state data and the players already in the game, as at the end of a map download.
void server_game_send_state(Server* server, Client* client);
/// The name of a team as the log prints it.
const char* server_team_label(Server* server, int8_t team);

/// Queues a message record to one client.
template <class P>
void server_send_packet(Client* client, const P& packet) {
    uint8_t buffer[PACKET_SEND_BUFFER];
    long length = packet_encode(packet, buffer);
    if (length < 0) {
        log_error("Player %u: %s does not fit the send buffer", client->id, packet_name(P::ID));
        return;
    }
    server_send(client, P::ID, length ? buffer : nullptr, size_t(length));
}

/// Queues a message record to everyone from the lobby on, except `except` (may be null).
template <class P>
void server_broadcast_packet(Server* server, const Client* except, const P& packet) {
    uint8_t buffer[PACKET_SEND_BUFFER];
    long length = packet_encode(packet, buffer);
    if (length < 0) {
        log_error("%s does not fit the send buffer", packet_name(P::ID));
        return;
    }
    server_broadcast(server, STAGE_LOBBY, except, P::ID, buffer, size_t(length));
}

// server_hostile.cpp: the soak-test mode that damages what clients receive.

/// Turns the mode on with its random seed and the share of damaged messages in percent.
void server_hostile_start(uint32_t seed, int rate);
/// Maybe sends one message to a client in the game damaged (its id or payload); true when it did, and
/// the message is then not to be sent as it was.
bool server_hostile_send(Client* client, uint8_t id, const void* payload, size_t length);
/// Now and then adds what no honest server sends: the map again, a 4 GiB map, a 10 kB chat line,
/// unknown ids, messages of another stage.
void server_hostile_update(Server* server, double now);
/// Logs what the mode did in all.
void server_hostile_stop();

// server_combat.cpp: hits, deaths, respawns, falls, restocks, block counts and grenades.

/// A new life: full health, blocks and grenades.
void server_combat_new_life(Client* client, double now);
/// A client's hit report, checked against the rules; damage, and a death when health runs out.
void server_combat_hit(Server* server, Client* client, const PacketHitReport& hit);
/// A thrown grenade: checked, relayed to the others and set to explode after its fuse.
void server_combat_grenade(Server* server, Client* client, const PacketGrenade& grenade);
/// A new reported position: fall damage when it shows a landing from high enough.
void server_combat_position(Server* server, Client* client, const float pos[3]);
/// Why a block action is refused (null when it is allowed), before it is applied.
const char* server_combat_block_refusal(Server* server, const Client* client, const PacketBlockAction& p);
/// Why a block line is refused (null when allowed); `cost` receives the blocks it takes.
const char* server_combat_line_refusal(Server* server, const Client* client, const PacketBlockLine& p,
                                       int* cost);
/// A team or weapon change: at once for a spectator or the dead, through a death otherwise.
void server_combat_change(Server* server, Client* client, int8_t team, uint8_t weapon);
/// Respawns, grenade flights and explosions, restocks at the bases.
void server_combat_update(Server* server, double now);
/// A player left: its grenades in flight go with it, so that a newcomer in its slot is not credited.
void server_combat_left(Server* server, Client* client);

// The rules themselves, free of the network, for tests.

/// Whether the shooter's eye sees the part of the victim a hit of `hit_type` (0..3) strikes, through the
/// map: hits without it are refused, and bots report none.
bool server_combat_in_sight(Server* server, const Client* shooter, const Client* victim, uint8_t hit_type);
/// Damage of one hit by weapon (0..2) and hit type (0..3), or of a spade hit (type 4, any weapon), at a
/// distance in blocks between the two players.
int server_combat_damage(uint8_t weapon, uint8_t hit_type, float distance);
/// Seconds between two shots of a weapon (0..2), and the hits one shot may make.
float server_combat_fire_interval(uint8_t weapon);
int server_combat_pellets(uint8_t weapon);
/// Whether a hit at `now` fits the rate of fire (`interval` seconds, `pellets` hits per shot); counts it.
bool server_combat_rate_ok(PlayerLife* life, bool melee, float interval, int pellets, double now);
/// Speed (blocks per 1/32 s) after falling `drop` blocks from rest, as the clients' physics moves players.
float server_combat_landing_speed(float drop);
/// Damage of landing after falling `drop` blocks; 0 below the speed that hurts.
int server_combat_fall_damage(float drop);
/// Damage of a grenade exploding `distance` blocks away.
int server_combat_grenade_damage(float distance);
/// One 1/60 s step of a grenade through the server's map; store axes.
void server_combat_grenade_step(Server* server, ServerGrenade* grenade);

/// Sender id of the server's own chat lines. Not CHAT_SERVER_ID: the client keeps a system line from
/// that id as the reason for a coming disconnect instead of showing it.
constexpr uint8_t SERVER_SYSTEM_SENDER = 0;

// server_commands.cpp: chat lines that start with '/'.

/// Carries out a chat command of `client` ("/help", "/kill", ...), answering the sender alone; true when
/// `text` is one (it is then shown to nobody).
bool server_command(Server* server, Client* client, const char* text);

/// Kills a player (health 0, the death for everyone, the log line); the killer is credited unless it
/// is the victim.
void server_combat_kill(Server* server, Client* victim, Client* killer, uint8_t type, const char* how);
/// A reload the player asked for (PacketWeaponReload); it fills the clip once the reload's time has
/// passed, as the clients' reload does.
void server_combat_reload(Client* client, double now);

/// Full health, blocks, grenades and ammunition, and PacketRestock to the player.
void server_combat_restock(Client* client, double now);

// server_modes.cpp: capture the flag and territory control.

/// A new round: intels at home, territories to their first owners, scores and progress cleared.
void server_modes_reset(Server* server);
/// Touches, captures, returns and territory progress; the round's end and the map restart.
void server_modes_update(Server* server, double now);
/// A player died or left: an intel it carried falls at its feet.
void server_modes_drop(Server* server, Client* client);
/// Whether the team's own intel lies at home.
bool server_modes_intel_home(const Server* server, int team);
/// Where an intel is now (store): its carrier's position or where it lies.
void server_modes_intel_pos(const Server* server, int team, float out[3]);

// server_bots.cpp: the server's own players.

/// Joins `options.bots` bots, spread evenly over both teams. False when there are not enough slots.
bool server_bots_start(Server* server);
/// Thinks and moves every bot up to `now` in 1/60 s steps; each acts through the same messages a
/// client sends.
void server_bots_update(Server* server, double now);
/// What the bots' play has been like, for measurements.
struct ServerBotStats {
    int stuck;                      // times a bot made no progress along its way for 5 s
    int searches;                   // ways searched
    std::vector<double> first_fire; // seconds from a spawn to the bot's first shot of that life
};
const ServerBotStats* server_bots_stats(Server* server);
/// The bots' minds go; their slots stay as they are.
void server_bots_free(Server* server);
/// The name of the n-th bot ("Bot Alder", ...).
const char* server_bot_name(int n);
