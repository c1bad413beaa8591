// SPDX-License-Identifier: GPL-3.0-or-later
// fuzz_quiet.cpp -- linked into every fuzz target: rejected inputs log nothing, since millions of them
// would write gigabytes and slow the search; GRAVELWING_FUZZ_LOG=1 keeps the log for a closer look.
#include "core/log.h"

#include <cstdlib>

namespace {

// Before the fuzzer's first input; FATAL lines stay, as they end the process.
const bool quiet = [] {
    if (!getenv("GRAVELWING_FUZZ_LOG")) log_level = LOG_FATAL;
    return true;
}();

} // namespace
