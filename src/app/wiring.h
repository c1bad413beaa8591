// SPDX-License-Identifier: GPL-3.0-or-later
// wiring.h -- every hook through which a lower layer calls up, set in one place
#pragma once

/// The game's messages to the server: the tools' shots, hits, blocks and reloads, the grenades thrown,
/// and the tracers' ray into the map. Tests that drive the game against a server call it alone.
void wiring_connect_network();

/// Everything a lower layer needs from above: wiring_connect_network, then the settings' reactions
/// (models, volume), the teams' colours for the models, the collapse's meshes, particles and sounds, the
/// positions the sounds follow, the demo recorder's view of the traffic, and what the screens, the
/// network and the tools need of the window. Called once by init, before any of them is used; a hook a
/// test driver set before start-up still hears of the team choice.
void wiring_connect();
