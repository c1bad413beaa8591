// SPDX-License-Identifier: GPL-3.0-or-later
// preview.cpp -- isometric pictures of the models as the files describe them
#include "preview.h"

#include "canvas.h"

#include "core/file.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns each model's bytes into a list of cubes, projects them isometrically into one cell of a
// shared canvas, and writes that canvas as a PNG. The painter's method hides what lies behind:
// cubes are sorted far to near, and nearer faces simply cover earlier ones. A first pass over the
// assets counts the models, because the canvas needs its height before drawing starts.
struct Cube {
    int x, y, z; // z up
    uint32_t rgb;
    uint8_t vis;
};

// Reads the voxels back from the file bytes: the picture shows what the game will load.
std::vector<Cube> read_cubes(const std::vector<uint8_t>& b, int& xs, int& ys, int& zs) {
    std::vector<Cube> cubes;
    xs = int(read_le32(b.data(), 4)), ys = int(read_le32(b.data(), 8)), zs = int(read_le32(b.data(), 12));
    uint32_t count = read_le32(b.data(), 28);
    // The per-column counts follow the voxel records and one 4-byte value per x. With 10 voxels
    // and xs = 2 they start at 32 + 80 + 8 = 120.
    size_t columns = 32 + 8 * size_t(count) + 4 * size_t(xs), next = 0;
    for (int x = 0; x < xs; x++)
        for (int y = 0; y < ys; y++)
            for (int n = read_le16(b.data(), columns + 2 * (size_t(x) * ys + y)); n > 0; n--, next++) {
                // Records lie in the same x, then y order as the counts, so one running index
                // serves all columns. Colour bytes are stored blue, green, red; z is stored
                // downwards and flipped here, so 0 becomes zs - 1.
                const uint8_t* r = b.data() + 32 + 8 * next;
                cubes.push_back(
                    {x, y, zs - 1 - (r[4] | r[5] << 8), uint32_t(r[2]) << 16 | r[1] << 8 | r[0], r[6]});
            }
    return cubes;
}

Rgba shaded(uint32_t rgb, float f) {
    if (rgb == 0) rgb = 0x3C64DC; // team colour stand-in
    return {((rgb >> 16) & 255) / 255.0f * f, ((rgb >> 8) & 255) / 255.0f * f, (rgb & 255) / 255.0f * f, 1};
}

} // namespace

bool preview_models(const AssetList& assets, const std::string& png_path) {
    const int cell = 200, columns = 6;
    int count = 0;
    for (const AssetFile& a : assets) count += a.path.rfind("kv6/", 0) == 0;
    // The row count rounds up: 7 models need (7 + 5) / 6 = 2 rows, 400 pixels high.
    Canvas sheet = canvas_create(cell * columns, cell * ((count + columns - 1) / columns), rgb(36, 40, 48));
    int k = 0;
    for (const AssetFile& a : assets) {
        if (a.path.rfind("kv6/", 0) != 0) continue;
        int xs, ys, zs;
        std::vector<Cube> cubes = read_cubes(a.bytes, xs, ys, zs);
        // Seen from -x, +y and above: the faces -x, +y and top show. Far cubes are painted first.
        std::sort(cubes.begin(), cubes.end(),
                  [](const Cube& p, const Cube& q) { return (-p.x + p.y + p.z) < (-q.x + q.y + q.z); });
        // Screen right along x + y, screen down along y - x and against z.
        float s = std::min(8.0f, (cell - 24) / std::max((xs + ys) * 0.87f, (xs + ys) * 0.5f + zs));
        // The scale leaves 24 pixels of a cell free. A 10 x 10 x 20 model gets 176 / 30 = 5.87
        // pixels per voxel, and its highest corner lands 12 pixels below the cell's top.
        float left = (k % columns) * cell + (cell - (xs + ys) * 0.87f * s) / 2;
        float top = (k / columns) * cell + (cell - ((xs + ys) * 0.5f + zs) * s) / 2 + (xs * 0.5f + zs) * s;
        auto project = [&](float x, float y, float z) {
            return Point{left + (x + y) * 0.87f * s, top + ((y - x) * 0.5f - z) * s};
        };
        for (const Cube& c : cubes) {
            float x = float(c.x), y = float(c.y), z = float(c.z);
            Point t0 = project(x, y, z + 1), t1 = project(x + 1, y, z + 1), t2 = project(x + 1, y + 1, z + 1),
                  t3 = project(x, y + 1, z + 1), b0 = project(x, y, z), b3 = project(x, y + 1, z),
                  b2 = project(x + 1, y + 1, z);
            // Only the quad's bounding box, slightly widened, is painted. The box must be taken
            // before the quad is moved away.
            auto face = [&](std::vector<Point> quad, float light) {
                float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
                for (Point p : quad)
                    x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x),
                    y1 = std::max(y1, p.y);
                canvas_paint_within(sheet, int(x0) - 1, int(y0) - 1, int(x1) + 2, int(y1) + 2,
                                    sd_polygon(std::move(quad)), shaded(c.rgb, light));
            };
            // Each vis bit marks an exposed side: 16 top, 1 the -x side, 8 the +y side. Different
            // light levels keep the three planes apart.
            if (c.vis & 16) face({t0, t1, t2, t3}, 1.0f);
            if (c.vis & 1) face({t0, t3, b3, b0}, 0.8f);
            if (c.vis & 8) face({t3, t2, b2, b3}, 0.62f);
        }
        // Counts drawn models only, so other assets leave no empty cells.
        k++;
    }
    std::vector<uint8_t> png = canvas_encode_png(sheet);
    return file_write(png_path.c_str(), png.data(), png.size());
}
