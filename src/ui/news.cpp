// SPDX-License-Identifier: GPL-3.0-or-later
// news.cpp -- reading the news feed: captions, links, tile sizes, colours and Base64 PNG pictures
#include "ui/news.h"

#include "core/log.h"
#include "web/base64.h"
#include "web/json.h"

#include <lodepng.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Turns a news document into a caller's array of items. news_parse walks the JSON array, resets
// each slot and copies the plain fields, then passes the image text to decode_picture, which goes
// from Base64 to PNG to 32-bit pixels and leaves the item without a picture if a step fails. The
// caption has to be read first, since the warnings name the item by it. Decoded pixels stay with
// the item until news_free_pixels releases them.
void decode_picture(const JsonValue* image, NewsItem* item) {
    const char* text = json_string(image);
    if (!text || !text[0]) return;
    std::vector<uint8_t> png;
    if (!base64_decode(std::string_view(text, json_string_length(image)), &png)) {
        log_warn("News picture of '%s' is not Base64", item->caption);
        return;
    }
    // The header first: a picture claiming a huge size is refused before anything is allocated.
    unsigned width = 0, height = 0;
    LodePNGState state;
    lodepng_state_init(&state);
    unsigned error = lodepng_inspect(&width, &height, &state, png.data(), png.size());
    lodepng_state_cleanup(&state);
    if (!error && (width == 0 || height == 0 || width > NEWS_MAX_PICTURE || height > NEWS_MAX_PICTURE)) {
        log_warn("News picture of '%s' is %ux%u, larger than %u", item->caption, width, height,
                 NEWS_MAX_PICTURE);
        return;
    }
    unsigned char* pixels = nullptr;
    // A failed inspection skips both the size check and this decode, and is reported by the branch
    // below.
    if (!error) error = lodepng_decode32(&pixels, &width, &height, png.data(), png.size());
    if (error) {
        free(pixels);
        log_warn("News picture of '%s' is not a PNG: %s", item->caption, lodepng_error_text(error));
        return;
    }
    item->image.pixels = pixels;
    item->image.width = int32_t(width);
    item->image.height = int32_t(height);
}

} // namespace

int news_parse(std::string_view text, NewsItem* items, int max) {
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    JsonValue* root = json_parse(text);
    int count = json_array_count(root);
    if (json_kind(root) != JSON_ARRAY) log_warn("The news document is not a JSON array");
    if (count > max) {
        log_warn("The news holds %d items; showing the first %d", count, max);
        count = max;
    }
    for (int i = 0; i < count; i++) {
        const JsonValue* element = json_array_get(root, i);
        NewsItem* item = &items[i];
        *item = NewsItem{};
        // The slot is already reset and still counts, so item i matches element i of the document.
        if (json_kind(element) != JSON_OBJECT) continue;
        json_object_copy_string(element, "caption", item->caption, sizeof item->caption);
        const JsonValue* url = json_object_get(element, "url");
        if (json_string_length(url) < sizeof item->url)
            json_object_copy_string(element, "url", item->url, sizeof item->url);
        else
            log_warn("News link of '%s' is longer than %zu bytes; not kept", item->caption,
                     sizeof item->url - 1);
        double tile = json_number(json_object_get(element, "tilesize"), 0.0);
        // A picture is drawn tilesize times as wide as it is high: held to a size a row can show.
        item->tilesize = std::isfinite(tile) && tile > 0 ? float(tile < 16 ? tile : 16) : 0.0f;
        // The mask drops the top byte: 0x12345678 is kept as 0x345678.
        item->color = uint32_t(json_int(json_object_get(element, "color"))) & 0xFFFFFFu;
        decode_picture(json_object_get(element, "image"), item);
    }
    // Freed last, because the elements and their strings belong to this tree.
    json_free(root);
    return count;
}

void news_free_pixels(NewsItem* items, int count) {
    for (int i = 0; i < count; i++) {
        free(items[i].image.pixels);
        // Cleared so that a second call over the same items frees nothing.
        items[i].image.pixels = nullptr;
    }
}
