// file.cpp -- whole-file reads, directories and writes
#include "core/file.h"

#include "core/log.h"

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>

namespace {

// Moves whole files between disk and memory, with small directory and naming helpers beside it.
// Both loading functions share load, where `fatal` alone decides whether a failure, running out of
// memory included, ends the process or returns null. It measures the file by seeking to its end
// and allocates one byte more, so an empty file still yields a valid, terminated buffer.
char* load(const char* path, size_t* length, bool fatal) {
    FILE* f = fopen(path, "rb");
    if (!f) {
        if (!fatal) return nullptr;
        log_fatal("ERROR: failed to open '%s', exiting", path);
        exit(1);
    }
    // A directory opens like a file but has no bytes to read: say so instead of failing later.
    struct stat info;
    if (fstat(fileno(f), &info) != 0 || !S_ISREG(info.st_mode)) {
        fclose(f);
        if (!fatal) return nullptr;
        log_fatal("ERROR: '%s' is not a regular file (a directory?), exiting", path);
        exit(1);
    }
    long size = -1;
    if (fseek(f, 0, SEEK_END) == 0) size = ftell(f);
    if (size < 0 || fseek(f, 0, SEEK_SET) != 0) {
        fclose(f);
        if (!fatal) return nullptr;
        log_fatal("ERROR: failed to open '%s', exiting", path);
        exit(1);
    }
    char* data = static_cast<char*>(malloc(size_t(size) + 1));
    if (!data) {
        fclose(f);
        if (!fatal) return nullptr;
        log_alloc_failure("file_load", __LINE__);
    }
    size_t got = fread(data, 1, size_t(size), f);
    fclose(f);
    // Terminator and reported length follow the bytes actually read, which can be fewer than
    // measured.
    data[got] = 0;
    if (length) *length = got;
    return data;
}

} // namespace

char* file_load(const char* path, size_t* length) {
    return load(path, length, true);
}

char* file_try_load(const char* path, size_t* length) {
    return load(path, length, false);
}

bool dir_exists(const char* path) {
    DIR* dir = opendir(path);
    if (!dir) return false;
    closedir(dir);
    return true;
}

bool dir_create(const char* path) {
    // Also false when the directory already exists.
    return mkdir(path, 0755) == 0;
}

bool file_write(const char* path, const void* data, size_t length) {
    FILE* f = fopen(path, "wb");
    if (!f) return false;
    bool ok = fwrite(data, 1, length, f) == length;
    // fclose runs even after a short write, so the handle is always released.
    return fclose(f) == 0 && ok;
}

bool file_unused_name(char* out, size_t size, const char* stem, const char* extension) {
    struct stat info;
    for (int n = 0; n < 1000; n++) {
        int length = n == 0 ? snprintf(out, size, "%s%s", stem, extension)
                            : snprintf(out, size, "%s-%d%s", stem, n, extension);
        // A cut name could stand for a different file, so the search ends here.
        if (length < 0 || size_t(length) >= size) return false;
        // Only checks the name without reserving it; any stat failure counts as unused.
        if (stat(out, &info) != 0) return true;
    }
    return false;
}
