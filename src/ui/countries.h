// SPDX-License-Identifier: GPL-3.0-or-later
// countries.h -- the server browser's country codes, in the order of the flag sheet's cells
#pragma once

/// Country codes in ascending byte order; the flag of code k is cell k of the flag sheet. "LAN" marks
/// servers found on the local network.
constexpr int COUNTRY_COUNT = 251;
extern const char COUNTRY_CODES[COUNTRY_COUNT][4];

/// The position of `code` in the table, or -1.
int country_index(const char* code);
