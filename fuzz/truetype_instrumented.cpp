// SPDX-License-Identifier: GPL-3.0-or-later
// truetype_instrumented.cpp -- the font library's own code compiled into the font target with the
// fuzzer's coverage (Debian's shared build of it has none); these definitions take the place of the
// library's.
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>
