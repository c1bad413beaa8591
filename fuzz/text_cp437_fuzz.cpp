// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the text conversions: as UTF-8 into code page 437 and back out.
#include "sim/text_cp437.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    char page[64], utf8[64 * 3 + 1];
    size_t n = cp437_from_utf8(text.c_str(), page, sizeof page);
    // Never longer than the buffer, terminated, and no control byte made from a longer sequence.
    if (n >= sizeof page || page[n] != 0 || strlen(page) != n) abort();
    size_t m = cp437_to_utf8(page, utf8, sizeof utf8);
    if (m >= sizeof utf8 || utf8[m] != 0) abort();
    // What comes back out goes in again unchanged: every byte of the page is one character.
    char again[64];
    if (cp437_from_utf8(utf8, again, sizeof again) != n || memcmp(again, page, n) != 0) abort();
    // In place, as the browser converts its texts: the same as into a buffer of its own.
    std::vector<char> apart(text.size() + 1);
    cp437_from_utf8(text.c_str(), apart.data(), apart.size());
    std::string copy = text;
    cp437_from_utf8(copy.data(), copy.data(), copy.size() + 1);
    if (strcmp(copy.c_str(), apart.data()) != 0) abort();
    return 0;
}
