// SPDX-License-Identifier: GPL-3.0-or-later
// file.cpp -- whole-file reads, whole-or-nothing writes and directories
#include "core/file.h"

#include "core/log.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Does not return: `load` relies on that, since its fatal branches have no return of their own.
// `why` continues the sentence after the path; null selects the plain "failed to open" text.
[[noreturn]] void fail_open(const char* path, const char* why) {
    if (why)
        log_fatal("ERROR: '%s' %s, exiting", path, why);
    else
        log_fatal("ERROR: failed to open '%s', exiting", path);
    exit(1);
}

// Shared body of `file_load` and `file_try_load`; `fatal` decides whether a failure ends the
// program or gives null.
char* load(const char* path, size_t* length, bool fatal) {
    // Without O_NONBLOCK a FIFO under the name would hold the open (and the whole client) until some
    // other process writes to it.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (!fatal) return nullptr;
        fail_open(path, nullptr);
    }
    // Only regular files have a length to read: a directory, FIFO, socket or device is refused by name.
    struct stat info = {};
    // Asks the open descriptor, not the name, so the file checked here is the same one that is
    // read below.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        const char* why = S_ISDIR(info.st_mode) ? "is not a regular file (a directory)"
                                                : "is not a regular file (a FIFO, socket or device)";
        if (!fatal) {
            log_warn("'%s' %s; not read", path, why);
            return nullptr;
        }
        fail_open(path, why);
    }
    size_t size = size_t(info.st_size);
    // The extra byte holds the terminating zero and keeps the request above zero for an empty
    // file, which yields a buffer with length 0 rather than null.
    char* data = static_cast<char*>(malloc(size + 1));
    if (!data) {
        close(fd);
        if (!fatal) return nullptr;
        log_alloc_failure(__func__, __LINE__);
    }
    // A file that shrinks while it is read gives what it held; one that grows, its first `size` bytes.
    size_t got = 0;
    // `read` may deliver less than asked, so the loop goes on from `got` until the size is reached
    // or nothing more comes.
    while (got < size) {
        ssize_t n = read(fd, data + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += size_t(n);
    }
    close(fd);
    data[got] = 0;
    if (length) *length = got;
    return data;
}

// Tells apart the temporaries of writers within one process, on any thread; the process id in the
// name does so between processes.
std::atomic<unsigned> temporary_counter{0};

// Keeps only the first failure, so a later one during clean-up cannot hide the cause. An `errno`
// of 0 becomes EIO because `error == 0` means success. Returns false so callers can return it
// directly.
bool writer_fail(FileWriter* writer, const char* step) {
    if (writer->error == 0) {
        writer->error = errno ? errno : EIO;
        writer->step = step;
    }
    return false;
}

void fill_error(const FileWriter* writer, FileError* error) {
    if (!error) return;
    if (writer->error == 0) {
        error->text[0] = 0;
        return;
    }
    // strerror_r: saves are written from worker threads too.
    char reason[128];
    // Prints the pointer `strerror_r` returns, not `reason`: the GNU variant may return a fixed
    // string and leave the buffer unfilled.
    snprintf(error->text, sizeof error->text, "%s while %s", strerror_r(writer->error, reason, sizeof reason),
             writer->step ? writer->step : "writing");
}

// The folder's entry for the new name reaches the disk too, so the rename survives a power cut.
void sync_folder(const char* path) {
    char dir[sizeof FileWriter::path] = ".";
    if (const char* slash = strrchr(path, '/')) {
        // "maps/a.vxl" gives "maps", "/a.vxl" gives "/", and a name without a slash keeps the ".".
        size_t n = slash == path ? 1 : size_t(slash - path);
        if (n >= sizeof dir) return;
        memcpy(dir, path, n);
        dir[n] = 0;
    }
    // Best effort: the rename has already happened, so a failure here is not reported.
    int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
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

// An existing folder also gives false, as `mkdir` then fails with EEXIST.
bool dir_create(const char* path) {
    return mkdir(path, 0755) == 0;
}

bool file_writer_open(FileWriter* writer, const char* path) {
    *writer = FileWriter{};
    int n = snprintf(writer->path, sizeof writer->path, "%s", path);
    int t = snprintf(writer->temporary, sizeof writer->temporary, "%s.part-%ld-%u", path, long(getpid()),
                     temporary_counter.fetch_add(1));
    // `snprintf` returns the length the full text needs, so a result at or above the buffer size
    // means the name was cut and would point at a different file.
    if (n < 0 || size_t(n) >= sizeof writer->path || t < 0 || size_t(t) >= sizeof writer->temporary) {
        errno = ENAMETOOLONG;
        return writer_fail(writer, "creating");
    }
    // O_EXCL makes the open fail if the name is already taken, so no existing file is written
    // into.
    writer->fd = open(writer->temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0644);
    if (writer->fd < 0) return writer_fail(writer, "creating");
    return true;
}

bool file_writer_write(FileWriter* writer, const void* data, size_t length) {
    if (writer->error || writer->fd < 0) return false;
    const char* p = static_cast<const char*>(data);
    while (length > 0) {
        ssize_t n = write(writer->fd, p, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of 0 bytes sets no `errno`, so a reason is supplied before `writer_fail`
            // reads it.
            if (n == 0) errno = ENOSPC;
            return writer_fail(writer, "writing");
        }
        p += n;
        length -= size_t(n);
    }
    return true;
}

// The order matters: data is flushed before the rename, so the final name does not come to stand
// for contents still unwritten. After a failed open `fd` is -1 and only the stored error is
// reported.
bool file_writer_commit(FileWriter* writer, FileError* error) {
    if (writer->fd >= 0) {
        // A file system may only report a full disk when the data is flushed, or when it is closed.
        if (!writer->error && fsync(writer->fd) != 0) writer_fail(writer, "flushing");
        if (close(writer->fd) != 0) writer_fail(writer, "flushing");
        // Marks the writer as finished, so a later `file_writer_abort` does nothing.
        writer->fd = -1;
        if (!writer->error && rename(writer->temporary, writer->path) != 0) writer_fail(writer, "renaming");
        if (writer->error)
            unlink(writer->temporary);
        else
            sync_folder(writer->path);
    }
    fill_error(writer, error);
    return writer->error == 0;
}

void file_writer_abort(FileWriter* writer) {
    if (writer->fd < 0) return;
    close(writer->fd);
    writer->fd = -1;
    unlink(writer->temporary);
}

// The results of open and write need no check here: the writer remembers the first failure and the
// commit reports it.
bool file_write(const char* path, const void* data, size_t length, FileError* error) {
    FileWriter writer;
    if (file_writer_open(&writer, path)) file_writer_write(&writer, data, length);
    return file_writer_commit(&writer, error);
}

bool file_is_temporary_name(const char* name) {
    size_t n = strlen(name);
    // Older clients wrote the map cache's "XXXXXXXX.vxl" as "XXXXXXXX.vxl.part" first.
    if (n == 17 && strcmp(name + 8, ".vxl.part") == 0) {
        bool hex = true;
        for (int i = 0; i < 8; i++) hex &= isxdigit((unsigned char)name[i]) != 0;
        if (hex) return true;
    }
    // "config.ini.part-4711-0" passes: text before the mark, digits, a dash, digits, then the end.
    // A name that starts with the mark is refused.
    const char* mark = strstr(name, ".part-");
    if (!mark || mark == name) return false;
    const char* p = mark + 6;
    if (!isdigit((unsigned char)*p)) return false;
    while (isdigit((unsigned char)*p)) p++;
    if (*p++ != '-' || !isdigit((unsigned char)*p)) return false;
    while (isdigit((unsigned char)*p)) p++;
    return *p == 0;
}

int file_remove_stale(const char* dir) {
    DIR* folder = opendir(dir);
    if (!folder) return 0;
    int removed = 0;
    while (dirent* e = readdir(folder)) {
        if (!file_is_temporary_name(e->d_name)) continue;
        // "<name>.part-<pid>-<n>": a writer that still runs (another client in this folder) keeps its own.
        const char* mark = strstr(e->d_name, ".part-");
        // The older ".vxl.part" names carry no process id, so they skip this test.
        if (mark) {
            long pid = strtol(mark + 6, nullptr, 10);
            // Signal 0 delivers nothing and only tests whether the process exists; EPERM means it
            // does, but belongs to another user.
            if (pid > 0 && (kill(pid_t(pid), 0) == 0 || errno == EPERM)) continue;
        }
        std::string path = std::string(dir) + "/" + e->d_name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (unlink(path.c_str()) == 0) removed++;
    }
    closedir(folder);
    return removed;
}

bool file_unused_name(char* out, size_t size, const char* stem, const char* extension) {
    struct stat info;
    // Tries the plain name, then "-1" up to "-999".
    for (int n = 0; n < 1000; n++) {
        int length = n == 0 ? snprintf(out, size, "%s%s", stem, extension)
                            : snprintf(out, size, "%s-%d%s", stem, n, extension);
        if (length < 0 || size_t(length) >= size) return false;
        if (stat(out, &info) != 0) return true;
    }
    return false;
}
