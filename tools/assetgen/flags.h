// flags.h -- the country table of the server browser and the flag sheet drawn from it
#pragma once

#include "canvas.h"

#include <span>

/// The country codes in the order of their flags on the sheet (ascending byte order).
std::span<const char* const> flag_codes();

/// The flag sheet: 512 × 512, cells of 36 × 24 pixels in 14 columns, flag k in cell (k mod 14,
/// k div 14), the "no country" flag in cell (0, 20).
Canvas flag_sheet(const Lettering& lettering);
