// SPDX-License-Identifier: GPL-3.0-or-later
// preview.cpp -- draws a map as a picture: a shaded plan view beside an oblique view from the south
#include "preview.h"

#include <algorithm>
#include <lodepng.h>
#include <vector>

namespace {

// Renders a voxel map into an RGBA buffer in memory, then has lodepng write it as a PNG. Both
// writers start from an opaque dark background and paint blocks through one shared pixel routine,
// which takes colours as 0xRRGGBB, scales each channel by a shade and caps it at 255. That routine
// does no bounds check, so callers must keep coordinates inside the image. Level z = 0 is the top
// of the map, and hidden blocks are handled by drawing order: later pixels overwrite earlier ones.
void put(std::vector<uint8_t>& img, int width, int x, int y, uint32_t colour, float shade) {
    uint8_t* p = &img[(size_t(y) * width + x) * 4];
    p[0] = uint8_t(std::min(255.0f, ((colour >> 16) & 255) * shade));
    p[1] = uint8_t(std::min(255.0f, ((colour >> 8) & 255) * shade));
    p[2] = uint8_t(std::min(255.0f, (colour & 255) * shade));
    p[3] = 255;
}

} // namespace

bool preview_write(const VoxelMap* map, const char* path) {
    const int w = int(map->width), h = int(map->height), d = int(map->depth);
    // Plan view on the left, oblique view (rows drawn back to front, each block raised by its height)
    // on the right.
    const int width = 2 * w, height = std::max(h, h / 2 + d * 2 + 8);
    std::vector<uint8_t> img(size_t(width) * height * 4, 0);
    for (size_t i = 0; i < img.size(); i += 4)
        img[i] = 24, img[i + 1] = 26, img[i + 2] = 32, img[i + 3] = 255;
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            // Scans down from the top to the first solid block; a column with none keeps the
            // background.
            int z = 0;
            while (z < d && !voxelmap_is_solid(map, x, y, z)) z++;
            if (z == d) continue;
            int zw = 0;
            while (zw < d && !voxelmap_is_solid(map, x - 1, y - 1, zw)) zw++;
            // Higher ground is brighter, and a lower neighbour up and to the left adds light while
            // a higher one adds shadow. With d = 64, z = 32 and a lower neighbour this gives 0.75
            // + 0.175 + 0.12 = 1.045.
            float shade = 0.75f + 0.35f * float(d - z) / d + (zw > z ? 0.12f : zw < z ? -0.12f : 0);
            put(img, width, x, y, voxelmap_get_color(map, x, y, z), shade);
        }
    }
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            for (int z = d - 1; z >= 0; z--) {
                if (!voxelmap_is_solid(map, x, y, z) || !voxelmap_is_exposed(map, x, y, z)) continue;
                // Two map rows share a pixel row and each level takes two: y = 100, z = 10 lands
                // on 50 + 20 + 4 = 74.
                int sy = y / 2 + 2 * z + 4;
                // A block with another on top shows only its side, so it is drawn darker.
                float shade = voxelmap_is_solid(map, x, y, z - 1) ? 0.7f : 1.0f;
                for (int k = 0; k < 2; k++)
                    if (sy + k >= 0 && sy + k < height)
                        put(img, width, w + x, sy + k, voxelmap_get_color(map, x, y, z), shade - 0.15f * k);
            }
        }
    }
    // lodepng returns 0 on success.
    return lodepng_encode32_file(path, img.data(), unsigned(width), unsigned(height)) == 0;
}

bool preview_write_region(const VoxelMap* map, int x0, int y0, int size, const char* path) {
    // Pixels per block: size 64 gives 16. The minimum of 2 keeps k / 2 at least 1, so a size of
    // 600 makes an image 1200 wide.
    const int k = std::max(2, 1024 / std::max(size, 1)), d = int(map->depth);
    const int width = size * k, height = size * k / 2 + d * k + k;
    std::vector<uint8_t> img(size_t(width) * height * 4, 0);
    for (size_t i = 0; i < img.size(); i += 4)
        img[i] = 24, img[i + 1] = 26, img[i + 2] = 32, img[i + 3] = 255;
    // Clips the rectangle to the image before painting.
    auto fill = [&](int px, int py, int w, int h, uint32_t colour, float shade) {
        for (int y = std::max(py, 0); y < std::min(py + h, height); y++)
            for (int x = std::max(px, 0); x < std::min(px + w, width); x++)
                put(img, width, x, y, colour, shade);
    };
    // Rows far to near, each column bottom to top, so nearer and higher blocks cover what they hide.
    for (int y = y0; y < y0 + size; y++) {
        for (int x = x0; x < x0 + size; x++) {
            for (int z = d - 1; z >= 0; z--) {
                if (!voxelmap_is_solid(map, x, y, z) || !voxelmap_is_exposed(map, x, y, z)) continue;
                uint32_t colour = voxelmap_get_color(map, x, y, z);
                int sx = (x - x0) * k, top = (y - y0) * k / 2 + z * k;
                // The south face starts below the top face's k / 2 rows. With k = 16, the top
                // covers rows 0 to 7 and the front 8 to 23, where the front of the block beneath
                // begins at 24.
                if (!voxelmap_is_solid(map, x, y + 1, z)) fill(sx, top + k / 2, k, k, colour, 0.72f);
                if (!voxelmap_is_solid(map, x, y, z - 1)) fill(sx, top, k, k / 2, colour, 1.0f);
            }
        }
    }
    return lodepng_encode32_file(path, img.data(), unsigned(width), unsigned(height)) == 0;
}
