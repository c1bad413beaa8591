// SPDX-License-Identifier: GPL-3.0-or-later
// gamepad_mappings.h -- checks a user's gamepad mapping file before the window system takes it
#pragma once

#include <string>
#include <string_view>

/// The mapping lines of a "gamecontrollerdb.txt" that have the mapping form: 32 hexadecimal digits of a
/// device id, a name, then at least one "field:value" pair, comma separated. Blank lines and "#" comments
/// are neither; anything else counts as invalid and is left out.
struct GamepadMappings {
    std::string lines; // the valid lines, each ended by a newline
    int valid = 0;
    int invalid = 0;
};

GamepadMappings gamepad_mappings_filter(std::string_view text);

/// Whether one line (without its end) has the mapping form.
bool gamepad_mapping_valid(std::string_view line);
