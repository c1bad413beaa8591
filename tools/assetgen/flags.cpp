// SPDX-License-Identifier: GPL-3.0-or-later
// flags.cpp -- simplified flags for the common countries and a lettered neutral flag for the rest
#include "flags.h"

#include "ui/countries.h"

#include <cmath>
#include <cstring>
#include <functional>

namespace {

// The sheet fits 14 cells across, 14 * 36 = 504 of 512 pixels, and 21 rows down, 21 * 24 = 504.
// Inside the border a flag is 34 by 22, and the fixed coordinates below assume that size.
constexpr int CELL_W = 36, CELL_H = 24;
// The flag inside a cell; the dark one-pixel border is what linear filtering blends in at the edges.
constexpr int W = CELL_W - 2, H = CELL_H - 2;

// Common flag colours.
constexpr Rgba RED = rgb(206, 17, 38), WHITE = rgb(255, 255, 255), BLUE = rgb(0, 56, 147);
constexpr Rgba NAVY = rgb(1, 33, 105), GREEN = rgb(0, 133, 63), YELLOW = rgb(252, 209, 22);
constexpr Rgba BLACK = rgb(0, 0, 0), SKY = rgb(116, 172, 223), ORANGE = rgb(255, 136, 62);
constexpr Rgba GOLD = rgb(255, 206, 0), MAROON = rgb(158, 48, 57);

using Draw = std::function<void(Canvas&)>;

// Each band ends where the next begins because both edges come from the same integer formula, so
// rounding leaves no gap. Three bands in 22 rows split at 7 and 14, giving heights 7, 7 and 8.
void hbands(Canvas& c, std::initializer_list<Rgba> colours) {
    int n = int(colours.size()), i = 0;
    for (Rgba colour : colours) {
        canvas_fill_rect(c, 0, H * i / n, W, H * (i + 1) / n, colour);
        i++;
    }
}

// The same edge arithmetic across the width: three bands in 34 columns split at 11 and 22, so the
// last takes the spare column. Repeating a colour widens its band.
void vbands(Canvas& c, std::initializer_list<Rgba> colours) {
    int n = int(colours.size()), i = 0;
    for (Rgba colour : colours) {
        canvas_fill_rect(c, W * i / n, 0, W * (i + 1) / n, H, colour);
        i++;
    }
}

// A cross offset towards the hoist, with an optional border in a second colour.
void nordic(Canvas& c, Rgba field, Rgba cross, Rgba inner, bool bordered) {
    canvas_fill_rect(c, 0, 0, W, H, field);
    // The upright is centred on x = 12, left of the flag's middle at 17, while the crossbar is
    // centred on y = 11, the middle row edge.
    canvas_fill_rect(c, 9, 0, 15, H, cross);
    canvas_fill_rect(c, 0, 8, W, 14, cross);
    if (bordered) {
        // The inner bars are four pixels wide against six, leaving a one-pixel rim. They come
        // after both outer bars so that the rim does not cut through the crossing. Without a
        // border the inner colour is ignored.
        canvas_fill_rect(c, 10, 0, 14, H, inner);
        canvas_fill_rect(c, 0, 9, W, 13, inner);
    }
}

void disc(Canvas& c, float x, float y, float r, Rgba colour) {
    canvas_paint(c, sd_circle(x, y, r), colour);
}

// Five points with one straight up; (x, y) is the centre of the circle through the tips, not of
// the drawn height.
void star(Canvas& c, float x, float y, float r, Rgba colour) {
    canvas_paint(c, sd_star(x, y, r, r * 0.42f, 5), colour);
}

// The base covers the whole left edge and the tip lies at x = depth, halfway down. Call it after
// the bands, which would otherwise cover it.
void triangle(Canvas& c, float depth, Rgba colour) {
    canvas_paint(c, sd_polygon({{0, 0}, {depth, H / 2.0f}, {0, float(H)}}), colour);
}

// The second disc paints over the first rather than cutting it, so field must equal the colour
// underneath. With r = 6 it has radius 4.8 and sits 1.8 to the right: the left side stays 3 pixels
// thick and the right side opens, as 6.6 exceeds 6. Anything inside the opening must be drawn
// afterwards.
void crescent(Canvas& c, float x, float y, float r, Rgba colour, Rgba field) {
    disc(c, x, y, r, colour);
    disc(c, x + r * 0.3f, y, r * 0.8f, field);
}

// Takes its own size because it serves both as a full flag and as the quarter in ensign. The
// layers depend on order: white diagonals, red diagonals, then the white and red upright cross
// covering the middle.
void union_jack(Canvas& c, int w, int h) {
    canvas_fill_rect(c, 0, 0, w, h, NAVY);
    float fw = float(w), fh = float(h);
    // A segment has round ends and reaches beyond its end points, so intersecting it with the box
    // trims it to w by h.
    canvas_paint(c, sd_intersect(sd_segment(0, 0, fw, fh, 2.2f), sd_box(0, 0, fw, fh)), WHITE);
    canvas_paint(c, sd_intersect(sd_segment(fw, 0, 0, fh, 2.2f), sd_box(0, 0, fw, fh)), WHITE);
    canvas_paint(c, sd_intersect(sd_segment(0, 0, fw, fh, 0.8f), sd_box(0, 0, fw, fh)), RED);
    canvas_paint(c, sd_intersect(sd_segment(fw, 0, 0, fh, 0.8f), sd_box(0, 0, fw, fh)), RED);
    // Six pixels of white under four of red leave a one-pixel white edge on both sides. The
    // horizontal bars do the same, and both whites go down before both reds so that the red cross
    // stays unbroken.
    canvas_fill_rect(c, w / 2 - 3, 0, w / 2 + 3, h, WHITE);
    canvas_fill_rect(c, 0, h / 2 - 3, w, h / 2 + 3, WHITE);
    canvas_fill_rect(c, w / 2 - 2, 0, w / 2 + 2, h, RED);
    canvas_fill_rect(c, 0, h / 2 - 2, w, h / 2 + 2, RED);
}

// Fills the whole flag first, so stars must be added after this call. The quarter is painted on
// its own 17 by 11 canvas and copied in, which keeps the diagonals from spilling into the field.
void ensign(Canvas& c, Rgba field) {
    canvas_fill_rect(c, 0, 0, W, H, field);
    Canvas jack = canvas_create(W / 2, H / 2, NAVY);
    union_jack(jack, W / 2, H / 2);
    canvas_blit(c, jack, 0, 0);
}

// The code is compared exactly with the country table's entries. The function receives a W by H
// canvas that starts white, and its later calls paint over earlier ones.
struct FlagDef {
    const char* code;
    Draw draw;
};

// Order does not matter, as entries are looked up by code. If a code appeared twice the later
// entry would win, and an entry whose code is not in the country table is never drawn.
const FlagDef FLAGS[] = {
    {"AD",
     [](Canvas& c) {
         vbands(c, {BLUE, YELLOW, RED});
     }},
    {"AE",
     [](Canvas& c) {
         hbands(c, {GREEN, WHITE, BLACK});
         // Drawn after the bands, so it covers their first nine columns.
         canvas_fill_rect(c, 0, 0, 9, H, RED);
     }},
    {"AM",
     [](Canvas& c) {
         hbands(c, {RED, BLUE, ORANGE});
     }},
    {"AR",
     [](Canvas& c) {
         hbands(c, {SKY, WHITE, SKY});
         disc(c, W / 2.0f, H / 2.0f, 2.6f, GOLD);
     }},
    {"AT",
     [](Canvas& c) {
         hbands(c, {RED, WHITE, RED});
     }},
    {"AU",
     [](Canvas& c) {
         ensign(c, NAVY);
         // The quarter ends at y = 11 and is 17 wide, so this star sits centred below it.
         star(c, 8.5f, 17, 3, WHITE);
         star(c, 26, 6, 2, WHITE);
         star(c, 24, 15, 2, WHITE);
         star(c, 29, 12, 1.6f, WHITE);
     }},
    {"AX", [](Canvas& c) { nordic(c, BLUE, YELLOW, RED, true); }},
    {"BA",
     [](Canvas& c) {
         canvas_fill_rect(c, 0, 0, W, H, NAVY);
         // A right-angled triangle whose square corner is at the top right.
         canvas_paint(c, sd_polygon({{9, 0}, {27, 0}, {27, float(H)}}), YELLOW);
     }},
    {"BD",
     [](Canvas& c) {
         canvas_fill_rect(c, 0, 0, W, H, rgb(0, 106, 78));
         // Two pixels left of the middle, which is at x = 17.
         disc(c, 15, H / 2.0f, 6.5f, rgb(244, 42, 65));
     }},
    {"BE",
     [](Canvas& c) {
         vbands(c, {BLACK, rgb(253, 218, 36), rgb(239, 51, 64)});
     }},
    {"BG",
     [](Canvas& c) {
         hbands(c, {WHITE, rgb(0, 150, 110), RED});
     }},
    {"BO",
     [](Canvas& c) {
         hbands(c, {RED, YELLOW, GREEN});
     }},
    {"BR",
     [](Canvas& c) {
         canvas_fill_rect(c, 0, 0, W, H, rgb(0, 156, 59));
         canvas_paint(c,
                      sd_polygon({{3, H / 2.0f}, {W / 2.0f, 2}, {W - 3.0f, H / 2.0f}, {W / 2.0f, H - 2.0f}}),
                      rgb(255, 223, 0));
         disc(c, W / 2.0f, H / 2.0f, 5, rgb(0, 39, 118));
     }},
    {"BY",
     [](Canvas& c) {
         canvas_fill_rect(c, 0, 0, W, H, rgb(200, 49, 62));
         canvas_fill_rect(c, 0, 15, W, H, rgb(76, 160, 70));
         canvas_fill_rect(c, 0, 0, 5, H, WHITE);
     }},
    {"CA",
     [](Canvas& c) {
         vbands(c, {RED, WHITE, WHITE, RED});
         // Four bands split at 8, 17 and 25, which would leave the right red bar nine wide.
         // Widening the white to 26 makes both red bars eight.
         canvas_fill_rect(c, 8, 0, 26, H, WHITE);
         star(c, W / 2.0f, H / 2.0f, 6, RED);
     }},
    {"CH",
     [](Canvas& c) {
         canvas_fill_rect(c, 0, 0, W, H, rgb(218, 41, 28));
         // Both bars are 4 by 12 and share the centre (17, 11), so the arms come out equal.
         canvas_fill_rect(c, 15, 5, 19, 17, WHITE);
         canvas_fill_rect(c, 11, 9, 23, 13, WHITE);
     }},
    {"CL",
     [](Canvas& c) {
         hbands(c, {WHITE, RED});
         // H / 2 is also where the two bands meet, so the square ends exactly on that line.
         canvas_fill_rect(c, 0, 0, 12, H / 2, BLUE);
         star(c, 6, 5.5f, 3, WHITE);
     }},
    {"CN",
     [](Canvas& c) {
         canvas_fill_rect(c, 0, 0, W, H, rgb(238, 28, 37));
         star(c, 7, 7, 4, rgb(255, 255, 0));
         star(c, 13, 3, 1.3f, rgb(255, 255, 0));
         star(c, 15, 6, 1.3f, rgb(255, 255, 0));
         star(c, 15, 10, 1.3f, rgb(255, 255, 0));
         star(c, 13, 13, 1.3f, rgb(255, 255, 0));
     }},
    {"CO",
     [](Canvas& c) {
         canvas_fill_rect(c, 0, 0, W, H / 2, YELLOW);
         // Rows 11 to 16, then 16 to 22 for the last band: the top takes half and the others about
         // a quarter each, which hbands cannot do with three equal parts.
         canvas_fill_rect(c, 0, H / 2, W, H * 3 / 4, rgb(0, 56, 147));
         canvas_fill_rect(c, 0, H * 3 / 4, W, H, RED);
     }},
    {"CS",
     [](Canvas& c) {
         hbands(c, {BLUE, WHITE, RED});
     }},
    {"CU",
     [](Canvas& c) {
         hbands(c, {rgb(0, 42, 143), WHITE, rgb(0, 42, 143), WHITE, rgb(0, 42, 143)});
         // Stripes, triangle, star: each layer lies on the one before, so this order must hold.
         triangle(c, 15, RED);
         star(c, 5, H / 2.0f, 3, WHITE);
     }},
    {"CZ",
     [](Canvas& c) {
         hbands(c, {WHITE, rgb(215, 20, 26)});
         triangle(c, 17, rgb(17, 69, 126));
     }},
    {"DE",
     [](Canvas& c) {
         hbands(c, {BLACK, rgb(221, 0, 0), GOLD});
     }},
    {"DK", [](Canvas& c) { nordic(c, rgb(198, 12, 48), WHITE, WHITE, false); }},
    {"DZ",
     [](Canvas& c) {
         vbands(c, {rgb(0, 98, 51), WHITE});
         crescent(c, W / 2.0f, H / 2.0f, 6, RED, WHITE);
     }},
    {"EC",
     [](Canvas& c) {
         canvas_fill_rect(c, 0, 0, W, H / 2, YELLOW);
         canvas_fill_rect(c, 0, H / 2, W, H * 3 / 4, rgb(3, 78, 162));
         canvas_fill_rect(c, 0, H * 3 / 4, W, H, RED);
         disc(c, W / 2.0f, H / 2.0f, 3, rgb(120, 90, 40));
     }},
    {"EE",
     [](Canvas& c) {
         hbands(c, {rgb(0, 114, 206), BLACK, WHITE});
     }},
    {"EG",
     [](Canvas& c) {
         hbands(c, {RED, WHITE, BLACK});
         disc(c, W / 2.0f, H / 2.0f, 2.5f, rgb(192, 147, 0));
     }},
    {"ES",
     [](Canvas& c) {
         canvas_fill_rect(c, 0, 0, W, H, rgb(170, 21, 27));
         // H / 4 is 5, so the middle band runs from row 5 to 17, with five red rows above and
         // below.
         canvas_fill_rect(c, 0, H / 4, W, H - H / 4, rgb(241, 191, 0));
     }},
    {"ET",
     [](Canvas& c) {
         hbands(c, {GREEN, YELLOW, RED});
         disc(c, W / 2.0f, H / 2.0f, 5, rgb(15, 71, 175));
         star(c, W / 2.0f, H / 2.0f, 3.5f, YELLOW);
     }},
    {"FI", [](Canvas& c) { nordic(c, WHITE, rgb(0, 47, 108), WHITE, false); }},
    {"FO", [](Canvas& c) { nordic(c, WHITE, rgb(0, 101, 189), RED, true); }},
    {"FR",
     [](Canvas& c) {
         vbands(c, {rgb(0, 35, 149), WHITE, rgb(237, 41, 57)});
     }},
    {"FX",
     [](Canvas& c) {
         vbands(c, {rgb(0, 35, 149), WHITE, rgb(237, 41, 57)});
     }},
    {"GA",
     [](Canvas& c) {
         hbands(c, {rgb(0, 158, 96), YELLOW, rgb(58, 117, 196)});
     }},
    {"GB", [](Canvas& c) { union_jack(c, W, H); }},
    {"GH",
     [](Canvas& c) {
         hbands(c, {RED, YELLOW, GREEN});
         // A star's tip rises a full radius but its lower points drop only about 0.81 of it. With
         // radius 3.5 that is 3.5 up and 2.8 down, so moving the centre half a pixel down balances
         // it.
         star(c, W / 2.0f, H / 2.0f + 0.5f, 3.5f, BLACK);
     }},
    {"GN",
     [](Canvas& c) {
         vbands(c, {RED, YELLOW, GREEN});
     }},
    {"GR",
     [](Canvas& c) {
         Rgba blue = rgb(13, 94, 175);
         // Nine stripes do not divide 22 rows evenly, so they are two or three rows high. Even
         // indices are blue, which makes the first and last stripe blue.
         for (int i = 0; i < 9; i++)
             canvas_fill_rect(c, 0, H * i / 9, W, H * (i + 1) / 9, i % 2 ? WHITE : blue);
         // Using the stripe formula with i = 5 ends the square at row 12, exactly where the fifth
         // stripe ends. The two white bars cross at its centre (6, 6).
         canvas_fill_rect(c, 0, 0, 12, H * 5 / 9, blue);
         canvas_fill_rect(c, 5, 0, 7, H * 5 / 9, WHITE);
         canvas_fill_rect(c, 0, 5, 12, 7, WHITE);
     }},
    {"HK",
     [](Canvas& c) {
         canvas_fill_rect(c, 0, 0, W, H, rgb(222, 41, 16));
         star(c, W / 2.0f, H / 2.0f, 6, WHITE);
     }},
    {"HR",
     [](Canvas& c) {
         hbands(c, {RED, WHITE, rgb(23, 23, 150)});
         canvas_fill_rect(c, 14, 6, 20, 14, RED);
         // Three white squares on the red block leave the red between them to read as a chequered
         // pattern.
         canvas_fill_rect(c, 15, 7, 17, 9, WHITE);
         canvas_fill_rect(c, 17, 9, 19, 11, WHITE);
         canvas_fill_rect(c, 15, 11, 17, 13, WHITE);
     }},
    {"HU",
     [](Canvas& c) {
         hbands(c, {rgb(206, 41, 57), WHITE, rgb(71, 112, 80)});
     }},
    {"ID",
     [](Canvas& c) {
         hbands(c, {RED, WHITE});
     }},
    {"IE",
     [](Canvas& c) {
         vbands(c, {rgb(22, 155, 98), WHITE, ORANGE});
     }},
    {"IL",
     [](Canvas& c) {
         Rgba blue = rgb(0, 56, 184);
         canvas_fill_rect(c, 0, 0, W, H, WHITE);
         // Rows 2 to 5 here and 17 to 20 below mirror each other around the middle.
         canvas_fill_rect(c, 0, 2, W, 5, blue);
         canvas_fill_rect(c, 0, H - 5, W, H - 2, blue);
         float cx = W / 2.0f, cy = H / 2.0f;
         Sdf up = sd_polygon({{cx, cy - 5}, {cx + 4.5f, cy + 2.6f}, {cx - 4.5f, cy + 2.6f}});
         Sdf down = sd_polygon({{cx, cy + 5}, {cx + 4.5f, cy - 2.6f}, {cx - 4.5f, cy - 2.6f}});
         Sdf star = sd_union(up, down);
         // Subtracting a copy shrunk by 1.1 leaves the points whose distance lies between -1.1 and
         // 0, an outline drawn just inside the star's edge.
         canvas_paint(c, sd_subtract(star, sd_grow(star, -1.1f)), blue);
     }},
    {"IN",
     [](Canvas& c) {
         hbands(c, {rgb(255, 153, 51), WHITE, rgb(19, 136, 8)});
         // A ring of radius 2.6 and half width 0.7 covers distances 1.9 to 3.3 from the centre.
         canvas_paint(c, sd_ring(W / 2.0f, H / 2.0f, 2.6f, 0.7f), rgb(0, 0, 128));
     }},
    {"IQ",
     [](Canvas& c) {
         hbands(c, {RED, WHITE, BLACK});
     }},
    {"IR",
     [](Canvas& c) {
         hbands(c, {rgb(35, 159, 64), WHITE, rgb(218, 0, 0)});
     }},
    {"IS", [](Canvas& c) { nordic(c, rgb(2, 82, 156), WHITE, rgb(220, 30, 53), true); }},
    {"IT",
     [](Canvas& c) {
         vbands(c, {rgb(0, 146, 70), WHITE, rgb(206, 43, 55)});
     }},
    {"JP",
     [](Canvas& c) {
         canvas_fill_rect(c, 0, 0, W, H, WHITE);
         disc(c, W / 2.0f, H / 2.0f, 6.5f, rgb(188, 0, 45));
     }},
    {"KP",
     [](Canvas& c) {
         hbands(c, {rgb(2, 79, 162), RED, RED, RED, rgb(2, 79, 162)});
         canvas_fill_rect(c, 0, 4, W, 5, WHITE);
         // Five bands split at 4, 8, 13 and 17, so the lower blue is one row taller than the
         // upper. This line takes that extra row, leaving both blues four rows high.
         canvas_fill_rect(c, 0, H - 5, W, H - 4, WHITE);
         disc(c, 11, H / 2.0f, 4.5f, WHITE);
         star(c, 11, H / 2.0f, 4, RED);
     }},
    {"KR",
     [](Canvas& c) {
         canvas_fill_rect(c, 0, 0, W, H, WHITE);
         float cx = W / 2.0f, cy = H / 2.0f;
         // The halves meet at y = 11, a pixel edge, so rows on either side are fully one colour
         // and no blended seam shows.
         canvas_paint(c, sd_intersect(sd_circle(cx, cy, 5.5f), sd_box(0, 0, W, cy)), rgb(205, 46, 58));
         canvas_paint(c, sd_intersect(sd_circle(cx, cy, 5.5f), sd_box(0, cy, W, H)), rgb(0, 71, 160));
         // Blocks of 3 by 4 pixels, placed 4 from the left and right sides and 3 from the top and
         // bottom.
         for (float x : {4.0f, 27.0f})
             for (float y : {3.0f, 15.0f}) canvas_paint(c, sd_box(x, y, x + 3, y + 4), BLACK);
     }},
    {"LAN",
     [](Canvas& c) {
         // Not a country but a pictogram: a screen on a stem above a line with three drops.
         canvas_fill_rect(c, 0, 0, W, H, rgb(40, 70, 110));
         canvas_paint(c, sd_box(12, 4, 22, 11, 1), rgb(200, 220, 240));
         canvas_fill_rect(c, 16, 11, 18, 15, rgb(200, 220, 240));
         canvas_fill_rect(c, 6, 15, 28, 17, rgb(200, 220, 240));
         // The first drop starts at the bar's left end, x = 6, and the last ends at its right end,
         // x = 28.
         for (int x : {6, 16, 26}) canvas_fill_rect(c, x, 15, x + 2, 19, rgb(200, 220, 240));
     }},
    {"LT",
     [](Canvas& c) {
         hbands(c, {rgb(253, 185, 19), rgb(0, 106, 68), rgb(193, 39, 45)});
     }},
    {"LU",
     [](Canvas& c) {
         hbands(c, {rgb(237, 41, 57), WHITE, rgb(0, 161, 222)});
     }},
    {"LV",
     [](Canvas& c) {
         canvas_fill_rect(c, 0, 0, W, H, MAROON);
         canvas_fill_rect(c, 0, 9, W, 13, WHITE);
     }},
    {"MA",
     [](Canvas& c) {
         canvas_fill_rect(c, 0, 0, W, H, rgb(193, 39, 45));
         Sdf star = sd_star(W / 2.0f, H / 2.0f + 0.5f, 6, 2.4f, 5);
         // Needs the distance function itself to cut the outline, 1.2 pixels wide, so it calls
         // sd_star instead of the filled star helper.
         canvas_paint(c, sd_subtract(star, sd_grow(star, -1.2f)), rgb(0, 98, 51));
     }},
    {"MC",
     [](Canvas& c) {
         hbands(c, {RED, WHITE});
     }},
    {"MD",
     [](Canvas& c) {
         vbands(c, {rgb(0, 70, 174), rgb(255, 210, 0), rgb(204, 9, 47)});
     }},
    {"ML",
     [](Canvas& c) {
         vbands(c, {rgb(20, 181, 58), YELLOW, RED});
     }},
    {"MX",
     [](Canvas& c) {
         vbands(c, {rgb(0, 104, 71), WHITE, rgb(206, 17, 38)});
         disc(c, W / 2.0f, H / 2.0f, 3, rgb(140, 100, 50));
     }},
    {"MY",
     [](Canvas& c) {
         // Fourteen stripes in 22 rows are one or two pixels high. The square below ends at 22 * 8
         // / 14 = 12, the end of the eighth stripe.
         for (int i = 0; i < 14; i++)
             canvas_fill_rect(c, 0, H * i / 14, W, H * (i + 1) / 14, i % 2 ? WHITE : rgb(204, 0, 1));
         canvas_fill_rect(c, 0, 0, 17, H * 8 / 14, rgb(1, 0, 102));
         crescent(c, 6, 6.5f, 4, YELLOW, rgb(1, 0, 102));
         // Must follow the crescent, whose covering disc reaches x = 10.4 and would erase this
         // star's left tip at about 9.6.
         star(c, 12, 6.5f, 2.5f, YELLOW);
     }},
    {"NG",
     [](Canvas& c) {
         vbands(c, {rgb(0, 135, 81), WHITE, rgb(0, 135, 81)});
     }},
    {"NL",
     [](Canvas& c) {
         hbands(c, {rgb(174, 28, 40), WHITE, rgb(33, 70, 139)});
     }},
    {"NO", [](Canvas& c) { nordic(c, rgb(186, 12, 47), WHITE, rgb(0, 32, 91), true); }},
    {"NZ",
     [](Canvas& c) {
         ensign(c, NAVY);
         for (Point p : {Point{25, 5}, Point{21, 11}, Point{29, 10}, Point{25, 17}}) {
             // The smaller red star on the same centre leaves a white rim. Its order with the
             // white one matters.
             star(c, p.x, p.y, 2.2f, WHITE);
             star(c, p.x, p.y, 1.3f, RED);
         }
     }},
    {"PE",
     [](Canvas& c) {
         vbands(c, {rgb(217, 16, 35), WHITE, rgb(217, 16, 35)});
     }},
    {"PH",
     [](Canvas& c) {
         hbands(c, {rgb(0, 56, 168), rgb(206, 17, 38)});
         triangle(c, 17, WHITE);
         disc(c, 5.5f, H / 2.0f, 2.3f, YELLOW);
     }},
    {"PK",
     [](Canvas& c) {
         canvas_fill_rect(c, 0, 0, W, H, rgb(1, 65, 28));
         canvas_fill_rect(c, 0, 0, 8, H, WHITE);
         crescent(c, 20, H / 2.0f, 6, WHITE, rgb(1, 65, 28));
         // The star lies within the crescent's covering disc, so drawing it earlier would wipe it
         // out.
         star(c, 24, 8, 2, WHITE);
     }},
    {"PL",
     [](Canvas& c) {
         hbands(c, {WHITE, rgb(220, 20, 60)});
     }},
    {"PR",
     [](Canvas& c) {
         hbands(c, {RED, WHITE, RED, WHITE, RED});
         triangle(c, 15, rgb(0, 80, 240));
         star(c, 5, H / 2.0f, 3, WHITE);
     }},
    {"PT",
     [](Canvas& c) {
         canvas_fill_rect(c, 0, 0, W, H, rgb(255, 0, 0));
         canvas_fill_rect(c, 0, 0, 13, H, rgb(0, 102, 0));
         disc(c, 13, H / 2.0f, 4.5f, YELLOW);
         // Laid on the yellow disc at the same centre, which turns that disc into a ring around x
         // = 13, where green meets red.
         disc(c, 13, H / 2.0f, 2.8f, RED);
     }},
    {"RO",
     [](Canvas& c) {
         vbands(c, {rgb(0, 43, 127), YELLOW, rgb(206, 17, 38)});
     }},
    {"RS",
     [](Canvas& c) {
         hbands(c, {rgb(198, 54, 60), rgb(12, 64, 118), WHITE});
     }},
    {"RU",
     [](Canvas& c) {
         hbands(c, {WHITE, rgb(0, 57, 166), rgb(213, 43, 30)});
     }},
    {"SA",
     [](Canvas& c) {
         canvas_fill_rect(c, 0, 0, W, H, rgb(0, 108, 53));
         // Two plain bars stand in for the inscription and the sword, too fine for this size.
         canvas_fill_rect(c, 8, 7, 26, 10, WHITE);
         canvas_fill_rect(c, 9, 14, 25, 15, WHITE);
     }},
    {"SE", [](Canvas& c) { nordic(c, rgb(0, 106, 167), rgb(254, 204, 0), WHITE, false); }},
    {"SG",
     [](Canvas& c) {
         hbands(c, {rgb(237, 41, 57), WHITE});
         // The crescent spans about y = 1.7 to 9.3, inside the red band that ends at 11, so red is
         // the right covering colour.
         crescent(c, 7, 5.5f, 3.8f, WHITE, rgb(237, 41, 57));
     }},
    {"SI",
     [](Canvas& c) {
         hbands(c, {WHITE, rgb(0, 93, 164), rgb(237, 28, 36)});
         canvas_paint(c, sd_box(7, 4, 13, 12, 2), rgb(0, 93, 164));
     }},
    {"SK",
     [](Canvas& c) {
         hbands(c, {WHITE, rgb(11, 78, 162), rgb(238, 28, 37)});
         canvas_paint(c, sd_box(7, 4, 15, 16, 3), WHITE);
         // One pixel smaller on all sides, leaving a white rim around the red shield.
         canvas_paint(c, sd_box(8, 5, 14, 15, 2.5f), rgb(238, 28, 37));
     }},
    {"SY",
     [](Canvas& c) {
         hbands(c, {RED, WHITE, BLACK});
         star(c, 12, H / 2.0f, 2.5f, rgb(0, 122, 61));
         star(c, 22, H / 2.0f, 2.5f, rgb(0, 122, 61));
     }},
    {"TD",
     [](Canvas& c) {
         vbands(c, {rgb(0, 38, 100), YELLOW, rgb(198, 12, 48)});
     }},
    {"TH",
     [](Canvas& c) {
         Rgba red = rgb(165, 25, 49), blue = rgb(45, 42, 74);
         // Listing blue twice gives one band from row 7 to 14, about double the others.
         hbands(c, {red, WHITE, blue, blue, WHITE, red});
     }},
    {"TN",
     [](Canvas& c) {
         canvas_fill_rect(c, 0, 0, W, H, rgb(231, 0, 19));
         disc(c, W / 2.0f, H / 2.0f, 6.5f, WHITE);
         // It lies on the white disc, so the covering colour is white, not the red field. The
         // cover ends at x = 22, within the disc's edge at 23.5.
         crescent(c, W / 2.0f - 0.5f, H / 2.0f, 5, rgb(231, 0, 19), WHITE);
     }},
    {"TR",
     [](Canvas& c) {
         canvas_fill_rect(c, 0, 0, W, H, rgb(227, 10, 23));
         crescent(c, 12, H / 2.0f, 6, WHITE, rgb(227, 10, 23));
         star(c, 20, H / 2.0f, 2.6f, WHITE);
     }},
    {"TW",
     [](Canvas& c) {
         canvas_fill_rect(c, 0, 0, W, H, rgb(254, 0, 0));
         canvas_fill_rect(c, 0, 0, 17, 11, rgb(0, 0, 149));
         disc(c, 8.5f, 5.5f, 3, WHITE);
     }},
    {"UA",
     [](Canvas& c) {
         hbands(c, {rgb(0, 87, 183), rgb(255, 215, 0)});
     }},
    {"US",
     [](Canvas& c) {
         Rgba red = rgb(178, 34, 52), blue = rgb(60, 59, 110);
         for (int i = 0; i < 13; i++)
             canvas_fill_rect(c, 0, H * i / 13, W, H * (i + 1) / 13, i % 2 ? WHITE : red);
         // 22 * 7 / 13 is 11, the end of the seventh stripe, so the blue stops on a stripe edge.
         canvas_fill_rect(c, 0, 0, 15, H * 7 / 13, blue);
         // Twenty single pixels, three apart, suggest the stars: columns 1 to 13 and rows 1 to 10
         // within the 15 by 11 square.
         for (int y = 0; y < 4; y++)
             for (int x = 0; x < 5; x++)
                 canvas_fill_rect(c, 1 + x * 3, 1 + y * 3, 2 + x * 3, 2 + y * 3, WHITE);
     }},
    {"UY",
     [](Canvas& c) {
         Rgba blue = rgb(0, 56, 168);
         for (int i = 0; i < 9; i++)
             canvas_fill_rect(c, 0, H * i / 9, W, H * (i + 1) / 9, i % 2 ? blue : WHITE);
         // Ends at row 12 with the fifth stripe, which is white too, so the two run together
         // without an edge.
         canvas_fill_rect(c, 0, 0, 13, H * 5 / 9, WHITE);
         disc(c, 6.5f, 6, 3.5f, rgb(252, 209, 22));
     }},
    {"VE",
     [](Canvas& c) {
         hbands(c, {rgb(255, 204, 0), rgb(0, 36, 125), rgb(207, 20, 43)});
         for (int i = 0; i < 7; i++) {
             // Seven angles from 36 to 144 degrees in steps of 18. The first star lands near
             // (11.3, 9.0), the middle one at (17, 6.5), and the last mirrors the first.
             // Subtracting the sine bends the arch upwards, as y grows downwards.
             float angle = float(M_PI) * (0.2f + 0.6f * i / 6);
             star(c, W / 2.0f - 7 * std::cos(angle), 12.5f - 6 * std::sin(angle), 1.2f, WHITE);
         }
     }},
    {"VN",
     [](Canvas& c) {
         canvas_fill_rect(c, 0, 0, W, H, rgb(218, 37, 29));
         star(c, W / 2.0f, H / 2.0f + 0.5f, 7, rgb(255, 255, 0));
     }},
    {"YE",
     [](Canvas& c) {
         hbands(c, {RED, WHITE, BLACK});
     }},
    {"YU",
     [](Canvas& c) {
         hbands(c, {BLUE, WHITE, RED});
     }},
    {"ZA",
     [](Canvas& c) {
         hbands(c, {rgb(222, 56, 49), rgb(0, 35, 149)});
         // Three thick segments meeting at (14, 11) form a Y lying on its side. Being one shape,
         // it is painted without seams where the arms join.
         Sdf pall = sd_union(
             sd_union(sd_segment(0, 0, 14, H / 2.0f, 3.2f), sd_segment(0, float(H), 14, H / 2.0f, 3.2f)),
             sd_segment(14, H / 2.0f, W, H / 2.0f, 3.2f));
         // The grown copy goes down first, so the green on top leaves a white edge 1.3 pixels
         // wide.
         canvas_paint(c, sd_grow(pall, 1.3f), WHITE);
         canvas_paint(c, pall, rgb(0, 122, 77));
         // Painted over the green arms; the smaller black triangle then leaves a yellow border
         // along the two slanted sides.
         canvas_paint(c, sd_polygon({{0, 3}, {10, H / 2.0f}, {0, H - 3.0f}}), rgb(255, 182, 18));
         canvas_paint(c, sd_polygon({{0, 5}, {8, H / 2.0f}, {0, H - 5.0f}}), BLACK);
     }},
};

// Flags this sheet does not draw in detail: two calm bands from the code, lettered with the code.
void neutral_flag(Canvas& c, const char* code, const Lettering& lettering) {
    // An FNV-1a hash of the code, so a given code gets the same colours on each run, wherever it
    // stands in the table. The unsigned product wraps on overflow by design of the hash.
    uint32_t hash = 2166136261u;
    for (const char* p = code; *p; p++) hash = (hash ^ uint8_t(*p)) * 16777619u;
    static constexpr Rgba MUTED[] = {rgb(70, 96, 140),  rgb(60, 120, 90), rgb(140, 70, 70),
                                     rgb(120, 100, 60), rgb(90, 80, 130), rgb(60, 110, 120),
                                     rgb(130, 90, 110), rgb(90, 100, 100)};
    // The lowest three bits pick the top colour and the next three the bottom one. The 8 must
    // match the number of entries in MUTED.
    uint32_t first = hash % 8, second = (hash / 8) % 8;
    // Two equal picks would look like one plain field, so the second moves three entries on,
    // wrapping round: 6 becomes 1. Three steps out of eight can never return to the first.
    if (second == first) second = (first + 3) % 8;
    Rgba top = MUTED[first], bottom = MUTED[second];
    hbands(c, {top, bottom});
    // A half-transparent black copy, half a pixel right and down, goes under the white letters to
    // set them off from the bands.
    canvas_text_centred(c, lettering, code, W / 2.0f + 0.5f, H / 2.0f + 0.5f, 13, rgb(0, 0, 0, 140));
    canvas_text_centred(c, lettering, code, W / 2.0f, H / 2.0f, 13, WHITE);
}

// A plain grey field with a question mark, for entries that have no country.
void no_country_flag(Canvas& c, const Lettering& lettering) {
    canvas_fill_rect(c, 0, 0, W, H, rgb(110, 110, 110));
    canvas_text_centred(c, lettering, "?", W / 2.0f, H / 2.0f, 16, rgb(230, 230, 230));
}

// The flag is painted on its own canvas, so shapes that overrun are cut at its edge and cannot
// touch the border. Copying it in at (1, 1) leaves one dark pixel all round.
Canvas draw_cell(const std::function<void(Canvas&)>& draw) {
    Canvas cell = canvas_create(CELL_W, CELL_H, rgb(40, 40, 40));
    Canvas flag = canvas_create(W, H, rgb(255, 255, 255));
    draw(flag);
    canvas_blit(cell, flag, 1, 1);
    return cell;
}

} // namespace

// Starts fully transparent but in the border's dark colour, so unused space has the same tone as
// the cell edges.
Canvas flag_sheet(const Lettering& lettering) {
    Canvas sheet = canvas_create(512, 512, rgb(40, 40, 40, 0));
    int k = 0;
    // The browser's country table, in its order: flag k of the sheet belongs to code k.
    for (const char* code : COUNTRY_CODES) {
        // Stays null when no entry matches. The search does not stop at a hit, so it ends with the
        // last match.
        const FlagDef* def = nullptr;
        for (const FlagDef& f : FLAGS)
            if (strcmp(f.code, code) == 0) def = &f;
        Canvas cell =
            def ? draw_cell(def->draw) : draw_cell([&](Canvas& c) { neutral_flag(c, code, lettering); });
        // Fourteen cells to a row: k = 30 gives column 2, row 2, at pixel (72, 48). Rows 0 to 19
        // hold 280 codes, and the table must not exceed that, because row 20 is used below.
        canvas_blit(sheet, cell, (k % 14) * CELL_W, (k / 14) * CELL_H);
        k++;
    }
    // The first cell of row 20, at (0, 480), is fixed for the no-country flag whatever the number
    // of codes. Code that reads the sheet must look for it there.
    canvas_blit(sheet, draw_cell([&](Canvas& c) { no_country_flag(c, lettering); }), 0, 20 * CELL_H);
    return sheet;
}
