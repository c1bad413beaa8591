// SPDX-License-Identifier: GPL-3.0-or-later
// bench_heap.cpp -- every benchmark program runs with the client's heap settings, so that what it
// measures is what the client pays (not the kernel handing out and zeroing pages the client keeps).
#include "core/memory.h"

namespace {
const bool heap_kept = [] {
    memory_keep_heap();
    return true;
}();
} // namespace
