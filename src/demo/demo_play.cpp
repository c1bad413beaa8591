// SPDX-License-Identifier: GPL-3.0-or-later
// demo_play.cpp -- playback: the demo's clock drives the game's, its records go to the handlers a live
// connection uses, snapshots every 30 s of demo time make seeking back cheap
#include "demo/demo_play.h"

#include "audio/sound.h"
#include "core/clock.h"
#include "core/log.h"
#include "demo/demo_capture.h"
#include "game/camera.h"
#include "game/chat.h"
#include "game/grenade.h"
#include "game/particle.h"
#include "game/player.h"
#include "game/weapons.h"
#include "net/network.h"
#include "net/network_events.h"
#include "world/map.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

DemoPlayback demo_playback = {};

// The game as it stood at one moment of the demo: everything the handlers write, and the map.
struct DemoSnapshot {
    size_t next;
    double time_ms;
    Match match;
    LocalPlayer local_player;
    MessageEntry message_lists[2][MESSAGE_LIST_ENTRIES];
    CenterMessage center_message;
    // Every chunk list of the map; a list that did not change since the snapshot before is shared.
    std::vector<std::shared_ptr<const MapListCopy>> lists;
};

namespace {

// The game's clock while a demo plays: the demo's, far enough from 0 that "long ago" time stamps of a
// fresh game state (0) stay long ago.
constexpr double CLOCK_BASE = 1000.0;

double (*saved_clock)() = nullptr;
void (*saved_team_selection)() = nullptr;

std::vector<DemoSnapshot*> snapshots; // by time

double demo_clock() {
    return CLOCK_BASE + demo_playback.clock_ms / 1000.0;
}

float store_to_world_height(float z) {
    return 63.0f - z;
}

// What a seek replays quickly makes no sound and no particles.
bool quiet = false;
void mute(bool on) {
    quiet = on;
    sound_muted = on;
    particle_bursts_muted = on;
}

void apply_local(std::span<const uint8_t> payload) {
    DemoLocalState s = {};
    // Older formats end before the counters: the reader stops there and they are left as they are.
    PacketReader reader{payload};
    DemoLocalState::fields(reader, s);
    if (payload.size() >= DEMO_LOCAL_SIZE) {
        local_player.blocks = s.blocks, local_player.grenades = s.grenades;
        local_player.ammo_clip = s.clip, local_player.ammo_reserve = s.reserve;
    }
    Player& p = match.players[local_player.id];
    memcpy(p.pos, s.pos, sizeof p.pos);
    memcpy(p.orientation, s.orientation, sizeof p.orientation);
    memcpy(p.orientation_smooth, s.orientation, sizeof p.orientation_smooth);
    p.input_keys = s.keys;
    p.input_fire = s.fire;
    if (s.tool <= TOOL_GRENADE) p.held_tool = s.tool;
    memcpy(p.block_color, s.color, sizeof p.block_color);
}

DemoViewState recorded_view = {{256, 79, 256}, 1.57075f, 1.57075f, CAMERAMODE_SELECTION, 0, 0};

void apply_view(std::span<const uint8_t> payload) {
    PacketReader reader{payload};
    DemoViewState::fields(reader, recorded_view);
}

// A grenade the player threw (the server does not send it back to its thrower), or a reload begun.
void apply_sent(std::span<const uint8_t> message) {
    if (message[0] == PACKET_WEAPON_RELOAD) {
        weapon_reload(float(demo_clock()));
        return;
    }
    if (message[0] != PACKET_GRENADE) return;
    PacketGrenade g;
    if (packet_decode(message.subspan(1), &g) != PACKET_OK) return;
    float pos[3] = {g.pos[0], store_to_world_height(g.pos[2]), g.pos[1]};
    float velocity[3] = {g.velocity[0], -g.velocity[2], g.velocity[1]};
    grenade_add(pos, velocity, g.fuse, float(demo_clock()));
}

// The recorder's shot as it was fired; a seek passes over its effects but keeps its times.
void apply_shot(std::span<const uint8_t> payload) {
    WeaponShot shot;
    if (!demo_shot_decode(payload, &shot)) return;
    float now = float(demo_clock());
    weapon_state.last_shot_time = now;
    match.players[local_player.id].item_use_time = now;
    if (!quiet) weapon_shot_show(shot, now);
}

// Who was dead and who stood where when a recording started mid-match.
void apply_bodies(std::span<const uint8_t> payload) {
    DemoBodies b;
    if (!demo_bodies_decode(payload, &b)) return;
    for (const DemoBody& body : b.bodies) {
        Player& p = match.players[body.id];
        if (!p.connected) continue;
        p.alive = body.alive != 0;
        memcpy(p.pos, body.pos, sizeof p.pos);
        memcpy(p.pos_smooth, body.pos, sizeof p.pos_smooth);
        memcpy(p.orientation, body.orientation, sizeof p.orientation);
        memcpy(p.orientation_smooth, body.orientation, sizeof p.orientation_smooth);
        if (!p.alive) p.input_keys = p.input_fire = 0;
    }
    if (b.respawn_seconds && !match.players[local_player.id].alive) {
        local_player.death_time = float(demo_clock());
        local_player.respawn_seconds = b.respawn_seconds;
        local_player.respawn_beep = 255;
    }
}

// The lines on screen when a recording started mid-match, in place of those the composed joins added.
void apply_lines(std::span<const uint8_t> payload) {
    std::vector<DemoLine> lines;
    if (!demo_lines_decode(payload, &lines)) return;
    float now = float(demo_clock());
    memset(message_lists[MESSAGE_LIST_CHAT] + 1, 0, sizeof(MessageEntry) * (MESSAGE_LIST_ENTRIES - 1));
    memset(message_lists[MESSAGE_LIST_KILLS] + 1, 0, sizeof(MessageEntry) * (MESSAGE_LIST_ENTRIES - 1));
    int filled[2] = {1, 1};
    for (const DemoLine& l : lines) {
        if (l.list == DEMO_LINE_CENTER) {
            snprintf(center_message.text, sizeof center_message.text, "%s", l.text.c_str());
            center_message.color = l.color;
            center_message.duration = l.duration;
            center_message.start = now - l.age;
            continue;
        }
        if (filled[l.list] >= MESSAGE_LIST_ENTRIES) continue;
        MessageEntry& e = message_lists[l.list][filled[l.list]++];
        snprintf(e.text, sizeof e.text, "%s", l.text.c_str());
        e.color = l.color;
        e.time = now - l.age;
    }
}

void play_record(const DemoRecord& r) {
    DemoPlayback& d = demo_playback;
    auto payload = demo_payload(d.file, r);
    d.clock_ms = r.time_ms;
    switch (r.kind) {
    case DEMO_SERVER:
    case DEMO_STATE: {
        uint8_t id = payload[0];
        auto body = payload.subspan(1);
        // Its short form: the map is in the file, never in the cache.
        if (id == PACKET_MAP_START && body.size() > 4) body = body.first(4);
        network_dispatch(id, body);
        break;
    }
    case DEMO_MAP:
        network_on_map_chunk(payload);
        break;
    case DEMO_LOCAL:
        apply_local(payload);
        break;
    case DEMO_VIEW:
        apply_view(payload);
        break;
    case DEMO_SENT:
        apply_sent(payload);
        break;
    case DEMO_SHOT:
        apply_shot(payload);
        break;
    case DEMO_BODIES:
        apply_bodies(payload);
        break;
    case DEMO_LINES:
        apply_lines(payload);
        break;
    default:
        break;
    }
}

void snapshot_take() {
    DemoPlayback& d = demo_playback;
    auto* s = new DemoSnapshot;
    s->next = d.next;
    s->time_ms = d.clock_ms;
    s->match = match;
    s->local_player = local_player;
    memcpy(s->message_lists, message_lists, sizeof message_lists);
    s->center_message = center_message;
    {
        std::shared_lock lock(map_lock);
        const DemoSnapshot* before = snapshots.empty() ? nullptr : snapshots.back();
        s->lists.resize(map.list_count);
        for (uint32_t i = 0; i < map.list_count; i++) {
            if (before && before->lists.size() == map.list_count &&
                voxelmap_list_matches(&map, i, *before->lists[i])) {
                s->lists[i] = before->lists[i];
                continue;
            }
            auto copy = std::make_shared<MapListCopy>();
            voxelmap_list_copy(&map, i, copy.get());
            s->lists[i] = copy;
        }
    }
    snapshots.push_back(s);
}

void snapshot_restore(const DemoSnapshot& s) {
    DemoPlayback& d = demo_playback;
    d.next = s.next;
    d.clock_ms = d.time_ms = s.time_ms;
    match = s.match;
    local_player = s.local_player;
    memcpy(message_lists, s.message_lists, sizeof message_lists);
    center_message = s.center_message;
    std::vector<const MapListCopy*> lists(s.lists.size());
    for (size_t i = 0; i < lists.size(); i++) lists[i] = s.lists[i].get();
    if (lists.size() == map.list_count) map_restore(lists.data());
    weapons_reset();
    grenades_clear();
    effects_clear();
}

void snapshots_free() {
    for (DemoSnapshot* s : snapshots) delete s;
    snapshots.clear();
}

// A snapshot is due when the clock has passed the next multiple of 30 s and no map is loading (the
// download's buffer is not part of the state kept).
void snapshot_if_due() {
    DemoPlayback& d = demo_playback;
    double due = double(snapshots.size() + 1) * DEMO_SNAPSHOT_MS;
    if (d.clock_ms >= due && !map_transfer.map_loading && !map_transfer.compressed_map) snapshot_take();
}

void reset_game() {
    // Whole records, times and all: the demo's clock starts over, and a swing or a switch stamped later
    // in the demo would hold the tools back until the clock came to it again.
    for (Player& p : match.players) p = Player{};
    game_reset_players();
    chat_clear();
    grenades_clear();
    effects_clear();
    local_player = LocalPlayer{};
    weapons_reset();
    camera_mode = CAMERAMODE_SELECTION;
    recorded_view = {{256, 79, 256}, 1.57075f, 1.57075f, CAMERAMODE_SELECTION, 0, 0};
}

// One fixed tick of the simulation at demo time `ms`; its footsteps are not heard: only a seek runs
// ticks here (frames run their own).
void tick(double ms) {
    static std::vector<TickSound> sounds;
    demo_playback.clock_ms = ms;
    sounds.clear();
    physics_tick(&sounds);
    grenades_tick(1.0f / 60.0f);
}

// Plays every record due by `until`, taking the snapshots it passes. With `ticks_from` below `until`,
// the simulation's fixed ticks run from there on, between the records, as frames would run them.
void play_until(double until, double ticks_from) {
    DemoPlayback& d = demo_playback;
    double tick_ms = 1000.0 / 60.0;
    double next_tick = std::ceil(ticks_from / tick_ms) * tick_ms;
    const std::vector<DemoRecord>& records = d.file.records;
    while (d.next < records.size() && records[d.next].time_ms <= until) {
        const DemoRecord& r = records[d.next];
        for (; next_tick <= r.time_ms && next_tick <= until; next_tick += tick_ms) {
            if (next_tick < ticks_from) continue;
            tick(next_tick);
        }
        play_record(r);
        d.next++;
        snapshot_if_due();
    }
    for (; ticks_from < until && next_tick <= until; next_tick += tick_ms) tick(next_tick);
    d.clock_ms = until;
}

void tell_end() {
    DemoPlayback& d = demo_playback;
    if (d.told_end) return;
    d.told_end = true;
    log_info("Scores at the end of the demo: %s", demo_scores_text().c_str());
    if (d.file.problem.empty()) {
        log_info("End of the demo %s", d.path.c_str());
        return;
    }
    log_error("%s: %s", d.path.c_str(), d.file.problem.c_str());
    char line[256];
    snprintf(line, sizeof line, "The demo ends early: %s", d.file.problem.c_str());
    chat_add(MESSAGE_LIST_CHAT, 0x0000FF, line);
}

} // namespace

bool demo_play_open(const char* path, std::string* error) {
    DemoFile file;
    if (!demo_load(path, &file, error)) {
        log_error("Cannot play %s: %s", path, error->c_str());
        return false;
    }
    demo_play_start(std::move(file), path);
    return true;
}

void demo_play_start(DemoFile file, const char* path) {
    if (demo_playback.active) demo_play_close();
    if (network_connection.connected) network_disconnect();
    DemoPlayback& d = demo_playback;
    d = DemoPlayback{};
    d.active = true;
    d.file = std::move(file);
    d.path = path;
    d.speed = DEMO_SPEED_NORMAL;
    d.view = DEMO_VIEW_RECORDER;
    saved_clock = window_clock;
    window_clock = demo_clock;
    // The team choice belongs to a player who joins; a viewer only watches.
    saved_team_selection = network_hooks.show_team_selection;
    network_hooks.show_team_selection = nullptr;
    weapons_replaying = true;
    reset_game();
    d.jumped = true;
    log_info("Playing the demo %s (%s, %s, %u records)", path, d.file.header.server_name,
             d.file.header.map_name, unsigned(d.file.records.size()));
    play_until(0, 0);
}

void demo_play_close() {
    DemoPlayback& d = demo_playback;
    if (!d.active) return;
    // A download the demo left open is closed, as a disconnect would.
    if (map_transfer.compressed_map) network_map_finish();
    snapshots_free();
    network_hooks.show_team_selection = saved_team_selection;
    weapons_replaying = false;
    mute(false);
    window_clock = saved_clock;
    reset_game();
    d = DemoPlayback{};
}

bool demo_playing() {
    return demo_playback.active;
}

void demo_play_advance(double ms) {
    DemoPlayback& d = demo_playback;
    if (!d.active) return;
    double until = std::min(d.time_ms + ms, double(d.file.length_ms));
    play_until(until, d.time_ms);
    d.time_ms = until;
    if (demo_play_at_end()) tell_end();
}

void demo_play_frame(double real_seconds) {
    DemoPlayback& d = demo_playback;
    if (!d.active) return;
    double elapsed = d.last_real > 0 ? real_seconds - d.last_real : 0;
    d.last_real = real_seconds;
    // A stall (a window drag, a breakpoint) does not race through the demo.
    elapsed = std::clamp(elapsed, 0.0, 0.25);
    if (d.paused || demo_play_at_end()) {
        if (demo_play_at_end()) tell_end();
        return;
    }
    double until = std::min(d.time_ms + elapsed * 1000.0 * DEMO_SPEEDS[d.speed], double(d.file.length_ms));
    // The frame loop runs the ticks: only the records here.
    play_until(until, until);
    d.time_ms = until;
}

void demo_play_seek(double ms) {
    DemoPlayback& d = demo_playback;
    if (!d.active) return;
    double target = std::clamp(ms, 0.0, double(d.file.length_ms));
    // The latest snapshot before the target, when going back or when it is ahead of where we are.
    const DemoSnapshot* from = nullptr;
    for (const DemoSnapshot* s : snapshots)
        if (s->time_ms <= target) from = s;
    mute(true);
    if (target < d.time_ms) {
        if (from) {
            snapshot_restore(*from);
        } else {
            reset_game();
            d.next = 0;
            d.clock_ms = d.time_ms = 0;
        }
    } else if (from && from->time_ms > d.time_ms) {
        snapshot_restore(*from);
    }
    play_until(target, std::max(d.time_ms, target - DEMO_SEEK_TICKS_MS));
    mute(false);
    d.time_ms = target;
    d.told_end = false;
    d.jumped = true;
    if (camera_mode == CAMERAMODE_DEATH) camera_mode = CAMERAMODE_BODYVIEW;
}

void demo_play_toggle_pause() {
    demo_playback.paused = !demo_playback.paused;
}

void demo_play_change_speed(int step) {
    int n = int(std::size(DEMO_SPEEDS));
    demo_playback.speed = std::clamp(demo_playback.speed + step, 0, n - 1);
}

float demo_play_speed() {
    return DEMO_SPEEDS[demo_playback.speed];
}

uint32_t demo_play_length() {
    return demo_playback.file.length_ms;
}

bool demo_play_at_end() {
    const DemoPlayback& d = demo_playback;
    return d.active && d.next >= d.file.records.size() && d.time_ms >= d.file.length_ms;
}

const char* demo_play_problem() {
    return demo_playback.file.problem.c_str();
}

bool demo_play_take_jump() {
    bool jumped = demo_playback.jumped;
    demo_playback.jumped = false;
    return jumped;
}

size_t demo_play_snapshots() {
    return snapshots.size();
}

size_t demo_play_snapshot_bytes() {
    size_t bytes = 0;
    const MapListCopy* seen_before = nullptr;
    for (size_t n = 0; n < snapshots.size(); n++) {
        bytes += sizeof(DemoSnapshot);
        for (size_t i = 0; i < snapshots[n]->lists.size(); i++) {
            const MapListCopy* copy = snapshots[n]->lists[i].get();
            seen_before = n > 0 ? snapshots[n - 1]->lists[i].get() : nullptr;
            if (copy == seen_before) continue; // shared: counted once
            bytes += copy->entries.size() * sizeof(BlockEntry) + copy->solid.size() * 4;
        }
    }
    return bytes;
}

void demo_play_set_view(int view) {
    DemoPlayback& d = demo_playback;
    d.view = view;
    if (view == DEMO_VIEW_FOLLOW && !match.players[d.follow].connected) demo_play_follow_step(1, -1);
    if (view == DEMO_VIEW_FREE) {
        camera_mode = CAMERAMODE_SPECTATOR;
        follow_first_person = false;
    }
}

void demo_play_follow_step(int direction, int team) {
    DemoPlayback& d = demo_playback;
    for (int i = 1; i <= PLAYERS_MAX; i++) {
        int id = ((d.follow + direction * i) % PLAYERS_MAX + PLAYERS_MAX) % PLAYERS_MAX;
        const Player& p = match.players[id];
        if (p.connected && (team < 0 ? p.team != -1 : p.team == team)) {
            d.follow = id;
            d.view = DEMO_VIEW_FOLLOW;
            return;
        }
    }
}

void demo_play_camera(float step) {
    DemoPlayback& d = demo_playback;
    switch (d.view) {
    case DEMO_VIEW_RECORDER:
        camera_mode =
            recorded_view.mode <= CAMERAMODE_DEATH ? int(recorded_view.mode) : int(CAMERAMODE_SPECTATOR);
        camera_x = recorded_view.pos[0], camera_y = recorded_view.pos[1], camera_z = recorded_view.pos[2];
        camera_rot_x = recorded_view.rot_x, camera_rot_y = recorded_view.rot_y;
        follow_player = recorded_view.follow_player;
        follow_first_person = recorded_view.follow_first_person != 0;
        // The first-person view stands at the smoothed eye, as it did live.
        if (camera_mode == CAMERAMODE_FPS) {
            const Player& p = match.players[local_player.id];
            camera_x = p.pos_smooth[0], camera_z = p.pos_smooth[2];
            camera_y = p.pos_smooth[1] + ((p.input_keys & INPUT_CROUCH) ? 1.05f : 1.1f);
        }
        break;
    case DEMO_VIEW_FOLLOW: {
        const Player& p = match.players[d.follow];
        camera_mode = CAMERAMODE_SPECTATOR;
        follow_first_person = true;
        follow_player = d.follow;
        camera_x = p.pos_smooth[0], camera_z = p.pos_smooth[2];
        camera_y = p.pos_smooth[1] + ((p.input_keys & INPUT_CROUCH) ? 1.05f : 1.1f);
        const float* o = p.orientation_smooth;
        float length = std::sqrt(o[0] * o[0] + o[1] * o[1] + o[2] * o[2]);
        if (length > 0.001f) {
            float yaw = std::atan2(o[0], o[2]);
            camera_rot_x = yaw < 0 ? yaw + 6.283f : yaw;
            camera_rot_y = std::clamp(std::acos(std::clamp(o[1] / length, -1.0f, 1.0f)), 0.005f, 3.14f);
        }
        break;
    }
    default: {
        camera_mode = CAMERAMODE_SPECTATOR;
        follow_first_person = false;
        // Space pauses here, so it does not lift the camera too.
        CameraInput input = camera_input_from_keys();
        input.jump = false;
        camera_update_with(step, input, window_time());
        break;
    }
    }
}
