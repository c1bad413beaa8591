// server_bots.cpp -- the server's own players: they walk with the clients' physics on the server's map
// toward their objective, climb, jump and dig, and fight what they see; every act is a client message
// through the server's own handlers, so everyone sees them as players
#include "server.h"

#include "core/log.h"
#include "sim/physics.h"
#include "sim/protocol.h"
#include "world/map.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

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

// A mix of guns: mostly rifles, some SMGs and shotguns.
const uint8_t WEAPON_CYCLE[4] = {WEAPON_RIFLE, WEAPON_SMG, WEAPON_RIFLE, WEAPON_SHOTGUN};

struct Bot {
    bool active;
    uint32_t spawn_seen; // the slot's spawn count this mind has caught up with
    double refill_seen;  // the last restock it has taken into its ammunition
    Player body;         // world axes, moved by the clients' physics
    uint32_t random;
    uint8_t keys_sent, fire_sent;
    double think_at;
    float goal[3]; // store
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
};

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

// Nothing solid between two store points, by the world's ray cast on the server's map.
bool clear_line(Server* server, const float from[3], const float to[3]) {
    float origin[3], end[3], dir[3];
    to_world(from, origin);
    to_world(to, end);
    for (int i = 0; i < 3; i++) dir[i] = (end[i] - origin[i]) / 128.0f; // the walk ends at `to`
    MapRaycastResult hit;
    return !voxelmap_raycast(server_world_map(server), MAP_RAYCAST_BLOCK, origin, dir, &hit);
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
        if (d >= best_distance || !clear_line(server, self.pos, middle)) continue;
        best = other.id;
        best_distance = d;
    }
    return best;
}

void choose_goal(Server* server, const Client& c, Bot* bot) {
    const Objectives& o = server->objectives;
    int own = c.team, enemy = 1 - c.team;
    bot->has_goal = true;
    if (server->options.mode == SERVER_MODE_TC) {
        int best = -1;
        float best_d = 1e9f;
        for (int pass = 0; pass < 2 && best < 0; pass++)
            for (int i = 0; i < o.territory_count; i++) {
                if (pass == 0 && o.territory_owner[i] == own) continue; // first what is not ours
                float d = std::hypot(o.territory[i][0] - c.pos[0], o.territory[i][1] - c.pos[1]);
                if (d < best_d) best = i, best_d = d;
            }
        if (best >= 0) memcpy(bot->goal, o.territory[best], sizeof bot->goal);
        bot->has_goal = best >= 0;
        return;
    }
    const ModeState& m = server->mode;
    if (m.carrier[enemy] == c.id || m.carrier[enemy] >= 0) {
        // Home with the intel, or along with the team-mate who has it.
        memcpy(bot->goal, o.base[own], sizeof bot->goal);
    } else if (m.carrier[own] >= 0 || m.away[own]) {
        server_modes_intel_pos(server, own, bot->goal); // after the thief, or to bring it back
    } else {
        memcpy(bot->goal, o.intel[enemy], sizeof bot->goal);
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

// Where the ray from `eye` along `dir` (store, unit) meets the player, as a hit type; -1 for a miss.
int hit_part(const float eye[3], const float dir[3], const Client& target) {
    float to[3] = {target.pos[0] - eye[0], target.pos[1] - eye[1], target.pos[2] + EYE_TO_BODY - eye[2]};
    float along = to[0] * dir[0] + to[1] * dir[1] + to[2] * dir[2];
    if (along <= 0) return -1;
    float at[3] = {eye[0] + dir[0] * along, eye[1] + dir[1] * along, eye[2] + dir[2] * along};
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
        int part = hit_part(c->pos, dir, target);
        // Pellets after the one that killed find nobody to hit.
        if (part >= 0 && fighting(target)) act(server, c, PacketHitReport{target.id, uint8_t(part)});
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
}

void think(Server* server, Client* c, Bot* bot, const Skill& skill, double now) {
    bot->think_at = now + THINK_INTERVAL;
    choose_goal(server, *c, bot);
    int seen = find_target(server, *c, skill.sight);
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

void walk(Server* server, Client* c, Bot* bot, double now, uint8_t* keys) {
    if (!bot->has_goal) return;
    float dx = bot->goal[0] - c->pos[0], dy = bot->goal[1] - c->pos[1];
    if (std::hypot(dx, dy) < ARRIVED) return;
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

void fight(Server* server, Client* c, Bot* bot, const Skill& skill, double now, uint8_t* keys,
           uint8_t* fire) {
    if (bot->target < 0) return;
    const Client& target = server->clients[bot->target];
    if (!fighting(target)) {
        bot->target = -1;
        return;
    }
    float middle[3];
    body_middle(target, middle);
    float aim[3] = {middle[0] - c->pos[0], middle[1] - c->pos[1], middle[2] - c->pos[2]};
    face(bot, aim);
    float distance = distance3(c->pos, middle);
    // Close up: stand and strafe; far off: keep going while shooting.
    *keys &= uint8_t(~INPUT_FORWARD);
    if (distance > CLOSE_FIGHT) *keys |= INPUT_FORWARD;
    if (now >= bot->strafe_flip) {
        bot->strafe_left = random_unit(bot) < 0.5f;
        bot->strafe_flip = now + 0.6 + random_unit(bot);
    }
    *keys |= bot->strafe_left ? INPUT_LEFT : INPUT_RIGHT;
    if (now < bot->grenade_tool_until) return;
    hold(server, c, bot, TOOL_GUN);
    if (bot->reload_done > 0 || now < bot->aim_ready) return;
    *fire = FIRE_PRIMARY;
    if (bot->clip > 0 && now >= bot->next_shot) shoot(server, c, bot, target, skill, now);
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

void step(Server* server, Client* c, Bot* bot, double now) {
    if (!c->life.alive) {
        send_fire(server, c, bot, 0);
        return;
    }
    if (c->spawn_count != bot->spawn_seen) new_life(c, bot, now);
    if (c->life.refill_time != bot->refill_seen) { // restocked at the base
        bot->refill_seen = c->life.refill_time;
        bot->clip = weapon_clip_size(c->weapon);
        bot->reserve = weapon_reserve_size(c->weapon);
        bot->reload_done = 0;
    }
    const Skill& skill = SKILLS[std::min<int>(server->options.bot_skill, 3)];
    if (now >= bot->think_at) think(server, c, bot, skill, now);
    if (!c->life.alive) return; // its own grenade, say

    uint8_t keys = 0, fire = 0;
    walk(server, c, bot, now, &keys);
    bool carrying = server->mode.carrier[0] == c->id || server->mode.carrier[1] == c->id;
    if (!carrying) fight(server, c, bot, skill, now, &keys, &fire); // with the intel it runs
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

struct ServerBots {
    Bot bots[SERVER_PLAYER_LIMIT];
    double clock; // up to which the bots have moved
};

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
    if (!server->bots) server->bots = new ServerBots();
    ServerBots* bots = server->bots;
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
        bot->random = 0x9E3779B9u * uint32_t(id + 1);
        bot->spawn_seen = ~0u;
        bot->think_at = now + THINK_INTERVAL * id / SERVER_PLAYER_LIMIT; // spread over the ticks
        PacketExistingPlayer join = {};
        join.player_id = c->id;
        join.team = int8_t(members[1] < members[0] ? 1 : 0);
        join.weapon = WEAPON_CYCLE[joined % 4];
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

void server_bots_update(Server* server, double now) {
    ServerBots* bots = server->bots;
    if (!bots) return;
    if (now - bots->clock > CATCH_UP_LIMIT) bots->clock = now - CATCH_UP_LIMIT;
    while (bots->clock + STEP <= now) {
        bots->clock += STEP;
        for (int id = 0; id < SERVER_PLAYER_LIMIT; id++) {
            Bot* bot = &bots->bots[id];
            Client* c = &server->clients[id];
            if (!bot->active) continue;
            if (!c->bot || c->stage != STAGE_PLAYING) { // kicked, or the slot went to someone else
                bot->active = false;
                continue;
            }
            step(server, c, bot, bots->clock);
        }
    }
}

void server_bots_free(Server* server) {
    delete server->bots;
    server->bots = nullptr;
}
