// SPDX-License-Identifier: GPL-3.0-or-later
// gamepad_mappings_fuzz.cpp -- arbitrary bytes as a gamepad mapping file: what passes is valid line by line
#include "core/gamepad_mappings.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    GamepadMappings m = gamepad_mappings_filter(std::string_view(reinterpret_cast<const char*>(data), size));
    int seen = 0;
    std::string_view rest = m.lines;
    while (!rest.empty()) {
        size_t end = rest.find('\n');
        if (end == std::string_view::npos || !gamepad_mapping_valid(rest.substr(0, end))) abort();
        rest.remove_prefix(end + 1);
        seen++;
    }
    if (seen != m.valid) abort();
    return 0;
}
