// SPDX-License-Identifier: GPL-3.0-or-later
// protocol.cpp -- the messages whose length decides their form, and the fixed texts of the protocol
#include "sim/protocol.h"

#include "build_id.h"

#include <array>
#include <cstdio>

// Handles the messages whose payload length or sub-type needs a check beyond the shared field
// lists, and builds the client's version and extension records. Each decoder clears its record
// before judging the payload, so callers act on the returned status. A world update is read in two
// stages: packet_decode picks the entry size and keeps a view of the payload, then
// world_update_entry parses single entries from it, so the payload buffer must outlive the record.
PacketStatus packet_decode(std::span<const uint8_t> payload, PacketWorldUpdate* out) {
    *out = PacketWorldUpdate{};
    size_t n = payload.size();
    // 24 is tried first, so a length both divide (600 · k) is read as 24-byte entries.
    if (n > 0 && n % 24 == 0)
        out->entry_size = 24;
    else if (n > 0 && n % 25 == 0)
        out->entry_size = 25;
    else
        return PACKET_IGNORED;
    // Exact division: 1200 bytes give 50 entries of 24, 50 bytes give 2 entries of 25.
    out->count = n / out->entry_size;
    out->data = payload;
    return PACKET_OK;
}

WorldUpdateEntry world_update_entry(const PacketWorldUpdate& p, size_t i, int* player_index) {
    WorldUpdateEntry entry = {};
    // Past the end the caller gets a zeroed entry, whose id 0 looks like a real player; only the
    // index -1 tells them apart.
    if (i >= p.count) {
        if (player_index) *player_index = -1;
        return entry;
    }
    PacketReader reader{p.data.subspan(i * p.entry_size, p.entry_size)};
    int index = int(i);
    if (p.entry_size == 25) {
        reader.u8(entry.player_id);
        index = entry.player_id;
    } else {
        // The id wraps at 256: entry 300 gets player_id 44, while player_index still reports 300.
        entry.player_id = uint8_t(i);
    }
    reader.f32(entry.pos);
    reader.f32(entry.orientation);
    if (player_index) *player_index = index;
    return entry;
}

long world_update_encode(const WorldUpdateEntry* entries, size_t count, bool by_slot,
                         std::span<uint8_t> out) {
    PacketWriter writer{out};
    for (size_t i = 0; i < count; i++) {
        if (!by_slot) writer.u8(entries[i].player_id);
        writer.f32(entries[i].pos);
        writer.f32(entries[i].orientation);
    }
    // Once a write fails the writer drops all later ones, so one check after the loop is enough.
    return writer.failed ? -1 : long(writer.pos);
}

PacketStatus packet_decode(std::span<const uint8_t> payload, PacketMapStart* out) {
    *out = PacketMapStart{};
    PacketReader reader{payload};
    reader.u32(out->size);
    if (reader.failed) return PACKET_SHORT;
    out->extended = payload.size() != 4;
    if (!out->extended) return PACKET_OK;
    // Any length but 4 is the extended form; a server that stops early leaves zeros behind it.
    uint8_t checksum[4] = {};
    // Read byte by byte because a short u32 read would zero the whole value; with only 34 12
    // present the checksum becomes 0x1234.
    for (uint8_t& b : checksum) reader.u8(b);
    out->checksum = uint32_t(checksum[0]) | uint32_t(checksum[1]) << 8 | uint32_t(checksum[2]) << 16 |
                    uint32_t(checksum[3]) << 24;
    // A cut-off checksum is accepted. The reader then stands at the payload end, so the name comes
    // out empty.
    reader.failed = false;
    reader.text(out->name);
    return PACKET_OK;
}

long packet_encode(const PacketMapStart& packet, std::span<uint8_t> out) {
    PacketWriter writer{out};
    writer.u32(packet.size);
    // Even with an empty name the extended form takes 9 bytes, so it cannot be mistaken for the
    // 4-byte short form.
    if (packet.extended) {
        writer.u32(packet.checksum);
        writer.text(packet.name);
    }
    return writer.failed ? -1 : long(writer.pos);
}

PacketStatus packet_decode(std::span<const uint8_t> payload, PacketExtInfo* out) {
    *out = PacketExtInfo{};
    if (payload.empty()) return PACKET_IGNORED;
    out->count = payload[0];
    // A count of 4 needs at least 9 bytes. On rejection the count stays set while the entries are
    // zero.
    if (payload.size() < 1 + 2 * size_t(out->count)) return PACKET_IGNORED;
    for (int i = 0; i < out->count; i++) {
        out->entries[i].id = payload[1 + 2 * i];
        out->entries[i].version = payload[2 + 2 * i];
    }
    return PACKET_OK;
}

long packet_encode(const PacketExtInfo& packet, std::span<uint8_t> out) {
    PacketWriter writer{out};
    writer.u8(packet.count);
    for (int i = 0; i < packet.count; i++) {
        writer.u8(packet.entries[i].id);
        writer.u8(packet.entries[i].version);
    }
    return writer.failed ? -1 : long(writer.pos);
}

PacketStatus packet_decode(std::span<const uint8_t> payload, PacketPlayerProperties* out) {
    *out = PacketPlayerProperties{};
    // The layout takes 11 bytes, seven single bytes and a u32, so a payload passing this test
    // holds all of it.
    if (payload.size() <= 10 || payload[0] != 0) return PACKET_IGNORED;
    PacketReader reader{payload};
    PacketPlayerProperties::fields(reader, *out);
    return reader.failed ? PACKET_SHORT : PACKET_OK;
}

void state_ctf_intel_pos(const StateCtf& ctf, int team, float out[3]) {
    PacketReader reader{std::span<const uint8_t>(ctf.intel[team & 1].raw)};
    for (int i = 0; i < 3; i++) reader.f32(out[i]);
}

// Overwrites all 12 bytes, including the carrier id in the first; intel_flags is left to the
// caller.
void state_ctf_set_intel_pos(StateCtf* ctf, int team, const float pos[3]) {
    PacketWriter writer{std::span<uint8_t>(ctf->intel[team & 1].raw)};
    for (int i = 0; i < 3; i++) writer.f32(pos[i]);
}

const char* const VERSION_SYSTEM = GW_BUILD_SYSTEM;
const char* const VERSION_BUILD_ID = GW_BUILD_ID;

PacketVersionSend protocol_version_send() {
    PacketVersionSend p = {};
    p.client = VERSION_CLIENT_LETTER;
    p.major = VERSION_MAJOR;
    p.minor = VERSION_MINOR;
    p.revision = VERSION_REVISION;
    // snprintf cuts the text to 127 characters and always terminates it, which the encoder relies
    // on to find its length.
    snprintf(p.text, sizeof p.text, "Gravelwing (%s) %s", VERSION_SYSTEM, VERSION_BUILD_ID);
    return p;
}

std::string protocol_version_line(const char* program) {
    char line[128];
    snprintf(line, sizeof line, "%s %i.%i.%i (commit %s)", program, VERSION_MAJOR, VERSION_MINOR,
             VERSION_REVISION, VERSION_BUILD_ID);
    return line;
}

PacketExtInfo protocol_client_ext_info() {
    PacketExtInfo p = {};
    const uint8_t ids[] = {0x00, 0xC0, 0xC1, 0xC2};
    p.count = 4;
    for (int i = 0; i < 4; i++) {
        p.entries[i].id = ids[i];
        p.entries[i].version = 1;
    }
    return p;
}

namespace {

constexpr std::array<const char*, 256> packet_names() {
    std::array<const char*, 256> names{};
// Skipping null names lets the two entries for id 31 share a slot without the unnamed one clearing
// the other.
#define GW_PACKET_NAME(constant, id, name)                                                                   \
    if (name) names[id] = name;
    GW_PACKET_IDS(GW_PACKET_NAME)
#undef GW_PACKET_NAME
    return names;
}
constexpr std::array<const char*, 256> PACKET_NAMES = packet_names();

} // namespace

const char* packet_name(uint8_t id) {
    // A uint8_t cannot exceed the table's 256 slots, so no range check is needed.
    return PACKET_NAMES[id];
}
