// SPDX-License-Identifier: GPL-3.0-or-later
// server_bots.cpp -- the server's own players: each plays a part for its team, follows a searched way
// over the server's map with the clients' physics (climbing, jumping, crouching, digging and building
// where the way says), and fights what it sees; every act is a client message through the server's own
// handlers, so everyone sees them as players
#include "server.h"
#include "server_path.h"

#include "core/log.h"
#include "sim/physics.h"
#include "sim/protocol.h"
#include "world/map.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr double STEP = 1.0 / 60;       // the clients' physics tick
constexpr double THINK_INTERVAL = 0.15; // how often a bot looks around and picks its way
constexpr double CATCH_UP_LIMIT = 0.25; // a stalled loop skips the rest: seconds of steps at once freeze it
constexpr float FEET = 2.25f;           // store z from a standing player's position down to its feet
constexpr float EYE_TO_BODY = 0.9f;     // from the position down to the middle of the body
constexpr float BODY_RADIUS = 0.45f;
constexpr float HEAD_BOTTOM = 0.3f;    // below the position: the head ends, the torso begins
constexpr float TORSO_BOTTOM = 1.2f;   // and the legs begin
constexpr float ARRIVED = 2.0f;        // blocks from a goal where walking stops
constexpr double STUCK_CHECK = 0.5;    // seconds between progress checks while walking
constexpr float STUCK_DISTANCE = 0.4f; // moved less than this since the last check: stuck
constexpr double SIDESTEP_TIME = 1.2;
constexpr double DIG_INTERVAL = 0.35; // between two digs of a wall in the way
constexpr double TOOL_BACK = 1.0;     // seconds after the last dig the gun comes back
constexpr double RELOAD_TIME = 2.5;
constexpr double SHELL_TIME = 0.5;    // the shotgun loads one shell at a time
constexpr float GRENADE_NEAR = 12.0f; // targets this far and farther may get a grenade
constexpr float GRENADE_FAR = 35.0f;
constexpr float GRENADE_FUSE_EXTRA = 0.4f; // lands, then goes off
constexpr float PELLET_SPREAD = 0.05f;     // radians of a shotgun's pellets around its aim
constexpr float CLOSE_FIGHT = 30.0f;       // nearer than this a bot only strafes
constexpr float FOG_DISTANCE = 128.0f;     // clients see no farther; neither do bots
constexpr int SEARCH_BUDGET = 2500;        // places a path search expands per tick, for all bots
constexpr float WAYPOINT_REACHED = 0.6f;   // horizontal blocks from a place's middle
constexpr int WAYPOINT_LOOKAHEAD = 4;      // places ahead a bot may find itself at (a corner cut)
constexpr float GOAL_MOVED = 4.0f;         // blocks the goal may move before the way is searched again
constexpr float OFF_PATH_DROP = 2.5f;      // blocks below the way: fell off it
constexpr double REPLAN_STUCK = 2.0;       // seconds without progress before another way is searched
constexpr double STUCK_LIMIT = 5.0;        // seconds without progress: a stuck bot, as the match counts
constexpr float STUCK_MOVE = 1.5f;         // blocks it must get from where it was within them
constexpr float HOLD_DISTANCE = 5.0f;      // defenders stand this close to their intel
constexpr float FLANK_OFFSET = 110.0f;     // blocks beside the line between the bases an attacker goes by
constexpr float FLANK_PASSED = 12.0f;      // this near the flank it turns for the intel
constexpr float GATHER_AHEAD = -20.0f;     // blocks towards the other base: they gather behind their own
constexpr float GATHER_RADIUS = 12.0f;     // and count as there within this of the place
constexpr int WAVE_SIZE = 4;               // attackers that set out together
constexpr double WAVE_WAIT = 30.0;         // seconds the first at the gathering place waits for them
constexpr float DEFENCE_RADIUS = 100.0f;   // fighters meet enemies this near their base
constexpr float FIGHT_HOLD = 30.0f;        // and otherwise stay this near their intel

/// How well a bot fights, by --bot-skill.
struct Skill {
    double reaction; // seconds from first sight to the first shot
    float spread;    // radians of aim error, either way
    float sight;     // blocks
    double grenade_pause;
};
const Skill SKILLS[4] = {
    {1.2, 0.10f, 64, 20},
    {0.7, 0.06f, 80, 14},
    {0.4, 0.035f, 96, 10},
    {0.2, 0.015f, 112, 7},
};

// Our own list, trees; a bot past its end gets a number from the server's naming rule.
const char* const NAMES[] = {
    "Bot Alder",  "Bot Birch",    "Bot Cedar",   "Bot Elm",     "Bot Fir",    "Bot Hazel",  "Bot Larch",
    "Bot Maple",  "Bot Oak",      "Bot Pine",    "Bot Rowan",   "Bot Spruce", "Bot Willow", "Bot Yew",
    "Bot Ash",    "Bot Beech",    "Bot Holly",   "Bot Juniper", "Bot Linden", "Bot Poplar", "Bot Aspen",
    "Bot Cherry", "Bot Hornbeam", "Bot Olive",   "Bot Plane",   "Bot Quince", "Bot Sorrel", "Bot Teak",
    "Bot Walnut", "Bot Hemlock",  "Bot Cypress", "Bot Medlar"};
constexpr int NAME_COUNT = int(sizeof NAMES / sizeof NAMES[0]);

// A gun by place in the team, as the parts go (see ROLES): those after the intel fight at close quarters
// in the enemy's yard and get the SMG, the shotgun and some rifles; the fighters and the defender, who
// meet attackers coming over open ground, get rifles.
const uint8_t WEAPON_CYCLE[8] = {WEAPON_SMG, WEAPON_RIFLE, WEAPON_SHOTGUN, WEAPON_RIFLE,
                                 WEAPON_SMG, WEAPON_RIFLE, WEAPON_SHOTGUN, WEAPON_RIFLE};

struct Bot {
    bool active;
    uint32_t spawn_seen; // the slot's spawn count this mind has caught up with
    double refill_seen;  // the last restock it has taken into its ammunition
    Player body;         // world axes, moved by the clients' physics
    uint32_t random;
    uint8_t keys_sent, fire_sent;
    double think_at;
    float goal[3]; // store: x, y and the z of the block there
    float arrive;  // blocks from the goal where walking stops
    bool has_goal;
    int target;       // an enemy in sight, -1 none
    double aim_ready; // the reaction time runs out
    double next_shot;
    int clip, reserve;
    double reload_done; // 0: not reloading
    double next_grenade;
    double grenade_tool_until;
    double dig_at, last_dig;
    double check_at;
    float check_pos[2];
    int stuck;
    double sidestep_until;
    float sidestep_turn; // radians added to the heading while sidestepping
    double strafe_flip;
    bool strafe_left;
    // The way to the goal, found by the shared search.
    std::vector<PathStep> path;
    size_t path_at;       // the place it walks to next
    float path_goal[3];   // the goal the way leads to (store)
    uint32_t path_serial; // the grid's update count when it was found
    uint32_t path_world;  // the map it was found on
    bool path_queued;     // waiting for the search, or being searched
    uint32_t path_life;   // the spawn count it was searched in: a way from an earlier life is no use
    bool path_stale;      // to be searched again (held up, fell off it)
    bool path_none;       // the last search found no way: walk straight
    int step_cell;        // building steps: the cell under the feet of this jump, -1 none
    double path_retry;    // and it searches again then
    double progress_at;   // the last time it came nearer to the next place
    float progress_best;  // how near it came
    bool stuck_counted;   // this hold-up is counted already
    float stuck_pos[3];   // where it was when the match's stuck count last saw it move
    double stuck_since;
    int role;     // what it does for its team, by its place among its team's bots
    int flank;    // -1, 1: the side an attacker goes round by, 0 straight through the middle
    bool flanked; // it has been round this life
    bool in_wave; // an attacker that has set out with those who gathered with it
    bool waiting; // it has it home, but its own intel is away: it fights for that
    double life_start;
    bool fired_this_life;
};

// What a bot does for its team in capture the flag; territory control has one way to play.
enum Role { ROLE_INTEL, ROLE_FIGHT, ROLE_DEFEND };

} // namespace

struct ServerBots {
    Bot bots[SERVER_PLAYER_LIMIT];
    double clock; // up to which the bots have moved
    // One search at a time, shared by all bots in the order they asked, a slice each tick.
    PathGrid* grid;
    uint32_t grid_world; // the map the grid was read from
    PathSearch* search;
    int searching; // the bot whose way is being searched, -1 none
    int queue[SERVER_PLAYER_LIMIT];
    int queued;
    double gather_since[2]; // when each team's first waiting attacker came to the gathering place, 0 none
    ServerBotStats stats;
};

namespace {

float random_unit(Bot* bot) { // 0..1
    bot->random = bot->random * 1664525u + 1013904223u;
    return float(bot->random >> 8) / float(1u << 24);
}

float random_signed(Bot* bot) {
    return random_unit(bot) * 2 - 1;
}

void to_world(const float s[3], float w[3]) {
    w[0] = s[0];
    w[1] = 63.0f - s[2];
    w[2] = s[1];
}

void to_store(const float w[3], float s[3]) {
    s[0] = w[0];
    s[1] = w[2];
    s[2] = 63.0f - w[1];
}

// A client message from the bot, through the server's own checks and handlers.
template <class P>
void act(Server* server, Client* client, const P& packet) {
    uint8_t buffer[1 + PACKET_SEND_BUFFER];
    buffer[0] = P::ID;
    long length = packet_encode(packet, std::span<uint8_t>(buffer + 1, PACKET_SEND_BUFFER));
    if (length >= 0) server_game_receive(server, client, buffer, size_t(length) + 1);
}

bool fighting(const Client& c) {
    return c.stage == STAGE_PLAYING && c.life.alive && (c.team == 0 || c.team == 1);
}

float distance3(const float a[3], const float b[3]) {
    float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Whether the bot sees the target's head or body as the server judges sight for a hit.
bool sees(Server* server, const Client& self, const Client& other) {
    return server_combat_in_sight(server, &self, &other, HIT_TORSO) ||
           server_combat_in_sight(server, &self, &other, HIT_HEAD);
}

void body_middle(const Client& c, float out[3]) {
    out[0] = c.pos[0];
    out[1] = c.pos[1];
    out[2] = c.pos[2] + EYE_TO_BODY;
}

// The nearest enemy in sight, or -1.
int find_target(Server* server, const Client& self, float sight) {
    int best = -1;
    float best_distance = sight;
    for (const Client& other : server->clients) {
        if (!fighting(other) || other.team == self.team) continue;
        float middle[3];
        body_middle(other, middle);
        float d = distance3(self.pos, middle);
        if (d >= best_distance || !sees(server, self, other)) continue;
        best = other.id;
        best_distance = d;
    }
    return best;
}

// Ground under a player: the store z of the block its feet stand on.
float ground_z(const Client& c) {
    return std::round(c.pos[2] + FEET);
}

void set_goal(Bot* bot, const float spot[3], float arrive) {
    memcpy(bot->goal, spot, sizeof bot->goal);
    bot->arrive = arrive;
    bot->has_goal = true;
}

void set_goal_player(Bot* bot, const Client& other, float arrive) {
    const float spot[3] = {other.pos[0], other.pos[1], ground_z(other)};
    set_goal(bot, spot, arrive);
}

void choose_goal_tc(Server* server, const Client& c, Bot* bot) {
    const Objectives& o = server->objectives;
    const ModeState& m = server->mode;
    int own = c.team;
    int best = -1;
    float best_d = 1e9f;
    for (int pass = 0; pass < 2 && best < 0; pass++)
        for (int i = 0; i < o.territory_count; i++) {
            // First what the other team holds or is taking from us (its progress there is not yet
            // pushed back to nothing); then the nearest, to hold it.
            bool taking = m.progress_team[i] >= 0 && m.progress_team[i] != own && m.progress[i] > 0;
            bool wanted = o.territory_owner[i] != own || taking;
            if (pass == 0 && !wanted) continue;
            float d = std::hypot(o.territory[i][0] - c.pos[0], o.territory[i][1] - c.pos[1]);
            if (d < best_d) best = i, best_d = d;
        }
    bot->has_goal = best >= 0;
    if (best >= 0) set_goal(bot, o.territory[best], ARRIVED);
}

// The living enemy nearest to `from`, or -1.
int nearest_enemy(Server* server, const Client& c, const float from[3]) {
    int best = -1;
    float best_d = 1e9f;
    for (const Client& other : server->clients) {
        if (!fighting(other) || other.team == c.team) continue;
        float d = std::hypot(other.pos[0] - from[0], other.pos[1] - from[1]);
        if (d < best_d) best = other.id, best_d = d;
    }
    return best;
}

// Halfway between the bases, FLANK_OFFSET to one side of the line between them.
void flank_point(Server* server, int side, float out[3]) {
    const Objectives& o = server->objectives;
    out[0] = (o.base[0][0] + o.base[1][0]) / 2;
    out[1] = std::clamp((o.base[0][1] + o.base[1][1]) / 2 + FLANK_OFFSET * float(side), 16.0f, 495.0f);
    out[2] = std::min(o.base[0][2], o.base[1][2]);
}

// Its place among its team's bots, in the order they joined (from the top slot down), decides its part:
// of every eight, five after the intel, two to the fight and one to hold the base (of seven, one
// fighter). A lone bot goes for the intel; a pair has a fighter, four a defender. Defence is the
// stronger side here (its lives start nearer), so most go to attack.
constexpr int ROLE_CYCLE = 8;
const Role ROLES[ROLE_CYCLE] = {ROLE_INTEL, ROLE_FIGHT, ROLE_INTEL, ROLE_DEFEND,
                                ROLE_INTEL, ROLE_INTEL, ROLE_INTEL, ROLE_FIGHT};

int team_size(const Server* server, int team) {
    int n = 0;
    for (const Client& other : server->clients)
        n += other.bot && other.stage == STAGE_PLAYING && other.team == team;
    return n;
}

int team_place(const Server* server, const Client& c) {
    int n = 0;
    for (int id = SERVER_PLAYER_LIMIT - 1; id > c.id; id--) {
        const Client& other = server->clients[id];
        n += other.bot && other.stage == STAGE_PLAYING && other.team == c.team;
    }
    return n;
}

// Where a team's attackers gather before they set out: behind their base, away from the other's, so
// that a carrier of the other team running home does not pass a crowd of them on its way.
void gathering_place(Server* server, int team, float out[3]) {
    const Objectives& o = server->objectives;
    float dx = o.base[1 - team][0] - o.base[team][0], dy = o.base[1 - team][1] - o.base[team][1];
    float length = std::max(1.0f, std::hypot(dx, dy));
    out[0] = std::clamp(o.base[team][0] + dx / length * GATHER_AHEAD, 0.0f, 511.0f);
    out[1] = std::clamp(o.base[team][1] + dy / length * GATHER_AHEAD, 0.0f, 511.0f);
    out[2] = float(server_world_surface(server, int(out[0]), int(out[1])));
}

bool free_attacker(const ServerBots* bots, const Client& other, int team) {
    const Bot& b = bots->bots[other.id];
    return other.bot && b.active && fighting(other) && other.team == team && b.role == ROLE_INTEL &&
           !b.in_wave;
}

// Attackers set out together, in a team of four bots or more: one that goes alone meets the defence
// alone. Those at the gathering place go when enough have come or the first has waited long enough,
// all by one way, chosen by chance so that the other team's attackers, on their way over, seldom meet
// them head on. Returns whether this bot's wave has set out; until then it waits at the place.
bool gather(Server* server, const Client& c, Bot* bot, double now) {
    ServerBots* bots = server->bots;
    int team = c.team;
    float spot[3];
    gathering_place(server, team, spot);
    set_goal(bot, spot, GATHER_RADIUS / 2);
    int waiting = 0, free = 0;
    for (const Client& other : server->clients) {
        if (!free_attacker(bots, other, team)) continue;
        free++;
        waiting += std::hypot(other.pos[0] - spot[0], other.pos[1] - spot[1]) < GATHER_RADIUS;
    }
    double& since = bots->gather_since[team];
    if (waiting == 0) { // those who waited died: the next to come starts the wait again
        since = 0;
        return false;
    }
    if (since == 0) since = now;
    if (waiting < std::min(WAVE_SIZE, free) && now - since < WAVE_WAIT) return false;
    since = 0;
    int route = int(random_unit(bot) * 3) - 1;
    for (const Client& other : server->clients) {
        if (!free_attacker(bots, other, team) ||
            std::hypot(other.pos[0] - spot[0], other.pos[1] - spot[1]) >= GATHER_RADIUS)
            continue;
        Bot& b = bots->bots[other.id];
        b.in_wave = true;
        b.flank = route;
        b.flanked = false;
    }
    return bot->in_wave;
}

void choose_goal(Server* server, const Client& c, Bot* bot) {
    if (server->options.mode == SERVER_MODE_TC) {
        choose_goal_tc(server, c, bot);
        return;
    }
    const Objectives& o = server->objectives;
    const ModeState& m = server->mode;
    int own = c.team, enemy = 1 - c.team;
    bool attacker = bot->role == ROLE_INTEL;
    bool carrying = m.carrier[enemy] == c.id;
    // Home with the intel but its own is away: no capture until it is back, so after it.
    bool at_home = std::hypot(o.base[own][0] - c.pos[0], o.base[own][1] - c.pos[1]) < CLOSE_FIGHT;
    bot->waiting = carrying && !server_modes_intel_home(server, own) && (bot->waiting || at_home);
    if (bot->waiting) {
        float spot[3];
        server_modes_intel_pos(server, own, spot);
        spot[2] = m.carrier[own] >= 0 ? ground_z(server->clients[m.carrier[own]]) : std::round(spot[2]);
        set_goal(bot, spot, ARRIVED);
    } else if (carrying) {
        set_goal(bot, o.base[own], ARRIVED); // home by the shortest way: every second there is a risk
    } else if (m.carrier[enemy] >= 0 && attacker) {
        set_goal_player(bot, server->clients[m.carrier[enemy]], 6); // along with the team-mate who has it
    } else if ((m.carrier[own] >= 0 || m.away[own]) && !attacker) {
        float spot[3];
        server_modes_intel_pos(server, own, spot); // after the thief, or to bring it back
        if (m.carrier[own] < 0)
            spot[2] = std::round(spot[2]);
        else
            spot[2] = ground_z(server->clients[m.carrier[own]]);
        set_goal(bot, spot, ARRIVED);
    } else if (bot->role == ROLE_DEFEND) {
        set_goal(bot, o.intel_home[own], HOLD_DISTANCE);
    } else if (bot->role == ROLE_FIGHT) {
        // The enemy nearest to our base, when it comes near; else near the intel, ready. A fighter that
        // went out to the middle left the base to the defender alone.
        int other = nearest_enemy(server, c, o.base[own]);
        const float* p = other >= 0 ? server->clients[other].pos : nullptr;
        if (p && std::hypot(p[0] - o.base[own][0], p[1] - o.base[own][1]) < DEFENCE_RADIUS)
            set_goal_player(bot, server->clients[other], CLOSE_FIGHT / 2);
        else
            set_goal(bot, o.intel_home[own], FIGHT_HOLD);
    } else if (!bot->in_wave && team_size(server, own) >= 4 && !gather(server, c, bot, server_time())) {
        // waits for the others at the gathering place
    } else if (bot->flank != 0 && !bot->flanked) {
        // Round the fight in the middle, then in from the side.
        float spot[3];
        flank_point(server, bot->flank, spot);
        if (std::hypot(spot[0] - c.pos[0], spot[1] - c.pos[1]) < FLANK_PASSED ||
            std::fabs(c.pos[0] - o.base[enemy][0]) < std::fabs(spot[0] - o.base[enemy][0]))
            bot->flanked = true;
        set_goal(bot, bot->flanked ? o.intel[enemy] : spot, ARRIVED);
    } else {
        set_goal(bot, o.intel[enemy], ARRIVED);
    }
}

void send_keys(Server* server, Client* c, Bot* bot, uint8_t keys) {
    bot->body.input_keys = uint8_t(keys & ~INPUT_JUMP);
    if (keys & INPUT_JUMP) {
        if (bot->body.airborne)
            keys &= uint8_t(~INPUT_JUMP);
        else
            bot->body.jump_request = true;
    }
    if (keys == bot->keys_sent) return;
    bot->keys_sent = uint8_t(keys & ~INPUT_JUMP); // a jump is told once
    act(server, c, PacketInputData{c->id, keys});
}

void send_fire(Server* server, Client* c, Bot* bot, uint8_t fire) {
    bot->body.input_fire = fire;
    if (fire == bot->fire_sent) return;
    bot->fire_sent = fire;
    act(server, c, PacketWeaponInput{c->id, fire});
}

void hold(Server* server, Client* c, Bot* bot, uint8_t tool) {
    if (c->tool == tool) return;
    act(server, c, PacketSetTool{c->id, tool});
    bot->body.held_tool = tool;
}

void face(Bot* bot, const float dir_store[3]) {
    float w[3] = {dir_store[0], -dir_store[2], dir_store[1]};
    float length = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
    if (!(length > 1e-6f)) return;
    for (int i = 0; i < 3; i++) bot->body.orientation[i] = w[i] / length;
}

// Where the ray from `eye` along `dir` (store, unit) meets the player, as a hit type (and the point, in
// `at`); -1 for a miss.
int hit_part(const float eye[3], const float dir[3], const Client& target, float at[3]) {
    float to[3] = {target.pos[0] - eye[0], target.pos[1] - eye[1], target.pos[2] + EYE_TO_BODY - eye[2]};
    float along = to[0] * dir[0] + to[1] * dir[1] + to[2] * dir[2];
    if (along <= 0) return -1;
    for (int i = 0; i < 3; i++) at[i] = eye[i] + dir[i] * along;
    if (std::hypot(at[0] - target.pos[0], at[1] - target.pos[1]) > BODY_RADIUS) return -1;
    float below = at[2] - target.pos[2]; // store z grows downward
    if (below < -BODY_RADIUS || below > FEET) return -1;
    return below < HEAD_BOTTOM ? HIT_HEAD : below < TORSO_BOTTOM ? HIT_TORSO : HIT_LEGS;
}

void shoot(Server* server, Client* c, Bot* bot, const Client& target, const Skill& skill, double now) {
    float middle[3];
    body_middle(target, middle);
    float aim[3] = {middle[0] - c->pos[0], middle[1] - c->pos[1], middle[2] - c->pos[2]};
    float length = std::sqrt(aim[0] * aim[0] + aim[1] * aim[1] + aim[2] * aim[2]);
    if (!(length > 0.1f)) return;
    float yaw = std::atan2(aim[1], aim[0]) + random_signed(bot) * skill.spread;
    float pitch = std::asin(std::clamp(aim[2] / length, -1.0f, 1.0f)) + random_signed(bot) * skill.spread;
    int pellets = server_combat_pellets(c->weapon);
    for (int i = 0; i < pellets; i++) {
        float py = yaw, pp = pitch;
        if (pellets > 1) {
            py += random_signed(bot) * PELLET_SPREAD;
            pp += random_signed(bot) * PELLET_SPREAD;
        }
        float dir[3] = {std::cos(pp) * std::cos(py), std::cos(pp) * std::sin(py), std::sin(pp)};
        if (i == 0) face(bot, dir);
        float at[3];
        int part = hit_part(c->pos, dir, target, at);
        // A pellet stops at the first block; pellets after the one that killed find nobody to hit.
        if (part >= 0 && fighting(target) && server_combat_in_sight(server, c, &target, uint8_t(part)))
            act(server, c, PacketHitReport{target.id, uint8_t(part)});
    }
    bot->clip--;
    bot->next_shot = now + server_combat_fire_interval(c->weapon);
}

void throw_grenade(Server* server, Client* c, Bot* bot, const Client& target, double now) {
    // A lob that comes down near the target after `flight` seconds: the clients' step moves
    // velocity × 32 / 60 a tick, gravity adds 1/60 a tick.
    float dx = target.pos[0] - c->pos[0], dy = target.pos[1] - c->pos[1];
    float distance = std::hypot(dx, dy);
    float flight = std::clamp(distance / 25.0f, 0.8f, 1.8f);
    float horizontal = distance / (32.0f * flight);
    float velocity[3] = {dx / distance * horizontal, dy / distance * horizontal, -flight / 2};
    hold(server, c, bot, TOOL_GRENADE);
    act(server, c,
        PacketGrenade{c->id,
                      flight + GRENADE_FUSE_EXTRA,
                      {c->pos[0], c->pos[1], c->pos[2]},
                      {velocity[0], velocity[1], velocity[2]}});
    bot->grenade_tool_until = now + 0.5;
}

float feet_on(int z) { // where feet rest on a place's block: in the water layer one cell lower
    return z == 63 ? 64.0f : float(z);
}

void made_progress(Bot* bot, double now) {
    bot->progress_at = now;
    bot->progress_best = 1e9f;
}

// The first life and every other: the mind starts over where the server put the body.
void new_life(Client* c, Bot* bot, double now) {
    Player& body = bot->body;
    body = Player{};
    to_world(c->pos, body.pos);
    memcpy(body.pos_smooth, body.pos, sizeof body.pos);
    body.orientation[0] = c->team == 0 ? 1.0f : -1.0f;
    body.alive = body.connected = true;
    body.team = c->team;
    body.weapon = c->weapon;
    body.held_tool = TOOL_GUN;
    bot->spawn_seen = c->spawn_count;
    bot->refill_seen = c->life.refill_time;
    bot->keys_sent = bot->fire_sent = 0;
    bot->target = -1;
    bot->clip = weapon_clip_size(c->weapon);
    bot->reserve = weapon_reserve_size(c->weapon);
    bot->reload_done = 0;
    bot->think_at = now;
    bot->check_at = now + STUCK_CHECK;
    bot->check_pos[0] = c->pos[0];
    bot->check_pos[1] = c->pos[1];
    bot->stuck = 0;
    bot->sidestep_until = 0;
    bot->last_dig = -TOOL_BACK;
    bot->path.clear();
    bot->path_stale = true;
    bot->path_none = false;
    bot->step_cell = -1;
    bot->life_start = now;
    bot->fired_this_life = false;
    made_progress(bot, now);
}

// A wall in the way two blocks high or more goes; a one-block step is climbed by the physics.
// Returns true when the bot dug (or is about to).
bool dig_ahead(Server* server, Client* c, Bot* bot, float heading, double now) {
    float ax = c->pos[0] + std::cos(heading) * 0.95f, ay = c->pos[1] + std::sin(heading) * 0.95f;
    int x = int(std::floor(ax)), y = int(std::floor(ay));
    if (x == int(std::floor(c->pos[0])) && y == int(std::floor(c->pos[1]))) return false;
    if (!server_world_inside(x, y, 0)) return false;
    int ground = int(std::floor(c->pos[2] + FEET + 0.05f));
    bool body = server_world_solid(server, x, y, ground - 2) || server_world_solid(server, x, y, ground - 3);
    if (!body || ground - 2 < 0) return false;
    if (now < bot->dig_at) return true;
    hold(server, c, bot, TOOL_SPADE);
    act(server, c, PacketBlockAction{c->id, BLOCK_DESTROY_COLUMN, {x, y, ground - 2}});
    bot->dig_at = now + DIG_INTERVAL;
    bot->last_dig = now;
    return true;
}

// Without a way (none found yet, or none at all): straight at the goal, digging what is in the way,
// jumping and sidestepping when held up.
void walk_straight(Server* server, Client* c, Bot* bot, double now, uint8_t* keys) {
    float dx = bot->goal[0] - c->pos[0], dy = bot->goal[1] - c->pos[1];
    float heading = std::atan2(dy, dx);
    if (now < bot->sidestep_until) heading += bot->sidestep_turn;
    float look[3] = {std::cos(heading), std::sin(heading), 0};
    face(bot, look);
    *keys |= INPUT_FORWARD;
    dig_ahead(server, c, bot, heading, now);

    if (now < bot->check_at) return;
    bot->check_at = now + STUCK_CHECK;
    float moved = std::hypot(c->pos[0] - bot->check_pos[0], c->pos[1] - bot->check_pos[1]);
    bot->check_pos[0] = c->pos[0];
    bot->check_pos[1] = c->pos[1];
    if (moved >= STUCK_DISTANCE) {
        bot->stuck = 0;
        return;
    }
    // Held up by something the physics neither climbs nor the spade clears (an edge, a ledge, a body
    // of water's bank): jump, then try another way for a while.
    bot->stuck++;
    *keys |= INPUT_JUMP;
    if (bot->stuck >= 2) {
        bot->sidestep_turn = (random_unit(bot) < 0.5f ? 1 : -1) * float(M_PI) / 2;
        bot->sidestep_until = now + SIDESTEP_TIME;
        bot->stuck = 0;
    }
}

// Whether the next place is still to be dug out or built.
bool place_unmade(Server* server, const PathStep& next) {
    int x = next.x, y = next.y, z = next.z;
    if (next.move == PATH_DIG)
        return server_world_solid(server, x, y, z - 1) || server_world_solid(server, x, y, z - 2) ||
               server_world_solid(server, x, y, z - 3);
    return next.move == PATH_BUILD && !server_world_solid(server, x, y, z);
}

// Digs out the body's cells of the next place, or builds the block it is to walk on.
void make_place(Server* server, Client* c, Bot* bot, const PathStep& next, double now) {
    bool dig = next.move == PATH_DIG;
    if (now < bot->dig_at || (!dig && c->life.blocks == 0)) return;
    hold(server, c, bot, dig ? TOOL_SPADE : TOOL_BLOCK);
    // The column dig clears the cell and the ones above and below: the three the body needs.
    PacketBlockAction action = {c->id,
                                uint8_t(dig ? BLOCK_DESTROY_COLUMN : BLOCK_BUILD),
                                {next.x, next.y, dig ? next.z - 2 : next.z}};
    act(server, c, action);
    bot->dig_at = now + DIG_INTERVAL;
    bot->last_dig = now;
}

// A ledge too high to jump onto: from the middle of the column before it, standing still, jump, and
// once the feet are above the cell they stood in, build a block there and land on it, as a player
// does, until the ledge is a step up. Returns false when there is nothing (more) to build here: the
// bot walks on, or, having slipped off its steps, searches again.
bool build_steps(Server* server, ServerBots* bots, Client* c, Bot* bot, const PathStep& next, double now,
                 uint8_t* keys) {
    float feet = c->pos[2] + FEET;
    int x, y;
    if (bot->path_at > 0) {
        x = bot->path[bot->path_at - 1].x;
        y = bot->path[bot->path_at - 1].y;
    } else {
        x = int(std::floor(c->pos[0]));
        y = int(std::floor(c->pos[1]));
    }
    bool airborne = bot->body.airborne;
    int ground = int(std::lround(feet));
    float cx = float(x) + 0.5f - c->pos[0], cy = float(y) + 0.5f - c->pos[1];
    float off = std::hypot(cx, cy);
    if (!airborne) {
        if (float(ground) - feet_on(next.z) <= 1.0f) return false; // a step up now: on
        int top = path_grid_place(bots->grid, x, y, feet);
        if (off > 0.7f && (top < 0 || std::fabs(feet_on(top) - feet) > 0.6f)) { // not on its steps
            bot->path_stale = true;
            return false;
        }
        if (c->life.blocks == 0) return false; // held up: searched again
    }
    hold(server, c, bot, TOOL_BLOCK);
    made_progress(bot, now);
    const float to_middle[3] = {cx, cy, 0};
    if (airborne) {
        if (off > 0.15f) { // the air gives little grip, but some
            face(bot, to_middle);
            *keys |= INPUT_FORWARD;
        }
        if (bot->step_cell >= 0 && feet < float(bot->step_cell) - 0.05f) {
            act(server, c, PacketBlockAction{c->id, uint8_t(BLOCK_BUILD), {x, y, bot->step_cell}});
            bot->step_cell = -1;
            bot->last_dig = now;
        }
        return true;
    }
    bot->step_cell = -1;
    float speed = std::hypot(bot->body.velocity[0], bot->body.velocity[2]);
    if (off > 0.2f) { // to the middle first, so that the block goes under the body
        face(bot, to_middle);
        if (speed < 0.05f) *keys |= INPUT_FORWARD;
        return true;
    }
    if (speed > 0.02f) return true; // still: a jump on the run lands beside the block
    const float look[3] = {float(next.x) - float(x), float(next.y) - float(y), 0};
    face(bot, look);
    *keys |= INPUT_JUMP;
    bot->step_cell = ground - 1;
    return true;
}

// Whether the next few places lie no higher than the feet and are walked, not jumped or made.
bool level_ahead(const Bot* bot, float feet) {
    size_t last = std::min(bot->path.size(), bot->path_at + 3);
    for (size_t j = bot->path_at; j < last; j++) {
        const PathStep& s = bot->path[j];
        if (s.move != PATH_WALK || feet_on(s.z) < feet - 0.3f) return false;
        feet = feet_on(s.z);
    }
    return true;
}

void follow_path(Server* server, ServerBots* bots, Client* c, Bot* bot, double now, uint8_t* keys) {
    float feet = c->pos[2] + FEET;
    size_t last = std::min(bot->path.size(), bot->path_at + WAYPOINT_LOOKAHEAD);
    for (size_t j = bot->path_at; j < last; j++) {
        const PathStep& step = bot->path[j];
        if (place_unmade(server, step)) break; // not past a place it has yet to make
        float d = std::hypot(float(step.x) + 0.5f - c->pos[0], float(step.y) + 0.5f - c->pos[1]);
        if (d < WAYPOINT_REACHED && std::fabs(feet - feet_on(step.z)) < 1.6f) {
            bot->path_at = j + 1;
            made_progress(bot, now);
        }
    }
    if (bot->path_at >= bot->path.size()) { // at the way's end but not at the goal: it moved
        bot->path.clear();
        walk_straight(server, c, bot, now, keys);
        return;
    }
    const PathStep& next = bot->path[bot->path_at];
    if (next.move == PATH_STEPS && build_steps(server, bots, c, bot, next, now, keys)) return;
    if (feet - feet_on(next.z) > OFF_PATH_DROP) bot->path_stale = true; // fell off it
    float dx = float(next.x) + 0.5f - c->pos[0], dy = float(next.y) + 0.5f - c->pos[1];
    float d = std::hypot(dx, dy);
    float look[3] = {dx, dy, 0};
    face(bot, look);
    bool unmade = place_unmade(server, next);
    if (unmade && d < 2.5f) make_place(server, c, bot, next, now);
    if (!unmade || next.move == PATH_DIG)
        *keys |= INPUT_FORWARD;
    else if (d < 1.2f)
        *keys |= INPUT_BACKWARD; // at the edge of the gap: no further until the block is there
    if (next.move == PATH_JUMP && d < 1.6f) *keys |= INPUT_JUMP;
    // Attackers and carriers sprint where the way runs level or down: a sprint climbs no step.
    bool hurry =
        bot->role == ROLE_INTEL || server->mode.carrier[0] == c->id || server->mode.carrier[1] == c->id;
    if (hurry && server->options.mode == SERVER_MODE_CTF && !unmade && level_ahead(bot, feet))
        *keys |= INPUT_SPRINT;
    if (next.move == PATH_CROUCH && feet_on(next.z) >= feet - 0.5f) *keys |= INPUT_CROUCH;

    if (d < bot->progress_best - 0.25f) {
        bot->progress_best = d;
        bot->progress_at = now;
    }
    double held = now - bot->progress_at;
    if (held > 0.6) *keys |= INPUT_JUMP;
    if (held > 1.2) dig_ahead(server, c, bot, std::atan2(dy, dx), now);
    if (held > REPLAN_STUCK && !bot->path_queued) {
        path_grid_avoid(bots->grid, next.x, next.y);
        bot->path_stale = true;
    }
}

// The match's count of stuck bots: a bot trying to walk (not standing at its goal, not fighting) that
// has not got 1.5 blocks from where it was in 5 s (up built steps counts), whatever its way says; each
// hold-up counts once.
void count_stuck(ServerBots* bots, const Client& c, Bot* bot, bool walking, double now) {
    float moved = distance3(c.pos, bot->stuck_pos);
    if (!walking || bot->target >= 0 || moved > STUCK_MOVE) {
        memcpy(bot->stuck_pos, c.pos, sizeof bot->stuck_pos);
        bot->stuck_since = now;
        bot->stuck_counted = false;
        return;
    }
    if (now - bot->stuck_since > STUCK_LIMIT && !bot->stuck_counted) {
        bot->stuck_counted = true;
        bots->stats.stuck++;
    }
}

void walk(Server* server, ServerBots* bots, Client* c, Bot* bot, double now, uint8_t* keys) {
    bool walking = false;
    if (!bot->has_goal || std::hypot(bot->goal[0] - c->pos[0], bot->goal[1] - c->pos[1]) < bot->arrive) {
        made_progress(bot, now); // standing where it should is no hold-up
    } else if (bot->path.empty() && bot->path_queued) {
        made_progress(bot, now); // its way comes within a few ticks: no walking off a ledge meanwhile
    } else if (bot->path.empty()) {
        walk_straight(server, c, bot, now, keys);
        walking = true;
    } else {
        follow_path(server, bots, c, bot, now, keys);
        walking = true;
    }
    count_stuck(bots, *c, bot, walking, now);
}

// Whether the way needs searching again: none yet, the goal moved away from its end, it was found on
// another map, or blocks changed on what is left of it.
bool path_wanted(Server* server, ServerBots* bots, const Client& c, Bot* bot, double now) {
    if (!bot->has_goal || bot->path_queued) return false;
    if (std::hypot(bot->goal[0] - c.pos[0], bot->goal[1] - c.pos[1]) < bot->arrive) return false;
    if (bot->path_stale || bot->path_world != server_world_serial(server)) return true;
    float to_goal = std::hypot(bot->goal[0] - c.pos[0], bot->goal[1] - c.pos[1]);
    float moved = std::hypot(bot->goal[0] - bot->path_goal[0], bot->goal[1] - bot->path_goal[1]);
    if (moved > std::max(GOAL_MOVED, to_goal / 4)) return true;
    if (bot->path.empty()) return !bot->path_none || now >= bot->path_retry;
    // The place it walks onto next is its own to change (a dig, a build): only those beyond count.
    for (size_t j = bot->path_at + 1; j < bot->path.size(); j++)
        if (path_grid_column_version(bots->grid, bot->path[j].x, bot->path[j].y) > bot->path_serial)
            return true;
    return false;
}

void request_path(ServerBots* bots, Bot* bot, int id) {
    bot->path_queued = true;
    bot->path_stale = false;
    bots->queue[bots->queued++] = id;
}

// The shared search's slice of this tick: the bot whose turn it is gets its way when the search ends.
void run_search(Server* server, ServerBots* bots) {
    int budget = SEARCH_BUDGET;
    while (budget > 0) {
        if (bots->searching < 0) {
            if (bots->queued == 0) return;
            int id = bots->queue[0];
            memmove(bots->queue, bots->queue + 1, sizeof(int) * size_t(--bots->queued));
            Bot* bot = &bots->bots[id];
            const Client& c = server->clients[id];
            if (!bot->active || !fighting(c)) {
                bot->path_queued = false;
                continue;
            }
            const float from[3] = {c.pos[0], c.pos[1], c.pos[2] + FEET};
            memcpy(bot->path_goal, bot->goal, sizeof bot->path_goal);
            bot->path_world = server_world_serial(server);
            bot->path_serial = path_grid_serial(bots->grid);
            bot->path_life = c.spawn_count;
            bots->searching = id;
            bots->stats.searches++;
            path_search_start(bots->search, bots->grid, from, bot->goal, std::max(1.0f, bot->arrive - 1));
        }
        int before = path_search_expanded(bots->search);
        PathStatus status = path_search_run(bots->search, bots->grid, budget);
        budget -= std::max(1, path_search_expanded(bots->search) - before);
        if (status == PATH_RUNNING) continue;
        Bot* bot = &bots->bots[bots->searching];
        bool same_life = server->clients[bots->searching].spawn_count == bot->path_life;
        bots->searching = -1;
        bot->path_queued = false;
        if (!same_life) {
            bot->path.clear();
            bot->path_stale = true;
            continue;
        }
        path_search_result(bots->search, bots->grid, &bot->path);
        bot->path_at = 0;
        bot->path_none = bot->path.empty();
        bot->path_retry = server_time() + REPLAN_STUCK;
        made_progress(bot, server_time());
    }
}

void fight(Server* server, ServerBots* bots, Client* c, Bot* bot, const Skill& skill, double now,
           uint8_t* keys, uint8_t* fire) {
    if (bot->target < 0) return;
    const Client& target = server->clients[bot->target];
    if (!fighting(target)) {
        bot->target = -1;
        return;
    }
    // The way it was walking, before it turns to the target.
    bool walking = *keys & INPUT_FORWARD;
    float heading = std::atan2(bot->body.orientation[2], bot->body.orientation[0]);
    float middle[3];
    body_middle(target, middle);
    float aim[3] = {middle[0] - c->pos[0], middle[1] - c->pos[1], middle[2] - c->pos[2]};
    face(bot, aim);
    float distance = distance3(c->pos, middle);
    *keys &= uint8_t(~(INPUT_FORWARD | INPUT_BACKWARD | INPUT_LEFT | INPUT_RIGHT));
    // Those after the intel, and whoever carries one, never stop for a fight; the others stop when it
    // comes close.
    bool carrying = server->mode.carrier[0] == c->id || server->mode.carrier[1] == c->id;
    bool pressing = (bot->role == ROLE_INTEL && server->options.mode == SERVER_MODE_CTF) || carrying;
    if ((distance > CLOSE_FIGHT || pressing) && walking) {
        // On along its way while facing the target, by the keys that make that direction.
        float turn = heading - std::atan2(aim[1], aim[0]);
        float along = std::cos(turn), across = std::sin(turn);
        if (along > 0.38f) *keys |= INPUT_FORWARD;
        if (along < -0.38f) *keys |= INPUT_BACKWARD;
        if (across > 0.38f) *keys |= INPUT_RIGHT;
        if (across < -0.38f) *keys |= INPUT_LEFT;
    } else {
        // Close up: stand and strafe; no progress along the way is no hold-up then.
        made_progress(bot, now);
        if (now >= bot->strafe_flip) {
            bot->strafe_left = random_unit(bot) < 0.5f;
            bot->strafe_flip = now + 0.6 + random_unit(bot);
        }
        *keys |= bot->strafe_left ? INPUT_LEFT : INPUT_RIGHT;
    }
    if (now < bot->grenade_tool_until) return;
    hold(server, c, bot, TOOL_GUN);
    if (bot->reload_done > 0 || now < bot->aim_ready) return;
    // Sight is judged afresh for every shot: a target that stepped behind a wall is not fired at.
    if (!sees(server, *c, target)) return;
    *fire = FIRE_PRIMARY;
    if (bot->clip > 0 && now >= bot->next_shot) {
        if (!bot->fired_this_life) bots->stats.first_fire.push_back(now - bot->life_start);
        bot->fired_this_life = true;
        shoot(server, c, bot, target, skill, now);
    }
}

bool loads_by_shell(uint8_t weapon) {
    const WeaponInfo* w = weapon_find(weapon);
    return w && w->loads_by_shell;
}

void reload(Server* server, Client* c, Bot* bot, double now) {
    if (bot->reload_done > 0) {
        if (now < bot->reload_done) return;
        bot->reload_done = 0;
        int room = weapon_clip_size(c->weapon) - bot->clip;
        bool by_shell = loads_by_shell(c->weapon);
        int shells = by_shell ? 1 : room;
        int amount = std::min({room, shells, bot->reserve});
        bot->clip += amount;
        bot->reserve -= amount;
        if (by_shell && bot->clip < weapon_clip_size(c->weapon) && bot->reserve > 0 && bot->target < 0)
            bot->reload_done = now + SHELL_TIME; // the next shell, unless a fight calls
        return;
    }
    bool empty = bot->clip == 0, idle_low = bot->target < 0 && bot->clip < weapon_clip_size(c->weapon) / 2;
    if ((empty || idle_low) && bot->reserve > 0) {
        act(server, c, PacketWeaponReload{c->id, uint8_t(bot->clip), uint8_t(bot->reserve)});
        bot->reload_done = now + (loads_by_shell(c->weapon) ? SHELL_TIME : RELOAD_TIME);
    }
}

void think(Server* server, ServerBots* bots, Client* c, Bot* bot, const Skill& skill, double now) {
    bot->think_at = now + THINK_INTERVAL;
    choose_goal(server, *c, bot);
    if (path_wanted(server, bots, *c, bot, now)) request_path(bots, bot, c->id);
    int seen = find_target(server, *c, std::min(skill.sight, FOG_DISTANCE));
    if (seen != bot->target) bot->aim_ready = now + skill.reaction;
    bot->target = seen;
    if (seen >= 0 && c->life.grenades > 0 && now >= bot->next_grenade) {
        float d = distance3(c->pos, server->clients[seen].pos);
        if (d >= GRENADE_NEAR && d <= GRENADE_FAR && random_unit(bot) < 0.3f) {
            throw_grenade(server, c, bot, server->clients[seen], now);
            bot->next_grenade = now + skill.grenade_pause * (1 + random_unit(bot));
        }
    }
}

void step(Server* server, ServerBots* bots, Client* c, Bot* bot, double now) {
    if (!c->life.alive) {
        send_fire(server, c, bot, 0);
        return;
    }
    if (c->spawn_count != bot->spawn_seen) {
        new_life(c, bot, now);
        int place = team_place(server, *c);
        bot->role = ROLES[place % ROLE_CYCLE];
        bot->flank = 0; // its wave chooses the way
        bot->flanked = false;
        bot->in_wave = false;
    }
    if (c->life.refill_time != bot->refill_seen) { // restocked at the base
        bot->refill_seen = c->life.refill_time;
        bot->clip = weapon_clip_size(c->weapon);
        bot->reserve = weapon_reserve_size(c->weapon);
        bot->reload_done = 0;
    }
    const Skill& skill = SKILLS[std::min<int>(server->options.bot_skill, 3)];
    if (now >= bot->think_at) think(server, bots, c, bot, skill, now);
    if (!c->life.alive) return; // its own grenade, say

    uint8_t keys = 0, fire = 0;
    walk(server, bots, c, bot, now, &keys);
    fight(server, bots, c, bot, skill, now, &keys, &fire); // with the intel it shoots as it runs
    if (bot->target < 0 && now - bot->last_dig > TOOL_BACK && now >= bot->grenade_tool_until)
        hold(server, c, bot, TOOL_GUN);
    reload(server, c, bot, now);
    send_keys(server, c, bot, keys);
    send_fire(server, c, bot, fire);

    bot->body.held_tool = c->tool;
    physics_step_living(&bot->body, server_world_map(server), float(now));
    float pos[3];
    to_store(bot->body.pos, pos);
    act(server, c, PacketPositionData{{pos[0], pos[1], pos[2]}});
    float dir[3];
    to_store(bot->body.orientation, dir);
    dir[2] = -bot->body.orientation[1];
    act(server, c, PacketOrientationData{{dir[0], dir[1], dir[2]}});
}

} // namespace

const char* server_bot_name(int n) {
    return NAMES[n % NAME_COUNT];
}

bool server_bots_start(Server* server) {
    int wanted = server->options.bots;
    if (wanted <= 0) return true;
    int free_slots = 0;
    for (int i = 0; i < server->options.max_players; i++)
        free_slots += server->clients[i].stage == STAGE_FREE;
    if (wanted > free_slots) {
        log_error("%d bots do not fit the %d free player slots", wanted, free_slots);
        return false;
    }
    if (!server->bots) {
        server->bots = new ServerBots();
        server->bots->searching = -1;
    }
    ServerBots* bots = server->bots;
    if (!bots->grid) {
        bots->grid = path_grid_create(server_world_map(server));
        bots->search = path_search_create();
        if (!bots->grid || !bots->search) log_alloc_failure(__func__, __LINE__);
        bots->grid_world = server_world_serial(server);
    }
    double now = server_time();
    bots->clock = now;
    int joined = 0;
    // From the top slot down, so that people get the low ids.
    for (int id = server->options.max_players - 1; id >= 0 && joined < wanted; id--) {
        Client* c = &server->clients[id];
        if (c->stage != STAGE_FREE) continue;
        int members[2] = {0, 0};
        for (const Client& other : server->clients)
            if (other.stage == STAGE_PLAYING && (other.team == 0 || other.team == 1)) members[other.team]++;
        *c = Client{};
        c->id = uint8_t(id);
        c->bot = true;
        c->stage = STAGE_LOBBY;
        c->stage_time = now;
        snprintf(c->address, sizeof c->address, "bot");
        Bot* bot = &bots->bots[id];
        *bot = Bot{};
        bot->active = true;
        bot->random = 0x9E3779B9u * uint32_t(id + 1) + server->random; // the server's seed varies matches
        bot->spawn_seen = ~0u;
        bot->think_at = now + THINK_INTERVAL * id / SERVER_PLAYER_LIMIT; // spread over the ticks
        PacketExistingPlayer join = {};
        join.player_id = c->id;
        join.team = int8_t(members[1] < members[0] ? 1 : 0);
        join.weapon = WEAPON_CYCLE[joined / 2 % 8]; // the teams take turns: each gets the whole mix
        join.tool = TOOL_GUN;
        uint8_t shade = uint8_t(90 + joined * 37 % 120);
        join.blue = shade;
        join.green = uint8_t(shade / 2 + 60);
        join.red = uint8_t(200 - shade / 2);
        snprintf(join.name, sizeof join.name, "%s", server_bot_name(joined));
        act(server, c, join);
        if (c->stage != STAGE_PLAYING) {
            log_error("Bot %d could not join", id);
            *c = Client{};
            continue;
        }
        joined++;
    }
    log_info("%d bots joined (skill %u)", joined, server->options.bot_skill);
    return true;
}

namespace {

// Keeps the standing places in step with the map: all of them on a new map, the changed columns
// otherwise. A search under way on a new map is dropped; its bot asks again.
void keep_grid(Server* server, ServerBots* bots) {
    if (bots->grid_world != server_world_serial(server)) {
        path_grid_free(bots->grid);
        bots->grid = path_grid_create(server_world_map(server));
        if (!bots->grid) log_alloc_failure(__func__, __LINE__);
        bots->grid_world = server_world_serial(server);
        if (bots->searching >= 0) bots->bots[bots->searching].path_queued = false;
        for (int i = 0; i < bots->queued; i++) bots->bots[bots->queue[i]].path_queued = false;
        bots->searching = -1;
        bots->queued = 0;
    }
    int box[4];
    while (server_world_take_change(server, box))
        path_grid_update(bots->grid, server_world_map(server), box[0], box[1], box[2], box[3]);
}

} // namespace

void server_bots_update(Server* server, double now) {
    ServerBots* bots = server->bots;
    if (!bots) return;
    if (now - bots->clock > CATCH_UP_LIMIT) bots->clock = now - CATCH_UP_LIMIT;
    while (bots->clock + STEP <= now) {
        bots->clock += STEP;
        keep_grid(server, bots);
        run_search(server, bots);
        for (int id = 0; id < SERVER_PLAYER_LIMIT; id++) {
            Bot* bot = &bots->bots[id];
            Client* c = &server->clients[id];
            if (!bot->active) continue;
            if (!c->bot || c->stage != STAGE_PLAYING) { // kicked, or the slot went to someone else
                bot->active = false;
                continue;
            }
            step(server, bots, c, bot, bots->clock);
        }
    }
}

const ServerBotStats* server_bots_stats(Server* server) {
    return server->bots ? &server->bots->stats : nullptr;
}

void server_bots_free(Server* server) {
    if (server->bots) {
        path_grid_free(server->bots->grid);
        path_search_free(server->bots->search);
    }
    delete server->bots;
    server->bots = nullptr;
}
