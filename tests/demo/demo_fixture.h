// SPDX-License-Identifier: GPL-3.0-or-later
// demo_fixture.h -- small demo files built in memory: a header, a map download, a few game messages
#pragma once

#include "demo/demo_file.h"
#include "sim/protocol.h"
#include "world/map.h"

#include <libdeflate.h>

#include <cstring>
#include <vector>

/// The bytes of one message, id first.
template <class P>
std::vector<uint8_t> demo_message(const P& p) {
    std::vector<uint8_t> out(PACKET_SEND_BUFFER + 1);
    long n = packet_encode(p, std::span<uint8_t>(out.data() + 1, PACKET_SEND_BUFFER));
    out[0] = P::ID;
    out.resize(size_t(n) + 1);
    return out;
}

/// zlib of the VXL bytes of a map with nothing but its floor.
inline std::vector<uint8_t> demo_flat_map_zlib() {
    VoxelMap m;
    voxelmap_create(&m, MAP_WIDTH, MAP_HEIGHT, MAP_DEPTH, nullptr, 0);
    std::vector<uint8_t> vxl = voxelmap_write_bytes(&m);
    voxelmap_free(&m);
    libdeflate_compressor* c = libdeflate_alloc_compressor(6);
    std::vector<uint8_t> out(libdeflate_zlib_compress_bound(c, vxl.size()));
    out.resize(libdeflate_zlib_compress(c, vxl.data(), vxl.size(), out.data(), out.size()));
    libdeflate_free_compressor(c);
    return out;
}

/// A demo under construction: records appended in order.
struct DemoBuilder {
    std::vector<uint8_t> bytes;
    DemoBuilder() {
        DemoHeader h = demo_header_new(1767225600);
        snprintf(h.client_version, sizeof h.client_version, "Gravelwing 0.1.5");
        snprintf(h.server_address, sizeof h.server_address, "oru://127.0.0.1:32887");
        snprintf(h.server_name, sizeof h.server_name, "Practice");
        snprintf(h.map_name, sizeof h.map_name, "flat");
        h.protocol_version = 3;
        bytes.resize(DEMO_HEADER_SIZE);
        demo_header_encode(h, bytes.data());
    }
    DemoBuilder& add(uint8_t kind, uint32_t ms, const std::vector<uint8_t>& payload) {
        demo_record_encode(&bytes, kind, ms, payload.data(), payload.size());
        return *this;
    }
    template <class P>
    DemoBuilder& server(uint32_t ms, const P& p) {
        return add(DEMO_SERVER, ms, demo_message(p));
    }
    /// Map start, the map in two chunks, the state data (capture the flag, local id 0).
    DemoBuilder& download(uint32_t ms, const std::vector<uint8_t>& zlib) {
        PacketMapStart start = {};
        start.size = uint32_t(zlib.size());
        server(ms, start);
        size_t half = zlib.size() / 2;
        std::vector<uint8_t> a = {PACKET_MAP_CHUNK}, b = {PACKET_MAP_CHUNK};
        a.insert(a.end(), zlib.begin(), zlib.begin() + long(half));
        b.insert(b.end(), zlib.begin() + long(half), zlib.end());
        add(DEMO_SERVER, ms, a).add(DEMO_SERVER, ms + 1, b);
        PacketStateData s = {};
        s.fog_red = s.fog_green = s.fog_blue = 128;
        snprintf(s.team_0_name, sizeof s.team_0_name, "Blue");
        snprintf(s.team_1_name, sizeof s.team_1_name, "Green");
        s.gamemode = PROTOCOL_MODE_CTF;
        s.ctf.capture_limit = 10;
        return server(ms + 2, s);
    }
    DemoBuilder& end(uint32_t ms) { return add(DEMO_END, ms, {}); }
};
