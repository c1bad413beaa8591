// SPDX-License-Identifier: GPL-3.0-or-later
// demo_file.cpp -- the demo header and records: writing them, and reading a file back with every check
#include "demo/demo_file.h"

#include "core/file.h"
#include "net/network.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Bytes are combined one at a time, so neither the host's byte order nor the alignment of `p`
// matters. The casts come before the shifts because a top byte of 0x80 or more shifted as a plain
// int would reach the sign bit. 10 27 00 00 reads as 10000.
uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

template <class P>
bool decodes(std::span<const uint8_t> payload) {
    // The decoded packet is thrown away; just the verdict counts. PACKET_SHORT is the one result
    // that fails, so what packet_decode reports otherwise is accepted here.
    P packet;
    return packet_decode(payload, &packet) != PACKET_SHORT;
}

using DecodeCheck = bool (*)(std::span<const uint8_t>);

// Every id a server may send, with the layout its payload must hold; the others do not decode.
struct DecodeTable {
    // Indexed by the id byte itself, so 256 entries cover any value without a range check. Ids not
    // assigned below stay null, which demo_message_decodes treats as a refusal.
    DecodeCheck check[256] = {};
    DecodeTable() {
        check[PACKET_POSITION_DATA] = decodes<PacketPositionData>;
        check[PACKET_ORIENTATION_DATA] = decodes<PacketOrientationData>;
        check[PACKET_WORLD_UPDATE] = decodes<PacketWorldUpdate>;
        check[PACKET_INPUT_DATA] = decodes<PacketInputData>;
        check[PACKET_WEAPON_INPUT] = decodes<PacketWeaponInput>;
        check[PACKET_HIT] = decodes<PacketHit>;
        check[PACKET_GRENADE] = decodes<PacketGrenade>;
        check[PACKET_SET_TOOL] = decodes<PacketSetTool>;
        check[PACKET_SET_COLOR] = decodes<PacketSetColor>;
        check[PACKET_EXISTING_PLAYER] = decodes<PacketExistingPlayer>;
        check[PACKET_SHORT_PLAYER_DATA] = decodes<PacketShortPlayerData>;
        check[PACKET_MOVE_OBJECT] = decodes<PacketMoveObject>;
        check[PACKET_CREATE_PLAYER] = decodes<PacketCreatePlayer>;
        check[PACKET_BLOCK_ACTION] = decodes<PacketBlockAction>;
        check[PACKET_BLOCK_LINE] = decodes<PacketBlockLine>;
        check[PACKET_STATE_DATA] = decodes<PacketStateData>;
        check[PACKET_KILL_ACTION] = decodes<PacketKillAction>;
        check[PACKET_CHAT_MESSAGE] = decodes<PacketChatMessage>;
        check[PACKET_MAP_START] = decodes<PacketMapStart>;
        check[PACKET_MAP_CHUNK] = decodes<PacketMapChunk>;
        check[PACKET_PLAYER_LEFT] = decodes<PacketPlayerLeft>;
        check[PACKET_TERRITORY_CAPTURE] = decodes<PacketTerritoryCapture>;
        check[PACKET_PROGRESS_BAR] = decodes<PacketProgressBar>;
        check[PACKET_INTEL_CAPTURE] = decodes<PacketIntelCapture>;
        check[PACKET_INTEL_PICKUP] = decodes<PacketIntelPickup>;
        check[PACKET_INTEL_DROP] = decodes<PacketIntelDrop>;
        check[PACKET_RESTOCK] = decodes<PacketRestock>;
        check[PACKET_FOG_COLOR] = decodes<PacketFogColor>;
        check[PACKET_WEAPON_RELOAD] = decodes<PacketWeaponReload>;
        check[PACKET_CHANGE_WEAPON] = decodes<PacketChangeWeapon>;
        check[PACKET_HANDSHAKE_INIT] = decodes<PacketHandshakeInit>;
        check[PACKET_VERSION_GET] = decodes<PacketVersionGet>;
        check[PACKET_EXT_INFO] = decodes<PacketExtInfo>;
        check[PACKET_PLAYER_PROPERTIES] = decodes<PacketPlayerProperties>;
    }
};
// Filled by a constructor during static initialisation, so constructors of globals in other source
// files cannot count on it being ready.
const DecodeTable decode_table;

// The version is judged before the full header length, so a file of another format is refused for
// its version and not for a header of a different size. `h` may already be filled when the last
// check fails; use it after true.
bool header_read(std::span<const uint8_t> bytes, DemoHeader* h, std::string* error) {
    if (bytes.size() < sizeof DEMO_MAGIC || memcmp(bytes.data(), DEMO_MAGIC, sizeof DEMO_MAGIC) != 0) {
        *error = "not a demo file (wrong magic)";
        return false;
    }
    // The version occupies bytes 8 to 11, right after the magic, so 12 bytes are needed before it
    // can be read.
    if (bytes.size() < 12) {
        *error = "the file ends inside its header";
        return false;
    }
    uint32_t version = le32(bytes.data() + 8);
    if (version > DEMO_FORMAT_VERSION || version == 0) {
        char text[96];
        snprintf(text, sizeof text, "format version %u is newer than this client reads (%u)", version,
                 DEMO_FORMAT_VERSION);
        *error = text;
        return false;
    }
    if (bytes.size() < DEMO_HEADER_SIZE) {
        *error = "the file ends inside its header";
        return false;
    }
    // The reader sees the header's bytes alone, and the same DemoHeader::fields that wrote them
    // reads them back, which keeps both directions in one field order.
    PacketReader reader{bytes.first(DEMO_HEADER_SIZE)};
    DemoHeader::fields(reader, *h);
    if (h->header_size != DEMO_HEADER_SIZE) {
        *error = "the header's size is wrong";
        return false;
    }
    return true;
}

// A record's head at `pos`: false when fewer than its 9 bytes remain.
bool record_head(std::span<const uint8_t> bytes, size_t pos, DemoRecord* r) {
    // The subtraction is unsigned: `pos` must not be past the end, or it would wrap and let the
    // reads below run outside the bytes. The loop condition in demo_parse ensures this.
    if (bytes.size() - pos < DEMO_RECORD_HEAD) return false;
    r->kind = bytes[pos];
    r->time_ms = le32(bytes.data() + pos + 1);
    r->length = le32(bytes.data() + pos + 5);
    r->offset = pos + DEMO_RECORD_HEAD;
    return true;
}

// The largest time, 4294967295 ms, prints as 1193:02:47, which fits `time` easily; a long `what`
// is cut by snprintf rather than overrunning `text`.
std::string at(uint32_t ms, const char* what) {
    char time[24], text[160];
    demo_format_time(ms, time, sizeof time);
    snprintf(text, sizeof text, "the demo stops at %s: %s", time, what);
    return text;
}

} // namespace

// Value-initialised first, so the text fields, protocol version and map checksum are zero until
// the caller sets them.
DemoHeader demo_header_new(int64_t start_time) {
    DemoHeader h = {};
    memcpy(h.magic, DEMO_MAGIC, sizeof h.magic);
    h.format_version = DEMO_FORMAT_VERSION;
    h.header_size = DEMO_HEADER_SIZE;
    // The time goes through uint64_t so that the shift and the narrowing work on plain bits;
    // demo_header_start_time joins the halves again and gives back the same value, negative ones
    // included.
    h.start_time_low = uint32_t(uint64_t(start_time));
    h.start_time_high = uint32_t(uint64_t(start_time) >> 32);
    return h;
}

int64_t demo_header_start_time(const DemoHeader& h) {
    return int64_t(uint64_t(h.start_time_high) << 32 | h.start_time_low);
}

void demo_header_encode(const DemoHeader& h, uint8_t out[DEMO_HEADER_SIZE]) {
    PacketWriter writer{std::span<uint8_t>(out, DEMO_HEADER_SIZE)};
    DemoHeader::fields(writer, h);
}

// Adds to what `out` already holds, unlike the payload encoders below, which replace its contents.
// The length is stored in 32 bits and not checked here: the caller must stay within
// DEMO_RECORD_MAX, or demo_parse stops at the record. A time of 300 ms is stored as 2C 01 00 00,
// the order le32 reads.
void demo_record_encode(std::vector<uint8_t>* out, uint8_t kind, uint32_t time_ms, const void* payload,
                        size_t length) {
    uint8_t head[DEMO_RECORD_HEAD] = {kind,
                                      uint8_t(time_ms),
                                      uint8_t(time_ms >> 8),
                                      uint8_t(time_ms >> 16),
                                      uint8_t(time_ms >> 24),
                                      uint8_t(length),
                                      uint8_t(length >> 8),
                                      uint8_t(length >> 16),
                                      uint8_t(length >> 24)};
    out->insert(out->end(), head, head + sizeof head);
    const uint8_t* p = static_cast<const uint8_t*>(payload);
    // With length 0 the payload pointer is not used, so it may be null.
    if (length) out->insert(out->end(), p, p + length);
}

void demo_shot_encode(const WeaponShot& shot, std::vector<uint8_t>* out) {
    // The clamp keeps the loop inside `pellets`. The clamped count also sizes the buffer and is
    // the one written, so the decoder's length check agrees: one pellet gives 63 + 27 = 90 bytes.
    int count = std::min(int(shot.pellet_count), WEAPON_PELLETS_MAX);
    out->resize(DEMO_SHOT_HEAD + DEMO_SHOT_PELLET * size_t(count));
    PacketWriter w{std::span<uint8_t>(*out)};
    w.u8(shot.weapon);
    w.f32(shot.eye);
    w.f32(shot.velocity);
    w.f32(shot.gun_pos);
    w.f32(shot.gun_dir);
    w.f32(shot.orientation);
    w.s8(shot.mark);
    // Must remain the last byte of the head, because demo_shot_decode picks the count from there
    // before it reads anything else.
    w.u8(uint8_t(count));
    for (int i = 0; i < count; i++) {
        const WeaponShot::Pellet& p = shot.pellets[i];
        w.f32(p.dir);
        w.u8(p.hit.kind);
        for (int c : p.hit.cell) w.s32(int32_t(c));
        w.u8(p.hit.player);
        w.u8(p.hit.hit_type);
    }
}

bool demo_shot_decode(std::span<const uint8_t> payload, WeaponShot* shot) {
    *shot = WeaponShot{};
    if (payload.size() < DEMO_SHOT_HEAD) return false;
    uint8_t count = payload[DEMO_SHOT_HEAD - 1];
    // Both tests come before any pellet is read: the limit protects the fixed `pellets` array, and
    // the exact length rejects missing as well as surplus bytes.
    if (count > WEAPON_PELLETS_MAX || payload.size() != DEMO_SHOT_HEAD + DEMO_SHOT_PELLET * count)
        return false;
    PacketReader r{payload};
    r.u8(shot->weapon);
    r.f32(shot->eye);
    r.f32(shot->velocity);
    r.f32(shot->gun_pos);
    r.f32(shot->gun_dir);
    r.f32(shot->orientation);
    r.s8(shot->mark);
    r.u8(shot->pellet_count);
    for (int i = 0; i < count; i++) {
        WeaponShot::Pellet& p = shot->pellets[i];
        r.f32(p.dir);
        r.u8(p.hit.kind);
        for (int& c : p.hit.cell) {
            // The file stores 32 bits whatever the width of int, so the value is read into an
            // int32_t and then assigned.
            int32_t v;
            r.s32(v);
            c = v;
        }
        r.u8(p.hit.player);
        r.u8(p.hit.hit_type);
        if (p.hit.kind > RAYCAST_PLAYER) return false;
    }
    // The weapon is tested last, when `shot` is already filled, so a caller must not use `shot`
    // after false.
    return !r.failed && shot->weapon < WEAPON_COUNT;
}

void demo_bodies_encode(const DemoBodies& bodies, std::vector<uint8_t>* out) {
    // One byte for the respawn wait, then 26 a body: three bodies make 1 + 3 * 26 = 79 bytes. The
    // number of bodies is not stored; the decoder works it out from the length.
    out->resize(1 + DEMO_BODY_SIZE * bodies.bodies.size());
    PacketWriter w{std::span<uint8_t>(*out)};
    w.u8(bodies.respawn_seconds);
    for (const DemoBody& b : bodies.bodies) DemoBody::fields(w, b);
}

bool demo_bodies_decode(std::span<const uint8_t> payload, DemoBodies* bodies) {
    bodies->bodies.clear();
    // The empty test must come first, since size() - 1 would wrap on an empty payload. For 79
    // bytes, 78 divides evenly by 26 and gives three bodies; a payload of one byte is valid and
    // holds none.
    if (payload.empty() || (payload.size() - 1) % DEMO_BODY_SIZE != 0) return false;
    size_t count = (payload.size() - 1) / DEMO_BODY_SIZE;
    // Checked before the resize, so a large record cannot make the vector grow beyond the player
    // limit.
    if (count > PLAYERS_MAX) return false;
    PacketReader r{payload};
    r.u8(bodies->respawn_seconds);
    bodies->bodies.resize(count);
    for (DemoBody& b : bodies->bodies) DemoBody::fields(r, b);
    return !r.failed;
}

void demo_lines_encode(const std::vector<DemoLine>& lines, std::vector<uint8_t>* out) {
    size_t size = 0;
    // 14 is the fixed part of a line: 1 for the list, 4 each for colour, age and duration, and 1
    // for the text length. "Hello" takes 19 bytes. The cut to 255 must match the one in the
    // writing loop, or the buffer and its contents would differ in size.
    for (const DemoLine& l : lines) size += 14 + std::min(l.text.size(), size_t(255));
    out->resize(size);
    PacketWriter w{std::span<uint8_t>(*out)};
    for (const DemoLine& l : lines) {
        uint8_t length = uint8_t(std::min(l.text.size(), size_t(255)));
        w.u8(l.list);
        w.u32(l.color);
        w.f32(l.age);
        w.f32(l.duration);
        w.u8(length);
        w.put(l.text.data(), length);
    }
}

// There is no line count: lines are read until the payload is used up, so an empty payload is
// valid and gives no lines. The age and duration tests are written as negated ranges so that NaN,
// which fails every such comparison, is refused too. After false, `lines` may hold the lines
// before the bad one.
bool demo_lines_decode(std::span<const uint8_t> payload, std::vector<DemoLine>* lines) {
    lines->clear();
    PacketReader r{payload};
    while (r.remaining() > 0) {
        DemoLine l;
        uint8_t length = 0;
        r.u8(l.list);
        r.u32(l.color);
        r.f32(l.age);
        r.f32(l.duration);
        r.u8(length);
        if (r.failed || r.remaining() < length || l.list > DEMO_LINE_CENTER) return false;
        // A day is more than any line shows for.
        if (!(l.age >= 0 && l.age < 86400) || !(l.duration >= 0 && l.duration < 86400)) return false;
        // The text is copied straight from the payload at the reader's position, so that position
        // has to be moved past it by hand for the next line to start in the right place.
        l.text.assign(reinterpret_cast<const char*>(payload.data() + r.pos), length);
        r.pos += length;
        lines->push_back(std::move(l));
    }
    return true;
}

bool demo_message_decodes(std::span<const uint8_t> message) {
    // Protects the read of the id at message[0]. A message of just an id goes on with an empty
    // payload, and its layout decides.
    if (message.empty()) return false;
    DecodeCheck check = decode_table.check[message[0]];
    return check && check(message.subspan(1));
}

bool demo_parse(std::vector<uint8_t> bytes, DemoFile* out, std::string* error) {
    *out = DemoFile{};
    // The bytes move into `out` before the span is taken, because the record offsets refer to this
    // buffer and demo_payload reads from it later.
    out->bytes = std::move(bytes);
    std::span<const uint8_t> all(out->bytes);
    if (!header_read(all, &out->header, error)) return false;

    // The map of a download: from its start to the state data it must inflate, or nothing from its
    // start on can be shown.
    std::vector<uint8_t> map_data;
    // SIZE_MAX means no map is pending. Otherwise the records from this index on are provisional:
    // they are dropped again if the map turns out incomplete or does not inflate.
    size_t map_first = SIZE_MAX; // index of the record that started the download
    uint32_t last_time = 0;
    size_t pos = DEMO_HEADER_SIZE;
    while (pos < all.size()) {
        DemoRecord r;
        if (!record_head(all, pos, &r)) {
            out->problem = at(last_time, "the file is cut short");
            break;
        }
        // The remaining size is compared, not offset + length, so no sum can overflow. record_head
        // has made sure that the offset is within the file.
        if (r.length > DEMO_RECORD_MAX || r.length > all.size() - r.offset) {
            out->problem =
                at(last_time, r.length > DEMO_RECORD_MAX ? "a record is longer than any record"
                                                         : "a record is longer than the file (cut short)");
            break;
        }
        // Equal times are fine, since several records can share a millisecond; just a step back is
        // refused.
        if (r.time_ms < last_time) {
            out->problem = at(last_time, "the times run backwards");
            break;
        }
        std::span<const uint8_t> payload = all.subspan(r.offset, r.length);
        bool good = true;
        switch (r.kind) {
        case DEMO_SERVER:
        case DEMO_STATE:
            good = demo_message_decodes(payload);
            if (!good) {
                char what[80];
                snprintf(what, sizeof what, "a message from the server (id %i) does not decode",
                         payload.empty() ? -1 : int(payload[0]));
                out->problem = at(r.time_ms, what);
            }
            break;
        case DEMO_LOCAL:
            // Format 3 added four one-byte counters, hence 34 bytes against 30 for older files.
            // Whoever reads these records has to make the same distinction.
            good = r.length == (out->header.format_version >= 3 ? DEMO_LOCAL_SIZE : DEMO_LOCAL_SIZE_BEFORE_3);
            if (!good) out->problem = at(r.time_ms, "a record of the player's own state does not decode");
            break;
        case DEMO_SHOT: {
            WeaponShot shot;
            good = demo_shot_decode(payload, &shot);
            if (!good) out->problem = at(r.time_ms, "a record of the player's shot does not decode");
            break;
        }
        case DEMO_BODIES: {
            DemoBodies bodies;
            good = demo_bodies_decode(payload, &bodies);
            if (!good) out->problem = at(r.time_ms, "a record of the players' bodies does not decode");
            break;
        }
        case DEMO_LINES: {
            std::vector<DemoLine> lines;
            good = demo_lines_decode(payload, &lines);
            if (!good) out->problem = at(r.time_ms, "a record of the lines on screen does not decode");
            break;
        }
        case DEMO_SENT:
            good = r.length >= 1;
            if (!good) out->problem = at(r.time_ms, "an empty record of a sent message");
            break;
        case DEMO_VIEW:
            good = r.length == DEMO_VIEW_SIZE;
            if (!good) out->problem = at(r.time_ms, "a record of the player's view does not decode");
            break;
        case DEMO_MAP:
            break;
        case DEMO_END:
            // The end record is not added to `records`; it leaves its mark in `ended` and
            // `length_ms`, and its payload and anything after it are ignored.
            out->ended = true;
            out->length_ms = r.time_ms;
            break;
        default:
            good = false;
            out->problem = at(r.time_ms, "a record of an unknown kind");
            break;
        }
        if (!good) break;
        if (out->ended) {
            pos = all.size();
            break;
        }

        bool server = r.kind == DEMO_SERVER || r.kind == DEMO_STATE;
        // payload[0] exists here, because demo_message_decodes has already refused empty server
        // and state messages.
        uint8_t id = server ? payload[0] : 0;
        if (server && id == PACKET_MAP_START) {
            // A new map start discards chunks gathered so far, so a download that was abandoned
            // for another does not get mixed into the new map's data.
            map_data.clear();
            map_first = out->records.size();
        } else if (map_first != SIZE_MAX && server && id == PACKET_MAP_CHUNK) {
            // Skips the id byte, leaving the compressed data. A DEMO_MAP record has no id byte and
            // is appended whole.
            map_data.insert(map_data.end(), payload.begin() + 1, payload.end());
        } else if (map_first != SIZE_MAX && r.kind == DEMO_MAP) {
            map_data.insert(map_data.end(), payload.begin(), payload.end());
        } else if (map_first != SIZE_MAX && server && id == PACKET_STATE_DATA) {
            size_t size = 0;
            uint8_t* vxl = network_inflate(map_data, &size);
            if (!vxl) {
                // Cuts back to just before the map start, so playback keeps the matches before it.
                // `map_first` then equals the record count, which keeps the check after the loop
                // from treating this as a cut-off download.
                out->records.resize(map_first);
                out->problem =
                    at(out->records.empty() ? 0 : out->records.back().time_ms, "the map does not inflate");
                break;
            }
            // The inflated map served as a test; the buffer belongs to the caller and is released
            // at once.
            free(vxl);
            map_first = SIZE_MAX;
            map_data.clear();
        }
        out->records.push_back(r);
        last_time = r.time_ms;
        pos = r.offset + r.length;
    }
    // A download the file cuts off before its state data never shows its map.
    if (map_first != SIZE_MAX && map_first < out->records.size()) {
        // The problem is replaced only when none was noted, so a more exact reason found in the
        // loop, such as a message that does not decode, is kept.
        out->records.resize(map_first);
        if (out->problem.empty()) out->problem = at(last_time, "the file is cut short during the map");
    }
    // Without its end record the recording did not stop in order: a crash, a kill, or a cut copy.
    if (!out->ended && out->problem.empty()) out->problem = at(last_time, "the file is cut short");
    if (out->records.empty()) {
        *error = all.size() == DEMO_HEADER_SIZE || out->problem.empty() ? "the demo holds no records"
                                                                        : out->problem;
        return false;
    }
    // Without an end record the length is still 0 and becomes the last record's time. With an end
    // at 61000 ms and a last record at 60500 ms it stays 61000.
    if (out->length_ms < out->records.back().time_ms) out->length_ms = out->records.back().time_ms;
    return true;
}

bool demo_load(const char* path, DemoFile* out, std::string* error) {
    FILE* f = fopen(path, "rb");
    if (!f) {
        *error = std::string("cannot open ") + path + ": " + strerror(errno);
        return false;
    }
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
    // fread returns 0 at the end of the file and on an error alike; ferror tells them apart and
    // has to be asked before fclose.
    bool failed = ferror(f);
    fclose(f);
    if (failed) {
        *error = std::string("cannot read ") + path;
        return false;
    }
    return demo_parse(std::move(bytes), out, error);
}

bool demo_peek(const char* path, DemoHeader* header, uint32_t* length_ms, bool* ended) {
    FILE* f = fopen(path, "rb");
    if (!f) return false;
    uint8_t head[DEMO_HEADER_SIZE];
    size_t got = fread(head, 1, sizeof head, f);
    std::string error;
    // A short read is passed on as it is, since header_read checks the size itself. The length and
    // `ended` are set after this point, so they are untouched when the header is refused.
    if (!header_read(std::span<const uint8_t>(head, got), header, &error)) {
        fclose(f);
        return false;
    }
    *length_ms = 0;
    *ended = false;
    // A recording stopped in order ends with its end record: its time is the length.
    uint8_t tail[DEMO_RECORD_HEAD];
    // Reads the last 9 bytes as a record head: an end record with no payload is exactly that long,
    // which spares walking the whole file.
    if (fseek(f, -long(DEMO_RECORD_HEAD), SEEK_END) == 0 && fread(tail, 1, sizeof tail, f) == sizeof tail &&
        tail[0] == DEMO_END && le32(tail + 5) == 0) {
        *ended = true;
        *length_ms = le32(tail + 1);
        fclose(f);
        return true;
    }
    // Otherwise the record heads are walked, skipping the payloads.
    long pos = long(DEMO_HEADER_SIZE);
    for (;;) {
        uint8_t rec[DEMO_RECORD_HEAD];
        if (fseek(f, pos, SEEK_SET) != 0 || fread(rec, 1, sizeof rec, f) != sizeof rec) break;
        uint32_t time = le32(rec + 1), length = le32(rec + 5);
        // Uses demo_parse's limits on time and length but not its checks of kinds and contents, so
        // the length listed can be greater than what demo_parse finds playable.
        if (time < *length_ms || length > DEMO_RECORD_MAX) break;
        if (rec[0] == DEMO_END) {
            *ended = true;
            *length_ms = time;
            break;
        }
        // Seeking past the end of a file can succeed, so the payload's last byte is actually read
        // to prove the record is whole. A record at 216 with 100 bytes of payload ends at 324, and
        // the next begins at 325. A record cut short does not count towards the length.
        if (fseek(f, pos + long(DEMO_RECORD_HEAD + length) - 1, SEEK_SET) != 0 || fgetc(f) == EOF) break;
        *length_ms = time;
        pos += long(DEMO_RECORD_HEAD + length);
    }
    fclose(f);
    return true;
}

void demo_format_time(uint32_t ms, char* out, size_t size) {
    // Fractions of a second are dropped: 75400 ms gives 1:15, and 3725000 ms gives 1:02:05.
    uint32_t s = ms / 1000;
    if (s >= 3600)
        snprintf(out, size, "%u:%02u:%02u", s / 3600, s / 60 % 60, s % 60);
    else
        snprintf(out, size, "%u:%02u", s / 60, s % 60);
}
