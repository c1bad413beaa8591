// SPDX-License-Identifier: GPL-3.0-or-later
// What a frame's log lines cost now that every line is flushed to the daily log: five lines through
// the logger (formatted, cleaned, written to the console and the file, flushed) against the same five
// lines written by plain buffered stdio with no flush, the old way. A frame at 60 fps has 16.7 ms.
#include "core/log.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int LINES_PER_FRAME = 5;

struct Files {
    FILE* console = fopen("/dev/null", "w");
    FILE* file = tmpfile();
    Files() { log_set_console(console, false); }
    ~Files() {
        log_set_console(nullptr, false);
        log_file = nullptr;
        fclose(console);
        fclose(file);
    }
};

void BM_FrameLinesFlushed(benchmark::State& state) {
    Files files;
    log_file = files.file;
    int n = 0;
    for (auto _ : state) {
        for (int i = 0; i < LINES_PER_FRAME; i++)
            log_message(LOG_INFO, "chat.cpp", 22, "Player %d (Deuce%d) killed Player %d with a rifle", n++, i,
                        i);
        if (ftell(files.file) > (64 << 20)) rewind(files.file);
    }
}
BENCHMARK(BM_FrameLinesFlushed);

void BM_FrameLinesBufferedBaseline(benchmark::State& state) {
    Files files;
    int n = 0;
    for (auto _ : state) {
        for (int i = 0; i < LINES_PER_FRAME; i++) {
            fprintf(files.console,
                    "10:00:00 INFO  chat.cpp:22: Player %d (Deuce%d) killed Player %d with a rifle\n", n, i,
                    i);
            fprintf(
                files.file,
                "2026-12-22 10:00:00 INFO  chat.cpp:22: Player %d (Deuce%d) killed Player %d with a rifle\n",
                n++, i, i);
        }
        if (ftell(files.file) > (64 << 20)) rewind(files.file);
    }
}
BENCHMARK(BM_FrameLinesBufferedBaseline);

} // namespace

BENCHMARK_MAIN();
