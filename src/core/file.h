// file.h -- whole-file reads, directories and little-endian field readers
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

/// Reads a whole file and appends a zero byte; the caller frees the buffer with free(). A file that
/// cannot be opened is fatal ("ERROR: failed to open '%s', exiting", exit status 1). When `length` is
/// given it receives the file's length without the added zero.
char* file_load(const char* path, size_t* length = nullptr);

/// Like file_load, but returns null (and logs nothing) when the file cannot be opened or read.
char* file_try_load(const char* path, size_t* length = nullptr);

/// True when the path can be opened as a directory.
bool dir_exists(const char* path);

/// Creates one directory level; false when it could not be created.
bool dir_create(const char* path);

/// Writes a whole buffer to a file, replacing it; false on any failure.
bool file_write(const char* path, const void* data, size_t length);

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
