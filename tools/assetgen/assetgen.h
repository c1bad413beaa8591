// SPDX-License-Identifier: GPL-3.0-or-later
// assetgen.h -- the asset generator's shared record: every generated file as a path and its bytes
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AssetFile {
    std::string path; // relative to the resources folder, e.g. "png/health.png"
    std::vector<uint8_t> bytes;
};

using AssetList = std::vector<AssetFile>;

/// Appends every image of the texture set (png/ and png/ui/). The lettering on the splash screen and
/// the flag sheet is drawn with the font in `resources`/fonts/.
void images_generate(AssetList& out, const std::string& resources);

/// Appends the server browser's own pictures: the favourite star (png/ui/) and the practice server's
/// news feed (news/).
void browser_images_generate(AssetList& out, const std::string& resources);

/// Appends every sound file (wav/).
void sounds_generate(AssetList& out);

/// Appends every voxel model (kv6/).
void models_generate(AssetList& out);

/// Little-endian writers shared by the binary formats.
inline void put_u8(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(uint8_t(v));
}
inline void put_u16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void put_u32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; i++) b.push_back(uint8_t(v >> (8 * i)));
}
