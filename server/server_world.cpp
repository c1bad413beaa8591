// SPDX-License-Identifier: GPL-3.0-or-later
// server_world.cpp -- the map the server owns: loading, block changes and the compressed snapshot
#include "server.h"

#include "core/data_dir.h"
#include "core/file.h"
#include "core/log.h"
#include "world/map.h"
#include "world/terrain.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <iterator>
#include <libdeflate.h>
#include <queue>
#include <string>
#include <unistd.h>
#include <unordered_set>
#include <vector>

/// The server's own map store (never the client's global map) and the snapshot made from it.
struct ServerWorld {
    VoxelMap map;
    bool dirty;      // changed since the snapshot was made
    double built_at; // server clock of the last snapshot, however many joins it served
    MapSnapshot snapshot;
    uint32_t serial; // loads and reloads so far
    // Columns x0, y0, x1, y1 in which blocks changed since the bots last took the changes: a few
    // boxes, so that digs at both ends of the map do not make the whole map look changed.
    int changed[8][4];
    int changed_count;
    std::vector<uint32_t> spawns[2]; // each team's spawn points: x | y << 9 | z << 18 (store)
};

namespace {

constexpr int W = int(MAP_WIDTH), H = int(MAP_HEIGHT), D = int(MAP_DEPTH);
// Where the default map is looked for: the build folder holds the resources, the source tree too.
const char* const MAP_FOLDERS[] = {"maps", "resources/maps"};
constexpr uint32_t DEFAULT_SEED = 1;
constexpr int COMPRESSION_LEVEL = 6; // once per map change; higher levels gain little and stall joins
// Compressing the map takes tens of milliseconds: while it keeps changing, joins share one snapshot a
// second instead of each making its own.
constexpr double SNAPSHOT_INTERVAL = 1.0;

bool inside(int32_t x, int32_t y, int32_t z) {
    return server_world_inside(x, y, z);
}

// Widens the box of changed columns around one cell's column.
void touch(ServerWorld* world, int x, int y) {
    constexpr int NEAR = 16; // columns: a change this close to a box widens it
    int n = world->changed_count, chosen = -1;
    for (int i = 0; i < n && chosen < 0; i++) {
        const int* b = world->changed[i];
        if (x >= b[0] - NEAR && x <= b[2] + NEAR && y >= b[1] - NEAR && y <= b[3] + NEAR) chosen = i;
    }
    if (chosen < 0 && n < int(std::size(world->changed))) {
        int* b = world->changed[world->changed_count++];
        b[0] = b[2] = x;
        b[1] = b[3] = y;
        return;
    }
    int* b = world->changed[chosen < 0 ? n - 1 : chosen];
    b[0] = std::min(b[0], x), b[1] = std::min(b[1], y);
    b[2] = std::max(b[2], x), b[3] = std::max(b[3], y);
}

// Store colour word (blue low) of a red, green, blue triple.
uint32_t store_color(const uint8_t rgb[3]) {
    return uint32_t(rgb[2]) | uint32_t(rgb[1]) << 8 | uint32_t(rgb[0]) << 16;
}

// The alphabetically first .vxl file of the first folder that has one; an installed server also
// looks in the game data it was installed with.
bool find_default_map(char* out, size_t size) {
    std::vector<std::string> folders(std::begin(MAP_FOLDERS), std::end(MAP_FOLDERS));
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string installed = n > 0 ? data_dir_installed_resources(std::string(exe, size_t(n))) : "";
    if (!installed.empty()) folders.push_back(installed + "/maps");
    for (const std::string& name_of_folder : folders) {
        const char* folder = name_of_folder.c_str();
        DIR* dir = opendir(folder);
        if (!dir) continue;
        std::vector<std::string> names;
        while (dirent* entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".vxl") == 0) names.push_back(name);
        }
        closedir(dir);
        if (names.empty()) continue;
        std::sort(names.begin(), names.end());
        snprintf(out, size, "%s/%s", folder, names[0].c_str());
        return true;
    }
    return false;
}

// The file's base name without ".vxl", as clients show it.
void map_name_of(const char* path, char* out, size_t size) {
    const char* base = strrchr(path, '/');
    base = base ? base + 1 : path;
    size_t length = strlen(base);
    if (length > 4 && strcmp(base + length - 4, ".vxl") == 0) length -= 4;
    if (length >= size) length = size - 1;
    memcpy(out, base, length);
    out[length] = 0;
}

// West (blue) base column of the known maps; the east base mirrors it. Maps of other origins get the
// river layout, which the generator also uses for --seed.
int west_base_x(const char* map_name) {
    return strcmp(map_name, "islands") == 0 ? 104 : 72;
}

// Open ground: the column is solid from its surface down to the bottom (no room, cave or bridge under
// it, so no roof, upper floor or tree top), above the water, and so are the columns two around it, each
// within a block of its height, so that a player put there stands in the open on level ground with
// room to turn, not against a wall.
bool open_ground(const VoxelMap* map, int x, int y, int* surface_out) {
    constexpr int ROOM = 2;
    auto surface = [map](int cx, int cy) {
        for (int z = 0; z < D; z++)
            if (voxelmap_is_solid(map, cx, cy, z)) return z;
        return D - 1;
    };
    auto solid_below = [map](int cx, int cy, int top) {
        for (int z = top; z < D; z++)
            if (!voxelmap_is_solid(map, cx, cy, z)) return false;
        return true;
    };
    if (x < ROOM || y < ROOM || x >= W - ROOM || y >= H - ROOM) return false;
    int top = surface(x, y);
    if (top >= D - 1 || !solid_below(x, y, top)) return false;
    for (int dy = -ROOM; dy <= ROOM; dy++)
        for (int dx = -ROOM; dx <= ROOM; dx++) {
            int other = surface(x + dx, y + dy);
            if (std::abs(other - top) > 1 || other >= D - 1 || !solid_below(x + dx, y + dy, other))
                return false;
        }
    *surface_out = top;
    return true;
}

// Each team's spawn area: its own side of the map, 48 to 112 columns from its intel. Not beside the
// intel, so that whoever has just taken it does not meet the fresh lives of its team there at once, and
// near enough for them to be back within a quarter of a minute. Only open ground counts.
void find_spawns(ServerWorld* world, const Objectives& o) {
    constexpr int NEAR = 48, FAR = 112, MIDDLE = 32; // MIDDLE: columns kept clear of the middle line
    for (int team = 0; team < 2; team++) {
        std::vector<uint32_t>& list = world->spawns[team];
        list.clear();
        int ix = int(o.intel_home[team][0]), iy = int(o.intel_home[team][1]);
        int toward = ix < W / 2 ? 1 : -1;
        for (int y = std::max(0, iy - FAR); y <= std::min(H - 1, iy + FAR); y++)
            for (int x = std::max(0, ix - FAR); x <= std::min(W - 1, ix + FAR); x++) {
                int dx = x - ix, dy = y - iy, z;
                if (dx * dx + dy * dy < NEAR * NEAR || dx * dx + dy * dy > FAR * FAR) continue;
                if ((x - W / 2) * toward > -MIDDLE) continue;
                if (open_ground(&world->map, x, y, &z))
                    list.push_back(uint32_t(x) | uint32_t(y) << 9 | uint32_t(z) << 18);
            }
        if (list.empty())
            log_warn("No open ground for %s spawns near (%d, %d): players start at the base",
                     team == 0 ? "the first team's" : "the second team's", ix, iy);
    }
}

void place_objectives(Server* server) {
    Objectives* o = &server->objectives;
    *o = Objectives{};
    // Base and intel stand on the pad of each team's walled yard (21 x 21 columns around the base's
    // centre); an object on a block has that block's z.
    for (int team = 0; team < 2; team++) {
        int x = team == 0 ? west_base_x(server->map_name) : W - west_base_x(server->map_name);
        const int y_of[2] = {250, 262}; // base, intel
        float* spots[2] = {o->base[team], o->intel[team]};
        for (int i = 0; i < 2; i++) {
            spots[i][0] = float(x) + 0.5f;
            spots[i][1] = float(y_of[i]) + 0.5f;
            spots[i][2] = float(server_world_surface(server, x, y_of[i]));
        }
        memcpy(o->intel_home[team], o->intel[team], sizeof o->intel_home[team]);
    }
    // Seven territories on the middle row: three for each team, a neutral one between.
    o->territory_count = 7;
    for (int i = 0; i < o->territory_count; i++) {
        int x = 64 + i * 64, y = 256;
        o->territory[i][0] = float(x) + 0.5f;
        o->territory[i][1] = float(y) + 0.5f;
        o->territory[i][2] = float(server_world_surface(server, x, y));
        o->territory_owner[i] = int8_t(i < 3 ? 0 : i > 3 ? 1 : 2);
    }
    find_spawns(server->world, *o);
}

// Clients drop structures that lost their hold on the ground after every removal; the server's map
// does the same so that newcomers download what everyone else sees. A block holds when a chain of
// face neighbours (not across the map's edges) reaches one of the two bottom layers.
void drop_floating(ServerWorld* world, int x, int y, int z) {
    VoxelMap* map = &world->map;
    if (z > D - 3 || !voxelmap_is_solid(map, x, y, z)) return;
    auto key = [](int cx, int cy, int cz) { return uint32_t(cz) << 24 | uint32_t(cy) << 12 | uint32_t(cx); };
    // Lowest cells first, so a supported block finds the ground quickly.
    std::priority_queue<uint32_t> frontier;
    std::unordered_set<uint32_t> visited;
    frontier.push(key(x, y, z));
    visited.insert(key(x, y, z));
    while (!frontier.empty()) {
        uint32_t cell = frontier.top();
        frontier.pop();
        int cx = int(cell & 0xFFF), cy = int(cell >> 12 & 0xFFF), cz = int(cell >> 24);
        if (cz >= D - 2) return; // supported
        const int step[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 0, -1}, {0, 0, 1}, {0, 1, 0}, {0, -1, 0}};
        for (const int* d : step) {
            int nx = cx + d[0], ny = cy + d[1], nz = cz + d[2];
            if (nx < 0 || nx >= W || ny < 0 || ny >= H || nz < 0 || nz >= D) continue;
            if (!voxelmap_is_solid(map, nx, ny, nz) || !visited.insert(key(nx, ny, nz)).second) continue;
            frontier.push(key(nx, ny, nz));
        }
    }
    for (uint32_t cell : visited) {
        voxelmap_remove(map, int(cell & 0xFFF), int(cell >> 12 & 0xFFF), int(cell >> 24));
        touch(world, int(cell & 0xFFF), int(cell >> 12 & 0xFFF));
    }
    log_debug("Dropped %zu floating blocks next to (%d, %d, %d)", visited.size(), x, y, z);
}

// The neighbours a removal at (x, y, z) may have left hanging.
void drop_floating_around(ServerWorld* world, int x, int y, int z) {
    if (x + 1 < W) drop_floating(world, x + 1, y, z);
    if (x > 0) drop_floating(world, x - 1, y, z);
    if (y + 1 < H) drop_floating(world, x, y + 1, z);
    if (y > 0) drop_floating(world, x, y - 1, z);
    if (z + 1 < D) drop_floating(world, x, y, z + 1);
    if (z > 0) drop_floating(world, x, y, z - 1);
}

} // namespace

namespace {

// Reads the map the options name into `out` (created here only on success) and names it.
bool read_map(Server* server, VoxelMap* out) {
    const ServerOptions& options = server->options;
    char path[sizeof options.map_path];
    bool from_file = !options.seeded;
    if (from_file && options.map_path[0]) {
        snprintf(path, sizeof path, "%s", options.map_path);
    } else if (from_file && !find_default_map(path, sizeof path)) {
        log_warn("No map in maps/, resources/maps/ or the installed game data; generating one from seed %u",
                 DEFAULT_SEED);
        from_file = false;
    }

    int complete;
    if (from_file) {
        size_t length = 0;
        char* data = file_try_load(path, &length);
        if (!data) {
            log_error("Cannot read the map '%s'", path);
            return false;
        }
        complete = voxelmap_create(out, MAP_WIDTH, MAP_HEIGHT, MAP_DEPTH, data, length);
        free(data);
        map_name_of(path, server->map_name, sizeof server->map_name);
        log_info("Map '%s' loaded from %s (%zu bytes)", server->map_name, path, length);
    } else {
        uint32_t seed = options.seeded ? options.seed : DEFAULT_SEED;
        complete = voxelmap_create(out, MAP_WIDTH, MAP_HEIGHT, MAP_DEPTH, nullptr, 0);
        terrain_generate(out, seed, MAP_STYLE_RIVER);
        snprintf(server->map_name, sizeof server->map_name, "generated-%u", seed);
        log_info("Map '%s' generated", server->map_name);
    }
    if (!complete) {
        // A client would play what was read; a server should not hand such a map to everyone.
        log_error("The map '%s' ends early or holds impossible spans", server->map_name);
        voxelmap_free(out);
        return false;
    }
    return true;
}

} // namespace

bool server_world_load(Server* server) {
    server->world = new ServerWorld();
    server->world->dirty = true;
    server->world->serial = 1;
    if (!read_map(server, &server->world->map)) return false;
    place_objectives(server);
    server_modes_reset(server);
    server_world_snapshot(server); // ready before the first client asks
    return true;
}

bool server_world_reload(Server* server) {
    VoxelMap fresh;
    if (!read_map(server, &fresh)) return false; // the round goes on on the map as it is
    voxelmap_free(&server->world->map);
    server->world->map = fresh;
    server->world->dirty = true;
    server->world->serial++;
    server->world->changed_count = 0;
    place_objectives(server);
    server_world_snapshot(server);
    return true;
}

const VoxelMap* server_world_map(Server* server) {
    return &server->world->map;
}

uint32_t server_world_serial(Server* server) {
    return server->world->serial;
}

bool server_world_take_change(Server* server, int box[4]) {
    ServerWorld* world = server->world;
    if (world->changed_count == 0) return false;
    memcpy(box, world->changed[--world->changed_count], sizeof world->changed[0]);
    return true;
}

const MapSnapshot* server_world_snapshot_ready(Server* server, double now) {
    ServerWorld* world = server->world;
    if (world->dirty && now - world->built_at < SNAPSHOT_INTERVAL) return nullptr;
    return server_world_snapshot(server);
}

const MapSnapshot* server_world_snapshot(Server* server) {
    ServerWorld* world = server->world;
    if (!world->dirty) return &world->snapshot;
    world->built_at = server_time();

    std::vector<uint8_t> vxl;
    VxlWriter writer;
    vxl_writer_begin(&writer, &world->map);
    uint8_t piece[VXL_PIECE_SIZE];
    while (size_t n = vxl_writer_read(&writer, piece)) vxl.insert(vxl.end(), piece, piece + n);
    vxl_writer_end(&writer);

    libdeflate_compressor* compressor = libdeflate_alloc_compressor(COMPRESSION_LEVEL);
    if (!compressor) log_alloc_failure(__func__, __LINE__);
    size_t bound = libdeflate_zlib_compress_bound(compressor, vxl.size());
    free(world->snapshot.data);
    world->snapshot.data = static_cast<uint8_t*>(gw_malloc(bound));
    world->snapshot.size =
        libdeflate_zlib_compress(compressor, vxl.data(), vxl.size(), world->snapshot.data, bound);
    libdeflate_free_compressor(compressor);
    world->snapshot.crc = uint32_t(libdeflate_crc32(0, vxl.data(), vxl.size()));
    world->dirty = false;
    log_debug("Map snapshot: %zu VXL bytes, %zu compressed", vxl.size(), world->snapshot.size);
    return &world->snapshot;
}

// The same rules the client applies to the echo, so that both maps stay equal. Only a cell that really
// changes makes the snapshot stale: digging air or building the colour that is there costs joins nothing.
bool server_world_block_action(Server* server, uint8_t action, int32_t x, int32_t y, int32_t z,
                               const uint8_t color[3]) {
    if (!inside(x, y, z)) return false;
    ServerWorld* world = server->world;
    VoxelMap* map = &world->map;
    // A grenade's cube reaches one column further each way.
    touch(world, x - (action == 3), y - (action == 3));
    touch(world, x + (action == 3), y + (action == 3));
    auto remove = [&](int32_t cx, int32_t cy, int32_t cz) {
        if (!voxelmap_is_solid(map, cx, cy, cz)) return false;
        voxelmap_remove(map, cx, cy, cz);
        world->dirty = true;
        return true;
    };
    switch (action) {
    case 0:
        if (!voxelmap_is_solid(map, x, y, z) || voxelmap_get_color(map, x, y, z) != store_color(color)) {
            voxelmap_set(map, x, y, z, store_color(color));
            world->dirty = true;
        }
        break;
    case 1:
        if (z < D - 1 && remove(x, y, z)) // the bottom layer never breaks
            drop_floating_around(world, x, y, z);
        break;
    case 2:
        for (int32_t cz = z + 1; cz >= z - 1; cz--)
            if (cz >= 0 && cz <= D - 3 && remove(x, y, cz)) // only cells at least two above the bottom
                drop_floating_around(world, x, y, cz);
        break;
    case 3: {
        // The whole cube goes first, then whatever it left hanging, as the clients do it.
        bool any = false;
        for (int32_t cz = z - 1; cz <= z + 1; cz++)
            for (int32_t cy = y - 1; cy <= y + 1; cy++)
                for (int32_t cx = x - 1; cx <= x + 1; cx++)
                    if (inside(cx, cy, cz) && cz <= D - 3) any |= remove(cx, cy, cz);
        if (any)
            for (int32_t cz = z - 1; cz <= z + 1; cz++)
                for (int32_t cy = y - 1; cy <= y + 1; cy++)
                    for (int32_t cx = x - 1; cx <= x + 1; cx++)
                        if (inside(cx, cy, cz) && cz <= D - 3) drop_floating_around(world, cx, cy, cz);
        break;
    }
    }
    return true;
}

bool server_world_block_line(Server* server, const int32_t start[3], const int32_t end[3],
                             const uint8_t color[3]) {
    if (!inside(start[0], start[1], start[2]) || !inside(end[0], end[1], end[2])) return false;
    ServerWorld* world = server->world;
    uint32_t c = store_color(color);
    touch(world, std::min(start[0], end[0]), std::min(start[1], end[1]));
    touch(world, std::max(start[0], end[0]), std::max(start[1], end[1]));
    if (start[0] == end[0] && start[1] == end[1] && start[2] == end[2]) {
        if (!voxelmap_is_solid(&world->map, start[0], start[1], start[2]) ||
            voxelmap_get_color(&world->map, start[0], start[1], start[2]) != c) {
            voxelmap_set(&world->map, start[0], start[1], start[2], c);
            world->dirty = true;
        }
    } else {
        int a[3] = {start[0], start[1], start[2]}, b[3] = {end[0], end[1], end[2]};
        int cells[64][3];
        // Last to first, and only into air, as the client fills it.
        for (int i = map_block_line(a, b, cells) - 1; i >= 0; i--)
            if (!voxelmap_is_solid(&world->map, cells[i][0], cells[i][1], cells[i][2])) {
                voxelmap_set(&world->map, cells[i][0], cells[i][1], cells[i][2], c);
                world->dirty = true;
            }
    }
    return true;
}

bool server_world_inside(int32_t x, int32_t y, int32_t z) {
    return x >= 0 && x < W && y >= 0 && y < H && z >= 0 && z < D;
}

bool server_world_solid(Server* server, int x, int y, int z) {
    return inside(x, y, z) && voxelmap_is_solid(&server->world->map, x, y, z);
}

int server_world_spawn_count(Server* server, int team) {
    return team == 0 || team == 1 ? int(server->world->spawns[team].size()) : 0;
}

void server_world_spawn_point(Server* server, int team, int index, float out[3]) {
    const std::vector<uint32_t>& list = server->world->spawns[team & 1];
    if (list.empty()) {
        memcpy(out, server->objectives.base[team & 1], 3 * sizeof(float));
        return;
    }
    uint32_t packed = list[size_t(index) % list.size()];
    out[0] = float(packed & 511) + 0.5f;
    out[1] = float(packed >> 9 & 511) + 0.5f;
    out[2] = float(packed >> 18);
}

int server_world_surface(Server* server, int x, int y) {
    for (int z = 0; z < D; z++)
        if (voxelmap_is_solid(&server->world->map, x, y, z)) return z;
    return D - 1;
}

void server_world_free(Server* server) {
    if (!server->world) return;
    voxelmap_free(&server->world->map);
    free(server->world->snapshot.data);
    delete server->world;
    server->world = nullptr;
}
