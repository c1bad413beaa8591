// SPDX-License-Identifier: GPL-3.0-or-later
// The WAV decoding wrapper against files made here: exact samples of hand-built files, every accepted
// encoding and container, the refused ones, and the mix-down to mono.
#include "audio/sound.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

void put16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

void put32(Bytes& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// A plain RIFF WAVE file: a 16-byte format chunk and a data chunk that announces `announced` bytes
// (by default the bytes given).
Bytes riff_wave(uint16_t format_tag, uint16_t channels, uint32_t rate, uint16_t bits, const Bytes& data,
                int64_t announced = -1) {
    uint32_t data_size = announced < 0 ? uint32_t(data.size()) : uint32_t(announced);
    uint16_t block = uint16_t(channels * ((bits + 7) / 8));
    Bytes b = {'R', 'I', 'F', 'F'};
    put32(b, uint32_t(4 + 24 + 8 + data.size()));
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(b, 16);
    put16(b, format_tag);
    put16(b, channels);
    put32(b, rate);
    put32(b, rate * block);
    put16(b, block);
    put16(b, bits);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put32(b, data_size);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// libsndfile writing into memory, so every encoding it offers can be made without files.
struct MemoryOut {
    Bytes bytes;
    sf_count_t pos = 0;
};

sf_count_t out_length(void* u) {
    return sf_count_t(static_cast<MemoryOut*>(u)->bytes.size());
}
sf_count_t out_seek(sf_count_t offset, int whence, void* u) {
    MemoryOut* m = static_cast<MemoryOut*>(u);
    m->pos = (whence == SEEK_CUR ? m->pos : whence == SEEK_END ? sf_count_t(m->bytes.size()) : 0) + offset;
    return m->pos;
}
sf_count_t out_read(void* ptr, sf_count_t count, void* u) {
    MemoryOut* m = static_cast<MemoryOut*>(u);
    sf_count_t n = std::max<sf_count_t>(0, std::min<sf_count_t>(count, sf_count_t(m->bytes.size()) - m->pos));
    memcpy(ptr, m->bytes.data() + m->pos, size_t(n));
    m->pos += n;
    return n;
}
sf_count_t out_write(const void* ptr, sf_count_t count, void* u) {
    MemoryOut* m = static_cast<MemoryOut*>(u);
    if (size_t(m->pos + count) > m->bytes.size()) m->bytes.resize(size_t(m->pos + count));
    memcpy(m->bytes.data() + m->pos, ptr, size_t(count));
    m->pos += count;
    return count;
}
sf_count_t out_tell(void* u) {
    return static_cast<MemoryOut*>(u)->pos;
}

Bytes encode(int format, int channels, const std::vector<float>& samples) {
    MemoryOut out;
    SF_VIRTUAL_IO io = {out_length, out_seek, out_read, out_write, out_tell};
    SF_INFO info = {};
    info.samplerate = 22050;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open_virtual(&io, SFM_WRITE, &info, &out);
    if (!f) return {};
    sf_writef_float(f, samples.data(), sf_count_t(samples.size() / size_t(channels)));
    sf_close(f);
    return out.bytes;
}

// Half a second of a 440 Hz tone at 0.6 of full scale.
std::vector<float> tone(int channels) {
    std::vector<float> s;
    for (int i = 0; i < 11025; i++)
        for (int c = 0; c < channels; c++)
            s.push_back(0.6f * std::sin(float(i) * 2 * float(M_PI) * 440 / 22050));
    return s;
}

bool decode(const Bytes& b, SoundPcm* pcm) {
    return sound_decode(b.data(), b.size(), pcm);
}

} // namespace

TEST(SoundDecode, StereoEightBitFileAndItsMixdown) {
    // Unsigned 8-bit frames (left, right): full negative, +1 step, and an odd negative sum.
    Bytes data = {0x00, 0xFF, 0x81, 0x81, 0x7F, 0x80, 0x80, 0x80};
    Bytes file = riff_wave(1, 2, 11025, 8, data);
    SoundPcm pcm;
    ASSERT_TRUE(decode(file, &pcm));
    EXPECT_EQ(pcm.channels, 2);
    EXPECT_EQ(pcm.rate, 11025);
    ASSERT_EQ(pcm.count, 8u);
    std::vector<int16_t> got(pcm.samples, pcm.samples + pcm.count);
    EXPECT_EQ(got, (std::vector<int16_t>{-32768, 32512, 256, 256, -256, 0, 0, 0}));

    sound_pcm_to_mono(&pcm);
    EXPECT_EQ(pcm.channels, 1);
    ASSERT_EQ(pcm.count, 4u);
    got.assign(pcm.samples, pcm.samples + pcm.count);
    // (-32768 + 32512) / 2 and (-256 + 0) / 2 are exact; rounding toward zero shows on odd sums below.
    EXPECT_EQ(got, (std::vector<int16_t>{-128, 256, -128, 0}));
    sound_pcm_free(&pcm);

    // Odd sums round toward zero on both sides: 16-bit frames (-3, 0) and (3, 0).
    Bytes odd;
    for (int16_t v : {int16_t(-3), int16_t(0), int16_t(3), int16_t(0)}) put16(odd, uint16_t(v));
    ASSERT_TRUE(decode(riff_wave(1, 2, 8000, 16, odd), &pcm));
    sound_pcm_to_mono(&pcm);
    ASSERT_EQ(pcm.count, 2u);
    EXPECT_EQ(pcm.samples[0], -1);
    EXPECT_EQ(pcm.samples[1], 1);
    sound_pcm_free(&pcm);
}

TEST(SoundDecode, MuLawFileDecodesToTheStandardValues) {
    // G.711 mu-law: 0xFF and 0x7F are zero, 0x80 / 0x00 the largest magnitudes, 0xF0 / 0x70 the largest
    // of the smallest segment.
    Bytes data = {0xFF, 0x7F, 0x80, 0x00, 0xF0, 0x70};
    SoundPcm pcm;
    ASSERT_TRUE(decode(riff_wave(7, 1, 8000, 8, data), &pcm));
    ASSERT_EQ(pcm.count, 6u);
    std::vector<int16_t> got(pcm.samples, pcm.samples + pcm.count);
    EXPECT_EQ(got, (std::vector<int16_t>{0, 0, 32124, -32124, 120, -120}));
    // A mono file is left unchanged by the mix-down.
    sound_pcm_to_mono(&pcm);
    EXPECT_EQ(pcm.count, 6u);
    EXPECT_EQ(pcm.samples[2], 32124);
    sound_pcm_free(&pcm);
}

TEST(SoundDecode, EveryListedEncodingAndContainerGivesTheTone) {
    struct Case {
        const char* name;
        int format;
        int channels;
        double tolerance; // root-mean-square error against the tone, in full-scale units
    };
    const Case cases[] = {
        {"8-bit PCM", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, 0.005},
        {"16-bit PCM", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 0.0001},
        {"24-bit PCM", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1, 0.0001},
        {"32-bit PCM", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 1, 0.0001},
        {"32-bit float", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 0.0001},
        {"64-bit float", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 1, 0.0001},
        {"A-law", SF_FORMAT_WAV | SF_FORMAT_ALAW, 1, 0.01},
        {"mu-law", SF_FORMAT_WAV | SF_FORMAT_ULAW, 1, 0.01},
        {"IMA ADPCM", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 1, 0.05},
        {"Microsoft ADPCM", SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, 2, 0.05},
        {"extensible header", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 2, 0.0001},
        {"Wave64", SF_FORMAT_W64 | SF_FORMAT_PCM_16, 1, 0.0001},
        {"Wave64 float", SF_FORMAT_W64 | SF_FORMAT_FLOAT, 2, 0.0001},
    };
    for (const Case& c : cases) {
        std::vector<float> source = tone(c.channels);
        Bytes file = encode(c.format, c.channels, source);
        ASSERT_FALSE(file.empty()) << c.name;
        SoundPcm pcm;
        ASSERT_TRUE(decode(file, &pcm)) << c.name;
        EXPECT_EQ(pcm.channels, c.channels) << c.name;
        EXPECT_EQ(pcm.rate, 22050) << c.name;
        // ADPCM pads its last block; every sample the tone had is there.
        ASSERT_GE(pcm.count, source.size()) << c.name;
        double error = 0;
        for (size_t i = 0; i < source.size(); i++) error += std::pow(pcm.samples[i] / 32768.0 - source[i], 2);
        EXPECT_LE(std::sqrt(error / double(source.size())), c.tolerance) << c.name;
        sound_pcm_free(&pcm);
    }
}

TEST(SoundDecode, FloatBeyondFullScaleIsClippedNotWrapped) {
    Bytes file = encode(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, {1.5f, -1.5f, 0.5f});
    SoundPcm pcm;
    ASSERT_TRUE(decode(file, &pcm));
    ASSERT_EQ(pcm.count, 3u);
    EXPECT_EQ(pcm.samples[0], 32767);
    EXPECT_LE(pcm.samples[1], -32767);
    EXPECT_NEAR(pcm.samples[2], 16384, 2);
    sound_pcm_free(&pcm);
}

TEST(SoundDecode, RefusedFilesLeaveNothing) {
    Bytes pcm16;
    for (int i = 0; i < 64; i++) put16(pcm16, uint16_t(i * 100));
    Bytes full = riff_wave(1, 1, 8000, 16, pcm16);
    const std::string words = "this is not a sound file at all, only words";
    Bytes text(words.begin(), words.end());
    Bytes wave64_truncated = encode(SF_FORMAT_W64 | SF_FORMAT_PCM_16, 1, tone(1));
    wave64_truncated.resize(wave64_truncated.size() - 100);
    Bytes odd_chunk = full;
    odd_chunk[16] = 0xFF; // the format chunk runs past the end of the file

    struct Case {
        const char* name;
        Bytes bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"not audio", text},
        {"header only", Bytes(full.begin(), full.begin() + 44 - 8)},
        {"truncated: fewer samples than the header announces", riff_wave(1, 1, 8000, 16, pcm16, 256)},
        {"truncated in the middle of the data", Bytes(full.begin(), full.end() - 10)},
        {"truncated Wave64", wave64_truncated},
        {"chunk past the end", odd_chunk},
        {"64-bit integer PCM", riff_wave(1, 1, 8000, 64, Bytes(64, 0))},
        {"GSM 6.10 in a WAV file", encode(SF_FORMAT_WAV | SF_FORMAT_GSM610, 1, tone(1))},
        {"AIFF", encode(SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1, tone(1))},
        {"no channels", riff_wave(1, 0, 8000, 16, pcm16)},
        {"rate zero", riff_wave(1, 1, 0, 16, pcm16)},
    };
    for (const Case& c : cases) {
        SoundPcm pcm = {reinterpret_cast<int16_t*>(1), 7, 7, 7}; // whatever was there is replaced
        EXPECT_FALSE(decode(c.bytes, &pcm)) << c.name;
        EXPECT_EQ(pcm.samples, nullptr) << c.name;
        EXPECT_EQ(pcm.count, 0u) << c.name;
    }
    SoundPcm pcm;
    EXPECT_TRUE(decode(full, &pcm)); // the untouched file of the cases above is fine
    EXPECT_EQ(pcm.count, 64u);
    sound_pcm_free(&pcm);
}

TEST(SoundDecode, FindsEverySoundFileByName) {
    EXPECT_EQ(sound_find("jump"), &sound_jump);
    EXPECT_EQ(sound_find("switch"), &sound_switch);
    EXPECT_EQ(sound_find("impact"), &sound_impact);
    EXPECT_EQ(sound_find("jump.wav"), nullptr);
    EXPECT_EQ(sound_find(""), nullptr);
}
