// SPDX-License-Identifier: GPL-3.0-or-later
// network_events.cpp -- what each received game message does to the players, the world and the HUD lines
#include "net/network_events.h"

#include "audio/sound.h"
#include "core/clock.h"
#include "core/log.h"
#include "game/camera.h"
#include "game/chat.h"
#include "game/grenade.h"
#include "game/particle.h"
#include "game/player.h"
#include "game/round.h"
#include "game/weapons.h"
#include "net/network.h"
#include "world/collapse.h"
#include "world/map.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <span>

namespace {

using Payload = std::span<const uint8_t>;

// Every timestamp the handlers below store comes from this one clock, so a test without a window
// that installs its own clock hook gets times that agree with each other.
float now() {
    return network_hooks.clock ? network_hooks.clock() : window_time();
}

void sound_at(const char* name, const float pos[3]) {
    sound_play_named(name, pos);
}

void sound_local(const char* name) {
    sound_play_named(name, nullptr);
}

// Wire positions are store coordinates; the game works in world axes.
void position_to_world(const float s[3], float w[3]) {
    // The copies let `s` and `w` be the same array. Store z counts downwards from the top of the
    // map, so z = 60.5 becomes height 2.5 and z = 0 becomes height 63; store y is the second
    // horizontal axis and lands in world z.
    float x = s[0], y = s[1], z = s[2];
    w[0] = x;
    w[1] = 63.0f - z;
    w[2] = y;
}

void direction_to_world(const float s[3], float w[3]) {
    // A direction has no origin, so the vertical part only changes sign and takes no 63: store (0,
    // 0, 1), which points down, becomes world (0, -1, 0).
    float x = s[0], y = s[1], z = s[2];
    w[0] = x;
    w[1] = -z;
    w[2] = y;
}

// Positions and vectors from the wire must be finite and of map scale before the game converts them
// to cells; anything else is dropped.
bool plausible(const float v[3]) {
    // The test in the loop is written as a negated "within range" because any comparison with NaN
    // is false; asking for "greater than 4096" instead would let NaN through. A value of exactly
    // 4096 passes.
    for (int i = 0; i < 3; i++)
        if (!(std::fabs(v[i]) <= 4096.0f)) return false;
    return true;
}

uint32_t player_color(const Player& p) {
    // Red goes in the low byte: (255, 128, 0) gives 0x0080FF.
    return uint32_t(p.block_color[0]) | uint32_t(p.block_color[1]) << 8 | uint32_t(p.block_color[2]) << 16;
}

// "Spectator" for anything but the two teams, as in join lines.
const char* join_team_name(int team) {
    return team == 0 || team == 1 ? team_name(team) : "Spectator";
}

// Copies at most size − 1 characters and terminates (names and lines are cut, never overrun).
void copy_text(char* dst, size_t size, const char* src) {
    // `size` must be at least 1, since 0 would wrap in the subtraction. The source is read for at
    // most size - 1 bytes, so a full-width text without a terminator is cut rather than read past.
    size_t n = strnlen(src, size - 1);
    memcpy(dst, src, n);
    dst[n] = 0;
}

void copy_name(Player& p, const char* name) {
    copy_text(p.name, sizeof p.name, name);
}

bool inside_map(int x, int y, int z) {
    // Takes store coordinates, x and y horizontal and z counted down from the top, not world ones.
    // Passing a world triple would compare the height with 512 and a horizontal axis with 64.
    return x >= 0 && x < 512 && y >= 0 && y < 512 && z >= 0 && z < 64;
}

// Zeroes the record before decoding, so that whatever a decoder leaves unfilled reads as 0 and not
// as stack contents. False means the message must have no effect; a short one has been logged by
// then.
template <class P>
bool read(Payload payload, P* out) {
    *out = P{};
    return packet_read(payload, out);
}

void on_position_data(const PacketPositionData& p) {
    // Moves the local player only, and leaves the old position in place when the new one is
    // implausible. The smoothed copy of the position is not touched here, unlike at a spawn.
    if (plausible(p.pos)) position_to_world(p.pos, match.players[local_player.id].pos);
}

void on_orientation_data(const PacketOrientationData& p) {
    if (plausible(p.orientation))
        direction_to_world(p.orientation, match.players[local_player.id].orientation);
}

void on_world_update(const PacketWorldUpdate& p) {
    for (size_t i = 0; i < p.count; i++) {
        int id;
        WorldUpdateEntry e = world_update_entry(p, i, &id);
        // The id is read out of the entry itself, so it has to be checked before it indexes the
        // player table. A bad entry is skipped and the rest of the update still counts.
        if (id < 0 || id >= PLAYERS_MAX) continue;
        Player& pl = match.players[id];
        // The local player's position is not taken from the broadcast; on_position_data is the
        // message that moves it. Dead players stay where they fell until on_create_player places
        // them again.
        if (!pl.connected || !pl.alive || id == local_player.id) continue;
        if (!plausible(e.pos) || !plausible(e.orientation)) continue;
        float pos[3];
        position_to_world(e.pos, pos);
        float dx = pos[0] - pl.pos[0], dy = pos[1] - pl.pos[1], dz = pos[2] - pl.pos[2];
        // The limit is a squared distance, so 0.01 stands for 0.1 blocks: an offset of 0.05
        // (0.0025) keeps the position we already have, one of 0.2 (0.04) replaces it. The
        // orientation has no such limit and is taken from every accepted entry.
        if (dx * dx + dy * dy + dz * dz > 0.01f) memcpy(pl.pos, pos, sizeof pos);
        direction_to_world(e.orientation, pl.orientation);
    }
}

void on_input_data(const PacketInputData& p) {
    Player& pl = match.players[p.player_id];
    // Our own key state is not overwritten by the server's message, but the jump request below is
    // set for the local player too. It is assigned, not accumulated: a message without the jump
    // bit withdraws the request.
    if (p.player_id != local_player.id) pl.input_keys = p.keys;
    pl.jump_request = p.keys & INPUT_JUMP;
}

void on_weapon_input(const PacketWeaponInput& p) {
    if (p.player_id == local_player.id) return;
    Player& pl = match.players[p.player_id];
    // Replaces the two low bits and keeps the others: a stored 5 with an incoming 2 becomes 6.
    pl.input_fire = uint8_t((pl.input_fire & ~3) | (p.fire & 3));
    // The press time restarts with every message that has the bit set, also when the button was
    // already held.
    if (p.fire & FIRE_PRIMARY) pl.fire_press_time = now();
    if (p.fire & FIRE_SECONDARY) pl.secondary_press_time = now();
}

void on_hit(const PacketHit& p) {
    local_player.health = p.health;
    local_player.damage.x = p.source_x;
    // The source is given in store axes, where y is horizontal, so it becomes world z. Health and
    // source are taken for every kind of hit; only a weapon hit stamps the time and plays the
    // sound.
    local_player.damage.z = p.source_y;
    if (p.kind == HIT_KIND_WEAPON) {
        local_player.damage.time = now();
        sound_local("hitplayer");
    }
}

void on_grenade(const PacketGrenade& p) {
    // One bad field drops the whole grenade. The fuse is a time and not a map coordinate, so it is
    // only required to be finite.
    if (!plausible(p.pos) || !plausible(p.velocity) || !std::isfinite(p.fuse)) return;
    float pos[3], vel[3];
    position_to_world(p.pos, pos);
    direction_to_world(p.velocity, vel);
    grenade_add(pos, vel, p.fuse, now());
}

void on_set_tool(const PacketSetTool& p) {
    // An unknown tool number leaves the player holding what it had.
    if (p.tool <= TOOL_GRENADE) match.players[p.player_id].held_tool = p.tool;
}

void on_set_color(const PacketSetColor& p) {
    uint8_t* c = match.players[p.player_id].block_color;
    c[0] = p.red;
    c[1] = p.green;
    c[2] = p.blue;
}

void announce_join(const Player& pl, const char* name, int team) {
    // A respawn reuses this path with `connected` already set and so prints nothing. The name is
    // passed in because pl.name still holds the slot's previous occupant at this point.
    if (pl.connected) return;
    char line[128];
    snprintf(line, sizeof line, "%s joined the %s team", name, join_team_name(team));
    chat_add(MESSAGE_LIST_CHAT, COLOR_SYSTEM, line);
}

// What a player who enters the game (or spawns again) starts with: at rest, alive, with no input and
// a full gun.
void enter_game(Player& pl, const char* name, int8_t team, uint8_t weapon) {
    // This call and the next both look at `connected` to tell a newcomer from a respawn, so they
    // must run before it is set below.
    announce_join(pl, name, team);
    // The slot number is recovered by pointer subtraction, so `pl` must be an element of
    // match.players and never a copy.
    if (!pl.connected) round_player_joined(uint8_t(&pl - match.players));
    memset(pl.velocity, 0, sizeof pl.velocity);
    pl.jump_request = pl.airborne = pl.wade = false;
    pl.alive = pl.connected = true;
    pl.team = team;
    pl.weapon = weapon;
    pl.input_keys = pl.input_fire = 0;
    // A weapon change reaches the ammunition here: both counts are derived from the weapon just
    // assigned, not from what the slot held before.
    pl.ammo_clip = weapon_clip_size(weapon);
    pl.ammo_reserve = weapon_reserve_size(weapon);
    copy_name(pl, name);
}

void on_existing_player(const PacketExistingPlayer& p) {
    Player& pl = match.players[p.player_id];
    enter_game(pl, p.name, p.team, p.weapon);
    // enter_game leaves tool, score and colour alone, so a player who was in the game before us
    // gets them from the message.
    pl.held_tool = p.tool;
    pl.score = int32_t(p.score);
    pl.block_color[0] = p.red;
    pl.block_color[1] = p.green;
    pl.block_color[2] = p.blue;
}

void on_short_player_data(Payload) {
    log_warn("Unexpected ShortPlayerDataPacket");
}

void on_move_object(const PacketMoveObject& p) {
    if (match.gamemode == GAMEMODE_CTF) {
        // Ids 0 and 1 are the teams' intel, 2 and 3 their bases, so id 3 writes base[1]. Positions
        // here are copied as they arrive, in store coordinates, and readers of match.ctf and
        // match.tc must convert them.
        if (p.object_id < 2) {
            memcpy(match.ctf.intel[p.object_id].pos, p.pos, sizeof p.pos);
            // Intel that has been placed somewhere is no longer carried, so its bit is cleared:
            // for id 1, flags of 3 become 1.
            match.ctf.intel_flags &= uint8_t(~(1 << p.object_id));
        } else if (p.object_id < 4) {
            memcpy(match.ctf.base[p.object_id - 2], p.pos, sizeof p.pos);
        }
    } else if (match.gamemode == GAMEMODE_TC) {
        // territory_count is a number the server sent, so the fixed bound is checked beside it.
        if (p.object_id < match.tc.territory_count && p.object_id < 16) {
            memcpy(match.tc.territories[p.object_id].pos, p.pos, sizeof p.pos);
            match.tc.territories[p.object_id].team = int8_t(p.team);
        }
    }
}

void on_create_player(const PacketCreatePlayer& p) {
    // Drops the whole spawn, so for the local player an implausible position also means no login
    // and no camera change.
    if (!plausible(p.pos)) return;
    Player& pl = match.players[p.player_id];
    bool is_local = p.player_id == local_player.id;
    // Servers keep a player's chosen colour across its respawns; only a newcomer starts grey. The local
    // colour is our own choice, sent again below.
    if (!pl.connected && !is_local) pl.block_color[0] = pl.block_color[1] = pl.block_color[2] = 111;
    // This sets `connected`, so the newcomer test for the grey colour has to stay above it.
    enter_game(pl, p.name, p.team, p.weapon);
    pl.held_tool = TOOL_GUN;
    pl.item_switching = false; // a new life starts with the gun in hand, not with a switch
    position_to_world(p.pos, pl.pos);
    // The smoothed position starts equal to the real one; otherwise it would still hold the place
    // of the previous life.
    memcpy(pl.pos_smooth, pl.pos, sizeof pl.pos);
    // Team 0 looks along +x, everyone else, spectators included, along -x.
    float facing = p.team == 0 ? 1.0f : -1.0f;
    pl.orientation[0] = pl.orientation_smooth[0] = facing;
    pl.orientation[1] = pl.orientation_smooth[1] = 0;
    pl.orientation[2] = pl.orientation_smooth[2] = 0;

    // From here on only the local player's own state is set up: camera, login, supplies and aim.
    if (p.player_id != local_player.id) return;
    if (p.team == -1) {
        camera_mode = CAMERAMODE_SPECTATOR;
        camera_x = pl.pos[0];
        camera_y = pl.pos[1];
        camera_z = pl.pos[2];
        camera_rot_x = 4.71225f;
    } else {
        camera_mode = CAMERAMODE_FPS;
        // The yaw agrees with the facing chosen above: about π/2 for +x and about 3π/2 for -x. The
        // pitch below, about π/2, matches the level orientation whose y is 0.
        camera_rot_x = p.team == 0 ? 1.57075f : 4.71225f;
    }
    camera_rot_y = 1.57075f;
    // Opens the state sync in network_update. A spectator is logged in as well, but
    // network_local_state reports it as inactive, so nothing is synced for it.
    network_connection.logged_in = true;
    local_player.health = 100;
    local_player.blocks = 50;
    local_player.grenades = 3;
    local_player.tool_previous = TOOL_GUN;
    // The local player's ammunition is held twice, in its player slot (filled by enter_game) and
    // in local_player, and both must be set at a spawn.
    local_player.ammo_clip = uint8_t(weapon_clip_size(p.weapon));
    local_player.ammo_reserve = uint8_t(weapon_reserve_size(p.weapon));
    local_player.reloading = false;
    aim_toggled = false;
    // A server's default colour need not be ours: say which one we build with, so that both agree.
    if (p.team == 0 || p.team == 1) network_send_color();
    round_local_spawned();
}

void remove_and_check(int x, int y, int z) {
    // Takes store coordinates and converts for the map calls, which want (x, height, y). The block
    // must be gone before the neighbours are checked, or it would still count as their support.
    int height = 63 - z;
    map_remove_block(x, height, y);
    collapse_check_neighbours(x, height, y);
}

void debris_at(int x, int y, int z, uint32_t store_color) {
    // Store colours keep blue in the low byte; effects take red low.
    uint32_t color = (store_color >> 16 & 0xFF) | (store_color & 0xFF00) | (store_color & 0xFF) << 16;
    // The half steps move from the cell's corner to its centre: store z = 60 is the cell at height
    // 3, with its centre at 3.5.
    float centre[3] = {x + 0.5f, 63 - z + 0.5f, y + 0.5f};
    particle_burst(color, centre[0], centre[1], centre[2], 2.5f, 0.25f);
}

void on_block_action(const PacketBlockAction& p) {
    int x = p.pos[0], y = p.pos[1], z = p.pos[2];
    // No cell within one of a point this far out lies in the map, and the neighbour sums below
    // must not overflow.
    for (int v : p.pos)
        if (v < -2 || v > 1024) return;
    // Two coordinate orders meet in the cases below: map_is_solid and map_get_color are given
    // store (x, y, z), while map_set_block and map_remove_block are given world (x, 63 - z, y).
    switch (p.action) {
    case BLOCK_BUILD: {
        if (!inside_map(x, y, z)) return;
        // Has to be asked before the block is set, since the cell is solid afterwards. Building on
        // a solid cell recolours it without a sound.
        bool was_empty = !map_is_solid(x, y, z);
        map_set_block(x, 63 - z, y, player_color(match.players[p.player_id]));
        float centre[3] = {x + 0.5f, 63 - z + 0.5f, y + 0.5f};
        if (was_empty) sound_at("build", centre);
        break;
    }
    case BLOCK_DESTROY: {
        // The bottom layer never breaks.
        if (!inside_map(x, y, z) || z >= 63) return;
        // The colour for the debris and the solid test for the give-back both need the block still
        // in place, so they come before the removal.
        uint32_t color = map_get_color(x, y, z);
        // The server gives the block of a spade's dig back, as it does for its own count.
        if (p.player_id == local_player.id && map_is_solid(x, y, z) && weapon_spade_dig_done(p.pos) &&
            local_player.blocks < 50)
            local_player.blocks++;
        remove_and_check(x, y, z);
        debris_at(x, y, z, color);
        break;
    }
    case BLOCK_DESTROY_COLUMN: {
        // The 0 is a placeholder: debris is shown only when the middle cell is inside the map, and
        // then the colour was read.
        uint32_t color = inside_map(x, y, z) ? map_get_color(x, y, z) : 0;
        // Each cell is tested by itself, because the middle may lie just outside: with z = -1 the
        // cell at z = 0 is still removed, without debris. The height limit keeps the two lowest
        // layers (z = 62 and 63), while a single BLOCK_DESTROY can still take z = 62.
        for (int cz : {z + 1, z, z - 1})
            if (inside_map(x, y, cz) && 63 - cz >= 2) remove_and_check(x, y, cz);
        if (inside_map(x, y, z)) debris_at(x, y, z, color);
        break;
    }
    case BLOCK_DESTROY_CUBE:
        // Cells outside the map are skipped one by one, so a cube centred at x = 0 away from the
        // other edges still clears 18 of its 27 cells. It makes no debris, and it keeps the two
        // lowest layers as the column does.
        for (int dz = -1; dz <= 1; dz++)
            for (int dy = -1; dy <= 1; dy++)
                for (int dx = -1; dx <= 1; dx++) {
                    int cx = x + dx, cy = y + dy, cz = z + dz;
                    if (inside_map(cx, cy, cz) && 63 - cz >= 2) remove_and_check(cx, cy, cz);
                }
        break;
    default:
        break;
    }
}

void on_block_line(const PacketBlockLine& p) {
    uint32_t color = player_color(match.players[p.player_id]);
    // A line of one cell is set even where a block stands, which recolours it; the longer line
    // below fills only empty cells and leaves existing blocks their colour.
    if (memcmp(p.start, p.end, sizeof p.start) == 0) {
        if (inside_map(p.start[0], p.start[1], p.start[2]))
            map_set_block(p.start[0], 63 - p.start[2], p.start[1], color);
    } else {
        int cells[MAP_BLOCK_LINE_MAX][3];
        // The array has room for MAP_BLOCK_LINE_MAX cells, so map_block_line must not produce more
        // than that.
        int count = map_block_line(p.start, p.end, cells);
        for (int i = count - 1; i >= 0; i--) {
            int* c = cells[i];
            if (inside_map(c[0], c[1], c[2]) && !map_is_solid(c[0], c[1], c[2]))
                map_set_block(c[0], 63 - c[2], c[1], color);
        }
    }
    // Summed in 64 bits: the server's coordinates may be anything.
    float mid[3] = {float(int64_t(p.start[0]) + p.end[0]) / 2.0f + 0.5f,
                    float(126 - int64_t(p.start[2]) - p.end[2]) / 2.0f + 0.5f,
                    float(int64_t(p.start[1]) + p.end[1]) / 2.0f + 0.5f};
    // Played at the middle of the line: x from 10 to 13 gives 11.5 + 0.5 = 12, and z of 60 and 62
    // gives (126 - 122) / 2 + 0.5 = 2.5, midway between heights 3 and 1. It sounds even when no
    // cell was free.
    sound_at("build", mid);
}

void set_team(Team& team, const char* name, uint8_t red, uint8_t green, uint8_t blue) {
    copy_text(team.name, sizeof team.name, name);
    team.color[0] = red;
    team.color[1] = green;
    team.color[2] = blue;
}

void on_state_data(Payload payload) {
    PacketStateData p;
    if (read(payload, &p)) {
        // Bytes become fractions from 0 to 1: 128 gives about 0.502.
        match.fog_color[0] = p.fog_red / 255.0f;
        match.fog_color[1] = p.fog_green / 255.0f;
        match.fog_color[2] = p.fog_blue / 255.0f;
        set_team(match.team_0, p.team_0_name, p.team_0_red, p.team_0_green, p.team_0_blue);
        set_team(match.team_1, p.team_1_name, p.team_1_red, p.team_1_green, p.team_1_blue);
        if (p.gamemode == PROTOCOL_MODE_CTF) {
            match.gamemode = GAMEMODE_CTF;
            static_assert(sizeof(StateCtf) == sizeof(CtfState));
            // Copies the bytes of one struct onto the other. The assertion compares only their
            // sizes, so a field moved or retyped in one must be changed in the other as well.
            memcpy(&match.ctf, &p.ctf, sizeof match.ctf);
        } else if (p.gamemode == PROTOCOL_MODE_TC) {
            match.gamemode = GAMEMODE_TC;
            match.tc.territory_count = p.tc.territory_count;
            // All slots are copied, also those past territory_count; readers must go by the count.
            for (int i = 0; i < TERRITORIES_MAX; i++) {
                memcpy(match.tc.territories[i].pos, p.tc.territories[i].pos,
                       sizeof match.tc.territories[i].pos);
                match.tc.territories[i].team = p.tc.territories[i].team;
            }
        } else {
            // The previous mode and its data stay, and the rest of the message is still applied.
            log_error("Unknown gamemode!");
        }
        sound_local("intro");
        // Must come before the colour reset below, which finds our slot through this id. The
        // handlers also compare against it to tell our own messages from other players'. The login
        // waits for on_create_player.
        local_player.id = p.player_id;
        local_refill();
        uint8_t* c = match.players[local_player.id].block_color;
        c[0] = c[1] = c[2] = 111;
        camera_mode = CAMERAMODE_SELECTION;
        if (network_hooks.show_team_selection) network_hooks.show_team_selection();
        center_message.duration = 0;
        round_state_arrived();
    }
    // The map part ends the download whether or not the game part could be read.
    network_map_finish();
}

void on_kill_action(const PacketKillAction& p) {
    // A type beyond the known ones drops the message entirely, so the victim is not marked dead
    // either.
    if (p.kill_type > 6) return;
    Player& victim = match.players[p.victim_id];
    Player& killer = match.players[p.killer_id];
    if (p.victim_id == local_player.id) {
        local_player.death_time = now();
        local_player.respawn_seconds = p.respawn_time;
        local_player.respawn_beep = 255;
        sound_local("death");
        camera_mode = CAMERAMODE_DEATH;
        float d[3];
        if (p.killer_id == p.victim_id) {
            d[0] = camera_x;
            d[1] = camera_y;
            d[2] = camera_z;
        } else {
            // The vector points from the killer to the camera, so the death velocity made from it
            // carries the view away from the killer.
            d[0] = camera_x - killer.pos[0];
            d[1] = camera_y - killer.pos[1];
            d[2] = camera_z - killer.pos[2];
            local_player.damage.time = local_player.death_time;
            local_player.damage.x = killer.pos[0];
            local_player.damage.z = killer.pos[2];
        }
        float len = sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // Scales the vector to length 3: (3, 0, 4) has length 5 and becomes (1.8, 0, 2.4). A zero
        // vector gives no motion instead of a division by zero.
        for (int i = 0; i < 3; i++) death_velocity[i] = len > 0 ? d[i] / len * 3.0f : 0;
        // The death camera starts on our own player, in third person and at distance 0.
        follow_player = local_player.id;
        follow_first_person = false;
        follow_distance = 0;
    }
    victim.alive = false;
    // Cleared because no further input need arrive for a dead player, whose last pressed keys
    // would otherwise stay set.
    victim.input_keys = victim.input_fire = 0;
    // A death in which killer and victim are the same player earns no point.
    if (p.killer_id != p.victim_id) killer.score++;
    round_kill(p.victim_id, p.killer_id, p.kill_type);
    // The server's word that the local player's shot (or swing, or grenade) killed.
    if (p.killer_id == local_player.id && p.victim_id != local_player.id && p.kill_type <= 3)
        hit_mark_show(HIT_MARK_KILL, now());

    char line[160];
    switch (p.kill_type) {
    case 0: {
        // The message carries no weapon, so the line names the one the killer's slot holds now; an
        // unknown weapon leaves the brackets empty.
        const char* weapon = weapon_name(killer.weapon);
        snprintf(line, sizeof line, "%s killed %s (%s)", killer.name, victim.name, weapon ? weapon : "");
        break;
    }
    case 1:
        snprintf(line, sizeof line, "%s killed %s (Headshot)", killer.name, victim.name);
        break;
    case 2:
        snprintf(line, sizeof line, "%s killed %s (Spade)", killer.name, victim.name);
        break;
    case 3:
        snprintf(line, sizeof line, "%s killed %s (Grenade)", killer.name, victim.name);
        break;
    case 4:
        snprintf(line, sizeof line, "%s fell too far", victim.name);
        break;
    case 5:
        snprintf(line, sizeof line, "%s changed teams", victim.name);
        break;
    // Only type 6 gets here, as larger values returned at the top.
    default:
        snprintf(line, sizeof line, "%s changed weapons", victim.name);
        break;
    }
    uint32_t color;
    // Lines that concern us are red whatever the team; all others take the killer's team colour.
    if (p.killer_id == local_player.id || p.victim_id == local_player.id)
        color = COLOR_RED;
    else if (killer.team == 0 || killer.team == 1)
        color = team_color(killer.team);
    else
        return; // a killer in neither team adds no line
    chat_add(MESSAGE_LIST_KILLS, color, line);
}

void on_chat_message(const PacketChatMessage& p) {
    const Player& sender = match.players[p.player_id];
    char line[256];
    switch (p.chat_type) {
    case 0:
    case 1: {
        char prefix[64];
        if (!sender.connected)
            prefix[0] = 0; // a line of the server's own: no name to show
        else if (sender.team == 0 || sender.team == 1)
            snprintf(prefix, sizeof prefix, "%s (%s): ", sender.name, team_name(sender.team));
        else if (sender.team == -1)
            snprintf(prefix, sizeof prefix, "%s (Spectator): ", sender.name);
        else
            snprintf(prefix, sizeof prefix, "%s: ", sender.name);
        // The prefix fills at most 63 characters, so at least 193 of the line's 256 bytes remain
        // for the text. The copy below brings no terminator along; copy_text adds it after the
        // message.
        size_t used = strnlen(prefix, sizeof line - 1);
        memcpy(line, prefix, used);
        copy_text(line + used, sizeof line - used, p.text);
        uint32_t color = COLOR_WHITE;
        if (p.chat_type == 1) {
            // A team line from a sender who is not connected has no team of its own, so it takes
            // the colour of ours.
            int team = sender.connected ? sender.team : match.players[local_player.id].team;
            color = team == 0 || team == 1 ? team_color(team) : COLOR_BLACK;
        }
        chat_add(MESSAGE_LIST_CHAT, color, line);
        break;
    }
    case 2:
        // The server's own line becomes the reason shown if it then drops us.
        if (p.player_id == 255)
            network_chat_custom_reason(p);
        else
            chat_add(MESSAGE_LIST_CHAT, COLOR_SYSTEM, p.text);
        break;
    case 3:
        center_message_show(p.text, COLOR_RED, 5);
        break;
    case 4:
        center_message_show(p.text, COLOR_WHITE, 5);
        break;
    case 5:
        sound_local("beep1");
        center_message_show(p.text, COLOR_YELLOW, 5);
        break;
    case 6:
        sound_local("beep2");
        center_message_show(p.text, COLOR_RED, 5);
        break;
    // Unknown types are still shown, as plain white chat without a sender.
    default:
        chat_add(MESSAGE_LIST_CHAT, COLOR_WHITE, p.text);
        break;
    }
}

void on_player_left(const PacketPlayerLeft& p) {
    Player& pl = match.players[p.player_id];
    // The name stays in the slot, which the line below relies on. With `connected` cleared, the
    // next player in this slot counts as a newcomer: it is announced and, when it comes through
    // on_create_player, starts grey.
    pl.alive = pl.connected = false;
    pl.score = 0;
    char line[64];
    snprintf(line, sizeof line, "%s disconnected", pl.name);
    chat_add(MESSAGE_LIST_CHAT, COLOR_SYSTEM, line);
}

// Team 1's name for team 1, team 0's for any other value.
const char* capture_team_name(int team) {
    return team == 1 ? match.team_1.name : match.team_0.name;
}

void announce_win(const char* team) {
    char line[64];
    snprintf(line, sizeof line, "%s Team Wins!", team);
    center_message_show(line, COLOR_RED, 5);
}

void on_territory_capture(const PacketTerritoryCapture& p) {
    // The fixed bound stands beside the count because the count came from the server.
    if (match.gamemode != GAMEMODE_TC || p.territory >= match.tc.territory_count || p.territory >= 16) return;
    Territory& t = match.tc.territories[p.territory];
    t.team = p.team;
    sound_local(p.winning ? "horn" : "pickup");
    char line[64];
    // The map square; a position the server put far outside the map (or NaN) must not overflow the cast.
    auto square = [](float v) { return v >= 0 && v < 512 ? int(v / 64) : v < 0 ? -1 : 8; };
    // Squares are 64 blocks wide, A to H along x and 1 to 8 along store y: a territory at (130,
    // 70) is C2. Values below the map give '@' or '0', and values beyond it, or NaN, give 'I' or
    // '9'.
    snprintf(line, sizeof line, "%s have captured %c%c", capture_team_name(p.team), 'A' + square(t.pos[0]),
             '1' + square(t.pos[1]));
    chat_add(MESSAGE_LIST_CHAT, COLOR_SYSTEM, line);
    if (p.winning) {
        announce_win(capture_team_name(p.team));
        // Any team other than 1 counts as team 0, the same choice capture_team_name makes for the
        // text.
        round_won(p.team == 1 ? 1 : 0, now());
    }
}

void on_progress_bar(const PacketProgressBar& p) {
    if (match.gamemode != GAMEMODE_TC || p.territory >= match.tc.territory_count ||
        p.territory >= TERRITORIES_MAX)
        return;
    match.progress.territory = p.territory;
    match.progress.team = p.team;
    // Clamps to 0 to 1, so 1.4 becomes 1. The inner fmaxf comes first because it returns the other
    // operand for NaN, which turns NaN into 0.
    match.progress.progress = fminf(fmaxf(p.progress, 0.0f), 1.0f);
    match.progress.rate = p.rate;
    // The progress above is the value at this moment; with the rate and this start time a reader
    // can work out a later value.
    match.progress.start = now();
}

void on_intel_capture(const PacketIntelCapture& p) {
    if (match.gamemode != GAMEMODE_CTF) return;
    Player& pl = match.players[p.player_id];
    sound_local(p.winning ? "horn" : "pickup");
    pl.score += 10;
    // A player outside the two teams scores for neither side, and the capture is not announced or
    // counted for the round.
    if (pl.team != 0 && pl.team != 1) return;
    if (pl.team == 0)
        match.ctf.team_0_score++;
    else
        match.ctf.team_1_score++;
    // The carried bit in intel_flags is not touched by a capture; on_move_object clears it when
    // the intel is given a place.
    round_capture(p.player_id);
    char line[96];
    snprintf(line, sizeof line, "%s has captured the %s Intel", pl.name, team_name(1 - pl.team));
    chat_add(MESSAGE_LIST_CHAT, COLOR_SYSTEM, line);
    if (p.winning) {
        announce_win(team_name(pl.team));
        round_won(pl.team, now()); // with the scores that won, before they start over
        match.ctf.team_0_score = match.ctf.team_1_score = 0;
    }
}

void on_intel_pickup(const PacketIntelPickup& p) {
    if (match.gamemode != GAMEMODE_CTF) return;
    const Player& pl = match.players[p.player_id];
    if (pl.team != 0 && pl.team != 1) return;
    int intel = 1 - pl.team; // each team takes the other's intel
    // A team 0 player takes intel 1 and so sets the bit of value 2. The carrier is meaningful only
    // while that bit is set; otherwise the intel's position counts.
    match.ctf.intel_flags |= uint8_t(1 << intel);
    match.ctf.intel[intel].carrier = p.player_id;
    char line[96];
    snprintf(line, sizeof line, "%s has the %s Intel", pl.name, team_name(intel));
    chat_add(MESSAGE_LIST_CHAT, COLOR_SYSTEM, line);
    sound_local("pickup");
}

void on_intel_drop(const PacketIntelDrop& p) {
    if (match.gamemode != GAMEMODE_CTF) return;
    const Player& pl = match.players[p.player_id];
    if (pl.team != 0 && pl.team != 1) return;
    int intel = 1 - pl.team;
    // The bit is cleared along with storing the new position, still in store coordinates, so that
    // readers look for the intel on the ground and not at the carrier.
    match.ctf.intel_flags &= uint8_t(~(1 << intel));
    memcpy(match.ctf.intel[intel].pos, p.pos, sizeof p.pos);
    char line[96];
    snprintf(line, sizeof line, "%s has dropped the %s Intel", pl.name, team_name(intel));
    chat_add(MESSAGE_LIST_CHAT, COLOR_SYSTEM, line);
}

void on_restock(Payload) {
    local_refill();
    sound_local("switch");
}

void on_fog_color(const PacketFogColor& p) {
    match.fog_color[0] = p.red / 255.0f;
    match.fog_color[1] = p.green / 255.0f;
    match.fog_color[2] = p.blue / 255.0f;
}

void on_weapon_reload(const PacketWeaponReload& p) {
    // For our own gun the message's counts are taken as they are, into local_player alone. For
    // anyone else they are ignored: the reload is heard at the player's position and the gun is
    // taken to be full.
    if (p.player_id == local_player.id) {
        local_player.ammo_clip = p.clip;
        local_player.ammo_reserve = p.reserve;
        return;
    }
    Player& pl = match.players[p.player_id];
    // A weapon number without an entry makes no sound, but the counts below are still refreshed.
    if (const WeaponInfo* w = weapon_find(pl.weapon)) sound_at(w->reload_sound, pl.pos);
    pl.ammo_clip = weapon_clip_size(pl.weapon);
    pl.ammo_reserve = weapon_reserve_size(pl.weapon);
}

void on_change_weapon(const PacketChangeWeapon& p) {
    // Our own weapon arrives with the next spawn, through enter_game. For others only the weapon
    // changes here; their ammunition follows at a spawn, a reload or a properties message.
    if (p.player_id == local_player.id)
        log_warn("Unexpected ChangeWeaponPacket");
    else
        match.players[p.player_id].weapon = p.weapon;
}

void on_player_properties(const PacketPlayerProperties& p) {
    Player& pl = match.players[p.player_id];
    pl.ammo_clip = p.clip;
    pl.ammo_reserve = p.reserve;
    pl.score = int32_t(p.score);
    // Our own ammunition is kept in the player slot and in local_player, so both copies are
    // written; health, blocks and grenades are taken only for ourselves.
    if (p.player_id == local_player.id) {
        local_player.health = p.health;
        local_player.blocks = p.blocks;
        local_player.grenades = p.grenades;
        local_player.ammo_clip = p.clip;
        local_player.ammo_reserve = p.reserve;
    }
}

} // namespace

void network_game_reset() {
    round_map_start(now()); // while the players of the round that ends are still there
    game_reset_players();
    effects_clear();
    grenades_clear();
    falling_clear();
    weapons_reset();
    // Back to the selection view, the same mode on_state_data sets once the new map's state has
    // arrived.
    camera_mode = CAMERAMODE_SELECTION;
}

namespace {

// Decodes a payload with its record (a payload too short for it is logged) and hands the record on.
template <class P, void (*HANDLE)(const P&)>
void decoded(Payload payload) {
    // Left uninitialised here because read() zeroes it before decoding. HANDLE is a template
    // argument, so each pairing is a plain function that fits a PacketHandler slot without
    // carrying any state.
    P packet;
    if (read(payload, &packet)) HANDLE(packet);
}

template <class P, void (*HANDLE)(const P&)>
constexpr ClientMessage typed(MessageStage stage = MESSAGE_ANY_TIME) {
    // The id is taken from the record type, so a row cannot pair one message's id with another's
    // decoder.
    return {P::ID, stage, decoded<P, HANDLE>};
}

// Every message the server may send, with when it counts and what it does; every other id (29, 32, 34
// and those beyond the protocol) is logged as invalid. A new message needs its record in the protocol,
// one row here and its handler.
const ClientMessage CLIENT_MESSAGES[] = {
    typed<PacketPositionData, on_position_data>(),
    typed<PacketOrientationData, on_orientation_data>(),
    typed<PacketWorldUpdate, on_world_update>(),
    typed<PacketInputData, on_input_data>(),
    typed<PacketWeaponInput, on_weapon_input>(),
    typed<PacketHit, on_hit>(),
    typed<PacketGrenade, on_grenade>(),
    typed<PacketSetTool, on_set_tool>(),
    typed<PacketSetColor, on_set_color>(),
    typed<PacketExistingPlayer, on_existing_player>(),
    {PACKET_SHORT_PLAYER_DATA, MESSAGE_ANY_TIME, on_short_player_data},
    typed<PacketMoveObject, on_move_object>(),
    typed<PacketCreatePlayer, on_create_player>(),
    typed<PacketBlockAction, on_block_action>(),
    typed<PacketBlockLine, on_block_line>(),
    // The map part ends the download even when the game part cannot be read.
    {PACKET_STATE_DATA, MESSAGE_ANY_TIME, on_state_data},
    typed<PacketKillAction, on_kill_action>(),
    typed<PacketChatMessage, on_chat_message>(),
    {PACKET_MAP_START, MESSAGE_ANY_TIME, network_on_map_start},
    // Pieces outside a download would only grow the buffer.
    {PACKET_MAP_CHUNK, MESSAGE_MAP_LOADING, network_on_map_chunk},
    typed<PacketPlayerLeft, on_player_left>(),
    typed<PacketTerritoryCapture, on_territory_capture>(),
    typed<PacketProgressBar, on_progress_bar>(),
    typed<PacketIntelCapture, on_intel_capture>(),
    typed<PacketIntelPickup, on_intel_pickup>(),
    typed<PacketIntelDrop, on_intel_drop>(),
    // A refill whatever its payload holds.
    {PACKET_RESTOCK, MESSAGE_ANY_TIME, on_restock},
    typed<PacketFogColor, on_fog_color>(),
    typed<PacketWeaponReload, on_weapon_reload>(),
    typed<PacketChangeWeapon, on_change_weapon>(),
    // The handshake is echoed byte for byte.
    {PACKET_HANDSHAKE_INIT, MESSAGE_ANY_TIME, network_on_handshake_init},
    {PACKET_VERSION_GET, MESSAGE_ANY_TIME, network_on_version_get},
    {PACKET_EXT_INFO, MESSAGE_ANY_TIME, network_on_ext_info},
    typed<PacketPlayerProperties, on_player_properties>(),
};

} // namespace

void packet_handlers_init() {
    // Emptied first, so a second call also removes handlers a test put in. Ids without a row keep
    // a null slot, which network_dispatch logs as invalid; if two rows had the same id, the later
    // one would win.
    for (PacketHandler& slot : packet_handlers) slot = nullptr;
    for (MessageStage& stage : packet_stages) stage = MESSAGE_ANY_TIME;
    for (const ClientMessage& m : CLIENT_MESSAGES) {
        packet_handlers[m.id] = m.handle;
        packet_stages[m.id] = m.stage;
    }
}
