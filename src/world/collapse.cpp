// SPDX-License-Identifier: GPL-3.0-or-later
// collapse.cpp -- the floating-structure search on its worker, and the falling pieces' flight
#include "world/collapse.h"

#include "core/log.h"
#include "world/map.h"

#include <cglm/cglm.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <thread>

CollapseHooks collapse_hooks;
Channel<CollapseJob>& collapse_jobs = *new Channel<CollapseJob>();
Channel<FallingStructure>& falling_new = *new Channel<FallingStructure>();
LockedArray<FallingStructure> falling_structures;

namespace {

constexpr int SIDE = int(MAP_WIDTH), TOP = int(MAP_DEPTH) - 1;

// World cell → store cell: a read-locked solid test, sides wrapped (the map's own rule).
bool world_solid(int x, int height, int z) {
    return map_is_solid(x, z, TOP - height);
}

uint32_t world_color(int x, int height, int z) {
    uint32_t c = map_get_color(x, z, TOP - height); // blue low
    return (c >> 16 & 0xFF) | (c & 0xFF00) | (c & 0xFF) << 16;
}

// Lowest height first. A new cell rises only past strictly greater heights; after a removal the last
// cell sinks from the top only below strictly smaller children (the left one on equality).
struct Frontier {
    uint32_t* keys = nullptr;
    int count = 0, capacity = 0;

    static int height(uint32_t key) { return int(key & 0xFF); }

    void push(uint32_t key) {
        if (count == capacity) {
            capacity = capacity ? capacity * 2 : 256;
            keys = static_cast<uint32_t*>(gw_realloc(keys, sizeof(uint32_t) * size_t(capacity)));
        }
        int i = count++;
        while (i > 0) {
            int parent = (i - 1) / 2;
            if (height(keys[parent]) <= height(key)) break;
            keys[i] = keys[parent];
            i = parent;
        }
        keys[i] = key;
    }

    uint32_t pop() {
        uint32_t top = keys[0], last = keys[--count];
        int i = 0;
        for (;;) {
            int child = 2 * i + 1;
            if (child >= count) break;
            if (child + 1 < count && height(keys[child + 1]) < height(keys[child])) child++;
            if (height(keys[child]) >= height(last)) break;
            keys[i] = keys[child];
            i = child;
        }
        if (count > 0) keys[i] = last;
        return top;
    }

    ~Frontier() { free(keys); }
};

void voxels_create(CollapseVoxels* voxels) {
    if (!hashtable_create(voxels, 256)) log_alloc_failure(__func__, __LINE__);
    voxels->hash = hash_int;
    voxels->compare = compare_int;
}

// Lowest-first flood from the job's cell. True when the frontier ran empty without touching the two
// lowest layers; `visited` then holds the whole floating structure.
bool search_floating(const CollapseJob& job, CollapseVoxels* visited) {
    Frontier frontier;
    uint32_t start = collapse_pack(job.x, job.height, job.z);
    frontier.push(start);
    hashtable_insert(visited, start, world_color(job.x, job.height, job.z));
    static const int STEPS[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    while (frontier.count > 0) {
        uint32_t cell = frontier.pop();
        int x = collapse_cell_x(cell), h = collapse_cell_height(cell), z = collapse_cell_z(cell);
        if (h <= 1) return false;
        for (const int* d : STEPS) {
            int nx = x + d[0], nh = h + d[1], nz = z + d[2];
            // No wrap: blocks across the map's edge never hold a structure.
            if (nx < 0 || nx >= SIDE || nz < 0 || nz >= int(MAP_HEIGHT) || nh < 0 || nh > TOP) continue;
            uint32_t next = collapse_pack(nx, nh, nz);
            if (hashtable_get(visited, next) || !world_solid(nx, nh, nz)) continue;
            frontier.push(next);
            hashtable_insert(visited, next, world_color(nx, nh, nz));
        }
    }
    return true;
}

// The worker's own generator: rand() belongs to the main thread.
uint8_t random_spin() {
    static thread_local std::minstd_rand rng(std::random_device{}());
    return uint8_t(rng() & 3);
}

// Random direction for break-up particles, from the process-wide generator (main thread).
void random_direction(float d[3]) {
    for (int i = 0; i < 3; i++) d[i] = float(rand() & 0x7FFF) / 32767.0f * 2 - 1;
    float length = sqrtf(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (int i = 0; i < 3; i++) d[i] /= length;
}

void model_matrix(const FallingStructure& s, mat4 m) {
    glm_mat4_identity(m);
    vec3 at = {s.position[0], s.position[1], s.position[2]};
    glm_translate(m, at);
    vec3 x_axis = {1, 0, 0}, y_axis = {0, 1, 0};
    glm_rotate(m, glm_rad(s.rotation_x), x_axis);
    glm_rotate(m, glm_rad(s.rotation_y), y_axis);
}

// The world position of a voxel's centre under the structure's current pose.
void voxel_world(const FallingStructure& s, mat4 m, uint32_t cell, float out[3]) {
    vec3 local = {float(collapse_cell_x(cell)) - s.centre[0] + 0.5f,
                  float(collapse_cell_height(cell)) - s.centre[1] + 0.5f,
                  float(collapse_cell_z(cell)) - s.centre[2] + 0.5f};
    vec3 world;
    glm_mat4_mulv3(m, local, 1.0f, world);
    out[0] = world[0], out[1] = world[1], out[2] = world[2];
}

int cell_of(float v) {
    return int(floorf(fminf(fmaxf(v, -1.0e6f), 1.0e6f)));
}

void break_up(FallingStructure& s, mat4 m) {
    if (!collapse_hooks.particle) return;
    hashtable_each(&s.voxels, [&](uint32_t cell, uint32_t color) {
        float at[3];
        voxel_world(s, m, cell, at);
        for (int i = 0; i < 2; i++) {
            float d[3];
            random_direction(d);
            const float velocity[3] = {d[0] * 2.5f, d[1] * 2.5f, d[2] * 2.5f};
            float size = 0.25f + 0.15f * float(rand() & 0x7FFF) / 32767.0f;
            collapse_hooks.particle(at, velocity, size, color);
        }
    });
}

// One step of one structure; true when it broke up and is gone.
bool falling_step(FallingStructure& s, float step) {
    s.velocity[1] -= step; // 32 blocks per second² at 32 × velocity blocks per second
    mat4 m;
    model_matrix(s, m);
    const float move[3] = {32 * step * s.velocity[0], 32 * step * s.velocity[1], 32 * step * s.velocity[2]};
    bool hit = false;
    hashtable_each(&s.voxels, [&](uint32_t cell, uint32_t) {
        if (hit) return;
        float at[3];
        voxel_world(s, m, cell, at);
        // The move is a world-axis displacement, added after the turn.
        if (world_solid(cell_of(at[0] + move[0]), cell_of(at[1] + move[1]), cell_of(at[2] + move[2])))
            hit = true;
    });
    if (hit) {
        s.spin = uint8_t((s.spin + 1) & 3);
        s.velocity[0] *= 0.85f;
        s.velocity[1] *= -0.85f;
        s.velocity[2] *= 0.85f;
        if (collapse_hooks.sound_at) collapse_hooks.sound_at("bounce", s.position);
        if (fabsf(s.velocity[1]) < 0.1f) {
            break_up(s, m);
            falling_free(&s);
            return true;
        }
    } else {
        for (int i = 0; i < 3; i++) s.position[i] += move[i];
    }
    s.rotation_x += (s.spin & 1 ? 75 : -75) * step;
    s.rotation_y += (s.spin & 2 ? 75 : -75) * step;
    return false;
}

} // namespace

void collapse_queues_init() {
    // Again (test programs start them per suite): the queues are kept and emptied.
    if (collapse_jobs.data) {
        falling_clear();
        return;
    }
    channel_create(&collapse_jobs, 16);
    channel_create(&falling_new, 16);
    locked_array_create(&falling_structures, 32);
}

void collapse_init() {
    collapse_queues_init();
    std::thread(collapse_worker).detach();
}

void collapse_check_neighbours(int x, int height, int z) {
    auto check = [](int nx, int nh, int nz) {
        if (world_solid(nx, nh, nz)) channel_put(&collapse_jobs, CollapseJob{nx, nh, nz});
    };
    if (x + 1 < SIDE) check(x + 1, height, z);
    if (x > 0) check(x - 1, height, z);
    if (z + 1 < int(MAP_HEIGHT)) check(x, height, z + 1);
    if (z > 0) check(x, height, z - 1);
    if (height > 2) check(x, height - 1, z);
    if (height + 1 < int(MAP_DEPTH)) check(x, height + 1, z);
}

bool collapse_run_job(const CollapseJob& job, FallingStructure* out) {
    if (job.height < 2 || job.height > TOP || job.x < 0 || job.x >= SIDE || job.z < 0 ||
        job.z >= int(MAP_HEIGHT) || !world_solid(job.x, job.height, job.z))
        return false;
    CollapseVoxels visited;
    voxels_create(&visited);
    if (!search_floating(job, &visited)) {
        hashtable_destroy(&visited);
        return false;
    }
    // The map may have changed since the search; the removal acts on the cells the search found.
    double sum[3] = {0, 0, 0};
    hashtable_each(&visited, [&](uint32_t cell, uint32_t) {
        int x = collapse_cell_x(cell), h = collapse_cell_height(cell), z = collapse_cell_z(cell);
        map_remove_block(x, h, z);
        sum[0] += x, sum[1] += h, sum[2] += z;
    });
    *out = {};
    out->voxels = visited;
    for (int i = 0; i < 3; i++) out->centre[i] = out->position[i] = float(sum[i] / visited.entries + 0.5);
    out->spin = random_spin();
    out->mesh = collapse_hooks.mesh_build ? collapse_hooks.mesh_build(out) : nullptr;
    return true;
}

void collapse_worker() {
    for (;;) {
        CollapseJob job;
        channel_get(&collapse_jobs, &job);
        if (job.x < 0) return;
        FallingStructure s;
        if (collapse_run_job(job, &s)) channel_put(&falling_new, s);
    }
}

void falling_free(FallingStructure* s) {
    hashtable_destroy(&s->voxels);
    if (s->mesh && collapse_hooks.mesh_free) collapse_hooks.mesh_free(s->mesh);
    s->mesh = nullptr;
}

void falling_update(float step) {
    for (int n = channel_size(&falling_new); n > 0; n--) {
        FallingStructure s;
        channel_get(&falling_new, &s);
        if (collapse_hooks.sound_at) collapse_hooks.sound_at("debris", s.position);
        if (!locked_array_add(&falling_structures, s)) falling_free(&s);
    }
    locked_array_update(&falling_structures, [&](FallingStructure& s) { return falling_step(s, step); });
}

void falling_clear() {
    // Checks still waiting were queued for the old map; the new one may float where it differs.
    channel_clear(&collapse_jobs);
    for (int n = channel_size(&falling_new); n > 0; n--) {
        FallingStructure s;
        channel_get(&falling_new, &s);
        falling_free(&s);
    }
    locked_array_update(&falling_structures, [](FallingStructure& s) {
        falling_free(&s);
        return true;
    });
}
