// packet_fuzz.cpp -- arbitrary message sequences through the received-id table, with the world and game up
#include "core/log.h"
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
    static bool ready = [] {
        log_level = LOG_FATAL;
        chunk_table_init();
        voxelmap_create(&map, MAP_WIDTH, MAP_HEIGHT, MAP_DEPTH, nullptr, 0);
        packet_handlers_init();
        network_events_install();
        // No window here: a clock that advances a frame per call stands in for it.
        network_hooks.clock = [] {
            static float t = 0;
            return t += 1.0f / 60;
        };
        return true;
    }();
    (void)ready;
    game_reset_players();
    network_connection = NetworkConnection{}; // not connected: handlers run, nothing is sent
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
