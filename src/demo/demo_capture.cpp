// SPDX-License-Identifier: GPL-3.0-or-later
// demo_capture.cpp -- feeding the recorder: messages both ways, the local state per tick, the key and
// the setting, and the match so far for a recording started in its middle
#include "demo/demo_capture.h"

#include "core/clock.h"
#include "core/config.h"
#include "core/file.h"
#include "core/log.h"
#include "demo/demo_record.h"
#include "game/camera.h"
#include "game/chat.h"
#include "game/player.h"
#include "game/weapons.h"
#include "net/network.h"
#include "world/map.h"

#include <libdeflate.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <mutex>
#include <string_view>
#include <vector>

namespace {

// Chat colours hold red in the lowest byte and green in the next, so 0x00FFFF is red plus green,
// which shows as yellow.
constexpr uint32_t CHAT_RED = 0x0000FF;
constexpr uint32_t CHAT_YELLOW = 0x00FFFF;

// Empty until demo_capture_set_server_name fills it; start then puts the connection's address into
// the header instead.
char server_name[64];

// The map of the current connection, from its map start: the header of a later recording names it.
uint32_t map_checksum;
// Filled by remember_map. It goes into the header, the file name and the map start that
// compose_map builds, so all three agree.
char map_name[32];

// `format` must hold one %s and no other conversion, because `text` is the only argument passed.
// The finished line is cut to 255 bytes.
void chat_line(uint32_t color, const char* format, const char* text) {
    char line[256];
    snprintf(line, sizeof line, format, text);
    chat_add(MESSAGE_LIST_CHAT, color, line);
}

// Opens a recording and writes only its header; the caller must supply what follows.
// demo_capture_received goes on to add the map start, while demo_capture_toggle composes the match
// so far. `by_hand` decides only whether success is announced in the chat: failures are shown
// there either way.
bool start(bool by_hand) {
    if (!dir_exists(DEMO_DIR) && !dir_create(DEMO_DIR)) {
        chat_line(CHAT_RED, "Could not record a demo: cannot create %s/", DEMO_DIR);
        return false;
    }
    // Taken once, so that the header and the file name carry the same second.
    int64_t now = int64_t(time(nullptr));
    DemoHeader h = demo_header_new(now);
    snprintf(h.client_version, sizeof h.client_version, "Gravelwing 0.1.5");
    snprintf(h.server_address, sizeof h.server_address, "%s", network_connection.address);
    snprintf(h.server_name, sizeof h.server_name, "%s",
             server_name[0] ? server_name : network_connection.address);
    snprintf(h.map_name, sizeof h.map_name, "%s", map_name);
    h.protocol_version = network_connection.version;
    h.map_checksum = map_checksum;
    std::string path = demo_file_name(now, map_name);
    std::string error;
    if (!demo_record_start(path.c_str(), h, &error)) {
        chat_line(CHAT_RED, "Could not record a demo: %s", error.c_str());
        log_error("Could not record %s: %s", path.c_str(), error.c_str());
        return false;
    }
    log_info("Recording %s", path.c_str());
    if (by_hand) chat_line(CHAT_YELLOW, "Recording %s", path.c_str());
    return true;
}

// `message` starts with its id byte, which the decoder must not see. The checksum becomes 0 and
// the name "map" before decoding, so a message that fails to decode can't leave the previous map's
// values behind. One of five bytes has only four after the id, too few for size, checksum and name
// together, and keeps those defaults too.
void remember_map(std::span<const uint8_t> message) {
    PacketMapStart p;
    map_checksum = 0;
    snprintf(map_name, sizeof map_name, "map");
    if (packet_decode(message.subspan(1), &p) != PACKET_OK || message.size() == 5) return;
    map_checksum = p.checksum;
    // The precision stops the read after 31 bytes, which with the terminator fills map_name. An
    // empty name leaves "map" in place.
    if (p.name[0]) snprintf(map_name, sizeof map_name, "%.*s", int(sizeof map_name - 1), p.name);
}

// A cached map was not sent: the cache file goes into the demo, compressed as the server would have.
void record_cached_map() {
    char path[64];
    network_cache_path(map_transfer.map_checksum, path, sizeof path);
    size_t size = 0;
    char* vxl = file_try_load(path, &size);
    if (!vxl) return;
    // Level 1 is the library's quickest real compression; the work is done inside the handling of
    // a message, so speed counts for more than size.
    libdeflate_compressor* c = libdeflate_alloc_compressor(1);
    if (!c) log_alloc_failure("record_cached_map", __LINE__);
    // The bound is the largest output the compressor can need for `size` bytes, so the compression
    // below doesn't run out of room.
    std::vector<uint8_t> packed(libdeflate_zlib_compress_bound(c, size));
    size_t n = libdeflate_zlib_compress(c, vxl, size, packed.data(), packed.size());
    libdeflate_free_compressor(c);
    free(vxl);
    if (n) demo_record_add(DEMO_MAP, packed.data(), n);
}

// An empty path means there is no saved demo to announce. The scores come from `match` as it
// stands at this call, so it has to run before the match is reset.
void say_saved(const std::string& path) {
    if (path.empty()) return;
    chat_line(CHAT_YELLOW, "Demo saved as %s", path.c_str());
    log_info("Scores at the end of the recording: %s", demo_scores_text().c_str());
}

} // namespace

// Builds one line such as "Blue 3, Green 2; Ann 5, Bob 1". With nobody connected it ends at the
// semicolon. In territory mode a team's score isn't stored but counted from the territories it
// holds; those belonging to neither team count for no one.
std::string demo_scores_text() {
    int team_scores[2] = {match.ctf.team_0_score, match.ctf.team_1_score};
    if (match.gamemode == GAMEMODE_TC) {
        team_scores[0] = team_scores[1] = 0;
        // The count arrived with the match data, so it is also held to the 16 entries the array
        // has.
        for (int i = 0; i < match.tc.territory_count && i < 16; i++)
            if (match.tc.territories[i].team == 0 || match.tc.territories[i].team == 1)
                team_scores[match.tc.territories[i].team]++;
    }
    char text[160];
    snprintf(text, sizeof text, "%s %d, %s %d;", match.team_0.name, team_scores[0], match.team_1.name,
             team_scores[1]);
    std::string out = text;
    const char* separator = " ";
    for (int id = 0; id < PLAYERS_MAX; id++) {
        if (!match.players[id].connected) continue;
        // The precision keeps the read inside the name array even when a name fills it without a
        // terminator.
        snprintf(text, sizeof text, "%s%.*s %d", separator, int(sizeof match.players[id].name),
                 match.players[id].name, int(match.players[id].score));
        out += text;
        separator = ", ";
    }
    return out;
}

// Null and "" both clear the name, which brings back the address as the header's server name.
void demo_capture_set_server_name(const char* name) {
    snprintf(server_name, sizeof server_name, "%s", name ? name : "");
}

void demo_capture_shot(const WeaponShot& shot) {
    if (!demo_record_active()) return;
    std::vector<uint8_t> bytes;
    demo_shot_encode(shot, &bytes);
    demo_record_add(DEMO_SHOT, bytes.data(), bytes.size());
}

// Joins local start time and map name, replacing characters other than letters, digits, '-' and
// '_' by '_': "Map 1/2" becomes "Map_1_2". Since '/' is replaced too, a map name can't add a
// folder to the path. The cleaned name is cut to 31 characters, and an empty one becomes "map".
std::string demo_file_name(int64_t start, const char* map) {
    time_t t = time_t(start);
    struct tm local;
    localtime_r(&t, &local);
    char stamp[32];
    strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);
    char clean[32];
    size_t n = 0;
    for (; map[n] && n < sizeof clean - 1; n++) {
        // isalnum is defined only for unsigned char values and EOF; a plain char above 127 could
        // be negative.
        unsigned char c = (unsigned char)map[n];
        clean[n] = (isalnum(c) || c == '-' || c == '_') ? char(c) : '_';
    }
    clean[n] = 0;
    char stem[128], path[160];
    snprintf(stem, sizeof stem, "%s/%s_%s", DEMO_DIR, stamp, n ? clean : "map");
    if (!file_unused_name(path, sizeof path, stem, ".demo")) snprintf(path, sizeof path, "%s.demo", stem);
    return path;
}

// Takes whole messages, id byte included. On a map start the order matters: the new map is
// remembered first because start reads its name and checksum, and the old recording is closed
// before the next opens. The map start itself then falls through to become the new file's first
// message. With `record_demos` off, a new map ends a recording started by hand and none follows.
void demo_capture_received(std::span<const uint8_t> message) {
    if (message.empty()) return;
    if (message[0] == PACKET_MAP_START) {
        remember_map(message);
        // A new map is a new match: one file each.
        if (demo_record_active()) say_saved(demo_record_stop());
        if (settings.record_demos) start(false);
    }
    if (!demo_record_active()) return;
    demo_record_add(DEMO_SERVER, message.data(), message.size());
    // The map data follows its map start, as it would from a server. `map_cached` must already
    // hold the answer for this map when the message is passed in.
    if (message[0] == PACKET_MAP_START && map_transfer.map_cached) record_cached_map();
}

// Here id and payload come separately and are joined into the id-first layout that received
// messages have. A payload larger than the send buffer is left out of the demo.
void demo_capture_sent(uint8_t id, const void* payload, size_t length) {
    if (!demo_record_active()) return;
    uint8_t message[PACKET_SEND_BUFFER + 1];
    if (length > PACKET_SEND_BUFFER) return;
    message[0] = id;
    if (length) memcpy(message + 1, payload, length);
    demo_record_add(DEMO_SENT, message, length + 1);
}

// Adds two records per tick: what the player does and carries, then what the camera shows. Before
// login there is no local state worth keeping, so nothing is written.
void demo_capture_tick() {
    if (!demo_record_active() || !network_connection.logged_in) return;
    NetworkLocalState local = {};
    network_local_state(&local);
    DemoLocalState s = {};
    memcpy(s.pos, local.pos, sizeof s.pos);
    memcpy(s.orientation, local.orientation, sizeof s.orientation);
    s.keys = local.keys;
    s.fire = local.fire;
    s.tool = local.tool;
    memcpy(s.color, local.block_color, sizeof s.color);
    s.blocks = local_player.blocks, s.grenades = local_player.grenades;
    s.clip = local_player.ammo_clip, s.reserve = local_player.ammo_reserve;
    // The whole array is recorded, however much of it `fields` fills, so DEMO_LOCAL_SIZE must
    // equal the encoded size of the fields. The same holds for DEMO_VIEW_SIZE below.
    uint8_t bytes[DEMO_LOCAL_SIZE];
    PacketWriter writer{std::span<uint8_t>(bytes)};
    DemoLocalState::fields(writer, s);
    demo_record_add(DEMO_LOCAL, bytes, sizeof bytes);

    DemoViewState v = {{camera_x, camera_y, camera_z}, camera_rot_x,           camera_rot_y,
                       uint8_t(camera_mode),           uint8_t(follow_player), uint8_t(follow_first_person)};
    uint8_t view[DEMO_VIEW_SIZE];
    PacketWriter view_writer{std::span<uint8_t>(view)};
    DemoViewState::fields(view_writer, v);
    demo_record_add(DEMO_VIEW, view, sizeof view);
}

// A recording begun here has missed the messages that built up the match, so the present state is
// composed into it right after the start. While a map is still loading there is no complete map to
// compose, hence the refusal.
void demo_capture_toggle() {
    if (demo_record_active()) {
        say_saved(demo_record_stop());
        return;
    }
    if (!network_connection.connected || map_transfer.map_loading) {
        chat_line(CHAT_RED, "%s", "Nothing to record: not in a match");
        return;
    }
    if (start(true)) demo_capture_compose_state();
}

// Failures after a successful start surface only through this poll, so it has to be called
// regularly while recording.
void demo_capture_frame() {
    std::string error = demo_record_poll();
    if (error.empty()) return;
    chat_line(CHAT_RED, "Recording stopped: %s", error.c_str());
    log_error("Recording stopped: %s", error.c_str());
}

// Gives interrupted recordings their final name by cutting the temporary suffix:
// "a.demo.part-123-0" becomes "a.demo".
void demo_recover_partials() {
    DIR* dir = opendir(DEMO_DIR);
    if (!dir) return;
    while (dirent* entry = readdir(dir)) {
        // "<name>.demo.part-<pid>-<n>" of a run that ended without stopping its recording.
        if (!file_is_temporary_name(entry->d_name)) continue;
        std::string_view name = entry->d_name;
        size_t mark = name.rfind(".part-");
        // For "a.demo.part-123-0" `mark` is 6 and the five characters before it are ".demo". The
        // test for `mark` below 5 must come before the subtraction, which would wrap around.
        if (mark == std::string_view::npos || mark < 5 || name.substr(mark - 5, 5) != ".demo") continue;
        // Skips the six characters of ".part-"; strtol then stops at the next '-', giving 123.
        long pid = strtol(entry->d_name + mark + 6, nullptr, 10);
        // Signal 0 sends nothing and only tests whether the process exists; EPERM means it does,
        // under another user. Zero and negative numbers are kept from kill, which would take them
        // as process groups.
        if (pid > 0 && (kill(pid_t(pid), 0) == 0 || errno == EPERM)) continue; // still recording
        std::string from = std::string(DEMO_DIR) + "/" + std::string(name);
        std::string to = std::string(DEMO_DIR) + "/" + std::string(name.substr(0, mark));
        if (rename(from.c_str(), to.c_str()) == 0) log_info("Kept the interrupted recording %s", to.c_str());
    }
    closedir(dir);
}

void demo_capture_stop() {
    if (demo_record_active()) say_saved(demo_record_stop());
}

namespace {

// Records a packet made here as if the server had sent it, with the id in front, but marked
// DEMO_STATE to tell it from real traffic. A packet that can't be encoded is skipped.
template <class P>
void compose(const P& p) {
    uint8_t buffer[PACKET_SEND_BUFFER + 1];
    long n = packet_encode(p, std::span<uint8_t>(buffer + 1, PACKET_SEND_BUFFER));
    if (n < 0) return;
    buffer[0] = P::ID;
    demo_record_add(DEMO_STATE, buffer, size_t(n) + 1);
}

void compose_map() {
    std::vector<uint8_t> vxl;
    {
        // The lock covers only the copy into `vxl`. Compression, the slow part, works on that
        // copy, so threads changing the map don't wait for it.
        std::shared_lock guard(map_lock);
        vxl = voxelmap_write_bytes(&map);
    }
    libdeflate_compressor* c = libdeflate_alloc_compressor(1);
    if (!c) log_alloc_failure("compose_map", __LINE__);
    std::vector<uint8_t> packed(libdeflate_zlib_compress_bound(c, vxl.size()));
    size_t n = libdeflate_zlib_compress(c, vxl.data(), vxl.size(), packed.data(), packed.size());
    libdeflate_free_compressor(c);
    PacketMapStart start = {};
    // The size announced is that of the compressed data, so the map start can be built only after
    // compressing, although it is recorded first.
    start.size = uint32_t(n);
    start.checksum = map_checksum;
    snprintf(start.name, sizeof start.name, "%s", map_name);
    compose(start);
    demo_record_add(DEMO_MAP, packed.data(), n);
}

void compose_state_data() {
    PacketStateData s = {};
    s.player_id = local_player.id;
    // Adding 0.5 rounds to the nearest byte value: 0.5 gives 127.5, then 128, while 1.0 gives
    // 255.5 and is cut to 255. The colours must lie within 0 to 1, or the conversion leaves the
    // byte's range.
    s.fog_red = uint8_t(match.fog_color[0] * 255.0f + 0.5f);
    s.fog_green = uint8_t(match.fog_color[1] * 255.0f + 0.5f);
    s.fog_blue = uint8_t(match.fog_color[2] * 255.0f + 0.5f);
    s.team_0_red = match.team_0.color[0], s.team_0_green = match.team_0.color[1],
    s.team_0_blue = match.team_0.color[2];
    s.team_1_red = match.team_1.color[0], s.team_1_green = match.team_1.color[1],
    s.team_1_blue = match.team_1.color[2];
    memcpy(s.team_0_name, match.team_0.name, sizeof s.team_0_name);
    memcpy(s.team_1_name, match.team_1.name, sizeof s.team_1_name);
    s.gamemode = match.gamemode;
    // The game keeps both blocks as they arrived.
    static_assert(sizeof match.ctf == 52 && sizeof match.tc == 1 + 16 * 13);
    // Sized for the territory block of 209 bytes, so the 52-byte flag block fits as well.
    uint8_t raw[sizeof match.tc];
    // Each block is read back through the packet's own field list, which turns the stored bytes
    // into the fields that compose encodes again. Modes other than CTF are treated as territory.
    if (match.gamemode == GAMEMODE_CTF) {
        memcpy(raw, &match.ctf, sizeof match.ctf);
        PacketReader reader{std::span<const uint8_t>(raw, sizeof match.ctf)};
        StateCtf::fields(reader, s.ctf);
    } else {
        memcpy(raw, &match.tc, sizeof match.tc);
        PacketReader reader{std::span<const uint8_t>(raw, sizeof match.tc)};
        StateTc::fields(reader, s.tc);
    }
    compose(s);
}

// The existing-player messages bring everyone in alive and nowhere: who is dead and who stands where.
void compose_bodies() {
    DemoBodies b = {};
    const Player& me = match.players[local_player.id];
    if (me.connected && !me.alive) {
        // Whole seconds left until respawn, rounded up: with a 10 s wait and a death 3.2 s ago,
        // 6.8 becomes 7. An overdue respawn gives 0, and 255 is the most the byte can hold.
        float left = float(local_player.respawn_seconds) - (window_time() - local_player.death_time);
        b.respawn_seconds = uint8_t(std::clamp(std::ceil(left), 0.0f, 255.0f));
    }
    for (int id = 0; id < PLAYERS_MAX; id++) {
        const Player& p = match.players[id];
        if (!p.connected) continue;
        DemoBody body = {uint8_t(id), uint8_t(p.alive), {}, {}};
        memcpy(body.pos, p.pos, sizeof body.pos);
        memcpy(body.orientation, p.orientation, sizeof body.orientation);
        b.bodies.push_back(body);
    }
    std::vector<uint8_t> bytes;
    demo_bodies_encode(b, &bytes);
    demo_record_add(DEMO_BODIES, bytes.data(), bytes.size());
}

// The chat, the kill feed and the centre line as the screen shows them (the composed joins added
// lines of their own, which these replace).
void compose_lines() {
    std::vector<DemoLine> lines;
    float now = window_time();
    for (uint8_t list : {uint8_t(MESSAGE_LIST_CHAT), uint8_t(MESSAGE_LIST_KILLS)})
        for (int i = 1; i < MESSAGE_LIST_ENTRIES; i++) {
            const MessageEntry& e = message_lists[list][i];
            if (!e.text[0]) continue;
            // Lines carry their age, not their time, because the window clock of a later playback
            // has a different start. The 0 is the duration, which only the centre line uses.
            lines.push_back({list, e.color, std::clamp(now - e.time, 0.0f, 86000.0f), 0, e.text});
        }
    // A centre line whose time is up is left out; one still showing takes its full duration along
    // with its age, so the rest can be worked out.
    if (center_message.duration > 0 && now - center_message.start < center_message.duration)
        lines.push_back({DEMO_LINE_CENTER, center_message.color, std::max(0.0f, now - center_message.start),
                         center_message.duration, center_message.text});
    std::vector<uint8_t> bytes;
    demo_lines_encode(lines, &bytes);
    demo_record_add(DEMO_LINES, bytes.data(), bytes.size());
}

} // namespace

// Needs an active recording. The order is that of joining a match: map, state, players, then the
// corrections to what those messages imply. compose_bodies and compose_lines must stay behind the
// player loop, or the joins would undo their work.
void demo_capture_compose_state() {
    compose_map();
    compose_state_data();
    for (int id = 0; id < PLAYERS_MAX; id++) {
        const Player& p = match.players[id];
        if (!p.connected) continue;
        PacketExistingPlayer e = {};
        e.player_id = uint8_t(id);
        e.team = p.team;
        e.weapon = p.weapon;
        e.tool = p.held_tool;
        e.score = uint32_t(p.score);
        e.red = p.block_color[0], e.green = p.block_color[1], e.blue = p.block_color[2];
        // `e` is zeroed and at most its size minus one is copied, so the name stays terminated;
        // strnlen keeps the read inside the source array.
        memcpy(e.name, p.name, std::min(sizeof e.name - 1, strnlen(p.name, sizeof p.name)));
        compose(e);
    }
    compose_bodies();
    compose_lines();
    if (match.gamemode == GAMEMODE_TC && match.progress.rate != 0) {
        // A capture under way: where its bar stands now.
        float at = match.progress.progress + match.progress.rate * (window_time() - match.progress.start);
        // The bar is moved on from its last known point: 0.1 at a rate of 2, a quarter of a second
        // later, stands at 0.6. The clamp holds a bar that has run past either end.
        compose(PacketProgressBar{match.progress.territory, match.progress.team, int8_t(match.progress.rate),
                                  std::clamp(at, 0.0f, 1.0f)});
    }
    // Health, ammunition and blocks mean something only after login, the same condition
    // demo_capture_tick uses.
    if (network_connection.logged_in) {
        PacketPlayerProperties pp = {};
        pp.player_id = local_player.id;
        pp.health = local_player.health;
        pp.blocks = local_player.blocks;
        pp.grenades = local_player.grenades;
        pp.clip = local_player.ammo_clip;
        pp.reserve = local_player.ammo_reserve;
        pp.score = uint32_t(match.players[local_player.id].score);
        compose(pp);
    }
}
