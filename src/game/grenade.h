// SPDX-License-Identifier: GPL-3.0-or-later
// grenade.h -- thrown grenades: their flight and bounces, the explosion's sound and particles, the throw
#pragma once

#include "core/containers.h"

/// One grenade in flight; world axes (x, height, z).
struct Grenade {
    float fuse;    // seconds from `created` to the explosion
    float created; // effect clock
    float pos[3];
    float velocity[3]; // blocks per 1/32 s
};

/// Every live grenade; main thread, each operation under the array's lock. Created by grenades_init.
extern LockedArray<Grenade> grenades;

/// Creates the array (32 entries).
void grenades_init();

/// Removes every grenade (a new game).
void grenades_clear();

/// Adds a grenade thrown from world `pos` with world `velocity` and `fuse` seconds left, created `now`.
void grenade_add(const float pos[3], const float velocity[3], float fuse, float now);

/// One fixed step of `step` seconds: flight, bounces; true when the fuse ran out and it exploded (its
/// sound and 64 particles), so it must be removed.
bool grenade_update(Grenade* grenade, float step);

/// The fixed tick after the player physics: a grenade held too long leaves the hand, then every grenade
/// takes its step.
void grenades_tick(float step);

/// The local player's left button with the grenade: the press pulls the pin, the release throws.
void grenade_throw(bool released);

/// True while the local player holds a grenade with its pin pulled.
bool grenade_pin_pulled();
