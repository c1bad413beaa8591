// SPDX-License-Identifier: GPL-3.0-or-later
// memory.cpp -- allocator settings for a frame loop
#include "core/memory.h"

#include <malloc.h>

void memory_keep_heap() {
    // The heap is trimmed only once 256 MiB lie free at its top, and grows 64 MiB at a time.
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_TOP_PAD, 64 << 20);
}
