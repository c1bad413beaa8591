// SPDX-License-Identifier: GPL-3.0-or-later
// demo_record.cpp -- the recorder: a buffer the main thread fills and a writer thread that empties it
#include "demo/demo_record.h"

#include "core/file.h"
#include "core/log.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Recording lifetime: created by demo_record_start, torn down by demo_record_stop.
struct Recorder {
    bool active = false;
    Clock::time_point start;
    FileWriter file; // the writer thread's alone while it runs
    std::thread writer;

    std::mutex lock;                 // guards the fields below
    std::condition_variable wake;    // more to write, or stop
    std::vector<uint8_t> pending;    // records the writer has not taken yet
    bool stopping = false;           // the writer writes what is left and ends
    std::string error;               // the writer's failure; set once, then nothing more is written
    std::atomic<size_t> written = 0; // bytes in the file
};

Recorder recorder;

void writer_main() {
    Recorder& r = recorder;
    std::vector<uint8_t> batch;
    Clock::time_point last_sync = Clock::now();
    bool failed = false;
    for (;;) {
        bool last;
        {
            std::unique_lock guard(r.lock);
            r.wake.wait_for(guard, std::chrono::milliseconds(DEMO_FLUSH_MS),
                            [&] { return r.stopping || r.pending.size() >= (256u << 10); });
            batch.swap(r.pending);
            r.pending.clear();
            last = r.stopping;
        }
        if (!failed) {
            // Unbuffered writes: what is written is the system's at once and survives a kill.
            if (batch.empty() || file_writer_write(&r.file, batch.data(), batch.size())) {
                r.written += batch.size();
                // The data reaches the disk, not only the system's cache, about once a second.
                if (Clock::now() - last_sync >= std::chrono::seconds(1)) {
                    fdatasync(r.file.fd);
                    last_sync = Clock::now();
                }
            } else {
                failed = true;
                std::lock_guard guard(r.lock);
                r.error = strerror(r.file.error ? r.file.error : EIO);
            }
        }
        batch.clear();
        if (last) return;
    }
}

} // namespace

bool demo_record_start(const char* path, const DemoHeader& header, std::string* error) {
    if (recorder.active) demo_record_stop();
    Recorder& r = recorder;
    r.file = FileWriter{};
    if (!file_writer_open(&r.file, path)) {
        *error = strerror(r.file.error ? r.file.error : EIO);
        return false;
    }
    uint8_t head[DEMO_HEADER_SIZE];
    demo_header_encode(header, head);
    r.pending.assign(head, head + sizeof head);
    r.stopping = false;
    r.error.clear();
    r.written = 0;
    r.start = Clock::now();
    r.active = true;
    r.writer = std::thread(writer_main);
    return true;
}

uint32_t demo_record_time() {
    if (!recorder.active) return 0;
    return uint32_t(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - recorder.start).count());
}

void demo_record_add_at(uint8_t kind, uint32_t time_ms, const void* payload, size_t length) {
    Recorder& r = recorder;
    if (!r.active) return;
    bool wake;
    {
        std::lock_guard guard(r.lock);
        if (!r.error.empty()) return;
        if (r.pending.size() > DEMO_PENDING_MAX) {
            r.error = "the disk does not keep up";
            return;
        }
        demo_record_encode(&r.pending, kind, time_ms, payload, length);
        wake = r.pending.size() >= (256u << 10);
    }
    if (wake) r.wake.notify_one();
}

void demo_record_add(uint8_t kind, const void* payload, size_t length) {
    if (recorder.active) demo_record_add_at(kind, demo_record_time(), payload, length);
}

// Ends the writer thread.
static void finish(bool with_end_record) {
    Recorder& r = recorder;
    if (with_end_record) demo_record_add(DEMO_END, nullptr, 0);
    {
        std::lock_guard guard(r.lock);
        r.stopping = true;
    }
    r.wake.notify_one();
    r.writer.join();
    r.active = false;
}

// Unlike a settings file, a recording is worth keeping when its end could not be written: what is on
// the disk plays up to where it stops. So a failed write keeps the temporary under the final name.
static void keep_what_was_written() {
    FileWriter& w = recorder.file;
    if (w.fd < 0) return;
    close(w.fd);
    w.fd = -1;
    if (rename(w.temporary, w.path) != 0) log_error("Could not rename %s: %s", w.temporary, strerror(errno));
}

std::string demo_record_stop() {
    Recorder& r = recorder;
    if (!r.active) return "";
    finish(true);
    if (!r.error.empty()) {
        keep_what_was_written();
        return r.file.path;
    }
    FileError error;
    if (!file_writer_commit(&r.file, &error)) {
        log_error("Could not save %s: %s", r.file.path, error.text);
        return "";
    }
    return r.file.path;
}

bool demo_record_active() {
    return recorder.active;
}

const char* demo_record_path() {
    return recorder.file.path;
}

const char* demo_record_temporary_path() {
    return recorder.file.temporary;
}

std::string demo_record_poll() {
    Recorder& r = recorder;
    if (!r.active) return "";
    std::string error;
    {
        std::lock_guard guard(r.lock);
        error = r.error;
    }
    if (error.empty()) return "";
    finish(false);
    keep_what_was_written();
    return error;
}

size_t demo_record_written() {
    return recorder.written;
}
