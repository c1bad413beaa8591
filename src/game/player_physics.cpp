// SPDX-License-Identifier: GPL-3.0-or-later
// player_physics.cpp -- the physics tick of every player slot: living bodies through the shared step,
// dead ones falling and bouncing
#include "game/camera.h"
#include "game/player.h"

#include "core/clock.h"

namespace {

// Gravity goes into the velocity first, so the trial position already includes this tick's pull.
// The body then either moves the whole step or stays where it was; there is no partial move up to
// the surface.
void step_dead(Player* p) {
    p->velocity[1] -= PHYSICS_GRAVITY;
    float next[3];
    for (int i = 0; i < 3; i++) next[i] = p->pos[i] + p->velocity[i] * PHYSICS_STEP_FACTOR;
    float box[6] = {next[0] - 0.35f, next[1] - 0.075f, next[2] - 0.35f,
                    next[0] + 0.35f, next[1] + 0.075f, next[2] + 0.35f};
    // A blocked step leaves the position alone and only changes the velocity for the next tick: a
    // fall at -1.0 becomes a rise at 0.36, while x and z keep their sign and 36% of their speed.
    if (map_collides_box(box)) {
        p->velocity[0] *= 0.36f;
        p->velocity[1] *= -0.36f;
        p->velocity[2] *= 0.36f;
    } else {
        for (int i = 0; i < 3; i++) p->pos[i] = next[i];
    }
}

} // namespace

// Appends to `sounds` without clearing it. Dead bodies add no sounds, and `now` reaches only the
// living step.
void physics_tick_at(float now, std::vector<TickSound>* sounds) {
    for (int id = 0; id < PLAYERS_MAX; id++) {
        Player* p = &match.players[id];
        if (!p->connected) continue;
        if (!p->alive) {
            step_dead(p);
            continue;
        }
        bool local = id == local_player.id;
        PhysicsEvents events = physics_step_living(p, nullptr, now);
        bool at_listener = local && camera_mode == CAMERAMODE_FPS;
        for (int i = 0; i < events.count; i++) {
            const PhysicsSound& s = events.sounds[i];
            sounds->push_back({s.name, {s.pos[0], s.pos[1], s.pos[2]}, at_listener});
        }
        // The eye follows the smoothed climb.
        if (local) camera_view_height = p->pos_smooth[1];
    }
}

void physics_tick(std::vector<TickSound>* sounds) {
    physics_tick_at(window_time(), sounds);
}
