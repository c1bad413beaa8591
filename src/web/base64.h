// SPDX-License-Identifier: GPL-3.0-or-later
// base64.h -- standard Base64 (RFC 4648 alphabet with '+' and '/', '=' padding)
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// The Base64 text of `size` bytes.
std::string base64_encode(const uint8_t* data, size_t size);

/// Decodes Base64 text into `out`. Line breaks and other whitespace are skipped; any other byte
/// outside the alphabet, a misplaced '=' or a length that is not a whole number of groups makes it
/// fail (false, `out` empty).
bool base64_decode(std::string_view text, std::vector<uint8_t>* out);
