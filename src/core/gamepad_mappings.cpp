// SPDX-License-Identifier: GPL-3.0-or-later
// gamepad_mappings.cpp -- checks a user's gamepad mapping file before the window system takes it
#include "core/gamepad_mappings.h"

#include <cctype>

namespace {

// The window system copies a mapping into a buffer of this size; a longer line would be cut.
constexpr size_t LINE_MAX = 1023;

bool field_char(char c) {
    return isalnum(uint8_t(c)) || c == '+' || c == '-' || c == '.' || c == '~' || c == '_';
}

// "key:value" with both halves made of field characters.
bool pair_valid(std::string_view field) {
    size_t colon = field.find(':');
    if (colon == 0 || colon == std::string_view::npos || colon + 1 == field.size()) return false;
    for (size_t i = 0; i < field.size(); i++)
        if (i != colon && !field_char(field[i])) return false;
    return true;
}

} // namespace

bool gamepad_mapping_valid(std::string_view line) {
    if (line.size() > LINE_MAX || line.size() < 34) return false;
    for (char c : line)
        if (uint8_t(c) < 32 || c == 127) return false;
    for (size_t i = 0; i < 32; i++)
        if (!isxdigit(uint8_t(line[i]))) return false;
    if (line[32] != ',') return false;
    size_t name_end = line.find(',', 33);
    if (name_end == std::string_view::npos) return false;
    int pairs = 0;
    for (size_t at = name_end + 1; at < line.size();) {
        size_t end = line.find(',', at);
        if (end == std::string_view::npos) end = line.size();
        if (!pair_valid(line.substr(at, end - at))) return false;
        pairs++;
        at = end + 1; // a comma at the very end closes the last pair
    }
    return pairs > 0;
}

GamepadMappings gamepad_mappings_filter(std::string_view text) {
    GamepadMappings out;
    while (!text.empty()) {
        size_t end = text.find_first_of("\r\n");
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string_view::npos || line[start] == '#') continue;
        if (gamepad_mapping_valid(line)) {
            out.lines.append(line);
            out.lines += '\n';
            out.valid++;
        } else {
            out.invalid++;
        }
    }
    return out;
}
