// SPDX-License-Identifier: GPL-3.0-or-later
// news.h -- the server browser's news feed read from its JSON document; pictures decoded, not uploaded
#pragma once

#include "gfx/texture.h"

#include <cstdint>
#include <string_view>

// Items kept from one feed: their pictures are UI icons 32 + k, below the flag icons at 63.
constexpr int NEWS_MAX_ITEMS = 31;
// A picture larger than this on either side is not decoded.
constexpr unsigned NEWS_MAX_PICTURE = 2048;

struct NewsItem {
    Texture image;    // pixels decoded by news_parse; the GL name comes with the upload (0 before)
    char caption[65]; // the first 64 characters
    char url[129];    // empty when the feed's link was longer: a cut link would lead elsewhere
    float tilesize;   // picture width as a multiple of its height
    uint32_t color;   // caption colour, red in the low byte
};

/// Reads a news document (JSON array, optionally after a UTF-8 byte-order mark). Fills up to `max`
/// items and returns their count: 0 when the root is not an array or is empty. An element that is not
/// an object gives an empty item; a picture that is not Base64 or PNG leaves the item without one.
/// The caller owns each item's image pixels (news_free_pixels).
int news_parse(std::string_view text, NewsItem* items, int max);

/// Frees the pixels news_parse decoded (for items whose pictures were never uploaded).
void news_free_pixels(NewsItem* items, int count);
