// SPDX-License-Identifier: GPL-3.0-or-later
// packet_fuzz.cpp -- arbitrary message sequences through the received-id table, with the world and game up
#include "core/log.h"
#include "fuzz_client.h"
#include "game/player.h"
#include "net/network.h"
#include "net/network_events.h"
#include "render/chunk.h"
#include "world/map.h"

#include <cstddef>
#include <cstdint>

// Input: records of one id byte, a 16-bit little-endian payload length and that many bytes (cut at the
// input's end), so a run can cover a whole download (map start, chunks, state data) and not only one
// message.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_client_start();
    size_t pos = 0;
    while (pos < size) {
        uint8_t id = data[pos++];
        size_t length = 0;
        if (pos + 2 <= size)
            length = size_t(data[pos]) | size_t(data[pos + 1]) << 8, pos += 2;
        else
            pos = size;
        if (length > size - pos) length = size - pos;
        network_dispatch(id, std::span<const uint8_t>(data + pos, length));
        pos += length;
    }
    // A download left open by the input is closed so buffers do not pile up between runs.
    if (map_transfer.compressed_map) network_map_finish();
    return 0;
}
