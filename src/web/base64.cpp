// SPDX-License-Identifier: GPL-3.0-or-later
// base64.cpp -- Base64 for the news pictures: encoded by the practice server, decoded by the browser
#include "web/base64.h"

namespace {

const char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int digit_of(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

bool is_space(unsigned char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

} // namespace

std::string base64_encode(const uint8_t* data, size_t size) {
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    for (size_t i = 0; i < size; i += 3) {
        uint32_t group = uint32_t(data[i]) << 16;
        if (i + 1 < size) group |= uint32_t(data[i + 1]) << 8;
        if (i + 2 < size) group |= data[i + 2];
        out += ALPHABET[group >> 18 & 63];
        out += ALPHABET[group >> 12 & 63];
        out += i + 1 < size ? ALPHABET[group >> 6 & 63] : '=';
        out += i + 2 < size ? ALPHABET[group & 63] : '=';
    }
    return out;
}

bool base64_decode(std::string_view text, std::vector<uint8_t>* out) {
    out->clear();
    out->reserve(text.size() / 4 * 3);
    uint32_t group = 0; // the digits of the current group of four
    size_t places = 0;  // digits and '=' so far
    int padding = 0;    // '=' so far: only whitespace and more '=' may follow one
    for (unsigned char c : text) {
        if (is_space(c)) continue;
        int d = c == '=' ? -2 : digit_of(c);
        if (d == -2) {
            padding++;
            places++;
            continue;
        }
        if (d < 0 || padding > 0) {
            out->clear();
            return false;
        }
        group = group << 6 | uint32_t(d);
        if (++places % 4 == 0) {
            out->push_back(uint8_t(group >> 16));
            out->push_back(uint8_t(group >> 8));
            out->push_back(uint8_t(group));
            group = 0;
        }
    }
    // Whole groups only; '=' fills the last one or two places of the last group.
    if (places % 4 != 0 || padding > 2 || (padding > 0 && places < 4)) {
        out->clear();
        return false;
    }
    if (padding == 2) out->push_back(uint8_t(group >> 4));
    if (padding == 1) {
        out->push_back(uint8_t(group >> 10));
        out->push_back(uint8_t(group >> 2));
    }
    return true;
}
