// SPDX-License-Identifier: GPL-3.0-or-later
// render.h -- one frame: the world's 3D pass under the current screen, its overlay, then the 2D pass
#pragma once

/// Draws the whole frame in the fixed order: clear, world projection and view, light, frustum, fog,
/// the world, the camera-inside-a-block clear, the screen's 3D overlay, the 2D pass.
void render_frame();

/// The world part of the 3D pass: chunks, then the effects, the damage overlay and the objectives.
void render_world();

/// The objectives of the game mode with their models: the intels on the ground and the bases in
/// capture the flag, every territory in its owner's colour in territory control.
void render_objectives();

/// Whether the viewed player looks through the sight: alive, gun held, aiming and not sprinting.
bool render_zoomed();

/// The store cell (x, y, z) that holds the world position (x, height, z): x, z and 63 − height floored,
/// so that a camera beyond the map edge tests the wrapped column and one above the map tests air.
void render_camera_cell(float x, float height, float z, int cell[3]);

/// The black overlay on damaged blocks (world pass step 7); drops entries older than 10 s at `now` or
/// whose block is gone.
void render_block_damage(float now);

/// The outline of the block or block line the viewed player would build, white when the blocks in hand
/// suffice, red otherwise, grey when the cell is out of reach (tool feedback, step 11).
void render_block_outline();

/// The block outline, and with the spade the block its swing would strike (white in reach, grey
/// beyond); both show up to 16 blocks away.
void render_tool_outlines();
