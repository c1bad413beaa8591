// SPDX-License-Identifier: GPL-3.0-or-later
// The news feed: items, pictures that decode and pictures that do not, and feeds that are not lists.
#include "ui/news.h"

#include "web/base64.h"

#include <gtest/gtest.h>

#include <lodepng.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The picture is one flat colour: 8 × 4 pixels make 128 bytes, each 200, alpha included. The size
// is widened to size_t before it is multiplied. lodepng allocates the PNG with malloc, so it goes
// back through free, after the base64 text has been made from it.
std::string png_base64(unsigned w, unsigned h) {
    std::vector<unsigned char> rgba(size_t(w) * h * 4, 200);
    unsigned char* png = nullptr;
    size_t size = 0;
    lodepng_encode32(&png, &size, rgba.data(), w, h);
    std::string text = base64_encode(png, size);
    free(png);
    return text;
}

// Ties the parsed items to a scope: the destructor hands the same array and count to
// news_free_pixels, also when a failed ASSERT leaves the test early.
struct Feed {
    NewsItem items[NEWS_MAX_ITEMS];
    int count;
    explicit Feed(const std::string& text) { count = news_parse(text, items, NEWS_MAX_ITEMS); }
    ~Feed() { news_free_pixels(items, count); }
};

} // namespace

TEST(News, ItemsWithTheirPictures) {
    std::string long_caption(80, 'c');
    // The text starts with a UTF-8 byte order mark, which must not stop the parser.
    Feed feed("\xEF\xBB\xBF[{\"caption\":\"Practice\",\"url\":\"oru://"
              "127.0.0.1:32887\",\"tilesize\":2,\"color\":255,"
              "\"image\":\"" +
              png_base64(8, 4) +
              "\"},"
              "{\"caption\":\"" +
              long_caption + "\",\"url\":\"http://example.org/" + std::string(200, 'u') +
              "\",\"color\":1e300},"
              "\"not an object\"]");
    ASSERT_EQ(feed.count, 3);
    const NewsItem& a = feed.items[0];
    EXPECT_STREQ(a.caption, "Practice");
    EXPECT_STREQ(a.url, "oru://127.0.0.1:32887");
    EXPECT_EQ(a.tilesize, 2.0f);
    EXPECT_EQ(a.color, 255u);
    EXPECT_EQ(a.image.width, 8);
    EXPECT_EQ(a.image.height, 4);
    EXPECT_NE(a.image.pixels, nullptr);
    EXPECT_EQ(a.image.gl_name, 0u); // uploaded by the screen, not here
    const NewsItem& b = feed.items[1];
    // 80 characters go in and 64 stay: a caption may be shortened, unlike the 219-character link
    // below.
    EXPECT_EQ(std::string(b.caption), std::string(64, 'c'));
    EXPECT_STREQ(b.url, ""); // a cut link would lead elsewhere: dropped
    EXPECT_EQ(b.tilesize, 0.0f);
    EXPECT_EQ(b.image.pixels, nullptr);
    EXPECT_STREQ(feed.items[2].caption, "");
}

TEST(News, PicturesThatAreNotBase64OrPngAreLeftOut) {
    // Valid base64, so only the PNG step can refuse it. 17 is the text's length without its
    // terminating null.
    std::string not_png = base64_encode(reinterpret_cast<const uint8_t*>("GIF89a, not a PNG"), 17);
    std::string huge = png_base64(1, 1);
    std::vector<uint8_t> bytes;
    base64_decode(huge, &bytes);
    // Width and height in the header claim 100000 × 100000.
    for (int i = 0; i < 2; i++) {
        uint32_t big = 100000;
        // Width is at byte 16 and height at byte 20, most significant byte first: 100000 becomes
        // 00 01 86 A0.
        for (int b = 0; b < 4; b++) bytes[16 + 4 * i + b] = uint8_t(big >> (24 - 8 * b));
    }
    // A PNG chunk's checksum covers its type and data, here 4 + 13 bytes from offset 12, and is
    // stored right behind them at 29. With a stale one the picture could be refused for that
    // instead of its size.
    uint32_t crc = lodepng_crc32(bytes.data() + 12, 17); // the header chunk stays valid
    for (int b = 0; b < 4; b++) bytes[29 + b] = uint8_t(crc >> (24 - 8 * b));
    huge = base64_encode(bytes.data(), bytes.size());
    // The last one is a real PNG cut short: 40 base64 characters are 30 bytes, which end inside
    // the header chunk's checksum.
    for (const std::string& image :
         {std::string("!!not base64!!"), not_png, huge, png_base64(4, 4).substr(0, 40)}) {
        Feed feed("[{\"caption\":\"x\",\"image\":\"" + image + "\"}]");
        ASSERT_EQ(feed.count, 1);
        EXPECT_EQ(feed.items[0].image.pixels, nullptr) << image.substr(0, 30);
        EXPECT_STREQ(feed.items[0].caption, "x");
    }
}

TEST(News, FeedsThatAreNotListsOrTooLong) {
    for (const char* text : {"{\"caption\":\"x\"}", "[]", "", "nonsense", "[{"}) {
        Feed feed(text);
        EXPECT_EQ(feed.count, 0) << text;
    }
    std::string many = "[";
    // The last object has a comma behind it too, so the text ends in ",]", which the parser
    // accepts.
    for (int i = 0; i < 100; i++) many += "{\"caption\":\"n\"},";
    Feed feed(many + "]");
    EXPECT_EQ(feed.count, NEWS_MAX_ITEMS);
}
