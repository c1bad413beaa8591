// SPDX-License-Identifier: GPL-3.0-or-later
// models.cpp -- the voxel models: player parts, weapons, tools, effects and objectives
//
// Axes: x across (a player's right hand is at -x), y forward, z up. Drawn, a model's y becomes the
// renderer's forward axis: the look rotation turns +X to the view direction, and the quarter turn after
// it brings the model's forward there. The player parts hang from one point, the base point at neck
// height: the head stands on it, the torso hangs below it, and the legs and arms are placed relative
// to it by the player renderer, so the pivots below are what make the parts meet. At scale 0.1 a
// remote standing player's base point is 2.1 blocks above the ground.
#include "assetgen.h"
#include "voxels.h"

namespace {

constexpr int32_t SKIN = 0xD9A47E, SKIN_DARK = 0xB98462, EYES = 0x1E1E28, HAIR = 0x5A3C22;
constexpr int32_t TROUSERS = 0x4B5040, BOOTS = 0x35291F, BELT = 0x5B4128, BUCKLE = 0xB0A070;
constexpr int32_t WOOD = 0x7A4E2A, WOOD_DARK = 0x5E3A1E, METAL = 0x3A3D42, METAL_LIGHT = 0x6A6E76;
constexpr int32_t BRASS = 0xC8A040, BRASS_DARK = 0x8C6E28, OLIVE = 0x4E5A32, STONE = 0x8A8A84;

void add(AssetList& out, const char* name, Voxels v) {
    out.push_back({std::string("kv6/") + name + ".kv6", voxels_encode_kv6(v)});
}

// --- Player parts (scale 0.1) ----------------------------------------------------------------------

Voxels head() {
    // 0.6 blocks; stands on the base point. A team-coloured helmet over a face looking along +y.
    Voxels v = voxels_create(6, 6, 6, 3, 3, 0);
    voxels_box(v, 0, 0, 0, 6, 6, 4, SKIN);
    voxels_box(v, 0, 0, 0, 6, 2, 3, HAIR); // the back of the head
    voxels_box(v, 0, 0, 4, 6, 6, 6, TEAM);
    voxels_clear(v, 0, 0, 5, 1, 6, 6); // rounded helmet edges
    voxels_clear(v, 5, 0, 5, 6, 6, 6);
    voxels_box(v, 1, 5, 2, 2, 6, 3, EYES);
    voxels_box(v, 4, 5, 2, 5, 6, 3, EYES);
    voxels_box(v, 2, 5, 1, 4, 6, 2, SKIN_DARK); // mouth
    voxels_clear(v, 0, 0, 0, 1, 6, 1);          // jaw narrower than the skull
    voxels_clear(v, 5, 0, 0, 6, 6, 1);
    return v;
}

Voxels torso(int height) {
    // 0.8 wide, 0.4 deep, hanging from the base point; the shirt shows the team colour.
    Voxels v = voxels_create(8, 4, height, 4, 2, float(height));
    voxels_box(v, 0, 0, 0, 8, 4, height, TEAM);
    voxels_clear(v, 0, 0, height - 1, 1, 4, height); // rounded shoulders
    voxels_clear(v, 7, 0, height - 1, 8, 4, height);
    voxels_box(v, 3, 3, height - 1, 5, 4, height, SKIN); // collar opening
    voxels_box(v, 0, 0, 0, 8, 4, 2, TROUSERS);
    voxels_box(v, 0, 0, 2, 8, 4, 3, BELT);
    voxels_box(v, 3, 3, 2, 5, 4, 3, BUCKLE);
    // A strap across the chest.
    for (int i = 0; i < height - 4; i++)
        voxels_box(v, 7 - i * 8 / (height - 4), 3, 3 + i, 8 - i * 8 / (height - 4), 4, 4 + i, BELT);
    return v;
}

Voxels torso_crouched() {
    // Bent forward: shorter (0.8 blocks, 0.1 of it above the base point) and deeper.
    Voxels v = voxels_create(8, 5, 8, 4, 2.5f, 7);
    voxels_box(v, 0, 0, 0, 8, 5, 8, TEAM);
    voxels_clear(v, 0, 0, 7, 1, 5, 8);
    voxels_clear(v, 7, 0, 7, 8, 5, 8);
    voxels_clear(v, 0, 0, 7, 8, 1, 8); // the back slopes down from the neck
    voxels_box(v, 3, 4, 7, 5, 5, 8, SKIN);
    voxels_box(v, 0, 0, 0, 8, 5, 2, TROUSERS);
    voxels_box(v, 0, 0, 2, 8, 5, 3, BELT);
    voxels_box(v, 3, 4, 2, 5, 5, 3, BUCKLE);
    return v;
}

Voxels leg() {
    // Moved down by its own height (1.0) below the base point; the pivot, a block above the top,
    // is the hip the walk swing turns about, and puts the sole 2.1 below the base point.
    Voxels v = voxels_create(3, 4, 10, 1.5f, 2, 11);
    voxels_box(v, 0, 0, 2, 3, 4, 10, TROUSERS);
    voxels_box(v, 0, 0, 0, 3, 4, 2, BOOTS);
    voxels_box(v, 0, 0, 6, 3, 1, 7, 0x444836); // a seam at the knee
    return v;
}

Voxels leg_crouched() {
    // Thigh forward, shin down: the renderer moves it down by 0.36 and back by 0.27, and the pivot
    // above the model puts the sole 1.15 below the base point, on the ground of a crouching player.
    Voxels v = voxels_create(3, 7, 6, 1.5f, -1.7f, 7.9f);
    voxels_box(v, 0, 0, 3, 3, 7, 6, TROUSERS); // thigh
    voxels_box(v, 0, 4, 0, 3, 7, 3, TROUSERS); // shin
    voxels_box(v, 0, 3, 0, 3, 7, 1, BOOTS);
    voxels_box(v, 0, 7 - 1, 1, 3, 7, 2, BOOTS);
    return v;
}

Voxels arms() {
    // The renderer puts the held item 1.0 ahead of the shoulders and 0.34 to the right, where the
    // left hand holds the fore end; the right hand is on the grip halfway back. The voxel (5, 1.5, 3)
    // is the base point.
    Voxels v = voxels_create(10, 13, 4, 5, 1.5f, 3);
    voxels_line(v, 1.5f, 1.0f, 2.4f, 1.7f, 6.0f, 1.4f, 1.05f, TEAM);  // right arm, to the grip
    voxels_line(v, 8.5f, 1.0f, 2.4f, 2.4f, 11.0f, 1.8f, 1.05f, TEAM); // left arm, across to the fore end
    voxels_ball(v, 1.7f, 6.6f, 1.4f, 1.1f, SKIN);
    voxels_ball(v, 2.2f, 11.7f, 1.8f, 1.1f, SKIN);
    return v;
}

Voxels corpse() {
    // Lying on its back along y, head at +y; drawn 0.25 above a body resting 0.075 above the ground.
    Voxels v = voxels_create(8, 26, 6, 4, 13, 3.25f);
    voxels_box(v, 0, 0, 0, 3, 10, 3, TROUSERS); // legs
    voxels_box(v, 5, 0, 0, 8, 10, 3, TROUSERS);
    voxels_box(v, 0, 0, 1, 3, 2, 5, BOOTS); // feet pointing up
    voxels_box(v, 5, 0, 1, 8, 2, 5, BOOTS);
    voxels_box(v, 0, 10, 0, 8, 20, 4, TEAM);
    voxels_box(v, 0, 10, 0, 8, 11, 4, BELT);
    voxels_box(v, 1, 20, 0, 7, 26, 5, SKIN); // head, face up
    voxels_box(v, 1, 20, 0, 7, 26, 1, HAIR);
    voxels_box(v, 1, 24, 3, 7, 26, 5, TEAM); // helmet pushed back
    voxels_box(v, 2, 22, 4, 3, 23, 5, EYES);
    voxels_box(v, 5, 22, 4, 6, 23, 5, EYES);
    return v;
}

// --- Held items and effects (scale 0.05) -----------------------------------------------------------
// Held items point along +y; their pivot is where the left hand holds the fore end, so that a gun's
// stock reaches back to the shoulder and its grip to the right hand.

Voxels rifle() {
    Voxels v = voxels_create(3, 34, 8, 1.5f, 21, 4);
    voxels_box(v, 0, 0, 1, 3, 9, 5, WOOD);          // stock
    voxels_box(v, 0, 0, 0, 3, 2, 5, WOOD_DARK);     // butt plate
    voxels_box(v, 0, 8, 3, 3, 19, 6, METAL);        // receiver
    voxels_box(v, 1, 9, 0, 2, 12, 3, WOOD_DARK);    // grip
    voxels_box(v, 0, 13, 0, 3, 16, 3, METAL_LIGHT); // magazine
    voxels_box(v, 0, 18, 3, 3, 26, 5, WOOD);        // hand guard
    voxels_box(v, 1, 18, 4, 2, 34, 6, METAL);       // barrel
    voxels_box(v, 1, 31, 6, 2, 32, 7, METAL_LIGHT); // front sight
    voxels_box(v, 1, 16, 6, 2, 17, 8, METAL_LIGHT); // rear sight
    voxels_grain(v, 5, 1);
    return v;
}

Voxels smg() {
    Voxels v = voxels_create(3, 24, 8, 1.5f, 15, 4);
    voxels_box(v, 1, 0, 3, 2, 6, 4, METAL_LIGHT); // wire stock
    voxels_box(v, 0, 0, 2, 3, 1, 6, METAL_LIGHT);
    voxels_box(v, 1, 0, 5, 2, 6, 6, METAL_LIGHT);
    voxels_box(v, 0, 5, 3, 3, 17, 7, METAL);        // body
    voxels_box(v, 1, 6, 0, 2, 9, 3, WOOD_DARK);     // grip
    voxels_box(v, 0, 11, 0, 3, 13, 3, METAL_LIGHT); // long magazine
    voxels_box(v, 1, 10, 0, 2, 14, 1, METAL_LIGHT);
    voxels_box(v, 0, 14, 2, 3, 16, 3, WOOD_DARK); // fore grip
    voxels_box(v, 1, 17, 4, 2, 24, 6, METAL);     // barrel with a shroud
    voxels_box(v, 0, 17, 4, 3, 21, 6, METAL_LIGHT);
    voxels_box(v, 1, 15, 7, 2, 16, 8, METAL_LIGHT);
    voxels_grain(v, 4, 2);
    return v;
}

Voxels shotgun() {
    Voxels v = voxels_create(3, 38, 7, 1.5f, 25, 4);
    voxels_box(v, 0, 0, 1, 3, 10, 5, WOOD); // stock
    voxels_box(v, 0, 0, 0, 3, 2, 5, WOOD_DARK);
    voxels_box(v, 0, 9, 3, 3, 18, 6, METAL);        // receiver
    voxels_box(v, 1, 10, 1, 2, 12, 3, WOOD_DARK);   // grip
    voxels_box(v, 0, 18, 4, 3, 38, 6, METAL);       // barrel
    voxels_box(v, 1, 18, 2, 2, 36, 4, METAL_LIGHT); // tube magazine
    voxels_box(v, 0, 21, 1, 3, 29, 4, WOOD);        // pump
    voxels_box(v, 1, 37, 6, 2, 38, 7, BRASS);       // bead
    voxels_grain(v, 5, 3);
    return v;
}

Voxels spade() {
    Voxels v = voxels_create(7, 34, 3, 3.5f, 14, 1.5f);
    voxels_box(v, 1, 0, 1, 6, 2, 2, WOOD_DARK);     // T-grip
    voxels_box(v, 3, 0, 1, 4, 23, 2, WOOD);         // shaft
    voxels_box(v, 2, 22, 1, 5, 24, 2, METAL);       // socket
    voxels_box(v, 0, 24, 1, 7, 33, 2, METAL_LIGHT); // blade
    voxels_box(v, 1, 33, 1, 6, 34, 2, METAL_LIGHT);
    voxels_box(v, 0, 24, 0, 7, 26, 1, METAL); // turned edge at the top of the blade
    voxels_box(v, 0, 24, 2, 7, 26, 3, METAL);
    voxels_grain(v, 5, 4);
    return v;
}

Voxels block() {
    // Drawn tinted in the player's block colour, so only its shape matters.
    Voxels v = voxels_create(10, 10, 10, 5, 5, 5);
    voxels_box(v, 0, 0, 0, 10, 10, 10, 0xB4B4B4);
    return v;
}

Voxels grenade() {
    Voxels v = voxels_create(8, 8, 11, 4, 4, 4);
    voxels_ball(v, 4, 4, 4, 4, OLIVE);
    for (int z : {2, 5}) // grooves of the fragmentation body
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++)
                if (v.at(x, y, z) != Voxels::EMPTY) v.at(x, y, z) = 0x3C4626;
    voxels_box(v, 3, 3, 7, 5, 5, 10, METAL_LIGHT); // fuse
    voxels_box(v, 5, 3, 6, 6, 5, 10, METAL);       // lever
    voxels_box(v, 2, 3, 9, 3, 5, 11, BRASS);       // pin ring
    voxels_box(v, 1, 3, 10, 2, 5, 11, BRASS);
    voxels_grain(v, 4, 5);
    return v;
}

Voxels tracer(int length, int32_t colour) {
    Voxels v = voxels_create(1, length, 1, 0.5f, length / 2.0f, 0.5f);
    voxels_box(v, 0, 0, 0, 1, length, 1, colour);
    v.at(0, length - 1, 0) = 0xFFFFE0; // the hot tip leads
    return v;
}

Voxels casing(int width, int length, int32_t body, int base) {
    // Scale 0.0125: 8 voxels are a tenth of a block.
    float c = width / 2.0f;
    Voxels v = voxels_create(width, length, width, c, length / 2.0f, c);
    voxels_cylinder_y(v, c, c, c, 0, length, body);
    voxels_cylinder_y(v, c, c, c, 0, base, BRASS);
    voxels_cylinder_y(v, c, c, c, 0, 1, BRASS_DARK);
    return v;
}

// --- Objectives ------------------------------------------------------------------------------------

Voxels intel() {
    // Scale 0.2, standing on the ground: a team-coloured case with a handle and metal corners.
    Voxels v = voxels_create(7, 3, 6, 3.5f, 1.5f, 0);
    voxels_box(v, 0, 0, 0, 7, 3, 4, TEAM);
    for (int x : {0, 6})
        for (int z : {0, 3}) voxels_recolour(v, x, 0, z, x + 1, 3, z + 1, METAL_LIGHT);
    voxels_box(v, 2, 1, 4, 5, 2, 6, METAL_LIGHT); // handle
    voxels_clear(v, 3, 1, 4, 4, 2, 5);
    voxels_box(v, 3, 0, 2, 4, 1, 3, BRASS); // clasp
    voxels_box(v, 3, 2, 2, 4, 3, 3, BRASS);
    return v;
}

Voxels territory() {
    // Scale 0.278, standing on the ground: a stone plinth with a flag in the owner's colour.
    Voxels v = voxels_create(7, 7, 9, 3.5f, 3.5f, 0);
    voxels_box(v, 0, 0, 0, 7, 7, 1, STONE);
    voxels_box(v, 1, 1, 1, 6, 6, 2, 0x9C9C96);
    voxels_box(v, 3, 3, 2, 4, 4, 9, METAL_LIGHT);
    voxels_box(v, 4, 3, 5, 7, 4, 9, TEAM);
    voxels_grain(v, 6, 6);
    return v;
}

} // namespace

void models_generate(AssetList& out) {
    add(out, "playerdead", corpse());
    add(out, "playerhead", head());
    add(out, "playertorso", torso(12));
    add(out, "playertorsoc", torso_crouched());
    add(out, "playerarms", arms());
    add(out, "playerleg", leg());
    add(out, "playerlegc", leg_crouched());
    add(out, "intel", intel());
    add(out, "cp", territory());
    add(out, "semi", rifle());
    add(out, "smg", smg());
    add(out, "shotgun", shotgun());
    add(out, "spade", spade());
    add(out, "block", block());
    add(out, "grenade", grenade());
    add(out, "semitracer", tracer(10, 0xFFD070));
    add(out, "smgtracer", tracer(7, 0xFFC060));
    add(out, "shotguntracer", tracer(5, 0xFFA040));
    add(out, "semicasing", casing(3, 10, BRASS, 10));
    add(out, "smgcasing", casing(3, 6, BRASS, 6));
    add(out, "shotguncasing", casing(4, 10, 0xA82A24, 3));
}
