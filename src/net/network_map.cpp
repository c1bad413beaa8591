// SPDX-License-Identifier: GPL-3.0-or-later
// network_map.cpp -- the map download: map start, chunks, the cache and the inflate into the world
#include "net/network.h"
#include "net/network_events.h"

#include "core/background.h"
#include "core/file.h"
#include "core/log.h"
#include "world/map.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

MapTransfer map_transfer = {};

namespace {

// No 512 × 512 × 64 VXL map comes near this; a stream that inflates beyond it is treated as corrupt
// rather than retried in 1 MiB steps without end.
constexpr size_t MAP_INFLATED_MAX = 128 * MAP_BUFFER_STEP;

// Server text goes into one log line: control characters would split or garble it.
void log_safe_text(const char* format, const char* text) {
    char clean[64];
    size_t n = 0;
    for (; text[n] && n < sizeof clean - 1; n++) clean[n] = (unsigned char)text[n] < 32 ? '?' : text[n];
    clean[n] = 0;
    log_info(format, clean);
}

void release_compressed() {
    free(map_transfer.compressed_map);
    map_transfer.compressed_map = nullptr;
    map_transfer.compressed_map_capacity = 0;
    map_transfer.compressed_map_size = 0;
}

} // namespace

void network_cache_path(uint32_t checksum, char* out, size_t size) {
    snprintf(out, size, "cache/%02X%02X%02X%02X.vxl", checksum & 0xFF, checksum >> 8 & 0xFF,
             checksum >> 16 & 0xFF, checksum >> 24 & 0xFF);
}

void network_on_map_start(std::span<const uint8_t> payload) {
    PacketMapStart p;
    if (!packet_read(payload, &p)) return;
    release_compressed();
    map_transfer = MapTransfer{};
    map_transfer.compressed_map = static_cast<uint8_t*>(malloc(MAP_BUFFER_STEP));
    if (!map_transfer.compressed_map) log_alloc_failure(__func__, __LINE__);
    map_transfer.compressed_map_capacity = MAP_BUFFER_STEP;
    map_transfer.map_loading = true;
    map_transfer.map_expected_size = p.size;
    network_connection.logged_in = false;

    if (p.extended) {
        log_safe_text("map name: %s", p.name);
        log_info("map crc32: 0x%08X", p.checksum);
        // The file name comes from the checksum's digits only, never from the server's map name.
        char path[32];
        network_cache_path(p.checksum, path, sizeof path);
        log_info("%s", path);
        map_transfer.map_announced = true;
        map_transfer.map_checksum = p.checksum;
        size_t length = 0;
        if (char* data = file_try_load(path, &length)) {
            // A damaged or foreign file under that name is downloaded again rather than played.
            if (uint32_t(libdeflate_crc32(0, data, length)) == p.checksum) {
                map_transfer.map_cached = true;
                map_replace(data, length);
            } else {
                log_warn("%s does not match its checksum: downloading the map", path);
                free(data);
            }
        }
        network_send_packet(PacketMapCached{uint8_t(map_transfer.map_cached ? 1 : 0)});
    }
    network_game_reset();
}

void network_on_map_chunk(std::span<const uint8_t> payload) {
    MapTransfer& t = map_transfer;
    // Pieces outside a download, or beyond any real map's size, would only grow the buffer without end.
    if (!t.map_loading) return;
    size_t needed = t.compressed_map_size + payload.size();
    if (needed > MAP_INFLATED_MAX) {
        log_error("Map data beyond %zu bytes, piece dropped", MAP_INFLATED_MAX);
        return;
    }
    if (needed > t.compressed_map_capacity) {
        // One 1 MiB step covers every ordinary piece; a larger piece takes as many steps as it needs.
        size_t capacity = t.compressed_map_capacity;
        while (capacity < needed) capacity += MAP_BUFFER_STEP;
        uint8_t* grown = static_cast<uint8_t*>(realloc(t.compressed_map, capacity));
        if (!grown) log_alloc_failure(__func__, __LINE__);
        t.compressed_map = grown;
        t.compressed_map_capacity = capacity;
    }
    if (!payload.empty()) memcpy(t.compressed_map + t.compressed_map_size, payload.data(), payload.size());
    t.compressed_map_size = needed;
}

bool network_cache_store(uint32_t checksum, const uint8_t* vxl, size_t size) {
    if (size > MAP_CACHE_LIMIT) return false;
    struct Entry {
        std::string path;
        time_t mtime;
        off_t size;
    };
    std::vector<Entry> entries;
    off_t total = 0;
    if (DIR* dir = opendir("cache")) {
        while (dirent* e = readdir(dir)) {
            std::string name = e->d_name;
            if (name.size() < 5 || name.compare(name.size() - 4, 4, ".vxl") != 0) continue;
            std::string path = "cache/" + name;
            struct stat st;
            if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
            entries.push_back({path, st.st_mtime, st.st_size});
            total += st.st_size;
        }
        closedir(dir);
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.mtime < b.mtime; });
    for (const Entry& e : entries) {
        if (total + off_t(size) <= off_t(MAP_CACHE_LIMIT)) break;
        if (unlink(e.path.c_str()) == 0) {
            total -= e.size;
            log_info("Removed %s from the map cache", e.path.c_str());
        }
    }
    char path[32];
    network_cache_path(checksum, path, sizeof path);
    FileError why;
    if (!file_write(path, vxl, size, &why)) {
        log_warn("Could not keep the map in %s: %s", path, why.text);
        return false;
    }
    log_info("Map kept in %s", path);
    return true;
}

void network_cache_later(uint32_t checksum, uint8_t* vxl, size_t size) {
    background_run([=] {
        if (uint32_t(libdeflate_crc32(0, vxl, size)) == checksum)
            network_cache_store(checksum, vxl, size);
        else
            log_info("The map does not match its announced checksum; not cached");
        free(vxl);
    });
}

size_t network_inflate_estimate(size_t compressed_size) {
    // Maps compress to a fifth to a tenth of their VXL size: 12 times is one call for real maps, and a
    // rarer stream needs O(log n) more.
    size_t estimate = compressed_size > MAP_INFLATED_MAX / 12 ? MAP_INFLATED_MAX : compressed_size * 12;
    return estimate < MAP_BUFFER_STEP ? MAP_BUFFER_STEP : estimate;
}

uint8_t* network_inflate(std::span<const uint8_t> compressed, size_t* out_size) {
    libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
    if (!decompressor) log_alloc_failure(__func__, __LINE__);
    size_t capacity = network_inflate_estimate(compressed.size());
    uint8_t* out = static_cast<uint8_t*>(malloc(capacity));
    if (!out) log_alloc_failure(__func__, __LINE__);
    for (;;) {
        size_t actual = 0;
        libdeflate_result result = libdeflate_zlib_decompress(decompressor, compressed.data(),
                                                              compressed.size(), out, capacity, &actual);
        if (result == LIBDEFLATE_SUCCESS) {
            libdeflate_free_decompressor(decompressor);
            *out_size = actual;
            return out;
        }
        if (result != LIBDEFLATE_INSUFFICIENT_SPACE || capacity >= MAP_INFLATED_MAX) break;
        // Geometric growth: a stream of n bytes costs O(log n) attempts, never O(n / step).
        capacity = capacity > MAP_INFLATED_MAX / 2 ? MAP_INFLATED_MAX : capacity * 2;
        free(out); // nothing of a failed attempt is kept, so no copy
        out = static_cast<uint8_t*>(malloc(capacity));
        if (!out) log_alloc_failure(__func__, __LINE__);
    }
    free(out);
    libdeflate_free_decompressor(decompressor);
    *out_size = 0;
    return nullptr;
}

void network_map_finish() {
    MapTransfer& t = map_transfer;
    log_info("map data was %i bytes", int(t.compressed_map_size));
    t.map_loading = false;
    if (!t.map_cached) {
        size_t size = 0;
        uint8_t* map =
            network_inflate(std::span<const uint8_t>(t.compressed_map, t.compressed_map_size), &size);
        // A corrupt download keeps the map the player already has; a good one is kept for the next visit,
        // checked and written on the background thread, which then frees the bytes.
        if (map) map_load(map, size);
        if (map && t.map_announced)
            network_cache_later(t.map_checksum, map, size);
        else
            free(map);
    }
    release_compressed();
}
