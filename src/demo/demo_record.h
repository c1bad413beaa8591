// SPDX-License-Identifier: GPL-3.0-or-later
// demo_record.h -- recording a demo: records buffered on the main thread, written by a thread of its own
#pragma once

#include "demo/demo_file.h"

#include <cstddef>
#include <cstdint>
#include <string>

/// The writer wakes at least this often, writes what is buffered and flushes it to the system, so a
/// crash or a kill loses less than a second of the recording.
constexpr int DEMO_FLUSH_MS = 250;
/// Buffered bytes the writer has not taken yet beyond which the disk counts as not keeping up.
constexpr size_t DEMO_PENDING_MAX = 32u << 20;

/// Starts recording into `path` (written under a temporary name beside it and renamed when the
/// recording stops): writes the header and starts the writer thread. False, with `error` saying why, when the
/// file cannot be created; a recording already running is stopped first.
bool demo_record_start(const char* path, const DemoHeader& header, std::string* error);

/// Appends a record stamped with the time since the start. Main thread; costs a copy under a lock the
/// writer holds only to swap buffers. Ignored while not recording.
void demo_record_add(uint8_t kind, const void* payload, size_t length);
/// The same with an explicit time, for tests and benchmarks.
void demo_record_add_at(uint8_t kind, uint32_t time_ms, const void* payload, size_t length);

/// Milliseconds since the recording started (0 while not recording).
uint32_t demo_record_time();

/// Ends the recording in order: the end record, the last write, and the rename to the final name.
/// Returns the final path ("" when nothing was recording or the last write failed). A recording whose
/// writes failed keeps what reached the disk under the final name.
std::string demo_record_stop();

bool demo_record_active();
/// The final path of the running (or last) recording, and the temporary name it is written under.
const char* demo_record_path();
const char* demo_record_temporary_path();

/// Main thread, once per frame: when the writer failed (a full or unwritable disk), stops the recording
/// and returns why ("No space left on device", ...); otherwise "".
std::string demo_record_poll();

/// Bytes written to the file so far (the writer's count).
size_t demo_record_written();
