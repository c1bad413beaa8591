// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to the WAV decoder and the mix-down, and checks what they give back.
#include "audio/sound.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SoundPcm pcm;
    if (!sound_decode(data, size, &pcm)) {
        if (pcm.samples || pcm.count) abort();
        return 0;
    }
    if (pcm.channels < 1 || pcm.rate < 1 || pcm.count % size_t(pcm.channels) != 0) abort();
    size_t frames = pcm.count / size_t(pcm.channels);
    // Every sample is read once, so the sanitizers see any that lies outside the buffer.
    long sum = 0;
    for (size_t i = 0; i < pcm.count; i++) sum += pcm.samples[i];
    sound_pcm_to_mono(&pcm);
    if (pcm.channels != 1 || pcm.count != frames) abort();
    for (size_t i = 0; i < pcm.count; i++) sum += pcm.samples[i];
    sound_pcm_free(&pcm);
    return sum == 1 ? 0 : 0;
}
