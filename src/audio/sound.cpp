// SPDX-License-Identifier: GPL-3.0-or-later
// sound.cpp -- the audio device, the sound buffers, playing sources and the listener
#include "audio/sound.h"

#include "core/config.h"
#include "core/file.h"
#include "core/log.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <array>
#include <cmath>
#include <cstring>

// Keeps one table of sound files that loading, lookup by name and shutdown all walk, and turns
// each play request into its own OpenAL source. sound_init opens the device and fills a buffer per
// table entry. The play functions then go through sound_create, which records the started source
// in sound_sources. sound_update_source later moves or deletes those entries, so a source belongs
// to that list from the moment it is added. sound_enabled gates loading, playing and volume, and
// sound_shutdown releases everything in reverse order.
#define SOUND_DEFINE(name, distance) WavSample sound_##name;
SOUND_FILES(SOUND_DEFINE)
#undef SOUND_DEFINE
WavSample sound_weapon_shot[WEAPON_COUNT], sound_weapon_reload[WEAPON_COUNT];

bool sound_enabled = false;
LockedArray<SoundSource> sound_sources;
bool (*sound_player_state)(int player, float pos[3], float velocity[3]) = nullptr;
void (*sound_named_recorder)(const char* name, const float pos[3]) = nullptr;
bool sound_muted = false;

namespace {

// OpenAL units are 0.6 blocks, positions, velocities and distances alike, so the falloff in blocks is
// the one the distance table gives.
constexpr float AL_SCALE = 0.6f;
// A local source sits at distance 0 from the listener, so this range never attenuates it; it only
// has to exceed the reference distance of 0.
constexpr float LOCAL_MAX_DISTANCE = 2048.0f;

struct SoundFile {
    const char* name;
    WavSample* sample;
    float max_distance;
};

// A shot is heard far off, a reload only close by.
constexpr float WEAPON_SHOT_DISTANCE = 96, WEAPON_RELOAD_DISTANCE = 16;

// One list entry gives both the file name and the variable: jump becomes "jump" and &sound_jump.
#define SOUND_ENTRY(name, distance) {#name, &sound_##name, float(distance)},
constexpr SoundFile NAMED_SOUNDS[] = {SOUND_FILES(SOUND_ENTRY)};
#undef SOUND_ENTRY

// Must match what sound_table writes: the 37 named sounds fill 0 to 36, weapon 0 takes 37 and 38,
// weapon 1 takes 39 and 40.
constexpr size_t SOUND_COUNT = std::size(NAMED_SOUNDS) + 2 * WEAPON_COUNT;

// The named sounds, then each weapon's shot and reload.
constexpr std::array<SoundFile, SOUND_COUNT> sound_table() {
    std::array<SoundFile, SOUND_COUNT> out{};
    size_t n = 0;
    for (const SoundFile& f : NAMED_SOUNDS) out[n++] = f;
    for (int w = 0; w < WEAPON_COUNT; w++) {
        out[n++] = {weapon_info[w].shot_sound, &sound_weapon_shot[w], WEAPON_SHOT_DISTANCE};
        out[n++] = {weapon_info[w].reload_sound, &sound_weapon_reload[w], WEAPON_RELOAD_DISTANCE};
    }
    return out;
}
constexpr std::array<SoundFile, SOUND_COUNT> SOUND_TABLE = sound_table();

// Process lifetime: opened by sound_init, closed at exit.
ALCdevice* device = nullptr;
ALCcontext* context = nullptr;

} // namespace

void sound_init() {
    device = alcOpenDevice(nullptr);
    if (!device) {
        sound_enabled = false;
        log_warn("Could not open sound device!");
        return;
    }
    context = alcCreateContext(device, nullptr);
    if (!context || !alcMakeContextCurrent(context)) {
        sound_enabled = false;
        log_warn("Could not enter sound device context!");
        // Both handles go back to null, so a later sound_shutdown returns at once.
        if (context) alcDestroyContext(context);
        alcCloseDevice(device);
        context = nullptr;
        device = nullptr;
        return;
    }
    // Set before the calls below, since sound_set_volume and sound_load do nothing while it is
    // false.
    sound_enabled = true;
    // Gain falls in a straight line from the reference to the maximum distance. A sound with range
    // 32 and reference 0.1 is at half gain 16.05 blocks away and silent from 32 on.
    alDistanceModel(AL_LINEAR_DISTANCE_CLAMPED);
    sound_set_volume(settings.volume);

    for (const SoundFile& f : SOUND_TABLE) {
        char path[64];
        snprintf(path, sizeof path, "wav/%s.wav", f.name);
        sound_load(f.sample, path, f.max_distance);
    }
}

void sound_load(WavSample* sample, const char* path, float max_distance) {
    if (!sound_enabled) return;
    size_t length = 0;
    char* bytes = file_load(path, &length);
    SoundPcm pcm;
    bool decoded = sound_decode(reinterpret_cast<const uint8_t*>(bytes), length, &pcm);
    free(bytes);
    if (!decoded) {
        log_fatal("Could not load sound %s", path);
        exit(1);
    }
    // OpenAL positions only mono buffers; a stereo one would play without direction or falloff.
    sound_pcm_to_mono(&pcm);

    // Clears any older error, so the check after the upload speaks for these calls alone.
    alGetError();
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    alBufferData(buffer, AL_FORMAT_MONO16, pcm.samples, ALsizei(pcm.count * sizeof(int16_t)), pcm.rate);
    // alBufferData has copied the samples by now.
    sound_pcm_free(&pcm);
    if (alGetError() != AL_NO_ERROR) {
        // A rate or length OpenAL refuses is as unusable as an undecodable file.
        log_fatal("Could not load sound %s", path);
        exit(1);
    }
    sample->buffer = buffer;
    sample->reference_distance = 0.1f;
    sample->max_distance = max_distance;
}

void sound_create(int local, const WavSample* sample, int player, float x, float y, float z) {
    alGetError();
    ALuint source = 0;
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR) return; // OpenAL's source limit: this sound is not played

    alSourcef(source, AL_PITCH, 1.0f);
    alSourcef(source, AL_GAIN, 1.0f);
    // Both distances carry the same scale as the position, so the falloff ratio is unchanged.
    alSourcef(source, AL_REFERENCE_DISTANCE, local ? 0.0f : sample->reference_distance * AL_SCALE);
    alSourcef(source, AL_MAX_DISTANCE, local ? LOCAL_MAX_DISTANCE : sample->max_distance * AL_SCALE);
    if (local)
        alSource3f(source, AL_POSITION, 0, 0, 0);
    else
        alSource3f(source, AL_POSITION, x * AL_SCALE, y * AL_SCALE, z * AL_SCALE);
    alSource3f(source, AL_VELOCITY, 0, 0, 0);
    // Relative to the listener, position 0, 0, 0 stays at the ear wherever the camera moves.
    alSourcei(source, AL_SOURCE_RELATIVE, local ? AL_TRUE : AL_FALSE);
    alSourcei(source, AL_LOOPING, AL_FALSE);
    alSourcei(source, AL_BUFFER, ALint(sample->buffer));
    alSourcePlay(source);
    // OpenAL keeps the first error until it is read, so this one check covers every call since the
    // source was created. A failed source is deleted here because it has not reached the list that
    // would free it.
    if (alGetError() != AL_NO_ERROR) {
        alDeleteSources(1, &source);
        return;
    }
    locked_array_add(&sound_sources, SoundSource{source, uint8_t(local ? 1 : 0), player});
}

void sound_play_local(const WavSample* sample) {
    if (sound_enabled) sound_create(1, sample, -1, 0, 0, 0);
}

void sound_play_at(const WavSample* sample, const float pos[3]) {
    if (sound_enabled) sound_create(0, sample, -1, pos[0], pos[1], pos[2]);
}

void sound_play_at_player(const WavSample* sample, int player) {
    if (!sound_enabled) return;
    float pos[3], velocity[3];
    // The first position comes from the same hook that later moves the source; a slot it rejects
    // starts no sound.
    if (!sound_player_state || !sound_player_state(player, pos, velocity)) return; // nobody to follow
    sound_create(0, sample, player, pos[0], pos[1], pos[2]);
}

bool sound_update_source(SoundSource& s) {
    // Starting from stopped means a query that writes nothing drops the entry instead of keeping
    // it forever.
    ALint state = AL_STOPPED;
    alGetSourcei(s.source, AL_SOURCE_STATE, &state);
    if (state == AL_STOPPED) {
        alDeleteSources(1, &s.source);
        return true;
    }
    // Local and fixed-position sounds carry player -1 and end here, left to play out.
    if (s.player < 0 || !sound_player_state) return false;
    float pos[3], velocity[3];
    // The slot was freed, so the sound is cut off even in mid-play.
    if (!sound_player_state(s.player, pos, velocity)) {
        alDeleteSources(1, &s.source);
        return true;
    }
    if (sound_enabled && !s.local) {
        alSource3f(s.source, AL_POSITION, pos[0] * AL_SCALE, pos[1] * AL_SCALE, pos[2] * AL_SCALE);
        alSource3f(s.source, AL_VELOCITY, velocity[0] * AL_SCALE, velocity[1] * AL_SCALE,
                   velocity[2] * AL_SCALE);
    }
    return false;
}

// With rot_x 0 and rot_y a quarter turn the view points along +z; rot_y 0 points straight up, +y.
void sound_update_listener(const float pos[3], const float velocity[3], float rot_x, float rot_y) {
    alListener3f(AL_POSITION, pos[0] * AL_SCALE, pos[1] * AL_SCALE, pos[2] * AL_SCALE);
    alListener3f(AL_VELOCITY, velocity[0] * AL_SCALE, velocity[1] * AL_SCALE, velocity[2] * AL_SCALE);
    // The view direction, then up.
    float orientation[6] = {
        std::sin(rot_x) * std::sin(rot_y), std::cos(rot_y), std::cos(rot_x) * std::sin(rot_y), 0, 1, 0};
    alListenerfv(AL_ORIENTATION, orientation);
}

void sound_set_volume(int volume) {
    // Volume 5 gives gain 0.5. A change made while sound is disabled is not lost if it is in
    // settings, which sound_init reads.
    if (sound_enabled) alListenerf(AL_GAIN, float(volume) / 10.0f);
}

const WavSample* sound_find(const char* name) {
    for (const SoundFile& f : SOUND_TABLE)
        if (!strcmp(f.name, name)) return f.sample;
    return nullptr;
}

void sound_play_named(const char* name, const float pos[3]) {
    // Tested before the recorder, so a muted call does not reach that either.
    if (sound_muted) return;
    if (sound_named_recorder) {
        sound_named_recorder(name, pos);
        return;
    }
    const WavSample* sample = sound_find(name);
    if (!sample)
        log_error("No sound named %s", name);
    else if (pos)
        sound_play_at(sample, pos);
    else
        sound_play_local(sample);
}

void sound_shutdown() {
    // Covers a device that never opened and a second call alike.
    if (!device) return;
    sound_enabled = false;
    // Sources go before buffers, because OpenAL refuses to delete a buffer still attached to a
    // source. Returning true removes each entry from the list.
    locked_array_update(&sound_sources, [](SoundSource& s) {
        alSourceStop(s.source);
        alDeleteSources(1, &s.source);
        return true;
    });
    for (const SoundFile& f : SOUND_TABLE) {
        if (f.sample->buffer) alDeleteBuffers(1, &f.sample->buffer);
        f.sample->buffer = 0;
    }
    // A context must not be current when it is destroyed, and the device closes only after its
    // context is gone.
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    // Closing lets a file-writing back end finish its file.
    alcCloseDevice(device);
    context = nullptr;
    device = nullptr;
}
