// SPDX-License-Identifier: GPL-3.0-or-later
// memory.h -- how the allocator treats the heap of a program that allocates and frees every frame
#pragma once

/// Keeps freed memory in the process instead of handing it back to the system at once: without it
/// the GL driver's per-frame buffers make the heap grow and shrink every frame, each time paying for
/// fresh zeroed pages. Call once at start-up, before the first thread starts.
void memory_keep_heap();
