// SPDX-License-Identifier: GPL-3.0-or-later
// collapse.h -- structures that lost their hold on the ground: the search worker and the falling pieces
#pragma once

#include "core/containers.h"

#include <cstdint>

// A block holds when a chain of face neighbours reaches one of the two lowest layers (height 0 or 1).
// Connections across the map's edge do not count. Coordinates here are world axes (x, height, z).

/// A solid block to check, in world coordinates.
struct CollapseJob {
    int x, height, z;
};

/// Packed cell of the search tables: height in bits 0–7, x in bits 8–19, z in bits 20–31.
constexpr uint32_t collapse_pack(int x, int height, int z) {
    return uint32_t(x) << 8 | uint32_t(z) << 20 | uint32_t(height);
}
constexpr int collapse_cell_x(uint32_t cell) {
    return int(cell >> 8 & 0xFFF);
}
constexpr int collapse_cell_height(uint32_t cell) {
    return int(cell & 0xFF);
}
constexpr int collapse_cell_z(uint32_t cell) {
    return int(cell >> 20);
}

/// Packed cell → the block's colour (red in the low byte).
using CollapseVoxels = HashTable<uint32_t, uint32_t>;

struct FallingMesh; // the render layer's mesh of a structure

/// A floating structure taken out of the map, tumbling until it breaks into particles.
struct FallingStructure {
    CollapseVoxels voxels;
    float velocity[3];            // blocks per 1/32 s, world axes
    float position[3];            // where the centre is now
    float centre[3];              // the centroid of the cells, + 0.5 per axis; fixed
    float rotation_x, rotation_y; // degrees
    uint8_t spin;                 // bit 0: sign of the turn about x, bit 1: about y
    FallingMesh* mesh;            // made on the worker by collapse_hooks.mesh_build; null without one
};

/// What the collapse needs from the layers above it; set at start-up. Null slots are skipped.
struct CollapseHooks {
    void (*sound_at)(const char* name, const float pos[3]);
    /// One particle of a structure that breaks up: world position, velocity, edge, colour (red low).
    void (*particle)(const float pos[3], const float velocity[3], float size, uint32_t color);
    /// Meshes a new structure; runs on the collapse worker.
    FallingMesh* (*mesh_build)(FallingStructure* structure);
    /// Frees a structure's mesh; main thread.
    void (*mesh_free)(FallingMesh* mesh);
};
extern CollapseHooks collapse_hooks;

/// Main thread → worker. Never destroyed: the detached worker waits on it while the process exits.
extern Channel<CollapseJob>& collapse_jobs;
/// Worker → main thread.
extern Channel<FallingStructure>& falling_new;
/// The structures in flight; main thread, walked under its lock by the update and the frame renderer.
extern LockedArray<FallingStructure> falling_structures;

/// Creates both channels and the structure list (tests use them without a worker); a later call
/// empties them.
void collapse_queues_init();

/// Start-up: the queues and the one collapse worker thread.
void collapse_init();

/// Called after the block at world (x, height, z) was removed: queues its solid neighbours.
void collapse_check_neighbours(int x, int height, int z);

/// One job, synchronously: when the block is part of a floating structure, removes the structure's
/// blocks from the world's map, fills `out` (mesh included) and returns true.
bool collapse_run_job(const CollapseJob& job, FallingStructure* out);

/// Thread body: runs jobs from `collapse_jobs` and hands floating structures to `falling_new`, until a
/// job with x < 0.
void collapse_worker();

/// Main thread, once per effect step: takes new structures in (the "debris" sound), lets each fall,
/// turn and bounce, and breaks those that come to rest into particles.
void falling_update(float step);

/// A new map: drops the checks still queued for the old one and frees every structure in flight and
/// waiting.
void falling_clear();

/// Frees one structure's voxels and mesh.
void falling_free(FallingStructure* structure);
