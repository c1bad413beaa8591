// SPDX-License-Identifier: GPL-3.0-or-later
// server_combat.cpp -- the rules of the fight: hits and damage, deaths and respawns, falls, restocks,
// block counts and grenades
#include "server.h"

#include "core/log.h"
#include "sim/physics.h"
#include "sim/protocol.h"
#include "sim/weapon_table.h"
#include "world/map.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint8_t FULL_HEALTH = 100;
constexpr uint8_t FULL_BLOCKS = 50;
constexpr uint8_t FULL_GRENADES = 3;

constexpr int SPADE_DAMAGE = 50;       // two hits
constexpr float SPADE_INTERVAL = 0.2f; // a swing takes effect at most this often
constexpr float GUN_REACH = 128;       // the clients' longest ray
constexpr float SPADE_REACH = 4;
constexpr float BLOCK_REACH = 6; // a build is aimed from the eye, 1.1 above the position, at under 5
// Positions arrive at most once a second; a player may have moved this fast since its last one.
constexpr float MOVE_SPEED = 11; // blocks per second, sprinting
constexpr double STALE_LIMIT = 1.25;
constexpr float BODY_SLACK = 1.5; // the reported point is not the part that was hit

// A hit within this part of the interval after a shot's first belongs to the same shot (pellets); a
// new shot may come this much early (network jitter bunches reports).
constexpr float SAME_SHOT = 0.5f;
constexpr float RATE_TOLERANCE = 0.75f;

// Reloads as the clients run them: the shotgun a shell at a time, the others all at once. The server
// hears of a reload after the client began it, so it counts a reload done this much early.
constexpr float RELOAD_TIME = 2.5f, SHELL_TIME = 0.5f;

// World heights of the parts a hit names above a player's position (torso, head, arms, legs), and of
// the eye that aims: a hit counts only when the eye sees the part through the map.
constexpr float PART_ABOVE[4] = {0.25f, 1.15f, 0.5f, -0.8f};
constexpr float EYE_ABOVE = 1.1f;

// Landing: the clients' physics plays its hurt sound above this speed (blocks per 1/32 s).
constexpr float HURT_SPEED = 0.58f;
constexpr float FALL_DAMAGE_PER_SPEED = 350; // a fall of about 37 blocks kills
// Store z from a player's position down to its feet, standing and crouched.
constexpr float FEET_STANDING = 2.25f, FEET_CROUCHED = 1.35f;
constexpr float GROUND_SLACK = 0.6f; // feet this close above a solid cell stand on it
constexpr float BOX_HALF = 0.45f;    // half width of a player's box
constexpr float BODY_MIDDLE = 0.9f;  // store z from the position to the middle of the body

constexpr double REFILL_INTERVAL = 5.0; // seconds between two restocks of one player
constexpr double REFILL_CHECK = 0.25;   // how often players are looked for at their bases
constexpr float REFILL_RADIUS = 3.0f;   // horizontal blocks from the base's centre
constexpr float REFILL_HEIGHT = 3.0f;   // feet above or below the base's block

constexpr double GRENADE_STEP = 1.0 / 60; // the clients' step, so that both see the same flight
constexpr float GRENADE_RANGE = 8;        // blocks; no damage beyond
constexpr float GRENADE_MAX_DAMAGE = 120; // at the centre
constexpr float GRENADE_MAX_FUSE = 3.5f;  // the clients' 3 s and some
constexpr float GRENADE_MAX_SPEED = 4;    // view direction + the thrower's own speed, with room
constexpr float GRENADE_THROW_REACH = 3;  // from the thrower's position

float distance3(const float a[3], const float b[3]) {
    float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// How far a player may be from its last report.
float allowance(const Client* client, double now) {
    double stale = std::min(std::max(now - client->life.position_time, 0.0), STALE_LIMIT);
    return BODY_SLACK + MOVE_SPEED * float(stale);
}

bool fighting(const Client* client) {
    return client->stage == STAGE_PLAYING && client->life.alive && (client->team == 0 || client->team == 1);
}

const char* kill_label(uint8_t type) {
    switch (type) {
    case KILL_FALL:
        return "fell too far";
    case KILL_TEAM_CHANGE:
        return "changed teams";
    case KILL_WEAPON_CHANGE:
        return "changed weapons";
    default:
        return "died";
    }
}

void kill(Server* server, Client* victim, Client* killer, uint8_t type, const char* how) {
    server_modes_drop(server, victim); // the intel falls before the death is told
    victim->life.alive = false;
    victim->life.health = 0;
    victim->input_fire = 0;
    victim->respawn_at = server_time() + server->options.respawn_time;
    if (killer != victim) killer->kills++;
    victim->deaths++;
    server_broadcast_packet(server, nullptr,
                            PacketKillAction{victim->id, killer->id, type, server->options.respawn_time});
    if (killer != victim || type == KILL_GRENADE)
        log_info("Player %u '%s' killed Player %u '%s' (%s)", killer->id, killer->log_name, victim->id,
                 victim->log_name, how);
    else
        log_info("Player %u '%s' %s", victim->id, victim->log_name, kill_label(type));
}

// Takes health; at zero the victim dies and `source` is credited. The victim learns its new health and,
// for kind 1, where the damage came from.
void hurt(Server* server, Client* victim, Client* source, int damage, uint8_t kind, const float from[3],
          uint8_t kill_type, const char* how) {
    int health = std::max(0, int(victim->life.health) - damage);
    victim->life.health = uint8_t(health);
    victim->life.supplies_used = true;
    server_send_packet(victim, PacketHit{uint8_t(health), kind, from[0], from[1]});
    log_debug("Player %u: %d damage (%s), health %d", victim->id, damage, how, health);
    if (health == 0) kill(server, victim, source, kill_type, how);
}

// Fills the clip from the reserve as far as the player's reload has got by `now`: the shotgun a shell
// per SHELL_TIME, the others all at once after RELOAD_TIME. `shooting`: the player fires, which stops
// a shotgun's reload where it is (the clients cancel it so).
void settle_reload(Client* client, double now, bool shooting) {
    PlayerLife& life = client->life;
    if (!life.reloading || client->weapon >= WEAPON_COUNT) return;
    const WeaponInfo& w = weapon_info[client->weapon];
    double elapsed = now - life.reload_time;
    int room = std::min(int(w.clip) - int(life.clip), int(life.reserve));
    int loaded = room;
    bool done = true;
    if (w.loads_by_shell) {
        loaded = std::min(room, int(elapsed / (SHELL_TIME * RATE_TOLERANCE)));
        done = loaded == room || shooting;
    } else if (elapsed < RELOAD_TIME * RATE_TOLERANCE) {
        loaded = 0, done = false;
    }
    if (!done) return;
    life.clip = uint8_t(life.clip + loaded);
    life.reserve = uint8_t(life.reserve - loaded);
    life.reloading = false;
}

const char* hit_refusal(Server* server, Client* shooter, const PacketHitReport& hit, double now) {
    if (hit.hit_type > HIT_MELEE) return "no such hit type";
    if (!shooter->life.alive) return "the shooter is dead";
    if (shooter->team != 0 && shooter->team != 1) return "the shooter is a spectator";
    if (hit.victim_id >= SERVER_PLAYER_LIMIT || server->clients[hit.victim_id].stage != STAGE_PLAYING)
        return "no such player";
    const Client* victim = &server->clients[hit.victim_id];
    if (victim == shooter) return "the shooter itself";
    if (!fighting(victim)) return "the victim is not alive in a team";
    if (victim->team == shooter->team) return "a teammate";
    bool melee = hit.hit_type == HIT_MELEE;
    if (shooter->tool != (melee ? 0 : 2)) return melee ? "not holding the spade" : "not holding the gun";
    if (shooter->weapon >= WEAPON_COUNT) return "no such weapon";
    float reach = (melee ? SPADE_REACH : GUN_REACH) + allowance(shooter, now) + allowance(victim, now);
    if (distance3(shooter->pos, victim->pos) > reach) return "out of reach";
    if (!server_combat_in_sight(server, shooter, victim, melee ? uint8_t(HIT_TORSO) : hit.hit_type))
        return "no line of sight";
    const WeaponInfo& weapon = weapon_info[shooter->weapon];
    PlayerLife& life = shooter->life;
    if (!melee) {
        settle_reload(shooter, now, true);
        if (life.reloading) return "reloading";
    }
    if (!server_combat_rate_ok(&life, melee, melee ? SPADE_INTERVAL : weapon.interval,
                               melee ? 1 : weapon.pellets, now))
        return "faster than the weapon fires";
    // A shot takes a round; its further pellets do not.
    bool new_shot = life.shot_hits == 1 && life.shot_time == now;
    if (!melee && new_shot) {
        if (life.clip == 0) {
            life.shot_hits = 0; // nothing was fired
            return "the clip is empty";
        }
        life.clip--;
    }
    return nullptr;
}

// Feet on (or just above) a solid cell under any corner of the box, standing or crouched.
bool on_ground(Server* server, const float pos[3]) {
    for (float feet : {FEET_STANDING, FEET_CROUCHED}) {
        int z = int(std::floor(pos[2] + feet + GROUND_SLACK));
        for (float dx : {-BOX_HALF, BOX_HALF})
            for (float dy : {-BOX_HALF, BOX_HALF})
                if (server_world_solid(server, int(std::floor(pos[0] + dx)), int(std::floor(pos[1] + dy)), z))
                    return true;
    }
    return false;
}

// The own base (capture the flag) or a territory the team holds (territory control).
bool at_base(Server* server, const Client* client) {
    const Objectives& o = server->objectives;
    auto near = [&](const float spot[3]) {
        float dx = client->pos[0] - spot[0], dy = client->pos[1] - spot[1];
        float feet = client->pos[2] + FEET_STANDING;
        return dx * dx + dy * dy <= REFILL_RADIUS * REFILL_RADIUS &&
               std::fabs(feet - spot[2]) <= REFILL_HEIGHT;
    };
    if (server->options.mode == SERVER_MODE_CTF) return near(o.base[client->team]);
    for (int i = 0; i < o.territory_count; i++)
        if (o.territory_owner[i] == client->team && near(o.territory[i])) return true;
    return false;
}

} // namespace

void server_combat_reload(Client* client, double now) {
    settle_reload(client, now, false);
    PlayerLife& life = client->life;
    if (client->weapon >= WEAPON_COUNT || life.reloading || life.reserve == 0 ||
        life.clip >= uint8_t(weapon_info[client->weapon].clip))
        return;
    life.reloading = true;
    life.reload_time = now;
}

void server_combat_restock(Client* client, double now) {
    if (client->weapon < WEAPON_COUNT) {
        client->life.clip = uint8_t(weapon_info[client->weapon].clip);
        client->life.reserve = uint8_t(weapon_info[client->weapon].reserve);
        client->life.reloading = false;
    }
    client->life.health = FULL_HEALTH;
    client->life.blocks = FULL_BLOCKS;
    client->life.grenades = FULL_GRENADES;
    client->life.supplies_used = false;
    client->life.refill_time = now;
    uint8_t id = client->id;
    server_send_packet(client, PacketRestock{std::span<const uint8_t>(&id, 1)});
}

void server_combat_kill(Server* server, Client* victim, Client* killer, uint8_t type, const char* how) {
    kill(server, victim, killer, type, how);
}

namespace {

bool needs_restock(const Client* client) {
    const PlayerLife& life = client->life;
    return life.supplies_used || life.health < FULL_HEALTH || life.blocks < FULL_BLOCKS ||
           life.grenades < FULL_GRENADES;
}

// Builds need something to hold on to: a solid face neighbour.
bool has_hold(Server* server, int x, int y, int z) {
    static const int STEPS[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const int* d : STEPS)
        if (server_world_solid(server, x + d[0], y + d[1], z + d[2])) return true;
    return false;
}

bool within_reach(const Client* client, const int32_t cell[3], float reach, double now) {
    float centre[3] = {float(cell[0]) + 0.5f, float(cell[1]) + 0.5f, float(cell[2]) + 0.5f};
    return distance3(client->pos, centre) <= reach + allowance(client, now);
}

const char* builder_refusal(const Client* client) {
    if (!client->life.alive) return "the player is dead";
    if (client->team != 0 && client->team != 1) return "a spectator";
    return nullptr;
}

void explode(Server* server, const ServerGrenade& grenade) {
    Client* thrower = &server->clients[grenade.thrower];
    int cell[3] = {int(std::floor(grenade.pos[0])), int(std::floor(grenade.pos[1])),
                   int(std::floor(grenade.pos[2]))};
    log_info("Player %u's grenade exploded at (%.1f, %.1f, %.1f)", grenade.thrower, double(grenade.pos[0]),
             double(grenade.pos[1]), double(grenade.pos[2]));
    if (server_world_inside(cell[0], cell[1], cell[2])) {
        server_world_block_action(server, BLOCK_DESTROY_CUBE, cell[0], cell[1], cell[2], thrower->color);
        server_broadcast_packet(
            server, nullptr,
            PacketBlockAction{grenade.thrower, BLOCK_DESTROY_CUBE, {cell[0], cell[1], cell[2]}});
    }
    for (Client& victim : server->clients) {
        if (!fighting(&victim)) continue;
        // Teammates are spared; the thrower is not.
        if (&victim != thrower && victim.team == thrower->team) continue;
        float middle[3] = {victim.pos[0], victim.pos[1], victim.pos[2] + BODY_MIDDLE};
        int damage = server_combat_grenade_damage(distance3(middle, grenade.pos));
        if (damage > 0)
            hurt(server, &victim, thrower, damage, HIT_KIND_WEAPON, grenade.pos, KILL_GRENADE, "grenade");
    }
}

// Cells a grenade cannot enter: x and y wrap, the sky is free, the bottom two layers are solid below
// the water's surface, as the clients test them.
bool grenade_blocked(Server* server, int x, int y, int z) {
    if (z < 0) return false;
    if (z == 63) z = 62;
    if (z > 62) return true;
    return server_world_solid(server, x & 511, y & 511, z);
}

} // namespace

float server_combat_fire_interval(uint8_t weapon) {
    return weapon < WEAPON_COUNT ? weapon_info[weapon].interval : 1.0f;
}

int server_combat_pellets(uint8_t weapon) {
    return weapon < WEAPON_COUNT ? weapon_info[weapon].pellets : 1;
}

bool server_combat_in_sight(Server* server, const Client* shooter, const Client* victim, uint8_t hit_type) {
    // Store z points down; the world's height is 63 - z.
    const float eye[3] = {shooter->pos[0], 63 - shooter->pos[2] + EYE_ABOVE, shooter->pos[1]};
    const float part[3] = {
        victim->pos[0], 63 - victim->pos[2] + PART_ABOVE[hit_type > HIT_LEGS ? 0 : hit_type], victim->pos[1]};
    return voxelmap_line_of_sight(server_world_map(server), eye, part);
}

int server_combat_damage(uint8_t weapon, uint8_t hit_type, float distance) {
    if (hit_type == HIT_MELEE) return SPADE_DAMAGE;
    if (weapon >= WEAPON_COUNT || hit_type > HIT_LEGS) return 0;
    const WeaponInfo& w = weapon_info[weapon];
    float factor = 1;
    if (distance > w.full_range) {
        float t = std::min(1.0f, (distance - w.full_range) / (w.far_range - w.full_range));
        factor = 1 - t * (1 - w.far_factor);
    }
    return std::max(1, int(std::lround(w.damage[hit_type] * factor)));
}

bool server_combat_rate_ok(PlayerLife* life, bool melee, float interval, int pellets, double now) {
    double since = now - life->shot_time;
    bool started = life->shot_hits > 0 && life->shot_melee == melee;
    if (started && since < interval * SAME_SHOT && life->shot_hits < pellets) {
        life->shot_hits++;
        return true;
    }
    if (life->shot_hits > 0 && since < interval * RATE_TOLERANCE && life->shot_melee == melee) return false;
    life->shot_time = now;
    life->shot_hits = 1;
    life->shot_melee = melee;
    return true;
}

float server_combat_landing_speed(float drop) {
    // The clients' per-tick fall: gravity, then drag, then the move.
    float speed = 0, fallen = 0;
    for (int tick = 0; tick < 100000 && fallen < drop; tick++) {
        speed = (speed + PHYSICS_GRAVITY) / PHYSICS_AIR_DRAG;
        fallen += speed * PHYSICS_STEP_FACTOR;
    }
    return speed;
}

int server_combat_fall_damage(float drop) {
    if (!(drop > 0)) return 0;
    float speed = server_combat_landing_speed(std::min(drop, 1000.0f));
    if (speed <= HURT_SPEED) return 0;
    return int(std::ceil((speed - HURT_SPEED) * FALL_DAMAGE_PER_SPEED));
}

int server_combat_grenade_damage(float distance) {
    if (!(distance < GRENADE_RANGE)) return 0;
    float t = 1 - distance / GRENADE_RANGE;
    return int(std::lround(GRENADE_MAX_DAMAGE * t * t));
}

void server_combat_grenade_step(Server* server, ServerGrenade* g) {
    const float step = float(GRENADE_STEP);
    g->velocity[2] += step;
    float next[3];
    for (int i = 0; i < 3; i++) next[i] = g->pos[i] + g->velocity[i] * step * 32;
    int old_cell[3], new_cell[3];
    for (int i = 0; i < 3; i++) {
        old_cell[i] = int(std::floor(g->pos[i]));
        new_cell[i] = int(std::floor(next[i]));
    }
    if (!grenade_blocked(server, new_cell[0], new_cell[1], new_cell[2])) {
        memcpy(g->pos, next, sizeof next);
        return;
    }
    bool moved[3] = {old_cell[0] != new_cell[0], old_cell[1] != new_cell[1], old_cell[2] != new_cell[2]};
    int axis = 2;
    if (moved[2] && (moved[0] || moved[1])) {
        // The vertical step hit the solid cell when the cell beside the old one at the old height is free.
        if (grenade_blocked(server, new_cell[0], new_cell[1], old_cell[2]))
            axis = grenade_blocked(server, new_cell[0], old_cell[1], old_cell[2]) ? 0 : 1;
    } else if (moved[0] && moved[1]) {
        axis = grenade_blocked(server, new_cell[0], old_cell[1], old_cell[2]) ? 0 : 1;
    } else if (moved[0] || moved[1]) {
        axis = moved[0] ? 0 : 1;
    }
    g->velocity[axis] = -g->velocity[axis];
    for (float& v : g->velocity) v *= 0.36f;
}

void server_combat_new_life(Client* client, double now) {
    client->life = PlayerLife{};
    client->life.alive = true;
    client->life.health = FULL_HEALTH;
    client->life.blocks = FULL_BLOCKS;
    client->life.grenades = FULL_GRENADES;
    if (client->weapon < WEAPON_COUNT) {
        client->life.clip = uint8_t(weapon_info[client->weapon].clip);
        client->life.reserve = uint8_t(weapon_info[client->weapon].reserve);
    }
    client->life.position_time = now;
    client->life.refill_time = now - REFILL_INTERVAL; // a fresh player may restock at once
}

void server_combat_hit(Server* server, Client* shooter, const PacketHitReport& hit) {
    double now = server_time();
    if (const char* why = hit_refusal(server, shooter, hit, now)) {
        server_refused(server, shooter, "hit on player %u refused: %s", hit.victim_id, why);
        return;
    }
    Client* victim = &server->clients[hit.victim_id];
    bool melee = hit.hit_type == HIT_MELEE;
    int damage = server_combat_damage(shooter->weapon, hit.hit_type, distance3(shooter->pos, victim->pos));
    char how[32];
    if (melee)
        snprintf(how, sizeof how, "spade");
    else
        snprintf(how, sizeof how, "%s, %s", weapon_info[shooter->weapon].log_name,
                 HIT_PART_NAMES[hit.hit_type]);
    uint8_t type = melee ? KILL_SPADE : hit.hit_type == HIT_HEAD ? KILL_HEADSHOT : KILL_WEAPON;
    shooter->life.supplies_used = true;
    log_info("Player %u hit Player %u (%s) for %d", shooter->id, victim->id, how, damage);
    hurt(server, victim, shooter, damage, HIT_KIND_WEAPON, shooter->pos, type, how);
}

void server_combat_grenade(Server* server, Client* client, const PacketGrenade& p) {
    double now = server_time();
    const char* why = builder_refusal(client);
    float speed = std::sqrt(p.velocity[0] * p.velocity[0] + p.velocity[1] * p.velocity[1] +
                            p.velocity[2] * p.velocity[2]);
    if (!why && client->tool != 3) why = "not holding a grenade";
    if (!why && client->life.grenades == 0) why = "no grenades left";
    if (!why && (p.fuse < 0 || p.fuse > GRENADE_MAX_FUSE)) why = "impossible fuse";
    if (!why && speed > GRENADE_MAX_SPEED) why = "thrown too fast";
    if (!why && distance3(p.pos, client->pos) > GRENADE_THROW_REACH + allowance(client, now))
        why = "thrown from elsewhere";
    if (!why && server->grenade_count == SERVER_GRENADE_LIMIT) why = "too many grenades in flight";
    if (why) {
        server_refused(server, client, "grenade refused: %s", why);
        return;
    }
    client->life.grenades--;
    client->life.supplies_used = true;
    if (server->grenade_count == 0) server->grenade_clock = now;
    ServerGrenade& g = server->grenades[server->grenade_count++];
    g.thrower = client->id;
    g.explode_at = now + p.fuse;
    memcpy(g.pos, p.pos, sizeof g.pos);
    memcpy(g.velocity, p.velocity, sizeof g.velocity);
    log_info("Player %u threw a grenade (fuse %.2f s)", client->id, double(p.fuse));
    server_broadcast_packet(server, client, p);
}

void server_combat_position(Server* server, Client* client, const float pos[3]) {
    PlayerLife& life = client->life;
    life.position_time = server_time();
    if (!fighting(client)) return;
    life.fall_top = std::min(life.fall_top, pos[2]);
    if (!on_ground(server, pos)) return;
    float drop = pos[2] - life.fall_top;
    life.fall_top = pos[2];
    int damage = server_combat_fall_damage(drop);
    if (damage == 0) return;
    log_info("Player %u fell %.1f blocks", client->id, double(drop));
    hurt(server, client, client, damage, 0, pos, KILL_FALL, "fall");
}

const char* server_combat_block_refusal(Server* server, const Client* client, const PacketBlockAction& p) {
    if (const char* why = builder_refusal(client)) return why;
    double now = server_time();
    switch (p.action) {
    case BLOCK_BUILD:
        if (client->tool != 1) return "not holding blocks";
        if (client->life.blocks == 0) return "no blocks left";
        if (p.pos[2] >= int32_t(MAP_DEPTH) - 2) return "too low";
        if (!within_reach(client, p.pos, BLOCK_REACH, now)) return "out of reach";
        if (server_world_solid(server, p.pos[0], p.pos[1], p.pos[2])) return "the cell is taken";
        if (!has_hold(server, p.pos[0], p.pos[1], p.pos[2])) return "nothing to hold it";
        return nullptr;
    case BLOCK_DESTROY:
        // Shots break blocks too, from as far as they reach.
        if (client->tool != 0 && client->tool != 2) return "not holding the spade or a gun";
        if (!within_reach(client, p.pos, client->tool == 2 ? GUN_REACH : SPADE_REACH, now))
            return "out of reach";
        return nullptr;
    default:
        if (client->tool != 0) return "not holding the spade";
        if (!within_reach(client, p.pos, SPADE_REACH, now)) return "out of reach";
        return nullptr;
    }
}

const char* server_combat_line_refusal(Server* server, const Client* client, const PacketBlockLine& p,
                                       int* cost) {
    if (const char* why = builder_refusal(client)) return why;
    if (client->tool != 1) return "not holding blocks";
    if (!client->life.line_armed) return "no secondary press with the block tool";
    for (const int32_t* end : {p.start, p.end})
        if (!server_world_inside(end[0], end[1], end[2])) return nullptr; // the caller rejects it
    double now = server_time();
    if (!within_reach(client, p.start, BLOCK_REACH, now) || !within_reach(client, p.end, BLOCK_REACH, now))
        return "out of reach";
    int a[3] = {p.start[0], p.start[1], p.start[2]}, b[3] = {p.end[0], p.end[1], p.end[2]};
    int cells[MAP_BLOCK_LINE_MAX][3];
    int count = map_block_line(a, b, cells);
    // A line costs the cells it fills; cells already solid stay as they are and cost nothing.
    bool held = false;
    int empty = 0;
    for (int i = 0; i < count; i++) {
        if (cells[i][2] >= int32_t(MAP_DEPTH) - 2) return "too low";
        bool solid = server_world_solid(server, cells[i][0], cells[i][1], cells[i][2]);
        empty += !solid;
        held = held || solid || has_hold(server, cells[i][0], cells[i][1], cells[i][2]);
    }
    if (empty > client->life.blocks) return "not enough blocks";
    if (!held) return "nothing to hold it";
    *cost = empty;
    return nullptr;
}

void server_combat_change(Server* server, Client* client, int8_t team, uint8_t weapon) {
    client->next_team = team;
    client->next_weapon = weapon;
    if (team == client->team && weapon == client->weapon) return;
    if (client->team != 0 && client->team != 1) {
        // A spectator is not in the fight: it joins at once.
        client->team = team;
        client->weapon = weapon;
        server_game_spawn(server, client);
        log_info("Player %u '%s' moved to team %s", client->id, client->log_name,
                 server_team_label(server, team));
        return;
    }
    if (!client->life.alive) return; // the respawn brings it
    kill(server, client, client, team != client->team ? KILL_TEAM_CHANGE : KILL_WEAPON_CHANGE, "change");
}

void server_combat_update(Server* server, double now) {
    for (Client& client : server->clients) {
        if (client.stage != STAGE_PLAYING || client.life.alive || client.respawn_at == 0 ||
            now < client.respawn_at)
            continue;
        client.team = client.next_team;
        client.weapon = client.next_weapon;
        server_game_spawn(server, &client);
        log_info("Player %u '%s' respawned on team %s at (%.1f, %.1f, %.1f)", client.id, client.log_name,
                 server_team_label(server, client.team), double(client.pos[0]), double(client.pos[1]),
                 double(client.pos[2]));
    }

    while (server->grenade_count > 0 && server->grenade_clock + GRENADE_STEP <= now) {
        server->grenade_clock += GRENADE_STEP;
        for (int i = 0; i < server->grenade_count;) {
            ServerGrenade& g = server->grenades[i];
            if (server->grenade_clock < g.explode_at) {
                server_combat_grenade_step(server, &g);
                i++;
                continue;
            }
            ServerGrenade done = g;
            g = server->grenades[--server->grenade_count];
            explode(server, done);
        }
    }

    if (now < server->next_refill_check) return;
    server->next_refill_check = now + REFILL_CHECK;
    for (Client& client : server->clients)
        if (fighting(&client) && needs_restock(&client) && now - client.life.refill_time >= REFILL_INTERVAL &&
            at_base(server, &client)) {
            server_combat_restock(&client, now);
            log_info("Player %u '%s' restocked at the base", client.id, client.log_name);
        }
}

void server_combat_left(Server* server, Client* client) {
    for (int i = 0; i < server->grenade_count;)
        if (server->grenades[i].thrower == client->id)
            server->grenades[i] = server->grenades[--server->grenade_count];
        else
            i++;
}
