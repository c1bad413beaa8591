// SPDX-License-Identifier: GPL-3.0-or-later
// sound_decode.cpp -- WAV and Wave64 files in memory to 16-bit samples, through libsndfile
#include "audio/sound.h"

#include "core/file.h"
#include "core/log.h"

#include <sndfile.h>

#include <cmath>
#include <cstring>

namespace {

// More decoded samples than this (a quarter of an hour of stereo at 48 kHz, 166 MB) is not a sound
// effect: the file is refused rather than filling memory.
constexpr size_t MAX_SAMPLES = size_t(1) << 27;
constexpr sf_count_t READ_FRAMES = 4096;

// Wave64 names its chunks by GUID: "riff", "wave" and "data" followed by fixed bytes.
constexpr uint8_t W64_RIFF[16] = {'r',  'i',  'f',  'f',  0x2E, 0x91, 0xCF, 0x11,
                                  0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};
constexpr uint8_t W64_WAVE[16] = {'w',  'a',  'v',  'e',  0xF3, 0xAC, 0xD3, 0x11,
                                  0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};
constexpr uint8_t W64_DATA[16] = {'d',  'a',  't',  'a',  0xF3, 0xAC, 0xD3, 0x11,
                                  0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};

struct MemoryFile {
    const uint8_t* data;
    sf_count_t size;
    sf_count_t pos;
};

sf_count_t memory_length(void* user) {
    return static_cast<MemoryFile*>(user)->size;
}

sf_count_t memory_seek(sf_count_t offset, int whence, void* user) {
    MemoryFile* f = static_cast<MemoryFile*>(user);
    sf_count_t base = whence == SEEK_CUR ? f->pos : whence == SEEK_END ? f->size : 0;
    // Offsets come from the file's own headers: refuse anything that leaves the addressable range.
    if ((offset < 0 && base + offset < 0) || (offset > 0 && offset > INT64_MAX - base)) return -1;
    f->pos = base + offset;
    return f->pos;
}

sf_count_t memory_read(void* ptr, sf_count_t count, void* user) {
    MemoryFile* f = static_cast<MemoryFile*>(user);
    if (count <= 0 || f->pos >= f->size) return 0;
    sf_count_t n = count < f->size - f->pos ? count : f->size - f->pos;
    memcpy(ptr, f->data + f->pos, size_t(n));
    f->pos += n;
    return n;
}

sf_count_t memory_write(const void*, sf_count_t, void*) {
    return 0;
}

sf_count_t memory_tell(void* user) {
    return static_cast<MemoryFile*>(user)->pos;
}

uint64_t read_le64(const uint8_t* p) {
    return uint64_t(read_le32(p, 0)) | uint64_t(read_le32(p, 4)) << 32;
}

// libsndfile quietly plays a truncated file up to where its bytes end; a file whose data chunk is
// shorter than its header announces counts as broken, so the container is walked to that chunk here.
bool data_chunk_complete(const uint8_t* d, size_t size) {
    if (size >= 12 && !memcmp(d, "RIFF", 4) && !memcmp(d + 8, "WAVE", 4)) {
        for (size_t pos = 12; pos + 8 <= size;) {
            uint32_t length = read_le32(d, pos + 4);
            if (!memcmp(d + pos, "data", 4)) return length <= size - (pos + 8);
            uint64_t next = uint64_t(pos) + 8 + length + (length & 1); // chunks are padded to even sizes
            if (next > size) return false;
            pos = size_t(next);
        }
        return false;
    }
    if (size >= 40 && !memcmp(d, W64_RIFF, 16) && !memcmp(d + 24, W64_WAVE, 16)) {
        for (size_t pos = 40; pos + 24 <= size;) {
            uint64_t length = read_le64(d + pos + 16); // includes the 24 bytes of GUID and size
            if (length < 24 || length > size) return false;
            if (!memcmp(d + pos, W64_DATA, 16)) return length - 24 <= size - (pos + 24);
            uint64_t next = uint64_t(pos) + ((length + 7) & ~uint64_t(7)); // chunks are 8-byte aligned
            if (next > size) return false;
            pos = size_t(next);
        }
    }
    return false;
}

bool container_accepted(int format) {
    switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_W64:
        return true;
    default:
        return false;
    }
}

bool encoding_accepted(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
    case SF_FORMAT_IMA_ADPCM:
    case SF_FORMAT_MS_ADPCM:
        return true;
    default:
        return false;
    }
}

bool encoding_is_float(int format) {
    int encoding = format & SF_FORMAT_SUBMASK;
    return encoding == SF_FORMAT_FLOAT || encoding == SF_FORMAT_DOUBLE;
}

// Full scale (-1..1) to 16 bits, clipped; NaN is silence.
int16_t float_to_16(float f) {
    if (!(f == f)) return 0;
    float v = f * 32768.0f;
    if (v >= 32767.0f) return 32767;
    if (v <= -32768.0f) return -32768;
    return int16_t(lrintf(v));
}

// Reads every frame; false when the codec stops before the frame count the header gave.
bool read_all(SNDFILE* file, const SF_INFO& info, SoundPcm* out) {
    size_t channels = size_t(info.channels), capacity = 0;
    // libsndfile hands float files to a 16-bit reader unscaled, so those are read as floats and
    // scaled here.
    bool as_float = encoding_is_float(info.format);
    float* floats =
        as_float ? static_cast<float*>(gw_malloc(size_t(READ_FRAMES) * channels * sizeof(float))) : nullptr;
    for (;;) {
        if (capacity - out->count < size_t(READ_FRAMES) * channels) {
            if (capacity >= MAX_SAMPLES) break;
            capacity = capacity ? capacity * 2 : size_t(READ_FRAMES) * channels;
            out->samples = static_cast<int16_t*>(gw_realloc(out->samples, capacity * sizeof(int16_t)));
        }
        int16_t* dst = out->samples + out->count;
        sf_count_t got =
            as_float ? sf_readf_float(file, floats, READ_FRAMES) : sf_readf_short(file, dst, READ_FRAMES);
        if (got <= 0) break;
        if (as_float)
            for (size_t i = 0; i < size_t(got) * channels; i++) dst[i] = float_to_16(floats[i]);
        out->count += size_t(got) * channels;
    }
    free(floats);
    return sf_error(file) == SF_ERR_NO_ERROR && out->count == size_t(info.frames) * channels;
}

} // namespace

bool sound_decode(const uint8_t* data, size_t size, SoundPcm* out) {
    *out = SoundPcm{nullptr, 0, 0, 0};
    if (!data_chunk_complete(data, size)) return false;

    MemoryFile memory = {data, sf_count_t(size), 0};
    SF_VIRTUAL_IO io = {memory_length, memory_seek, memory_read, memory_write, memory_tell};
    SF_INFO info = {};
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &memory);
    if (!file) return false;

    bool ok = container_accepted(info.format) && encoding_accepted(info.format) && info.channels > 0 &&
              info.samplerate > 0 && info.frames >= 0 &&
              uint64_t(info.frames) <= MAX_SAMPLES / uint64_t(info.channels);
    if (ok) {
        ok = read_all(file, info, out);
    }
    sf_close(file);
    if (!ok) {
        sound_pcm_free(out);
        return false;
    }
    out->channels = info.channels;
    out->rate = info.samplerate;
    return true;
}

void sound_pcm_to_mono(SoundPcm* pcm) {
    if (pcm->channels <= 1) return;
    size_t channels = size_t(pcm->channels), frames = pcm->count / channels;
    for (size_t i = 0; i < frames; i++) {
        int32_t sum = 0;
        for (size_t c = 0; c < channels; c++) sum += pcm->samples[i * channels + c];
        pcm->samples[i] = int16_t(sum / int32_t(channels)); // rounds toward zero
    }
    pcm->count = frames;
    pcm->channels = 1;
}

void sound_pcm_free(SoundPcm* pcm) {
    free(pcm->samples);
    *pcm = SoundPcm{nullptr, 0, 0, 0};
}
