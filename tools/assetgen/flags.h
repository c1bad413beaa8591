// SPDX-License-Identifier: GPL-3.0-or-later
// flags.h -- the country table of the server browser and the flag sheet drawn from it
#pragma once

#include "canvas.h"

/// The flag sheet: 512 × 512, cells of 36 × 24 pixels in 14 columns, flag k in cell (k mod 14,
/// k div 14), the "no country" flag in cell (0, 20).
Canvas flag_sheet(const Lettering& lettering);
