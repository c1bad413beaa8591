// SPDX-License-Identifier: GPL-3.0-or-later
// demo_file.h -- the demo file format: its header, its timed records, and a reader that refuses bad files
#pragma once

#include "game/weapons.h"
#include "sim/protocol.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

/// The first bytes of every demo file; the 0x1A and the line feed catch text-mode copies.
constexpr uint8_t DEMO_MAGIC[8] = {'G', 'W', 'D', 'E', 'M', 'O', 0x1A, '\n'};
/// The format this client writes and the newest it reads (1 had no view records, 2 no shots and no
/// counters in the local state).
constexpr uint32_t DEMO_FORMAT_VERSION = 3;
/// Bytes before the first record.
constexpr size_t DEMO_HEADER_SIZE = 216;
/// Bytes in front of every record's payload: kind, time, length.
constexpr size_t DEMO_RECORD_HEAD = 9;
/// No record is longer: the largest is a map from the cache, and no map compresses to more.
constexpr uint32_t DEMO_RECORD_MAX = 64u << 20;

/// What a record holds.
enum DemoRecordKind : uint8_t {
    DEMO_SERVER = 1, // a message as the server sent it: the id byte, then its payload
    DEMO_LOCAL = 2,  // the recording player's own state in one tick (DemoLocalState)
    DEMO_SENT = 3,   // a message the client sent: the id byte, then its payload
    DEMO_MAP = 4,    // zlib-compressed VXL of a map the server did not send because it was cached
    DEMO_STATE =
        5, // a server-format message the client composed from its state (a recording started mid-match)
    DEMO_END = 6,    // the recording was stopped in order; nothing follows
    DEMO_VIEW = 7,   // the recording player's camera in one tick (DemoViewState)
    DEMO_SHOT = 8,   // a shot of the recording player's gun as fired (demo_shot_encode)
    DEMO_BODIES = 9, // who is alive where, for a recording started mid-match (demo_bodies_encode)
    DEMO_LINES = 10, // the chat, kill feed and centre lines on screen when a recording started mid-match
};

/// The file's header, fields in file order (see docs/demo-format.md).
struct DemoHeader {
    uint8_t magic[8];
    uint32_t format_version;
    uint32_t header_size;
    uint32_t protocol_version;
    uint32_t map_checksum;
    uint32_t start_time_low; // Unix seconds (UTC) when the recording began, low and high halves
    uint32_t start_time_high;
    char client_version[24];
    char server_address[64]; // oru://host:port
    char server_name[64];
    char map_name[32];
    template <class IO, class H>
    static void fields(IO& io, H& h) {
        for (auto& b : h.magic) io.u8(b);
        io.u32(h.format_version);
        io.u32(h.header_size);
        io.u32(h.protocol_version);
        io.u32(h.map_checksum);
        io.u32(h.start_time_low);
        io.u32(h.start_time_high);
        io.fixed_text(h.client_version, sizeof h.client_version);
        io.fixed_text(h.server_address, sizeof h.server_address);
        io.fixed_text(h.server_name, sizeof h.server_name);
        io.fixed_text(h.map_name, sizeof h.map_name);
    }
};
static_assert(8 + 6 * 4 + 24 + 64 + 64 + 32 == DEMO_HEADER_SIZE);

/// The recording player's own state, which the server never echoes (world axes).
struct DemoLocalState {
    float pos[3];
    float orientation[3];
    uint8_t keys; // movement bits
    uint8_t fire; // fire bits
    uint8_t tool;
    uint8_t color[3]; // block colour, red, green, blue
    // The counters the HUD shows, kept by the client itself (from format 3 on).
    uint8_t blocks, grenades, clip, reserve;
    template <class IO, class S>
    static void fields(IO& io, S& s) {
        io.f32(s.pos);
        io.f32(s.orientation);
        io.u8(s.keys);
        io.u8(s.fire);
        io.u8(s.tool);
        for (auto& c : s.color) io.u8(c);
        io.u8(s.blocks);
        io.u8(s.grenades);
        io.u8(s.clip);
        io.u8(s.reserve);
    }
};
constexpr size_t DEMO_LOCAL_SIZE = 34;
/// Formats 1 and 2 ended the local state after the colour.
constexpr size_t DEMO_LOCAL_SIZE_BEFORE_3 = 30;

/// The recording player's camera: what the screen showed (world axes).
struct DemoViewState {
    float pos[3];
    float rot_x, rot_y; // yaw and the angle from straight up
    uint8_t mode;       // the camera mode
    uint8_t follow_player;
    uint8_t follow_first_person;
    template <class IO, class S>
    static void fields(IO& io, S& s) {
        io.f32(s.pos);
        io.f32(s.rot_x);
        io.f32(s.rot_y);
        io.u8(s.mode);
        io.u8(s.follow_player);
        io.u8(s.follow_first_person);
    }
};
constexpr size_t DEMO_VIEW_SIZE = 23;

/// A shot record: a 63-byte head (u8 weapon, f32 x 3 eye, velocity, gun position, gun direction and
/// view, s8 hit mark, u8 pellet count), then 27 bytes a pellet (f32 x 3 direction, u8 what it met,
/// s32 x 3 the cell, u8 the player, u8 the part).
constexpr size_t DEMO_SHOT_HEAD = 63;
constexpr size_t DEMO_SHOT_PELLET = 27;
void demo_shot_encode(const WeaponShot& shot, std::vector<uint8_t>* out);
/// False when the payload is not a shot: its length does not match its pellet count, too many pellets,
/// an unknown weapon, a pellet that met something unknown.
bool demo_shot_decode(std::span<const uint8_t> payload, WeaponShot* shot);

/// One player's body at the start of a recording taken mid-match.
struct DemoBody {
    uint8_t id;
    uint8_t alive;
    float pos[3];         // world
    float orientation[3]; // world
    template <class IO, class S>
    static void fields(IO& io, S& s) {
        io.u8(s.id);
        io.u8(s.alive);
        io.f32(s.pos);
        io.f32(s.orientation);
    }
};
constexpr size_t DEMO_BODY_SIZE = 26;
/// A bodies record: u8 seconds the recording player still had to wait for its respawn (0: alive),
/// then a DemoBody for every player in the game.
struct DemoBodies {
    uint8_t respawn_seconds;
    std::vector<DemoBody> bodies;
};
void demo_bodies_encode(const DemoBodies& bodies, std::vector<uint8_t>* out);
/// False when the length is not a whole number of bodies or there are more than PLAYERS_MAX.
bool demo_bodies_decode(std::span<const uint8_t> payload, DemoBodies* bodies);

/// A line on screen when a recording started mid-match: in the chat (0), the kill feed (1) or the
/// middle of the screen (2), with how long ago it came and, for the middle, how long it shows.
struct DemoLine {
    uint8_t list;
    uint32_t color; // red in the low byte
    float age;      // seconds before the recording started
    float duration; // the centre line's; 0 in the lists
    std::string text;
};
constexpr uint8_t DEMO_LINE_CENTER = 2;
/// A lines record: per line u8 list, u32 colour, f32 age, f32 duration, u8 length, the text (code
/// page 437, as the lists hold it); newest first within a list.
void demo_lines_encode(const std::vector<DemoLine>& lines, std::vector<uint8_t>* out);
/// False when a line runs past the payload, names no list or has an age or duration that is not a
/// number of seconds.
bool demo_lines_decode(std::span<const uint8_t> payload, std::vector<DemoLine>* lines);

/// A header for a recording starting now: magic, versions, the time; the caller fills the rest.
DemoHeader demo_header_new(int64_t start_time);
int64_t demo_header_start_time(const DemoHeader& h);

/// The header's bytes (DEMO_HEADER_SIZE of them).
void demo_header_encode(const DemoHeader& h, uint8_t out[DEMO_HEADER_SIZE]);

/// Appends one record to `out`.
void demo_record_encode(std::vector<uint8_t>* out, uint8_t kind, uint32_t time_ms, const void* payload,
                        size_t length);

/// One record as indexed: where its payload lies in the file's bytes.
struct DemoRecord {
    uint8_t kind;
    uint32_t time_ms;
    size_t offset; // of the payload
    uint32_t length;
};

/// A demo read into memory and checked through. `records` holds every record that can be played; when
/// the file goes bad after some of them, `problem` says where and why and playback stops there.
struct DemoFile {
    DemoHeader header;
    std::vector<uint8_t> bytes;
    std::vector<DemoRecord> records;
    uint32_t length_ms;  // time of the last playable record
    bool ended;          // the recording ended in order (an end record)
    std::string problem; // empty, or why the records stop before the end of the file
};

/// Reads and checks a demo from memory. False, with `error` saying why, when nothing of it can be
/// played: too short for a header, a wrong magic, a newer format, no record at all. Otherwise true;
/// a fault after the first records (a record cut short or longer than the file, time running
/// backwards, an unknown kind, a server message that does not decode, a map that does not inflate)
/// ends `records` there and is described in `problem`. Never reads outside `bytes`.
bool demo_parse(std::vector<uint8_t> bytes, DemoFile* out, std::string* error);

/// demo_parse of a file's contents; a file that cannot be read is an error too.
bool demo_load(const char* path, DemoFile* out, std::string* error);

/// Reads the header and the length (from the end record, or by walking the records) without checking
/// the messages or inflating the map: enough for a list of demos. False when the header is refused.
bool demo_peek(const char* path, DemoHeader* header, uint32_t* length_ms, bool* ended);

/// A record's payload.
inline std::span<const uint8_t> demo_payload(const DemoFile& demo, const DemoRecord& r) {
    return std::span<const uint8_t>(demo.bytes.data() + r.offset, r.length);
}

/// Whether a server message (id byte first) is one the client knows and whose payload holds its layout.
bool demo_message_decodes(std::span<const uint8_t> message);

/// "m:ss" (or "h:mm:ss") of a time in milliseconds.
void demo_format_time(uint32_t ms, char* out, size_t size);
