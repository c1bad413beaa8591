// server_world.cpp -- the map the server owns: loading, block changes and the compressed snapshot
#include "server.h"

#include "core/log.h"

#include <cstdlib>
#include <cstring>
#include <libdeflate.h>
#include <vector>

// PROVISIONAL storage until the map store lands: a solid bitmap, every solid cell coloured alike.
struct ServerWorld {
    std::vector<uint8_t> solid; // x + 512 * (y + 512 * z)
    bool dirty;
    MapSnapshot snapshot;
};

namespace {

constexpr int W = 512, H = 512, D = 64;

bool solid_at(const ServerWorld* w, int x, int y, int z) {
    return w->solid[size_t(x) + W * (size_t(y) + H * size_t(z))] != 0;
}
void set_at(ServerWorld* w, int x, int y, int z, bool s) {
    w->solid[size_t(x) + W * (size_t(y) + H * size_t(z))] = s;
}

void put32(std::vector<uint8_t>* out, uint32_t v) {
    for (int i = 0; i < 4; i++) out->push_back(uint8_t(v >> (8 * i)));
}

std::vector<uint8_t> write_vxl(const ServerWorld* w) {
    std::vector<uint8_t> out;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            int pos = 0;
            while (true) {
                int s = pos;
                while (s < D && !solid_at(w, x, y, s)) s++;
                if (s == D) {
                    out.insert(out.end(), {0, 64, 63, uint8_t(pos)});
                    break;
                }
                int e = s;
                while (e < D && solid_at(w, x, y, e)) e++;
                bool last = e == D;
                out.insert(out.end(),
                           {uint8_t(last ? 0 : 1 + e - s), uint8_t(s), uint8_t(e - 1), uint8_t(pos)});
                for (int z = s; z < e; z++) put32(&out, 0x7F3C8A3C);
                if (last) break;
                pos = e;
            }
        }
    return out;
}

void place_objectives(Server* server) {
    Objectives* o = &server->objectives;
    for (int team = 0; team < 2; team++) {
        int x = team == 0 ? 80 : 432, y = 256;
        float z = float(server_world_surface(server, x, y)) - 1.0f;
        o->base[team][0] = float(x) + 0.5f;
        o->base[team][1] = float(y) + 0.5f;
        o->base[team][2] = z;
        int ix = team == 0 ? 96 : 416;
        o->intel[team][0] = float(ix) + 0.5f;
        o->intel[team][1] = float(y) + 0.5f;
        o->intel[team][2] = float(server_world_surface(server, ix, y)) - 1.0f;
    }
    // Seven territories on the line between the bases: three per team and a neutral one in the middle.
    o->territory_count = 7;
    for (int i = 0; i < 16; i++) {
        int x = i < 7 ? 64 + i * 64 : 0, y = 256;
        o->territory[i][0] = float(x) + 0.5f;
        o->territory[i][1] = float(y) + 0.5f;
        o->territory[i][2] = i < 7 ? float(server_world_surface(server, x, y)) - 1.0f : 0.0f;
        o->territory_owner[i] = int8_t(i < 3 ? 0 : i > 3 && i < 7 ? 1 : 2);
    }
}

} // namespace

bool server_world_load(Server* server) {
    ServerWorld* w = new ServerWorld();
    w->solid.assign(size_t(W) * H * D, 0);
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++)
            for (int z = 50; z < D; z++) set_at(w, x, y, z, true);
    w->dirty = true;
    server->world = w;
    strcpy(server->map_name, "flat");
    place_objectives(server);
    return true;
}

const MapSnapshot* server_world_snapshot(Server* server) {
    ServerWorld* w = server->world;
    if (!w->dirty) return &w->snapshot;
    std::vector<uint8_t> vxl = write_vxl(w);
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(6);
    if (!compressor) log_alloc_failure(__func__, __LINE__);
    size_t bound = libdeflate_zlib_compress_bound(compressor, vxl.size());
    free(w->snapshot.data);
    w->snapshot.data = static_cast<uint8_t*>(gw_malloc(bound));
    w->snapshot.size = libdeflate_zlib_compress(compressor, vxl.data(), vxl.size(), w->snapshot.data, bound);
    libdeflate_free_compressor(compressor);
    w->snapshot.crc = libdeflate_crc32(0, vxl.data(), vxl.size());
    w->dirty = false;
    log_debug("Map snapshot: %zu VXL bytes, %zu compressed", vxl.size(), w->snapshot.size);
    return &w->snapshot;
}

bool server_world_block_action(Server* server, uint8_t action, int32_t x, int32_t y, int32_t z,
                               const uint8_t*) {
    if (x < 0 || x >= W || y < 0 || y >= H || z < 0 || z >= D) return false;
    ServerWorld* w = server->world;
    if (action == 0) set_at(w, x, y, z, true);
    if (action == 1 && z < 63) set_at(w, x, y, z, false);
    if (action == 2)
        for (int c = z - 1; c <= z + 1; c++)
            if (c >= 0 && c <= 61) set_at(w, x, y, c, false);
    w->dirty = true;
    return true;
}

bool server_world_block_line(Server* server, const int32_t start[3], const int32_t end[3], const uint8_t*) {
    for (const int32_t* p : {start, end})
        if (p[0] < 0 || p[0] >= W || p[1] < 0 || p[1] >= H || p[2] < 0 || p[2] >= D) return false;
    set_at(server->world, start[0], start[1], start[2], true);
    set_at(server->world, end[0], end[1], end[2], true);
    server->world->dirty = true;
    return true;
}

int server_world_surface(Server* server, int x, int y) {
    for (int z = 0; z < D; z++)
        if (solid_at(server->world, x, y, z)) return z;
    return 63;
}

void server_world_free(Server* server) {
    if (!server->world) return;
    free(server->world->snapshot.data);
    delete server->world;
    server->world = nullptr;
}
