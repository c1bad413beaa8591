// SPDX-License-Identifier: GPL-3.0-or-later
// sound.h -- sound effects through OpenAL: the samples, the playing sources and the listener
#pragma once

#include "core/containers.h"
#include "sim/weapon_table.h"

#include <cstddef>
#include <cstdint>

/// One decoded sound file in an OpenAL buffer. Distances are in blocks.
struct WavSample {
    unsigned int buffer; // OpenAL buffer name, 0 while not loaded
    float reference_distance;
    float max_distance;
};

/// One playing sound.
struct SoundSource {
    unsigned int source; // OpenAL source name
    uint8_t local;       // 1: played at the listener, without position
    int player;          // the player slot it follows, -1 for none
};

// Every sound file (wav/<name>.wav) but the weapons' with its maximum audible distance in blocks, in
// loading order.
#define SOUND_FILES(X)                                                                                       \
    X(footstep1, 32)                                                                                         \
    X(footstep2, 32)                                                                                         \
    X(footstep3, 32)                                                                                         \
    X(footstep4, 32)                                                                                         \
    X(wade1, 32)                                                                                             \
    X(wade2, 32)                                                                                             \
    X(wade3, 32)                                                                                             \
    X(wade4, 32)                                                                                             \
    X(jump, 32)                                                                                              \
    X(land, 32)                                                                                              \
    X(waterjump, 32)                                                                                         \
    X(waterland, 32)                                                                                         \
    X(explode, 53)                                                                                           \
    X(waterexplode, 53)                                                                                      \
    X(grenadebounce, 48)                                                                                     \
    X(pin, 48)                                                                                               \
    X(fallhurt, 32)                                                                                          \
    X(pickup, 1024)                                                                                          \
    X(horn, 1024)                                                                                            \
    X(cock, 16)                                                                                              \
    X(hitground, 32)                                                                                         \
    X(hitplayer, 32)                                                                                         \
    X(build, 32)                                                                                             \
    X(woosh, 32)                                                                                             \
    X(whack, 32)                                                                                             \
    X(death, 24)                                                                                             \
    X(beep1, 1024)                                                                                           \
    X(beep2, 1024)                                                                                           \
    X(switch, 1024)                                                                                          \
    X(empty, 1024)                                                                                           \
    X(intro, 1024)                                                                                           \
    X(debris, 53)                                                                                            \
    X(bounce, 32)                                                                                            \
    X(impact, 53)                                                                                            \
    X(hit, 1024)                                                                                             \
    X(hithead, 1024)                                                                                         \
    X(hitkill, 1024)

#define SOUND_DECLARE(name, distance) extern WavSample sound_##name;
SOUND_FILES(SOUND_DECLARE)
#undef SOUND_DECLARE

/// Each weapon's shot and reload, indexed by weapon number, from the files the weapon table names.
extern WavSample sound_weapon_shot[WEAPON_COUNT], sound_weapon_reload[WEAPON_COUNT];

/// True once sound_init has opened the audio device; while false (before, or for the whole run when no
/// device opens) loading and playing are skipped. Process lifetime.
extern bool sound_enabled;

/// The playing sounds; created with room for 256 by init before sound_init.
extern LockedArray<SoundSource> sound_sources;

/// Where a followed player slot is now (world axes; velocity in blocks per 1/32 s); false when the slot
/// is no longer connected. Set by init; while null, followed sources stay where they started.
extern bool (*sound_player_state)(int player, float pos[3], float velocity[3]);

/// Decoded audio: `count` signed 16-bit samples, the channels interleaved. Owned by whoever decoded it.
struct SoundPcm {
    int16_t* samples;
    size_t count; // all channels together
    int channels;
    int rate; // samples per second and channel
};

/// Decodes a RIFF WAVE or Wave64 file held in memory (integer PCM, float, A-law, mu-law, Microsoft or
/// IMA ADPCM) into 16-bit samples. False, with `out` empty, for any other format, a truncated file or
/// bytes that are not such a file.
bool sound_decode(const uint8_t* data, size_t size, SoundPcm* out);

/// Mixes every frame's channels into one sample (their sum divided by the channel count, rounded toward
/// zero), in place. A mono sound is left as it is.
void sound_pcm_to_mono(SoundPcm* pcm);

/// Frees the samples and empties the record.
void sound_pcm_free(SoundPcm* pcm);

/// Opens the default audio device (or disables sound for the run), applies settings.volume and loads
/// every sound file.
void sound_init();

/// Decodes `path` into one mono 16-bit buffer; a missing or undecodable file ends the program. Does
/// nothing while sound is disabled.
void sound_load(WavSample* sample, const char* path, float max_distance);

/// Starts one playback: `local` 1 at the listener (position ignored), else at world position x, y, z;
/// `player` >= 0 makes it follow that slot. Callers test sound_enabled first. Skipped without a message
/// when OpenAL has no source to spare.
void sound_create(int local, const WavSample* sample, int player, float x, float y, float z);

/// Plays at the listener, when sound is enabled.
void sound_play_local(const WavSample* sample);

/// Plays at a world position, when sound is enabled.
void sound_play_at(const WavSample* sample, const float pos[3]);

/// Plays at a player slot's current position and follows it, when sound is enabled.
void sound_play_at_player(const WavSample* sample, int player);

/// The per-frame visitor for locked_array_update on sound_sources: deletes a source whose sound has
/// stopped or whose player slot was freed (returns true), and moves one that follows a player.
bool sound_update_source(SoundSource& source);

/// Moves the listener to the camera: world position and velocity, yaw `rot_x` and polar angle `rot_y`.
void sound_update_listener(const float pos[3], const float velocity[3], float rot_x, float rot_y);

/// Listener gain = volume / 10 (0 silent, 10 full), when sound is enabled.
void sound_set_volume(int volume);

/// The sample of wav/<name>.wav, or null for a name that is not one of the sound files.
const WavSample* sound_find(const char* name);

/// Plays the sound file `name` at world position `pos`, or at the listener when `pos` is null; an
/// unknown name is logged as an error. What the game and the message handlers call.
void sound_play_named(const char* name, const float pos[3]);

/// While true, sound_play_named plays nothing: a demo seeking through its messages is silent.
extern bool sound_muted;

/// Set by a test to see what is played: every sound_play_named call goes to it instead of the device.
/// Null in the game.
extern void (*sound_named_recorder)(const char* name, const float pos[3]);

/// Stops every sound and closes the audio device (process exit).
void sound_shutdown();
