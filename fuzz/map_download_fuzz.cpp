// SPDX-License-Identifier: GPL-3.0-or-later
// map_download_fuzz.cpp -- arbitrary zlib data as a downloaded map: inflate, then the VXL read
#include "core/log.h"
#include "fuzz_client.h"
#include "game/player.h"
#include "net/network.h"
#include "net/network_events.h"
#include "render/chunk.h"
#include "world/map.h"

#include <libdeflate.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// Input: one mode byte, then the map. With bit 0 clear the rest is the compressed map as the server
// sent it (almost every mutation fails the stream's checksum, which is the inflate's error path); with
// bit 0 set the rest is VXL that this harness compresses first, so mutations reach the VXL read behind
// a good stream. The data arrives in pieces of up to 4 KiB, as a server sends it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t input_size) {
    if (input_size == 0) return 0;
    const uint8_t* data = input + 1;
    size_t size = input_size - 1;
    std::vector<uint8_t> compressed;
    if (input[0] & 1) {
        static libdeflate_compressor* compressor = libdeflate_alloc_compressor(1);
        compressed.resize(libdeflate_zlib_compress_bound(compressor, size));
        compressed.resize(
            libdeflate_zlib_compress(compressor, data, size, compressed.data(), compressed.size()));
        data = compressed.data();
        size = compressed.size();
    }
    fuzz_client_start();
    uint8_t start[4] = {uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16), uint8_t(size >> 24)};
    network_dispatch(PACKET_MAP_START, std::span<const uint8_t>(start));
    for (size_t pos = 0; pos < size; pos += 4096) {
        size_t n = size - pos < 4096 ? size - pos : 4096;
        network_dispatch(PACKET_MAP_CHUNK, std::span<const uint8_t>(data + pos, n));
    }
    network_map_finish();
    return 0;
}
