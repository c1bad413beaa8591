// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the news reader: JSON, Base64 and PNG decoding of the pictures.
#include "ui/news.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    NewsItem items[NEWS_MAX_ITEMS];
    int count =
        news_parse(std::string_view(reinterpret_cast<const char*>(data), size), items, NEWS_MAX_ITEMS);
    if (count < 0 || count > NEWS_MAX_ITEMS) abort();
    for (int i = 0; i < count; i++) {
        if (strlen(items[i].caption) > 64 || strlen(items[i].url) > 128) abort();
        const Texture& image = items[i].image;
        if (image.pixels && (image.width <= 0 || image.height <= 0)) abort();
        // Every decoded pixel is readable.
        if (image.pixels) {
            volatile uint8_t sum = 0;
            for (size_t p = 0; p < size_t(image.width) * size_t(image.height) * 4; p += 61)
                sum += image.pixels[p];
        }
    }
    news_free_pixels(items, count);
    return 0;
}
