// SPDX-License-Identifier: GPL-3.0-or-later
// minimap.h -- the map of the world from above: the minimap that follows the camera, and the large map
// while the map key is toggled on
#pragma once

#include <cstdint>

struct Texture;

enum MinimapItemKind : uint8_t {
    MINIMAP_ITEM_SQUARE,   // untextured square, top-left corner at (x, y), side `size`
    MINIMAP_ITEM_OVERVIEW, // the overview texture region (u, v, du, dv) on a square, top-left corner at (x,
                           // y)
    MINIMAP_ITEM_TEXT,     // `text`, centred at x, its top at y, of size `size` in `face`
    MINIMAP_ITEM_ICON,     // `texture` (null: untextured) on a square of side `size` centred on (x, y),
                           // turned by `angle`
};

/// One thing a map draws, in window pixels (origin bottom left, y up), in the current colour `color`
/// (red, green, blue in 0..1).
struct MinimapItem {
    uint8_t kind;
    const Texture* texture; // MINIMAP_ITEM_ICON
    float x, y;
    float size;
    float angle; // radians, counter-clockwise
    float u, v, du, dv;
    float color[3];
    char text[3];
    int face;
};

/// What both maps read of the frame: the window, the camera and whether the large map is on.
struct MinimapView {
    float width;    // window width in pixels
    float scale;    // window height / 600: one unit of the maps' layout
    bool large;     // the map key is toggled on
    bool spectator; // the camera is a free spectator camera
    float camera_x, camera_z, camera_rot_x;
};

/// The view of the current frame from the camera and the map key.
MinimapView minimap_view_current(float width, float scale_y);

/// Hands every item of the map `view` shows to `emit`, in drawing order, from the game state (players,
/// teams, objectives) and the tracer list. The tracer list's lock is held while its tracers are handed
/// out. Draws nothing itself.
void minimap_plan(const MinimapView& view, void (*emit)(const MinimapItem& item, void* user), void* user);

/// Where the minimap shows the world point (x, z) for a camera at (camera_x, camera_z), in window pixels.
void minimap_point(const MinimapView& view, float x, float z, float out[2]);

/// Whether a player or tracer at (x, z) is inside the minimap square (strictly: the border is outside).
bool minimap_contains(const MinimapView& view, float x, float z);

/// The minimap's grid square name for the camera, for example "C5"; out holds 3 bytes.
void minimap_grid_label(float camera_x, float camera_z, char out[3]);

/// The in-game screen's map step: the large map or the minimap of the current frame, drawn with OpenGL.
void minimap_draw(float scale_x, float scale_y);
