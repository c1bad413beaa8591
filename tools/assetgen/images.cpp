// SPDX-License-Identifier: GPL-3.0-or-later
// images.cpp -- the HUD icons, gun sights, splash screen and menu images of the texture set
#include "assetgen.h"
#include "canvas.h"
#include "flags.h"
#include "rng.h"

#include <algorithm>
#include <cmath>

namespace {

// Paints the texture set in code and appends each picture, encoded as PNG, to an asset list. Each
// image function creates its own canvas, paints shapes onto it from back to front and returns it,
// and images_generate passes the result to add with its output path. Most shapes are signed
// distance functions in pixels, with y pointing down, combined and grown before they are painted.
// Random patterns come from generators with fixed seeds, so they repeat from run to run, as the
// byte comparison in main.cpp requires.
constexpr Rgba WHITE = rgb(255, 255, 255);
// Transparent but white, so that filtering a scaled image mixes edge pixels with white and leaves
// no dark fringe around a white shape.
constexpr Rgba CLEAR_WHITE = rgb(255, 255, 255, 0);
constexpr Rgba OUTLINE = rgb(0, 0, 0, 150);

void add(AssetList& out, const char* path, const Canvas& c) {
    out.push_back({path, canvas_encode_png(c)});
}

// HUD icons are white so the HUD can tint them (team colours, red health, yellow ammunition); the
// dark rim keeps them readable on a bright sky.
Canvas outlined_icon(int size, const Sdf& shape, float rim) {
    Canvas c = canvas_create(size, size, CLEAR_WHITE);
    // The rim is only what the white shape, painted second, leaves uncovered. Shapes need that
    // much room at the border: the health cross ends at 56, its rim at 59 of 64.
    canvas_paint(c, sd_grow(shape, rim), OUTLINE);
    canvas_paint(c, shape, WHITE);
    return c;
}

Canvas health_icon() {
    Sdf cross = sd_union(sd_box(24, 8, 40, 56, 3), sd_box(8, 24, 56, 40, 3));
    return outlined_icon(64, cross, 3);
}

Canvas block_icon() {
    // An isometric cube; its faces in three greys so the tint still reads as a solid block.
    Canvas c = canvas_create(64, 64, CLEAR_WHITE);
    Point top{32, 6}, left{8, 19}, right{56, 19}, mid{32, 32}, bl{8, 46}, br{56, 46}, bottom{32, 59};
    // One polygon through the six outer corners carries the rim, so no dark line runs between the
    // faces, which meet at mid.
    canvas_paint(c, sd_grow(sd_polygon({top, right, br, bottom, bl, left}), 3), OUTLINE);
    canvas_paint(c, sd_polygon({top, right, mid, left}), WHITE);
    canvas_paint(c, sd_polygon({left, mid, bottom, bl}), rgb(200, 200, 200));
    canvas_paint(c, sd_polygon({mid, right, br, bottom}), rgb(150, 150, 150));
    return c;
}

Sdf grenade_shape(float s) {
    Sdf body = sd_box(18 * s, 22 * s, 46 * s, 60 * s, 12 * s);
    Sdf cap = sd_box(25 * s, 12 * s, 39 * s, 24 * s, 2 * s);
    Sdf lever = sd_segment(38 * s, 14 * s, 48 * s, 34 * s, 2.5f * s);
    Sdf ring = sd_ring(22 * s, 12 * s, 6 * s, 1.6f * s);
    return sd_union(sd_union(body, cap), sd_union(lever, ring));
}

Canvas grenade_icon() {
    Canvas c = canvas_create(64, 64, CLEAR_WHITE);
    Sdf shape = grenade_shape(1);
    canvas_paint(c, sd_grow(shape, 3), OUTLINE);
    // White goes on before the grooves. The horizontal ones span the full width, so they keep to
    // the straight part of the body: its corners, rounded by 12, leave y 34 to 48, and the grooves
    // fill 34 to 36 and 46 to 48.
    canvas_paint(c, shape, WHITE);
    // Grooves of the segmented body.
    for (float y : {34.0f, 46.0f}) canvas_paint(c, sd_box(18, y, 46, y + 2), rgb(170, 170, 170));
    canvas_paint(c, sd_box(31, 24, 33, 60), rgb(170, 170, 170));
    return c;
}

// A cartridge standing upright: case from y0 to y1, bullet above it.
Sdf cartridge(float cx, float half_width, float tip, float shoulder, float base) {
    Sdf case_body = sd_box(cx - half_width, shoulder, cx + half_width, base, 1);
    // The bullet reaches 1 pixel into the case so that the union has no gap. For semi_ammo_icon
    // (32, 8, 3, 22, 60) its sides, at x 25.6 and 38.4, rise from y 23 to 11 and meet at y 3.
    Sdf bullet = sd_polygon({{cx - half_width * 0.8f, shoulder + 1},
                             {cx - half_width * 0.8f, tip + half_width},
                             {cx, tip},
                             {cx + half_width * 0.8f, tip + half_width},
                             {cx + half_width * 0.8f, shoulder + 1}});
    return sd_union(case_body, bullet);
}

Canvas semi_ammo_icon() {
    Canvas c = canvas_create(64, 64, CLEAR_WHITE);
    Sdf round = cartridge(32, 8, 3, 22, 60);
    canvas_paint(c, sd_grow(round, 3), OUTLINE);
    canvas_paint(c, round, WHITE);
    canvas_paint(c, sd_box(24, 50, 40, 53), rgb(180, 180, 180));
    return c;
}

Canvas smg_ammo_icon() {
    Canvas c = canvas_create(64, 64, CLEAR_WHITE);
    Sdf rounds = cartridge(14, 6, 14, 30, 58);
    // Joined before growing, so that no rim darkens a neighbour. The cases cover x 8 to 20, 26 to
    // 38 and 44 to 56, and rims of 3 just close the 6-pixel gaps.
    rounds = sd_union(rounds, cartridge(32, 6, 10, 26, 58));
    rounds = sd_union(rounds, cartridge(50, 6, 14, 30, 58));
    canvas_paint(c, sd_grow(rounds, 3), OUTLINE);
    canvas_paint(c, rounds, WHITE);
    return c;
}

Canvas shotgun_ammo_icon() {
    Canvas c = canvas_create(64, 64, CLEAR_WHITE);
    Sdf shell = sd_union(sd_box(20, 6, 44, 50, 3), sd_box(17, 46, 47, 60, 2));
    canvas_paint(c, sd_grow(shell, 3), OUTLINE);
    canvas_paint(c, shell, WHITE);
    canvas_paint(c, sd_box(20, 44, 44, 47), rgb(150, 150, 150));
    canvas_paint(c, sd_box(24, 8, 40, 11), rgb(200, 200, 200));
    return c;
}

Canvas target_icon() {
    // Pixel-exact: drawn unscaled at 16 × 16.
    Canvas c = canvas_create(16, 16, CLEAR_WHITE);
    Rgba rim = rgb(0, 0, 0, 170);
    // The bars have even widths, 4 dark and 2 white, because the centre of a 16-pixel image lies
    // between pixels 7 and 8. The middle 4 × 4 pixels stay clear.
    canvas_fill_rect(c, 6, 0, 10, 6, rim);
    canvas_fill_rect(c, 6, 10, 10, 16, rim);
    canvas_fill_rect(c, 0, 6, 6, 10, rim);
    canvas_fill_rect(c, 10, 6, 16, 10, rim);
    canvas_fill_rect(c, 7, 1, 9, 6, WHITE);
    canvas_fill_rect(c, 7, 10, 9, 15, WHITE);
    canvas_fill_rect(c, 1, 7, 6, 9, WHITE);
    canvas_fill_rect(c, 10, 7, 15, 9, WHITE);
    return c;
}

Canvas indicator_icon() {
    // Rotated about its centre by the HUD; angle 0 means the damage came from straight ahead, at the top.
    Canvas c = canvas_create(128, 128, rgb(220, 30, 20, 0));
    float arc = 0.45f;
    Sdf sector = [arc](float x, float y) {
        float angle = std::atan2(x - 64, 64 - y); // 0 at the top, clockwise
        float radial = std::fabs(std::hypot(x - 64, y - 64) - 54) - 5;
        // Multiplying by the radius turns the angle into pixels, the unit of radial, so that max
        // can compare them. At angle 0.5 and radius 54, along is 2.7 and radial is -5: the point
        // is 2.7 pixels outside.
        float along = (std::fabs(angle) - arc) * 54;
        return std::max(radial, along);
    };
    canvas_paint_fn(c, sector, [arc](float x, float y) {
        float angle = std::fabs(std::atan2(x - 64, 64 - y));
        // Alpha falls from 255 in the middle of the arc to 102 at its ends. A factor of 1 would
        // turn it negative just beyond them.
        return rgb(230, 30, 20, int(255 * (1 - 0.6f * angle / arc)));
    });
    return c;
}

Canvas player_icon() {
    // Points up: the map rotates it to the player's heading.
    Sdf arrow = sd_polygon({{16, 2}, {28, 29}, {16, 22}, {4, 29}});
    return outlined_icon(32, arrow, 2);
}

Canvas medical_icon() {
    Sdf cross = sd_union(sd_box(12, 4, 20, 28, 1), sd_box(4, 12, 28, 20, 1));
    return outlined_icon(32, cross, 1.5f);
}

Canvas intel_icon() {
    Canvas c = canvas_create(32, 32, CLEAR_WHITE);
    // The opening is cut before the bag is joined, since it reaches y 13 and would otherwise bite
    // into the bag, which starts at 10. The 3 pixels left open are closed by rims of 1.5 from
    // above and below, so they show dark.
    Sdf handle = sd_subtract(sd_box(11, 4, 21, 13, 3), sd_box(14, 7, 18, 13, 1));
    Sdf bag = sd_union(sd_box(3, 10, 29, 28, 3), handle);
    canvas_paint(c, sd_grow(bag, 1.5f), OUTLINE);
    canvas_paint(c, bag, WHITE);
    canvas_paint(c, sd_box(3, 17, 29, 19), rgb(160, 160, 160));
    canvas_paint(c, sd_box(14, 15, 18, 21, 1), rgb(200, 200, 200));
    return c;
}

Canvas command_icon() {
    Sdf pole = sd_box(6, 3, 9, 30, 1);
    Sdf cloth = sd_polygon({{9, 4}, {28, 9}, {9, 16}});
    Sdf foot = sd_box(3, 27, 15, 30, 1);
    return outlined_icon(32, sd_union(sd_union(pole, cloth), foot), 1.5f);
}

Canvas tracer_icon() {
    Canvas c = canvas_create(32, 32, rgb(255, 220, 120, 0));
    canvas_paint(c, sd_segment(16, 3, 16, 29, 3.5f), rgb(255, 190, 80, 110));
    canvas_paint(c, sd_segment(16, 5, 16, 27, 1.5f), rgb(255, 245, 200));
    return c;
}

// Gun sights: 512 × 512, drawn at the full window height and centred, so the image centre is where
// the shot goes; the outer columns stay transparent because the HUD stretches them sideways.
constexpr Rgba GUNMETAL = rgb(48, 50, 54);
constexpr Rgba GUNMETAL_LIGHT = rgb(86, 90, 96);
constexpr Rgba GUNMETAL_DARK = rgb(28, 29, 31);

// Gives a part a dark edge and a vertical shade. The shade follows the image's y, not the part, so
// separately painted parts match. Each call also paints its edge over earlier ones, so pieces
// meant to look like one are joined first, and farther parts are painted earlier.
void paint_metal(Canvas& c, const Sdf& shape) {
    canvas_paint(c, sd_grow(shape, 2), GUNMETAL_DARK);
    canvas_paint_fn(c, shape, [](float, float y) {
        float t = std::clamp(y / 512.0f, 0.0f, 1.0f);
        // Components set directly run from 0 to 1, unlike the 0 to 255 of rgb. At y 256 t is 0.5
        // and red is about 67 of 255, halfway between both greys.
        return Rgba{GUNMETAL.r + (GUNMETAL_LIGHT.r - GUNMETAL.r) * (1 - t),
                    GUNMETAL.g + (GUNMETAL_LIGHT.g - GUNMETAL.g) * (1 - t),
                    GUNMETAL.b + (GUNMETAL_LIGHT.b - GUNMETAL.b) * (1 - t), 1};
    });
}

Canvas semi_sight() {
    // Aperture rear sight: a ring around the aim point, the front post's tip at its centre.
    Canvas c = canvas_create(512, 512, rgb(0, 0, 0, 0));
    Sdf receiver = sd_polygon({{150, 512}, {200, 380}, {312, 380}, {362, 512}});
    Sdf post = sd_box(250, 256, 262, 400);
    Sdf ears = sd_union(sd_box(212, 300, 224, 400, 3), sd_box(288, 300, 300, 400, 3));
    // Painted before the rear sight, which then covers the lower ends of post and ears and so
    // appears nearer to the eye.
    paint_metal(c, sd_union(sd_union(post, ears), sd_box(206, 392, 306, 410, 2)));
    Sdf ring = sd_ring(256, 256, 96, 26);
    Sdf stem = sd_box(226, 340, 286, 420);
    paint_metal(c, sd_union(sd_union(ring, stem), receiver));
    return c;
}

Canvas smg_sight() {
    // A reflex sight: a glass window in a frame, a red dot at the aim point.
    Canvas c = canvas_create(512, 512, rgb(0, 0, 0, 0));
    // The glass extends 4 pixels beyond the frame's opening on each side, so the frame painted
    // over it leaves no gap. The opening is centred on y 250, but the dot has to stay at 256.
    canvas_paint(c, sd_box(160, 170, 352, 330, 18), rgb(120, 170, 160, 40));
    Sdf frame = sd_subtract(sd_box(148, 158, 364, 342, 24), sd_box(164, 174, 348, 326, 16));
    Sdf mount = sd_polygon({{180, 512}, {200, 336}, {312, 336}, {332, 512}});
    paint_metal(c, sd_union(frame, mount));
    canvas_paint(c, sd_circle(256, 256, 9), rgb(255, 60, 40, 120));
    canvas_paint(c, sd_circle(256, 256, 4.5f), rgb(255, 90, 70));
    return c;
}

Canvas shotgun_sight() {
    // A ventilated rib narrowing towards the bead at the aim point.
    Canvas c = canvas_create(512, 512, rgb(0, 0, 0, 0));
    Sdf barrel = sd_polygon({{170, 512}, {238, 268}, {274, 268}, {342, 512}});
    paint_metal(c, barrel);
    // The slots grow towards the viewer, from 6 high and about 24 wide at y 300 to 16 high and
    // about 90 wide at y 480, where the barrel is about 154 wide.
    for (int i = 0; i < 6; i++) {
        float y0 = 300 + i * 36.0f, half = 22 + i * 12.0f;
        canvas_paint(c, sd_box(256 - half * 0.55f, y0, 256 + half * 0.55f, y0 + 6 + i * 2.0f), GUNMETAL_DARK);
    }
    canvas_paint(c, sd_box(252, 256, 260, 272), GUNMETAL);
    canvas_paint(c, sd_circle(256, 256, 7), rgb(60, 50, 30));
    canvas_paint(c, sd_circle(256, 255, 5.5f), rgb(235, 210, 140));
    return c;
}

Canvas splash_image(const Lettering& title) {
    // 4 : 3, shown while a map loads and on the help screen.
    const int W = 512, H = 384;
    Canvas c = canvas_create(W, H, rgb(0, 0, 0));
    // Beyond y 260 t exceeds 1, and blue does so from about y 357. None of that shows, because the
    // farthest hills begin at y 230 or higher and fill each column to the bottom.
    canvas_paint_fn(c, sd_box(0, 0, W, H), [](float, float y) {
        float t = y / 260.0f;
        return Rgba{0.16f + 0.5f * t, 0.28f + 0.45f * t, 0.52f + 0.35f * t, 1};
    });
    // Stepped block hills, far ones paler.
    Rng rng{20240607};
    // A column's top stays between base - range and base, 170 to 230 for the first layer. Layers
    // are listed back to front and share one generator, so changing a block size also alters the
    // layers after it.
    struct Layer {
        int block, base, range;
        Rgba top, side;
    } layers[] = {
        {16, 230, 60, rgb(128, 160, 150), rgb(118, 140, 150)},
        {24, 270, 70, rgb(86, 150, 70), rgb(100, 84, 60)},
        {32, 320, 50, rgb(70, 140, 50), rgb(110, 80, 50)},
    };
    for (const Layer& layer : layers) {
        int height = layer.base - layer.range / 2;
        for (int x = 0; x < W; x += layer.block) {
            // A random walk in steps of half a block: -12, 0 or 12 for blocks of 24. Casting
            // before the subtraction keeps it signed, so a remainder of 0 gives -1.
            height += (int(rng.next() % 3) - 1) * layer.block / 2;
            height = std::clamp(height, layer.base - layer.range, layer.base);
            canvas_fill_rect(c, x, height, x + layer.block, H, layer.side);
            canvas_fill_rect(c, x, height, x + layer.block, height + layer.block / 3, layer.top);
            for (int y = height; y < H; y += layer.block / 2)
                canvas_blend_rect(c, x, y, x + layer.block, y + 1, rgb(0, 0, 0, 40));
            canvas_blend_rect(c, x, height, x + 1, H, rgb(0, 0, 0, 40));
        }
    }
    const char* name = "GRAVELWING";
    canvas_text_centred(c, title, name, W / 2.0f + 3, 120 + 3, 72, rgb(20, 24, 40, 200));
    canvas_text_centred(c, title, name, W / 2.0f, 120, 72, rgb(250, 236, 190));
    canvas_text_centred(c, title, "dig - build - shoot", W / 2.0f, 172, 22, rgb(235, 240, 255));
    return c;
}

Canvas menu_background() {
    // Tiles every 512 pixels: a wall of 32-pixel blocks, each a slightly different slate grey.
    Canvas c = canvas_create(512, 512, rgb(0, 0, 0));
    Rng rng{77};
    for (int by = 0; by < 16; by++) {
        for (int bx = 0; bx < 16; bx++) {
            int shade = int(rng.next() % 5) * 7;
            Rgba face = rgb(88 + shade, 98 + shade, 112 + shade);
            int x = bx * 32, y = by * 32;
            canvas_fill_rect(c, x, y, x + 32, y + 32, face);
            // The strips are translucent and therefore cut to meet without overlapping: the left
            // one starts at y + 2, below the top one. An overlap would blend twice and mark the
            // corner. They stay inside their block, so the pattern continues across the tile's
            // edge.
            canvas_blend_rect(c, x, y, x + 32, y + 2, rgb(255, 255, 255, 40));
            canvas_blend_rect(c, x, y + 2, x + 2, y + 32, rgb(255, 255, 255, 40));
            canvas_blend_rect(c, x + 2, y + 30, x + 32, y + 32, rgb(0, 0, 0, 60));
            canvas_blend_rect(c, x + 30, y + 2, x + 32, y + 30, rgb(0, 0, 0, 60));
        }
    }
    return c;
}

Canvas wait_icon() {
    Canvas c = canvas_create(64, 64, CLEAR_WHITE);
    canvas_paint(c, sd_ring(32, 32, 24, 4), WHITE);
    canvas_paint(c, sd_segment(32, 32, 32, 16, 3), WHITE);
    canvas_paint(c, sd_segment(32, 32, 44, 38, 3), WHITE);
    return c;
}

Canvas join_icon() {
    Canvas c = canvas_create(64, 64, CLEAR_WHITE);
    canvas_paint(c, sd_polygon({{18, 10}, {54, 32}, {18, 54}}), WHITE);
    return c;
}

Canvas reload_icon() {
    Canvas c = canvas_create(64, 64, CLEAR_WHITE);
    // The wedge removes about 21 to 45 degrees above the horizontal on the right. The ring's upper
    // end, near (46, 18), then lies inside the arrowhead painted next, which hides the cut.
    Sdf arc = sd_subtract(sd_ring(32, 32, 20, 4), sd_polygon({{32, 32}, {64, 0}, {64, 20}}));
    canvas_paint(c, arc, WHITE);
    canvas_paint(c, sd_polygon({{44, 2}, {58, 22}, {36, 24}}), WHITE);
    return c;
}

Canvas input_image() {
    Canvas c = canvas_create(128, 32, rgb(30, 30, 34, 0));
    canvas_paint(c, sd_box(1, 1, 127, 31, 5), rgb(200, 200, 210));
    canvas_paint(c, sd_box(3, 3, 125, 29, 4), rgb(30, 30, 34));
    return c;
}

Canvas box_empty_icon() {
    Canvas c = canvas_create(32, 32, CLEAR_WHITE);
    canvas_paint(c, sd_subtract(sd_box(3, 3, 29, 29, 3), sd_box(7, 7, 25, 25, 1)), WHITE);
    return c;
}

Canvas box_check_icon() {
    Canvas c = canvas_create(32, 32, CLEAR_WHITE);
    canvas_paint(c, sd_union(sd_segment(7, 16, 13, 23, 2.6f), sd_segment(13, 23, 25, 8, 2.6f)), WHITE);
    return c;
}

Canvas collapsed_icon() {
    Canvas c = canvas_create(32, 32, CLEAR_WHITE);
    canvas_paint(c, sd_polygon({{11, 7}, {23, 16}, {11, 25}}), WHITE);
    return c;
}

Canvas expanded_icon() {
    Canvas c = canvas_create(32, 32, CLEAR_WHITE);
    canvas_paint(c, sd_polygon({{7, 11}, {25, 11}, {16, 23}}), WHITE);
    return c;
}

Canvas alert_icon() {
    Canvas c = canvas_create(64, 64, rgb(250, 200, 40, 0));
    // Growing rounds the corners. With the dark edge the sign reaches 5 pixels beyond its points,
    // to x 1 and 63 of 64.
    Sdf triangle = sd_grow(sd_polygon({{32, 8}, {58, 54}, {6, 54}}), 3);
    canvas_paint(c, sd_grow(triangle, 2), rgb(60, 40, 0));
    canvas_paint(c, triangle, rgb(250, 200, 40));
    canvas_paint(c, sd_segment(32, 23, 32, 39, 3.5f), rgb(40, 30, 10));
    canvas_paint(c, sd_circle(32, 47, 3.5f), rgb(40, 30, 10));
    return c;
}

// The program's icon for desktops and the window: a grass-topped block of earth with a wing, on a
// rounded tile that reads at 16 pixels as well as at 256.
Canvas program_icon() {
    Canvas c = canvas_create(256, 256, rgb(40, 44, 52, 0));
    canvas_paint(c, sd_box(8, 8, 248, 248, 44), rgb(40, 44, 52));
    canvas_paint_fn(c, sd_box(14, 14, 242, 242, 40), [](float, float y) {
        float t = y / 256.0f;
        return rgb(int(92 + 40 * (1 - t)), int(160 + 40 * (1 - t)), int(216 + 30 * (1 - t)));
    });
    // The block, seen from above-left: grass top, two earth faces.
    Point top{104, 92}, left{40, 124}, right{168, 124}, mid{104, 156}, bl{40, 196}, br{168, 196},
        bottom{104, 228};
    canvas_paint(c, sd_grow(sd_polygon({top, right, br, bottom, bl, left}), 5), rgb(24, 20, 16));
    canvas_paint(c, sd_polygon({left, mid, bottom, bl}), rgb(120, 78, 44));
    canvas_paint(c, sd_polygon({mid, right, br, bottom}), rgb(92, 58, 32));
    canvas_paint(c, sd_polygon({top, right, mid, left}), rgb(96, 176, 64));
    // Grass hanging over the earth faces, and a few stones of the gravel.
    canvas_paint(c, sd_polygon({left, mid, {104, 170}, {40, 138}}), rgb(78, 150, 52));
    canvas_paint(c, sd_polygon({mid, right, {168, 138}, {104, 170}}), rgb(62, 124, 42));
    for (Point p :
         {Point{62, 172}, Point{86, 196}, Point{70, 206}, Point{128, 182}, Point{148, 168}, Point{140, 204}})
        canvas_paint(c, sd_circle(p.x, p.y, 5), rgb(160, 150, 136));
    // The wing: three feathers sweeping up and back from the block's right edge, each wide at its
    // root and tapering to a point.
    const float feathers[3][4] = {{146, 122, 226, 40}, {152, 140, 230, 80}, {158, 158, 222, 118}};
    // f holds the root's x and y, then the tip's. Root and tip must differ, because their distance
    // is a divisor. A positive grow widens the feather for its dark backing.
    auto feather = [](const float* f, float grow) {
        float dx = f[2] - f[0], dy = f[3] - f[1], len = std::sqrt(dx * dx + dy * dy);
        // The unit normal; one side is w wide at the root, the other 0.6 of that. For the first
        // feather dx is 80, dy -82 and len about 114.6, so the first point lies near (155.3,
        // 131.1).
        float nx = -dy / len, ny = dx / len, w = 13;
        return sd_grow(sd_polygon({{f[0] + nx * w, f[1] + ny * w},
                                   {f[0] + dx * 0.7f + nx * w * 0.8f, f[1] + dy * 0.7f + ny * w * 0.8f},
                                   {f[2], f[3]},
                                   {f[0] + dx * 0.7f - nx * w * 0.6f, f[1] + dy * 0.7f - ny * w * 0.6f},
                                   {f[0] - nx * w * 0.6f, f[1] - ny * w * 0.6f}}),
                       grow);
    };
    // Each pass covers all three feathers before the next begins, so no dark backing cuts across a
    // neighbour's white and the overlapping feathers merge into one wing.
    for (const auto& f : feathers) canvas_paint(c, feather(f, 5), rgb(24, 20, 16));
    for (const auto& f : feathers) canvas_paint(c, feather(f, 0), WHITE);
    for (const auto& f : feathers)
        canvas_paint(c,
                     sd_segment(f[0], f[1], f[0] + (f[2] - f[0]) * 0.8f, f[1] + (f[3] - f[1]) * 0.8f, 1.5f),
                     rgb(190, 198, 210));
    return c;
}

} // namespace

// resources must already contain the font. The paths added are relative to that folder and use
// '/', on which make_parents in main.cpp splits them.
void images_generate(AssetList& out, const std::string& resources) {
    Lettering bold = lettering_load(resources + "/fonts/DejaVuSansMono-Bold.ttf");

    add(out, "png/splash.png", splash_image(bold));
    add(out, "png/health.png", health_icon());
    add(out, "png/block.png", block_icon());
    add(out, "png/grenade.png", grenade_icon());
    add(out, "png/semiammo.png", semi_ammo_icon());
    add(out, "png/smgammo.png", smg_ammo_icon());
    add(out, "png/shotgunammo.png", shotgun_ammo_icon());
    add(out, "png/semi.png", semi_sight());
    add(out, "png/smg.png", smg_sight());
    add(out, "png/shotgun.png", shotgun_sight());
    add(out, "png/white.png", canvas_create(8, 8, WHITE));
    add(out, "png/target.png", target_icon());
    add(out, "png/indicator.png", indicator_icon());
    add(out, "png/player.png", player_icon());
    add(out, "png/medical.png", medical_icon());
    add(out, "png/intel.png", intel_icon());
    add(out, "png/command.png", command_icon());
    add(out, "png/tracer.png", tracer_icon());
    add(out, "png/ui/wait.png", wait_icon());
    add(out, "png/ui/join.png", join_icon());
    add(out, "png/ui/reload.png", reload_icon());
    add(out, "png/ui/bg.png", menu_background());
    add(out, "png/ui/input.png", input_image());
    add(out, "png/ui/box_empty.png", box_empty_icon());
    add(out, "png/ui/box_check.png", box_check_icon());
    add(out, "png/ui/collapsed.png", collapsed_icon());
    add(out, "png/ui/expanded.png", expanded_icon());
    add(out, "png/ui/flags.png", flag_sheet(bold));
    add(out, "png/ui/alert.png", alert_icon());
    add(out, "png/icon.png", program_icon());

    // Freed only here because flag_sheet, late in the list, still draws with it.
    lettering_free(bold);
}
