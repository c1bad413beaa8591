// preview.cpp -- draws a map as a picture: a shaded plan view beside an oblique view from the south
#include "preview.h"

#include <algorithm>
#include <lodepng.h>
#include <vector>

namespace {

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
            int z = 0;
            while (z < d && !voxelmap_is_solid(map, x, y, z)) z++;
            if (z == d) continue;
            int zw = 0;
            while (zw < d && !voxelmap_is_solid(map, x - 1, y - 1, zw)) zw++;
            float shade = 0.75f + 0.35f * float(d - z) / d + (zw > z ? 0.12f : zw < z ? -0.12f : 0);
            put(img, width, x, y, voxelmap_get_color(map, x, y, z), shade);
        }
    }
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            for (int z = d - 1; z >= 0; z--) {
                if (!voxelmap_is_solid(map, x, y, z) || !voxelmap_is_exposed(map, x, y, z)) continue;
                int sy = y / 2 + 2 * z + 4;
                float shade = voxelmap_is_solid(map, x, y, z - 1) ? 0.7f : 1.0f;
                for (int k = 0; k < 2; k++)
                    if (sy + k >= 0 && sy + k < height)
                        put(img, width, w + x, sy + k, voxelmap_get_color(map, x, y, z), shade - 0.15f * k);
            }
        }
    }
    return lodepng_encode32_file(path, img.data(), unsigned(width), unsigned(height)) == 0;
}
