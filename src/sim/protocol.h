// SPDX-License-Identifier: GPL-3.0-or-later
// protocol.h -- every game message: its id, its record and its byte layout, for client and server alike
#pragma once

#include "gw_version.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

// A message is one ENet packet: the id byte, then the payload. Integers and floats are little-endian,
// positions and vectors are store coordinates, colours travel as blue, green, red.

// Every message id with the name the logs give it: its constant, its id byte, its name. Id 31 means one
// message to the server and another to the client; it is named by what the client receives.
// clang-format off
#define GW_PACKET_IDS(X) \
    X(PACKET_POSITION_DATA, 0, "PacketPositionData") \
    X(PACKET_ORIENTATION_DATA, 1, "PacketOrientationData") \
    X(PACKET_WORLD_UPDATE, 2, "PacketWorldUpdate") \
    X(PACKET_INPUT_DATA, 3, "PacketInputData") \
    X(PACKET_WEAPON_INPUT, 4, "PacketWeaponInput") \
    X(PACKET_HIT, 5, "PacketHit") \
    X(PACKET_GRENADE, 6, "PacketGrenade") \
    X(PACKET_SET_TOOL, 7, "PacketSetTool") \
    X(PACKET_SET_COLOR, 8, "PacketSetColor") \
    X(PACKET_EXISTING_PLAYER, 9, "PacketExistingPlayer") \
    X(PACKET_SHORT_PLAYER_DATA, 10, "PacketShortPlayerData") \
    X(PACKET_MOVE_OBJECT, 11, "PacketMoveObject") \
    X(PACKET_CREATE_PLAYER, 12, "PacketCreatePlayer") \
    X(PACKET_BLOCK_ACTION, 13, "PacketBlockAction") \
    X(PACKET_BLOCK_LINE, 14, "PacketBlockLine") \
    X(PACKET_STATE_DATA, 15, "PacketStateData") \
    X(PACKET_KILL_ACTION, 16, "PacketKillAction") \
    X(PACKET_CHAT_MESSAGE, 17, "PacketChatMessage") \
    X(PACKET_MAP_START, 18, "PacketMapStart") \
    X(PACKET_MAP_CHUNK, 19, "PacketMapChunk") \
    X(PACKET_PLAYER_LEFT, 20, "PacketPlayerLeft") \
    X(PACKET_TERRITORY_CAPTURE, 21, "PacketTerritoryCapture") \
    X(PACKET_PROGRESS_BAR, 22, "PacketProgressBar") \
    X(PACKET_INTEL_CAPTURE, 23, "PacketIntelCapture") \
    X(PACKET_INTEL_PICKUP, 24, "PacketIntelPickup") \
    X(PACKET_INTEL_DROP, 25, "PacketIntelDrop") \
    X(PACKET_RESTOCK, 26, "PacketRestock") \
    X(PACKET_FOG_COLOR, 27, "PacketFogColor") \
    X(PACKET_WEAPON_RELOAD, 28, "PacketWeaponReload") \
    X(PACKET_CHANGE_TEAM, 29, "PacketChangeTeam") \
    X(PACKET_CHANGE_WEAPON, 30, "PacketChangeWeapon") \
    X(PACKET_MAP_CACHED, 31, nullptr) /* client to server */ \
    X(PACKET_HANDSHAKE_INIT, 31, "PacketHandshakeInit") /* server to client: same id, other meaning */ \
    X(PACKET_HANDSHAKE_RETURN, 32, "PacketHandshakeReturn") \
    X(PACKET_VERSION_GET, 33, "PacketVersionGet") \
    X(PACKET_VERSION_SEND, 34, "PacketVersionSend") \
    X(PACKET_EXT_INFO, 60, "PacketExtInfo") \
    X(PACKET_PLAYER_PROPERTIES, 64, "PacketPlayerProperties")
// clang-format on

enum PacketId : uint8_t {
#define GW_PACKET_ID(constant, id, name) constant = id,
    GW_PACKET_IDS(GW_PACKET_ID)
#undef GW_PACKET_ID
};

/// Protocol versions a client offers in the connect data, in the order it tries them.
constexpr uint32_t PROTOCOL_VERSION_FIRST = 3;
constexpr uint32_t PROTOCOL_VERSION_SECOND = 4;

/// The largest message either side sends: a 255-character chat line with its NUL behind 3 header bytes
/// fits many times over; map chunks are sent by the server in pieces well below this.
constexpr size_t PACKET_SEND_BUFFER = 8192;

/// Result of decoding a received payload.
enum PacketStatus {
    PACKET_OK,      // the record is filled
    PACKET_SHORT,   // the payload ends inside the layout: drop the message with an error log
    PACKET_IGNORED, // a length or sub-type rule says the message changes nothing: drop it silently
};

/// Bounded little-endian reader over one payload. Reading past the end yields zeros and marks the
/// reader failed; it never touches a byte outside the payload.
struct PacketReader {
    std::span<const uint8_t> data;
    size_t pos = 0;
    bool failed = false;

    size_t remaining() const { return pos < data.size() ? data.size() - pos : 0; }
    bool take(void* out, size_t n) {
        if (failed || remaining() < n) {
            failed = true;
            memset(out, 0, n);
            return false;
        }
        memcpy(out, data.data() + pos, n);
        pos += n;
        return true;
    }
    void u8(uint8_t& v) { take(&v, 1); }
    void s8(int8_t& v) { take(&v, 1); }
    void u32(uint32_t& v) {
        uint8_t b[4];
        take(b, 4);
        v = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    }
    void s32(int32_t& v) {
        uint32_t u;
        u32(u);
        v = int32_t(u);
    }
    void f32(float& v) {
        uint32_t u;
        u32(u);
        memcpy(&v, &u, 4);
    }
    template <size_t N>
    void f32(float (&v)[N]) {
        for (float& f : v) f32(f);
    }
    template <size_t N>
    void s32(int32_t (&v)[N]) {
        for (int32_t& i : v) s32(i);
    }
    /// A field of exactly `n` characters, not necessarily terminated; `out` gets n characters and a NUL.
    template <size_t N>
    void fixed_text(char (&out)[N], size_t n) {
        static_assert(N > 0);
        char tmp[256] = {};
        if (n > sizeof tmp) n = sizeof tmp;
        take(tmp, n);
        size_t keep = n < N - 1 ? n : N - 1;
        memcpy(out, tmp, keep);
        out[keep] = 0;
    }
    /// Text up to the first NUL or the payload end, whichever comes first; cut to fit `out`.
    template <size_t N>
    void text(char (&out)[N]) {
        static_assert(N > 0);
        size_t n = 0;
        while (pos < data.size() && data[pos] != 0) {
            if (n < N - 1) out[n++] = char(data[pos]);
            pos++;
        }
        if (pos < data.size()) pos++; // the NUL
        out[n] = 0;
    }
    /// Everything left in the payload, as a view into it.
    void tail(std::span<const uint8_t>& out) {
        out = data.subspan(pos < data.size() ? pos : data.size());
        pos = data.size();
    }
};

/// Bounded little-endian writer into a caller's buffer; running out of room marks it failed.
struct PacketWriter {
    std::span<uint8_t> data;
    size_t pos = 0;
    bool failed = false;

    void put(const void* in, size_t n) {
        if (failed || data.size() - pos < n) {
            failed = true;
            return;
        }
        if (n) memcpy(data.data() + pos, in, n);
        pos += n;
    }
    void u8(const uint8_t& v) { put(&v, 1); }
    void s8(const int8_t& v) { put(&v, 1); }
    void u32(const uint32_t& v) {
        uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        put(b, 4);
    }
    void s32(const int32_t& v) { u32(uint32_t(v)); }
    void f32(const float& v) {
        uint32_t u;
        memcpy(&u, &v, 4);
        u32(u);
    }
    template <size_t N>
    void f32(const float (&v)[N]) {
        for (const float& f : v) f32(f);
    }
    template <size_t N>
    void s32(const int32_t (&v)[N]) {
        for (const int32_t& i : v) s32(i);
    }
    /// Exactly `n` characters of `in`, padded with NULs.
    template <size_t N>
    void fixed_text(const char (&in)[N], size_t n) {
        size_t len = strnlen(in, N);
        for (size_t i = 0; i < n; i++) {
            uint8_t c = i < len ? uint8_t(in[i]) : 0;
            put(&c, 1);
        }
    }
    /// The text with its terminating NUL.
    template <size_t N>
    void text(const char (&in)[N]) {
        put(in, strnlen(in, N - 1));
        u8(0);
    }
    /// The text without a terminator: it runs to the end of the message.
    template <size_t N>
    void text_unterminated(const char (&in)[N]) {
        put(in, strnlen(in, N - 1));
    }
    void tail(const std::span<const uint8_t>& in) { put(in.data(), in.size()); }
};

// Each record below lists its fields in wire order once, in `fields`; both the reader and the writer
// walk that list, so a layout cannot differ between encoding and decoding. Records with length rules
// have their own packet_decode overload in protocol.cpp.

/// 0, both ways: a position, store coordinates.
struct PacketPositionData {
    static constexpr uint8_t ID = PACKET_POSITION_DATA;
    float pos[3];
    template <class IO, class P>
    static void fields(IO& io, P& p) {
        io.f32(p.pos);
    }
};

/// 1, both ways: an orientation, a direction in store axes.
struct PacketOrientationData {
    static constexpr uint8_t ID = PACKET_ORIENTATION_DATA;
    float orientation[3];
    template <class IO, class P>
    static void fields(IO& io, P& p) {
        io.f32(p.orientation);
    }
};

/// One player in a PacketWorldUpdate.
struct WorldUpdateEntry {
    uint8_t player_id;
    float pos[3];         // store
    float orientation[3]; // store axes
};

/// 2, server to client: positions of many players. A positive multiple of 24 bytes means 24-byte entries
/// where entry i is player i (wins over 25 when both divide); else a positive multiple of 25 means
/// entries that start with the player id; any other length is ignored.
struct PacketWorldUpdate {
    static constexpr uint8_t ID = PACKET_WORLD_UPDATE;
    size_t entry_size;             // 24 or 25
    size_t count;                  // entries in `data`
    std::span<const uint8_t> data; // the payload
};
/// Entry `i` (< count) of a decoded world update. In the 24-byte form entries past 255 belong to no
/// player: their id is reported as 256 or more through `player_index`.
WorldUpdateEntry world_update_entry(const PacketWorldUpdate& p, size_t i, int* player_index);
/// Writes a world update of `count` entries in the 24-byte form when `by_slot` (entry i is player i,
/// player_id unused) or else in the 25-byte form. Returns the payload length or -1 when it does not fit.
long world_update_encode(const WorldUpdateEntry* entries, size_t count, bool by_slot, std::span<uint8_t> out);

/// 3, both ways: movement key bits.
struct PacketInputData {
    static constexpr uint8_t ID = PACKET_INPUT_DATA;
    uint8_t player_id;
    uint8_t keys;
    template <class IO, class P>
    static void fields(IO& io, P& p) {
        io.u8(p.player_id);
        io.u8(p.keys);
    }
};

/// 4, both ways: fire bits (0 primary, 1 secondary).
struct PacketWeaponInput {
    static constexpr uint8_t ID = PACKET_WEAPON_INPUT;
    uint8_t player_id;
    uint8_t fire;
    template <class IO, class P>
    static void fields(IO& io, P& p) {
        io.u8(p.player_id);
        io.u8(p.fire);
    }
};

constexpr uint8_t HIT_KIND_WEAPON = 1; // any other kind is other damage (fall)

/// 5, server to client: the local player's health changed. Bytes after the source y are not read.
struct PacketHit {
    static constexpr uint8_t ID = PACKET_HIT;
    uint8_t health;
    uint8_t kind;
    float source_x, source_y; // store
    template <class IO, class P>
    static void fields(IO& io, P& p) {
        io.u8(p.health);
        io.u8(p.kind);
        io.f32(p.source_x);
        io.f32(p.source_y);
    }
};

enum HitType : uint8_t { HIT_TORSO = 0, HIT_HEAD = 1, HIT_ARMS = 2, HIT_LEGS = 3, HIT_MELEE = 4 };

/// 5, client to server: the local player hit someone.
struct PacketHitReport {
    static constexpr uint8_t ID = PACKET_HIT;
    uint8_t victim_id;
    uint8_t hit_type;
    template <class IO, class P>
    static void fields(IO& io, P& p) {
        io.u8(p.victim_id);
        io.u8(p.hit_type);
    }
};

/// 6, both ways: a thrown grenade.
struct PacketGrenade {
    static constexpr uint8_t ID = PACKET_GRENADE;
    uint8_t player_id;
    float fuse;        // seconds until the explosion
    float pos[3];      // store
    float velocity[3]; // store axes, blocks per 1/32 s
    template <class IO, class P>
    static void fields(IO& io, P& p) {
        io.u8(p.player_id);
        io.f32(p.fuse);
        io.f32(p.pos);
        io.f32(p.velocity);
    }
};

/// 7, both ways: the held tool (0 spade, 1 block, 2 gun, 3 grenade).
struct PacketSetTool {
    static constexpr uint8_t ID = PACKET_SET_TOOL;
    uint8_t player_id;
    uint8_t tool;
    template <class IO, class P>
    static void fields(IO& io, P& p) {
        io.u8(p.player_id);
        io.u8(p.tool);
    }
};

/// 8, both ways: a player's block colour.
struct PacketSetColor {
    static constexpr uint8_t ID = PACKET_SET_COLOR;
    uint8_t player_id;
    uint8_t blue, green, red;
    template <class IO, class P>
    static void fields(IO& io, P& p) {
        io.u8(p.player_id);
        io.u8(p.blue);
        io.u8(p.green);
        io.u8(p.red);
    }
};

/// Longest player name a record keeps; longer names on the wire are cut.
constexpr size_t PACKET_NAME_SIZE = 32;

/// 9, both ways: a player already in the game (server to client) or the join request (client to server,
/// tool 2 and score 0).
struct PacketExistingPlayer {
    static constexpr uint8_t ID = PACKET_EXISTING_PLAYER;
    uint8_t player_id;
    int8_t team; // 0, 1, or -1 spectator
    uint8_t weapon;
    uint8_t tool;
    uint32_t score;
    uint8_t blue, green, red;
    char name[PACKET_NAME_SIZE];
    template <class IO, class P>
    static void fields(IO& io, P& p) {
        io.u8(p.player_id);
        io.s8(p.team);
        io.u8(p.weapon);
        io.u8(p.tool);
        io.u32(p.score);
        io.u8(p.blue);
        io.u8(p.green);
        io.u8(p.red);
        io.text(p.name);
    }
};

/// 10, server to client: not expected; any payload.
struct PacketShortPlayerData {
    static constexpr uint8_t ID = PACKET_SHORT_PLAYER_DATA;
    std::span<const uint8_t> data;
    template <class IO, class P>
    static void fields(IO& io, P& p) {
        io.tail(p.data);
    }
};

/// 11, server to client: an intel, base or territory moved.
struct PacketMoveObject {
    static constexpr uint8_t ID = PACKET_MOVE_OBJECT;
    uint8_t object_id;
    uint8_t team; // territory control only
    float pos[3]; // store
    template <class IO, class P>
    static void fields(IO& io, P& p) {
        io.u8(p.object_id);
        io.u8(p.team);
        io.f32(p.pos);
    }
};

/// 12, server to client: a player spawns.
struct PacketCreatePlayer {
    static constexpr uint8_t ID = PACKET_CREATE_PLAYER;
    uint8_t player_id;
    uint8_t weapon;
    int8_t team;
    float pos[3]; // store
    char name[PACKET_NAME_SIZE];
    template <class IO, class P>
    static void fields(IO& io, P& p) {
        io.u8(p.player_id);
        io.u8(p.weapon);
        io.s8(p.team);
        io.f32(p.pos);
        io.text(p.name);
    }
};

enum BlockActionKind : uint8_t {
    BLOCK_BUILD = 0,
    BLOCK_DESTROY = 1,
    BLOCK_DESTROY_COLUMN = 2, // the block and the blocks directly above and below it
    BLOCK_DESTROY_CUBE = 3,   // the 3 × 3 × 3 cube around the block (server to client only)
};

/// 13, both ways: one block built or destroyed.
struct PacketBlockAction {
    static constexpr uint8_t ID = PACKET_BLOCK_ACTION;
    uint8_t player_id; // whose colour a built block takes
    uint8_t action;
    int32_t pos[3]; // store cell
    template <class IO, class P>
    static void fields(IO& io, P& p) {
        io.u8(p.player_id);
        io.u8(p.action);
        io.s32(p.pos);
    }
};

/// 14, both ways: a line of blocks built.
struct PacketBlockLine {
    static constexpr uint8_t ID = PACKET_BLOCK_LINE;
    uint8_t player_id;
    int32_t start[3]; // store cells
    int32_t end[3];
    template <class IO, class P>
    static void fields(IO& io, P& p) {
        io.u8(p.player_id);
        io.s32(p.start);
        io.s32(p.end);
    }
};

enum ProtocolGameMode : uint8_t { PROTOCOL_MODE_CTF = 0, PROTOCOL_MODE_TC = 1 };

/// The capture-the-flag block of PacketStateData (52 bytes).
struct StateCtf {
    uint8_t team_0_score, team_1_score;
    uint8_t capture_limit;
    uint8_t intel_flags; // bit 0: team 0's intel is carried, bit 1: team 1's
    // Each intel is 12 bytes: the carrier's id in the first byte when carried, else its position.
    struct {
        uint8_t raw[12];
    } intel[2];
    float base[2][3]; // store
    template <class IO, class P>
    static void fields(IO& io, P& p) {
        io.u8(p.team_0_score);
        io.u8(p.team_1_score);
        io.u8(p.capture_limit);
        io.u8(p.intel_flags);
        for (auto& intel : p.intel)
            for (auto& b : intel.raw) io.u8(b);
        for (auto& base : p.base) io.f32(base);
    }
};
/// The carrier of intel `team` when it is carried.
inline uint8_t state_ctf_carrier(const StateCtf& ctf, int team) {
    return ctf.intel[team & 1].raw[0];
}
/// The ground position (store) of intel `team` when it is not carried.
void state_ctf_intel_pos(const StateCtf& ctf, int team, float out[3]);
/// Sets intel `team` as lying at `pos` (store) in an outgoing block.
void state_ctf_set_intel_pos(StateCtf* ctf, int team, const float pos[3]);

constexpr int TERRITORIES_MAX = 16;

/// The territory-control block of PacketStateData (209 bytes); all 16 slots are always present.
struct StateTc {
    uint8_t territory_count; // at most 16 are used
    struct {
        float pos[3]; // store
        int8_t team;
    } territories[TERRITORIES_MAX];
    template <class IO, class P>
    static void fields(IO& io, P& p) {
        io.u8(p.territory_count);
        for (auto& t : p.territories) {
            io.f32(t.pos);
            io.s8(t.team);
        }
    }
};

/// 15, server to client: sent once after the map; the game-mode block follows the mode byte (absent
/// for an unknown mode).
struct PacketStateData {
    static constexpr uint8_t ID = PACKET_STATE_DATA;
    uint8_t player_id; // the local player's id
    uint8_t fog_blue, fog_green, fog_red;
    uint8_t team_0_blue, team_0_green, team_0_red;
    uint8_t team_1_blue, team_1_green, team_1_red;
    char team_0_name[11]; // 10 bytes on the wire, NUL appended here
    char team_1_name[11];
    uint8_t gamemode;
    StateCtf ctf; // valid when gamemode is PROTOCOL_MODE_CTF
    StateTc tc;   // valid when gamemode is PROTOCOL_MODE_TC
    template <class IO, class P>
    static void fields(IO& io, P& p) {
        io.u8(p.player_id);
        io.u8(p.fog_blue);
        io.u8(p.fog_green);
        io.u8(p.fog_red);
        io.u8(p.team_0_blue);
        io.u8(p.team_0_green);
        io.u8(p.team_0_red);
        io.u8(p.team_1_blue);
        io.u8(p.team_1_green);
        io.u8(p.team_1_red);
        io.fixed_text(p.team_0_name, 10);
        io.fixed_text(p.team_1_name, 10);
        io.u8(p.gamemode);
        if (p.gamemode == PROTOCOL_MODE_CTF)
            StateCtf::fields(io, p.ctf);
        else if (p.gamemode == PROTOCOL_MODE_TC)
            StateTc::fields(io, p.tc);
    }
};

enum KillType : uint8_t {
    KILL_WEAPON = 0,
    KILL_HEADSHOT = 1,
    KILL_SPADE = 2,
    KILL_GRENADE = 3,
    KILL_FALL = 4,
    KILL_TEAM_CHANGE = 5,
    KILL_WEAPON_CHANGE = 6,
};

/// 16, server to client: a player died.
struct PacketKillAction {
    static constexpr uint8_t ID = PACKET_KILL_ACTION;
    uint8_t victim_id;
    uint8_t killer_id; // the victim itself for suicides and falls
    uint8_t kill_type;
    uint8_t respawn_time; // seconds
    template <class IO, class P>
    static void fields(IO& io, P& p) {
        io.u8(p.victim_id);
        io.u8(p.killer_id);
        io.u8(p.kill_type);
        io.u8(p.respawn_time);
    }
};

enum ChatType : uint8_t {
    CHAT_ALL = 0,
    CHAT_TEAM = 1,
    CHAT_SYSTEM = 2,
    CHAT_BIG_RED = 3,
    CHAT_BIG_WHITE = 4,
    CHAT_BIG_YELLOW = 5,
    CHAT_BIG_RED_BEEP = 6,
};
constexpr uint8_t CHAT_SERVER_ID = 255; // sender id of the server's own lines

/// 17, both ways: a chat line. Received text runs to the payload end or the first NUL; sent text
/// carries its NUL.
struct PacketChatMessage {
    static constexpr uint8_t ID = PACKET_CHAT_MESSAGE;
    uint8_t player_id;
    uint8_t chat_type;
    char text[256];
    template <class IO, class P>
    static void fields(IO& io, P& p) {
        io.u8(p.player_id);
        io.u8(p.chat_type);
        io.text(p.text);
    }
};

/// 18, server to client: a map download begins. A payload of exactly 4 bytes is the short form (size
/// only); any longer one is the extended form, whose missing trailing bytes read as zero.
struct PacketMapStart {
    static constexpr uint8_t ID = PACKET_MAP_START;
    uint32_t size; // compressed bytes to come
    bool extended;
    uint32_t checksum; // names the cache file; extended form only
    char name[64];     // extended form only
};

/// 19, server to client: the next piece of the zlib-compressed map.
struct PacketMapChunk {
    static constexpr uint8_t ID = PACKET_MAP_CHUNK;
    std::span<const uint8_t> data;
    template <class IO, class P>
    static void fields(IO& io, P& p) {
        io.tail(p.data);
    }
};

/// 20, server to client.
struct PacketPlayerLeft {
    static constexpr uint8_t ID = PACKET_PLAYER_LEFT;
    uint8_t player_id;
    template <class IO, class P>
    static void fields(IO& io, P& p) {
        io.u8(p.player_id);
    }
};

/// 21, server to client.
struct PacketTerritoryCapture {
    static constexpr uint8_t ID = PACKET_TERRITORY_CAPTURE;
    uint8_t territory;
    uint8_t winning; // non-zero: this capture wins the game
    int8_t team;
    template <class IO, class P>
    static void fields(IO& io, P& p) {
        io.u8(p.territory);
        io.u8(p.winning);
        io.s8(p.team);
    }
};

/// 22, server to client.
struct PacketProgressBar {
    static constexpr uint8_t ID = PACKET_PROGRESS_BAR;
    uint8_t territory;
    int8_t team;
    int8_t rate;    // progress change per second
    float progress; // 0..1 when sent
    template <class IO, class P>
    static void fields(IO& io, P& p) {
        io.u8(p.territory);
        io.s8(p.team);
        io.s8(p.rate);
        io.f32(p.progress);
    }
};

/// 23, server to client.
struct PacketIntelCapture {
    static constexpr uint8_t ID = PACKET_INTEL_CAPTURE;
    uint8_t player_id;
    uint8_t winning;
    template <class IO, class P>
    static void fields(IO& io, P& p) {
        io.u8(p.player_id);
        io.u8(p.winning);
    }
};

/// 24, server to client.
struct PacketIntelPickup {
    static constexpr uint8_t ID = PACKET_INTEL_PICKUP;
    uint8_t player_id;
    template <class IO, class P>
    static void fields(IO& io, P& p) {
        io.u8(p.player_id);
    }
};

/// 25, server to client.
struct PacketIntelDrop {
    static constexpr uint8_t ID = PACKET_INTEL_DROP;
    uint8_t player_id;
    float pos[3]; // store
    template <class IO, class P>
    static void fields(IO& io, P& p) {
        io.u8(p.player_id);
        io.f32(p.pos);
    }
};

/// 26, server to client: the payload is not read (servers usually send the player id).
struct PacketRestock {
    static constexpr uint8_t ID = PACKET_RESTOCK;
    std::span<const uint8_t> data;
    template <class IO, class P>
    static void fields(IO& io, P& p) {
        io.tail(p.data);
    }
};

/// 27, server to client.
struct PacketFogColor {
    static constexpr uint8_t ID = PACKET_FOG_COLOR;
    uint8_t unused;
    uint8_t blue, green, red;
    template <class IO, class P>
    static void fields(IO& io, P& p) {
        io.u8(p.unused);
        io.u8(p.blue);
        io.u8(p.green);
        io.u8(p.red);
    }
};

/// 28, both ways.
struct PacketWeaponReload {
    static constexpr uint8_t ID = PACKET_WEAPON_RELOAD;
    uint8_t player_id;
    uint8_t clip;
    uint8_t reserve;
    template <class IO, class P>
    static void fields(IO& io, P& p) {
        io.u8(p.player_id);
        io.u8(p.clip);
        io.u8(p.reserve);
    }
};

/// 29, client to server.
struct PacketChangeTeam {
    static constexpr uint8_t ID = PACKET_CHANGE_TEAM;
    uint8_t player_id;
    int8_t team;
    template <class IO, class P>
    static void fields(IO& io, P& p) {
        io.u8(p.player_id);
        io.s8(p.team);
    }
};

/// 30, both ways.
struct PacketChangeWeapon {
    static constexpr uint8_t ID = PACKET_CHANGE_WEAPON;
    uint8_t player_id;
    uint8_t weapon;
    template <class IO, class P>
    static void fields(IO& io, P& p) {
        io.u8(p.player_id);
        io.u8(p.weapon);
    }
};

/// 31, client to server: whether the announced map was found in the cache.
struct PacketMapCached {
    static constexpr uint8_t ID = PACKET_MAP_CACHED;
    uint8_t cached;
    template <class IO, class P>
    static void fields(IO& io, P& p) {
        io.u8(p.cached);
    }
};

/// 31, server to client: a challenge the client echoes in PacketHandshakeReturn.
struct PacketHandshakeInit {
    static constexpr uint8_t ID = PACKET_HANDSHAKE_INIT;
    std::span<const uint8_t> challenge;
    template <class IO, class P>
    static void fields(IO& io, P& p) {
        io.tail(p.challenge);
    }
};

/// 32, client to server: the challenge, byte for byte.
struct PacketHandshakeReturn {
    static constexpr uint8_t ID = PACKET_HANDSHAKE_RETURN;
    std::span<const uint8_t> challenge;
    template <class IO, class P>
    static void fields(IO& io, P& p) {
        io.tail(p.challenge);
    }
};

/// 33, server to client: asks for PacketVersionSend; no payload is read.
struct PacketVersionGet {
    static constexpr uint8_t ID = PACKET_VERSION_GET;
    template <class IO, class P>
    static void fields(IO&, P&) {}
};

/// 34, client to server: the client's identity. The text has no terminator.
struct PacketVersionSend {
    static constexpr uint8_t ID = PACKET_VERSION_SEND;
    uint8_t client;
    uint8_t major, minor, revision;
    char text[128];
    template <class IO, class P>
    static void fields(IO& io, P& p) {
        io.u8(p.client);
        io.u8(p.major);
        io.u8(p.minor);
        io.u8(p.revision);
        if constexpr (requires { io.text_unterminated(p.text); })
            io.text_unterminated(p.text);
        else
            io.text(p.text);
    }
};

/// Our client's identity in PacketVersionSend.
constexpr uint8_t VERSION_CLIENT_LETTER = 'g';
constexpr uint8_t VERSION_MAJOR = GW_VERSION_MAJOR, VERSION_MINOR = GW_VERSION_MINOR,
                  VERSION_REVISION = GW_VERSION_PATCH;
/// The version as people read it, "0.1.5", and as the version document and the title show it.
constexpr const char VERSION_TEXT[] = GW_VERSION_TEXT;
constexpr const char VERSION_TAG[] = "v" GW_VERSION_TEXT;
/// The system the client was built for, as the version text names it ("Linux" on Linux).
extern const char* const VERSION_SYSTEM;
/// Seven hex digits of the commit the client was built from; "0000000" from a tree without git.
extern const char* const VERSION_BUILD_ID;
/// Fills the client's PacketVersionSend: letter, the version numbers and "Gravelwing (<system>) " +
/// build id.
PacketVersionSend protocol_version_send();
/// What `--version` prints for `program`: "<program> 0.1.5 (commit <build id>)", without a line break.
std::string protocol_version_line(const char* program);

constexpr uint8_t EXTENSION_PACKETLESS_FIRST = 0xC0; // ids from here on carry no messages

/// 60, both ways: the extensions a side supports. A payload shorter than 1 + 2 × count is ignored.
struct PacketExtInfo {
    static constexpr uint8_t ID = PACKET_EXT_INFO;
    uint8_t count;
    struct {
        uint8_t id;
        uint8_t version;
    } entries[255];
};
/// The client's own answer: (0x00, 1), (0xC0, 1), (0xC1, 1), (0xC2, 1).
PacketExtInfo protocol_client_ext_info();

/// 64, server to client: read only when the payload is longer than 10 bytes and the sub-type is 0.
struct PacketPlayerProperties {
    static constexpr uint8_t ID = PACKET_PLAYER_PROPERTIES;
    uint8_t subtype;
    uint8_t player_id;
    uint8_t health;
    uint8_t blocks;
    uint8_t grenades;
    uint8_t clip;
    uint8_t reserve;
    uint32_t score;
    template <class IO, class P>
    static void fields(IO& io, P& p) {
        io.u8(p.subtype);
        io.u8(p.player_id);
        io.u8(p.health);
        io.u8(p.blocks);
        io.u8(p.grenades);
        io.u8(p.clip);
        io.u8(p.reserve);
        io.u32(p.score);
    }
};

/// Decodes a payload into a record by its field list. Bytes after the layout are ignored.
template <class P>
PacketStatus packet_decode(std::span<const uint8_t> payload, P* out) {
    *out = P{};
    PacketReader reader{payload};
    P::fields(reader, *out);
    return reader.failed ? PACKET_SHORT : PACKET_OK;
}

// The records whose length decides their form.
PacketStatus packet_decode(std::span<const uint8_t> payload, PacketWorldUpdate* out);
PacketStatus packet_decode(std::span<const uint8_t> payload, PacketMapStart* out);
PacketStatus packet_decode(std::span<const uint8_t> payload, PacketExtInfo* out);
PacketStatus packet_decode(std::span<const uint8_t> payload, PacketPlayerProperties* out);

/// Encodes a record's payload (without the id byte) into `out`. Returns its length, or -1 when it does
/// not fit.
template <class P>
long packet_encode(const P& packet, std::span<uint8_t> out) {
    PacketWriter writer{out};
    P::fields(writer, packet);
    return writer.failed ? -1 : long(writer.pos);
}

long packet_encode(const PacketMapStart& packet, std::span<uint8_t> out);
long packet_encode(const PacketExtInfo& packet, std::span<uint8_t> out);

/// Name of a message id as the tables call it ("PacketMapStart"), or null for an unused id. Id 31 is
/// named by its received meaning.
const char* packet_name(uint8_t id);
