// SPDX-License-Identifier: GPL-3.0-or-later
// text_cp437.cpp -- code page 437 to and from Unicode
#include "sim/text_cp437.h"

#include <cstring>

namespace {

// Bytes 0x80 to 0xFF.
constexpr uint16_t HIGH[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Appends the UTF-8 of `c` when it fits with the terminator; false when it does not.
bool put_utf8(uint32_t c, char* out, size_t out_size, size_t* n) {
    char bytes[3];
    size_t count;
    if (c < 0x80) {
        bytes[0] = char(c);
        count = 1;
    } else if (c < 0x800) {
        bytes[0] = char(0xC0 | c >> 6);
        bytes[1] = char(0x80 | (c & 0x3F));
        count = 2;
    } else {
        bytes[0] = char(0xE0 | c >> 12);
        bytes[1] = char(0x80 | (c >> 6 & 0x3F));
        bytes[2] = char(0x80 | (c & 0x3F));
        count = 3;
    }
    // The extra 1 keeps a byte free for the terminator the caller writes. The test comes before
    // the copy, so a sequence goes in whole or not at all, and `*n` stays put on failure.
    if (*n + count + 1 > out_size) return false;
    for (size_t i = 0; i < count; i++) out[(*n)++] = bytes[i];
    return true;
}

} // namespace

uint32_t cp437_decode(uint8_t byte) {
    // Subtracting 0x80 turns the upper half into indices 0 to 127, so byte 0x82 reads entry 2,
    // which is 0x00E9.
    return byte < 0x80 ? byte : HIGH[byte - 0x80];
}

int cp437_encode(uint32_t c) {
    if (c < 0x80) return int(c);
    // The table follows byte order, not code point order, so the search is linear and the index
    // gives the byte back: 0x00E9 sits at entry 2 and yields 0x82.
    for (int i = 0; i < 128; i++)
        if (HIGH[i] == c) return 0x80 + i;
    return -1;
}

size_t cp437_to_utf8(const char* text, char* out, size_t out_size) {
    if (out_size == 0) return 0;
    size_t n = 0;
    // Stops at the first character that does not fit instead of skipping it, so a short buffer
    // holds an unbroken beginning of the text.
    for (const char* p = text; *p; p++)
        if (!put_utf8(cp437_decode(uint8_t(*p)), out, out_size, &n)) break;
    out[n] = 0;
    return n;
}

size_t utf8_encode(uint32_t c, char out[5]) {
    size_t n = 0;
    if (c < 0x80) {
        out[n++] = char(c);
    } else if (c < 0x800) {
        out[n++] = char(0xC0 | c >> 6);
        out[n++] = char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        if (c >= 0xD800 && c <= 0xDFFF) return out[0] = 0, 0; // halves of a UTF-16 pair are no characters
        out[n++] = char(0xE0 | c >> 12);
        out[n++] = char(0x80 | (c >> 6 & 0x3F));
        out[n++] = char(0x80 | (c & 0x3F));
    } else if (c <= 0x10FFFF) {
        out[n++] = char(0xF0 | c >> 18);
        out[n++] = char(0x80 | (c >> 12 & 0x3F));
        out[n++] = char(0x80 | (c >> 6 & 0x3F));
        out[n++] = char(0x80 | (c & 0x3F));
    }
    // A value past 0x10FFFF matches no branch above, so `n` is still 0 and the result is an empty
    // string. Four bytes is the longest form, which puts the terminator in the fifth place.
    out[n] = 0;
    return n;
}

size_t utf8_decode(const char* text, size_t length, uint32_t* c) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    *c = UTF8_MALFORMED;
    if (length == 0) return 0;
    uint32_t value;
    size_t more;
    if (p[0] < 0x80) {
        value = p[0], more = 0;
    } else if ((p[0] & 0xE0) == 0xC0) {
        // The mask strips the length marker from the lead byte; `more` counts the continuation
        // bytes still to read and later picks the entry of SMALLEST.
        value = p[0] & 0x1Fu, more = 1;
    } else if ((p[0] & 0xF0) == 0xE0) {
        value = p[0] & 0x0Fu, more = 2;
    } else if ((p[0] & 0xF8) == 0xF0) {
        value = p[0] & 0x07u, more = 3;
    } else {
        return 1; // a stray continuation or an invalid lead byte
    }
    for (size_t i = 1; i <= more; i++) {
        // Returning `i` leaves the offending byte unread. For E2 82 41 the loop accepts 82, fails
        // on 41 and returns 2, so the next call starts at the letter A.
        if (i >= length || (p[i] & 0xC0) != 0x80) return i; // cut short: the next byte starts afresh
        value = value << 6 | (p[i] & 0x3Fu);
    }
    // Overlong forms (another spelling of a shorter character), UTF-16 halves and values past the last
    // code point are malformed.
    static constexpr uint32_t SMALLEST[4] = {0, 0x80, 0x800, 0x10000};
    // C0 80 decodes to 0 with `more` at 1; 0 is below 0x80, so it counts as malformed, yet both
    // bytes are consumed.
    if (value < SMALLEST[more] || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return more + 1;
    *c = value;
    return more + 1;
}

size_t utf8_prefix(const char* text, size_t characters) {
    size_t length = strlen(text), i = 0;
    uint32_t c;
    // A malformed sequence counts as one character. Each decode takes at least one byte, so the
    // loop ends.
    for (size_t k = 0; k < characters && i < length; k++) i += utf8_decode(text + i, length - i, &c);
    return i;
}

size_t cp437_from_utf8_n(const char* text, size_t length, char* out, size_t out_size, char missing) {
    if (out_size == 0) return 0;
    size_t n = 0, i = 0;
    while (i < length && text[i] && n + 1 < out_size) {
        uint32_t c;
        // `i` moves on before anything is written, and each step writes at most one byte. Output
        // therefore never overtakes the unread input, which lets `out` be `text` itself.
        i += utf8_decode(text + i, length - i, &c);
        int byte = c == UTF8_MALFORMED ? -1 : cp437_encode(c);
        if (byte > 0)
            out[n++] = char(byte);
        else if (missing)
            out[n++] = missing;
    }
    out[n] = 0;
    return n;
}

size_t cp437_from_utf8(const char* text, char* out, size_t out_size) {
    return cp437_from_utf8_n(text, strlen(text), out, out_size, 0);
}

size_t player_name_clean(const char* text, char* out, size_t out_size) {
    if (out_size == 0) return 0;
    // `n` counts the bytes written, while `kept` marks the end of the last character that was not
    // a blank. Blanks inside a name survive, and they count towards the limit.
    size_t length = strlen(text), i = 0, n = 0, kept = 0, characters = 0;
    while (i < length && characters < PLAYER_NAME_MAX) {
        uint32_t c;
        size_t taken = utf8_decode(text + i, length - i, &c);
        // Only what the wire's page holds, and no control bytes, which the page would draw as signs.
        int byte = c == UTF8_MALFORMED ? -1 : cp437_encode(c);
        bool fits = byte >= 32 && byte != 127 && byte != 0xFF; // 0xFF is a no-break space
        if (fits && !(c == ' ' && n == 0)) {
            // The original UTF-8 bytes are copied, not the page's byte, which served only as a
            // test.
            if (n + taken + 1 > out_size) break;
            memcpy(out + n, text + i, taken);
            n += taken;
            characters++;
            if (c != ' ') kept = n;
        }
        i += taken;
    }
    // With room to spare, two blanks, "Al" and two more blanks leave `n` at 4 but `kept` at 2, so
    // the cut falls right after the l.
    out[kept] = 0; // no blanks at the end
    return kept;
}
