// SPDX-License-Identifier: GPL-3.0-or-later
// Sound costs: one frame's source bookkeeping with 256 sources playing (budget 50 us), against the
// listener update alone; loading every sound file at start-up (budget 50 ms), against only reading the
// files. OpenAL Soft mixes into its null output, so no sound card is needed.
#include "audio/sound.h"

#include <AL/al.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/file.h"

namespace {

// OpenAL Soft reads its configuration once, at its first call: the null output is chosen before main.
const bool null_output = [] {
    std::string path = std::filesystem::temp_directory_path() /
                       ("gravelwing-bench-alsoft-" + std::to_string(getpid()) + ".conf");
    std::ofstream(path) << "[general]\ndrivers=null\n";
    setenv("ALSOFT_CONF", path.c_str(), 1);
    static std::string remove_path = path;
    atexit([] { std::filesystem::remove(remove_path); });
    return true;
}();

bool open_device() {
    static bool opened = false;
    if (!opened) {
        if (chdir(GW_SOURCE_DIR "/resources") != 0) return false;
        locked_array_create(&sound_sources, 256);
        sound_init();
        opened = sound_enabled;
        atexit(sound_shutdown);
    }
    return opened;
}

bool every_player_here(int, float pos[3], float velocity[3]) {
    pos[0] = 250, pos[1] = 30, pos[2] = 260;
    velocity[0] = 0.1f, velocity[1] = 0, velocity[2] = 0.05f;
    return true;
}

void BM_FrameBookkeeping(benchmark::State& state) {
    if (!open_device()) {
        state.SkipWithError("no OpenAL output");
        return;
    }
    // A minute of silence, so no source ends while it is measured.
    static std::vector<int16_t> silence(44100 * 60);
    WavSample long_sound = {0, 0.1f, 32};
    alGenBuffers(1, &long_sound.buffer);
    alBufferData(long_sound.buffer, AL_FORMAT_MONO16, silence.data(), ALsizei(silence.size() * 2), 44100);
    sound_player_state = every_player_here;
    int sources = int(state.range(0));
    // Half follow a player (moved every frame), a quarter are local, the rest stand at a point.
    for (int i = 0; i < sources; i++)
        sound_create(i % 4 == 3, &long_sound, i % 2 == 0 ? i : -1, float(i), 30, float(i));
    if (locked_array_size(&sound_sources) != sources) {
        state.SkipWithError("OpenAL gave fewer sources than asked for");
        return;
    }
    const float camera[3] = {256, 32, 256}, velocity[3] = {0.01f, 0, 0.02f};
    for (auto _ : state) {
        sound_update_listener(camera, velocity, 1.0f, 1.5f);
        locked_array_update(&sound_sources, sound_update_source);
    }
    if (locked_array_size(&sound_sources) != sources) state.SkipWithError("a source ended while measured");
    locked_array_update(&sound_sources, [](SoundSource& s) {
        alDeleteSources(1, &s.source);
        return true;
    });
    alDeleteBuffers(1, &long_sound.buffer);
}
BENCHMARK(BM_FrameBookkeeping)->Arg(0)->Arg(256)->Unit(benchmark::kMicrosecond);

void BM_ReadEverySoundFile(benchmark::State& state) {
    if (chdir(GW_SOURCE_DIR "/resources") != 0) return;
    for (auto _ : state) {
#define READ(name, distance)                                                                                 \
    {                                                                                                        \
        size_t length = 0;                                                                                   \
        char* bytes = file_load("wav/" #name ".wav", &length);                                               \
        benchmark::DoNotOptimize(bytes);                                                                     \
        free(bytes);                                                                                         \
    }
        SOUND_FILES(READ)
#undef READ
    }
}
BENCHMARK(BM_ReadEverySoundFile)->Unit(benchmark::kMillisecond);

void BM_LoadEverySound(benchmark::State& state) {
    if (!open_device()) {
        state.SkipWithError("no OpenAL output");
        return;
    }
    for (auto _ : state) {
#define LOAD(name, distance)                                                                                 \
    alDeleteBuffers(1, &sound_##name.buffer);                                                                \
    sound_load(&sound_##name, "wav/" #name ".wav", distance);
        SOUND_FILES(LOAD)
#undef LOAD
    }
}
BENCHMARK(BM_LoadEverySound)->Unit(benchmark::kMillisecond);

} // namespace
