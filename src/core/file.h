// SPDX-License-Identifier: GPL-3.0-or-later
// file.h -- whole-file reads, whole-or-nothing writes, directories and little-endian field readers
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

/// Reads a whole file and appends a zero byte; the caller frees the buffer with free(). A file that
/// cannot be opened is fatal ("ERROR: failed to open '%s', exiting", exit status 1), and so is a name
/// that is not a regular file (a directory, a FIFO: never waited on). When `length` is given it
/// receives the file's length without the added zero.
char* file_load(const char* path, size_t* length = nullptr);

/// Like file_load, but returns null when the file cannot be opened or read; logs only a name that
/// exists but is not a regular file (a warning that says so).
char* file_try_load(const char* path, size_t* length = nullptr);

/// True when the path can be opened as a directory.
bool dir_exists(const char* path);

/// Creates one directory level; false when it could not be created.
bool dir_create(const char* path);

/// Why a write failed, for the player and the log: what went wrong and the system's reason, as
/// "no space left on device". Empty after a success.
struct FileError {
    char text[160] = {};
};

/// A file written under a temporary name in its own folder: nothing appears under the real name
/// until file_writer_commit, and then the whole file does. A reader (or a later run after a kill or a
/// full disk) sees the old file or the new one, never a part. Not shared between threads; any number
/// of writers may run at once on different threads.
struct FileWriter {
    int fd = -1;
    int error = 0;              // errno of the first failure; later writes do nothing
    const char* step = nullptr; // what failed: "create", "write", "flush", "rename"
    char path[256] = {};        // the final name
    char temporary[320] = {};   // "<path>.part-<pid>-<n>"
};

/// Creates the temporary file for `path`. False (with the reason kept in the writer) when it cannot.
bool file_writer_open(FileWriter* writer, const char* path);

/// Appends bytes; after the first failure it does nothing and returns false.
bool file_writer_write(FileWriter* writer, const void* data, size_t length);

/// Flushes the temporary to the disk and renames it over the final name. On any failure, earlier or
/// here, removes the temporary, leaves the old file as it was, fills `error` and returns false.
bool file_writer_commit(FileWriter* writer, FileError* error = nullptr);

/// Gives up: removes the temporary; the old file stays.
void file_writer_abort(FileWriter* writer);

/// Writes a whole buffer to `path` through a FileWriter: the old file is replaced whole or kept
/// as it was. False on any failure, with the reason in `error` when given.
bool file_write(const char* path, const void* data, size_t length, FileError* error = nullptr);

/// True when `name` (a file name without folder) is the temporary of a write that never finished.
bool file_is_temporary_name(const char* name);

/// Removes the temporaries that writes of killed runs left in `dir` (a temporary of a process
/// still running is kept); returns how many went.
int file_remove_stale(const char* dir);

/// Writes into `out` the first of "<stem><extension>", "<stem>-1<extension>", "<stem>-2<extension>", ...
/// that names no existing file, so two saves within one second keep both. False when none fits.
bool file_unused_name(char* out, size_t size, const char* stem, const char* extension);

/// Little-endian 32-bit integer at any byte offset, without alignment requirements.
inline uint32_t read_le32(const void* data, size_t offset) {
    const uint8_t* p = static_cast<const uint8_t*>(data) + offset;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

/// Little-endian 16-bit integer at any byte offset.
inline uint16_t read_le16(const void* data, size_t offset) {
    const uint8_t* p = static_cast<const uint8_t*>(data) + offset;
    return uint16_t(p[0] | p[1] << 8);
}

/// Little-endian 32-bit float at any byte offset.
inline float read_lef32(const void* data, size_t offset) {
    uint32_t bits = read_le32(data, offset);
    float value;
    memcpy(&value, &bits, sizeof value);
    return value;
}
