// SPDX-License-Identifier: GPL-3.0-or-later
// sounds.cpp -- synthesized sound effects: noise, tones, filters and envelopes, written as mono 16-bit WAV
#include "assetgen.h"
#include "rng.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace {

// Synthesizes the game's sound effects and appends them to the asset list as WAV files. Noise and
// tones are filtered, shaped by envelopes and mixed at offsets in seconds; finish then trims,
// fades and sets the level before encode_wav turns the samples into bytes. Every sound that uses
// randomness seeds its own generator, so editing one leaves the others alone. Within a sound the
// helpers share that generator by reference, so adding, lengthening or reordering a noise draw
// changes all the noise after it.
constexpr int RATE = 22050;
constexpr double PI = 3.14159265358979323846;

using Signal = std::vector<double>;

// Rounds to the nearest sample: 0.25 s is 5512.5 samples and gives 5513. The rounding is meant for
// times of zero or more.
int samples(double seconds) {
    return int(seconds * RATE + 0.5);
}

// A biquad filter (the common cookbook forms) whose cutoff may change from sample to sample.
struct Biquad {
    enum Kind { LOWPASS, HIGHPASS, BANDPASS };
    Kind kind;
    // Sharpness of the resonance; tune divides by it, so it must be above zero.
    double q;
    // Coefficients already divided by a0. They are zero until the first tune, and until then step
    // returns silence.
    double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    // The last two inputs and outputs. They survive a retune, which lets a moving cutoff glide
    // without restarting the filter.
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    void tune(double frequency) {
        // Keeps the cutoff between 10 Hz and 9922.5 Hz, below half the sample rate, where these
        // formulas stop being valid.
        frequency = std::clamp(frequency, 10.0, RATE * 0.45);
        double w = 2 * PI * frequency / RATE, cw = std::cos(w), alpha = std::sin(w) / (2 * q);
        double a0 = 1 + alpha;
        switch (kind) {
        case LOWPASS:
            b0 = (1 - cw) / 2, b1 = 1 - cw, b2 = (1 - cw) / 2;
            break;
        case HIGHPASS:
            b0 = (1 + cw) / 2, b1 = -(1 + cw), b2 = (1 + cw) / 2;
            break;
        case BANDPASS:
            // This form passes the centre frequency at gain 1 whatever q is, so a narrower band
            // does not get louder at its peak.
            b0 = alpha, b1 = 0, b2 = -alpha;
            break;
        }
        a1 = -2 * cw, a2 = 1 - alpha;
        // Dividing by a0 once here saves a division for every sample in step.
        b0 /= a0, b1 /= a0, b2 /= a0, a1 /= a0, a2 /= a0;
    }

    double step(double x) {
        double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        // The older values must be shifted first; writing x1 or y1 earlier would lose the sample
        // that x2 or y2 needs.
        x2 = x1, x1 = x, y2 = y1, y1 = y;
        return y;
    }
};

// Filters a whole signal; `cutoff` gives the frequency at time t (seconds).
void filter(Signal& s, Biquad::Kind kind, double q, const std::function<double(double t)>& cutoff) {
    Biquad f{kind, q};
    for (size_t i = 0; i < s.size(); i++) {
        // Retuning costs a sine and a cosine, so it happens every 16 samples, about 0.7 ms. Index
        // 0 is included, which sets the coefficients before the first step.
        if (i % 16 == 0) f.tune(cutoff(double(i) / RATE));
        s[i] = f.step(s[i]);
    }
}

void filter(Signal& s, Biquad::Kind kind, double q, double cutoff) {
    filter(s, kind, q, [cutoff](double) { return cutoff; });
}

// Takes one draw per sample, so the length also decides where the generator stands afterwards.
Signal noise(double seconds, Rng& rng) {
    Signal s(samples(seconds));
    for (double& v : s) v = rng.signed_unit();
    return s;
}

// A tone whose frequency follows a curve; `shape` turns the phase (0 ... 1) into a waveform.
Signal tone(double seconds, const std::function<double(double t)>& frequency,
            const std::function<double(double phase)>& shape) {
    Signal s(samples(seconds));
    double phase = 0;
    for (size_t i = 0; i < s.size(); i++) {
        s[i] = shape(phase);
        // Adding up the phase, instead of computing it from t, keeps the wave continuous while the
        // frequency moves. At 882 Hz each sample adds 0.04, so a cycle takes 25 samples.
        phase += frequency(double(i) / RATE) / RATE;
        // Wrapping keeps the phase in the 0 to 1 range that saw and triangle rely on.
        phase -= std::floor(phase);
    }
    return s;
}

double sine(double p) {
    return std::sin(2 * PI * p);
}
double saw(double p) {
    return 2 * p - 1;
}
// Starts at -1, reaches 1 at phase 0.5 and falls back, so there is no jump at the wrap.
double triangle(double p) {
    return p < 0.5 ? 4 * p - 1 : 3 - 4 * p;
}
// The tanh flattens the sine's crests to about 0.995 but leaves sloped edges, which sound less
// harsh than a true square.
double soft_square(double p) {
    return std::tanh(3 * sine(p));
}

Signal sine_tone(double seconds, double frequency) {
    return tone(
        seconds, [frequency](double) { return frequency; }, sine);
}

// Frequency glide from f0 to f1 with an exponential curve of time constant tau.
std::function<double(double)> glide(double f0, double f1, double tau) {
    // The values are captured by copy because the returned function outlives this call. After tau
    // seconds 63% of the way is done: glide(400, 1200, 0.08) stands near 906 Hz at 0.08 s.
    return [=](double t) { return f1 + (f0 - f1) * std::exp(-t / tau); };
}

// Multiplies a signal by an envelope of time.
void shape(Signal& s, const std::function<double(double t)>& envelope) {
    for (size_t i = 0; i < s.size(); i++) s[i] *= envelope(double(i) / RATE);
}

// The usual percussive envelope: a short linear attack, then exponential decay.
std::function<double(double)> hit(double attack, double decay) {
    // The decay is the time to fall to 37%, not to silence, so callers make their signals several
    // decays long. A zero attack never reaches the division for t >= 0.
    return [=](double t) { return t < attack ? t / attack : std::exp(-(t - attack) / decay); };
}

// Attack, hold at full level, then exponential release.
std::function<double(double)> swell(double attack, double hold, double release) {
    // The release is a time constant as well: the signal must run on for a few of them after
    // attack + hold, or it ends abruptly.
    return [=](double t) {
        if (t < attack) return t / attack;
        if (t < attack + hold) return 1.0;
        return std::exp(-(t - attack - hold) / release);
    };
}

// Adds `part` into `into` starting at `at` seconds, scaled by gain; `into` grows when needed.
void mix(Signal& into, const Signal& part, double at = 0, double gain = 1) {
    // The offset must not be negative, since it becomes an unsigned index. Mixing into an empty
    // signal is fine and leaves silence before the start.
    size_t start = size_t(samples(at));
    if (into.size() < start + part.size()) into.resize(start + part.size(), 0);
    for (size_t i = 0; i < part.size(); i++) into[start + i] += part[i] * gain;
}

// A mechanical click: a very short noise burst ringing through a resonance.
Signal click(Rng& rng, double resonance, double decay, double q = 6) {
    // Eight decays leave the envelope at about 0.0003, so the cut at the end is not heard.
    Signal s = noise(decay * 8, rng);
    // This first envelope makes the burst that strikes the filter; the second one, after
    // filtering, limits how long the resonance rings.
    shape(s, hit(0.0005, decay * 0.4));
    filter(s, Biquad::BANDPASS, q, resonance);
    shape(s, hit(0.0003, decay));
    return s;
}

// A struck metal part: a few inharmonic partials with their own decays.
Signal ping(double base, double decay, std::initializer_list<double> ratios) {
    Signal s;
    double gain = 1;
    for (double ratio : ratios) {
        Signal p = sine_tone(decay * 6, base * ratio);
        // Higher partials die sooner, as in real metal. With a base of 1250, a decay of 0.05 and a
        // ratio of 2.31, the partial is 2887.5 Hz and decays in about 0.022 s.
        shape(p, hit(0.001, decay / ratio));
        mix(s, p, 0, gain);
        gain *= 0.6;
    }
    return s;
}

// A low thump: a sine falling in pitch under a short noise knock.
Signal thump(Rng& rng, double f0, double f1, double decay, double knock_cutoff) {
    // Pitch and loudness use the same time constant, so the tone is already near f1 when it fades.
    Signal body = tone(decay * 6, glide(f0, f1, decay), sine);
    shape(body, hit(0.002, decay));
    Signal knock = noise(decay * 3, rng);
    filter(knock, Biquad::LOWPASS, 0.7, knock_cutoff);
    shape(knock, hit(0.001, decay * 0.35));
    mix(body, knock, 0, 0.8);
    return body;
}

// A voiced sound through two formants, for grunts and groans.
Signal voice(Rng& rng, double seconds, const std::function<double(double)>& pitch, double f1, double f2) {
    // A saw holds all harmonics, which gives both formant filters something to pick out at any
    // pitch.
    Signal source = tone(seconds, pitch, saw);
    Signal breath = noise(seconds, rng);
    mix(source, breath, 0, 0.15);
    // Two copies are filtered side by side. Running one band-pass after the other would leave only
    // what both let through.
    Signal a = source, b = source;
    filter(a, Biquad::BANDPASS, 5, f1);
    filter(b, Biquad::BANDPASS, 7, f2);
    Signal out = a;
    mix(out, b, 0, 0.6);
    return out;
}

// A splash: bright noise with bubbly amplitude wobble and a few rising bubble chirps.
Signal splash(Rng& rng, double seconds, double brightness, int bubbles) {
    Signal s = noise(seconds, rng);
    // The band's centre sinks steadily to half of the brightness by the end.
    filter(s, Biquad::BANDPASS, 0.8, [=](double t) { return brightness * (1 - 0.5 * t / seconds); });
    // The wobble gets its own generator, so it takes one draw from the shared one whatever the
    // length. Setting the lowest bit avoids a zero state, from which xorshift would return only
    // zeros.
    Rng wobble{rng.next() | 1ull};
    double level = 1, target = 1;
    for (size_t i = 0; i < s.size(); i++) {
        // A new level between 0.4 and 1 is chosen about every 9 ms; moving 2% of the way per
        // sample avoids audible steps.
        if (i % 200 == 0) target = 0.4 + 0.6 * wobble.unit();
        level += (target - level) * 0.02;
        s[i] *= level;
    }
    shape(s, hit(0.015, seconds * 0.3));
    for (int i = 0; i < bubbles; i++) {
        // Bubbles start within the first 60% of the splash. Each rises by up to 36% in pitch over
        // its 0.06 s.
        double at = seconds * 0.6 * rng.unit(), f = 500 + 700 * rng.unit();
        Signal b = tone(
            0.06, [f](double t) { return f * (1 + 6 * t); }, sine);
        shape(b, hit(0.003, 0.015));
        mix(s, b, at, 0.25);
    }
    return s;
}

// Soft saturation: loud sounds keep their peak but gain body, as a recording of a blast would.
void drive(Signal& s, double amount) {
    double max = 0;
    for (double v : s) max = std::max(max, std::fabs(v));
    // Silence has no peak to divide by and stays as it is.
    if (max <= 0) return;
    // Scaling by the peak first makes the amount mean the same for quiet and loud input. With 2.5
    // the peak becomes 0.987 and a sample at half of it 0.848, so the quiet parts gain most.
    for (double& v : s) v = std::tanh(amount * v / max);
}

// Removes offset and rumble below hearing, fades both ends so nothing clicks, and scales the
// loudest sample to `peak` of full scale.
Signal finish(Signal s, double peak) {
    // The filter runs first because an offset would otherwise raise the measured peak and keep the
    // tail from being trimmed.
    filter(s, Biquad::HIGHPASS, 0.707, 25);
    // Trim the inaudible tail, then fade it out over the last 20 ms.
    double max = 0;
    for (double v : s) max = std::max(max, std::fabs(v));
    if (max <= 0) return s;
    // Samples below a thousandth of the peak (-60 dB) count as tail.
    size_t end = s.size();
    while (end > 0 && std::fabs(s[end - 1]) < max * 0.001) end--;
    // At least 30 ms remain, enough for the 2 ms and 20 ms fades not to overlap; a shorter signal
    // is padded with zeros.
    s.resize(std::max(end, size_t(samples(0.03))));
    size_t fade_in = size_t(samples(0.002)), fade_out = size_t(samples(0.02));
    for (size_t i = 0; i < fade_in && i < s.size(); i++) s[i] *= double(i) / fade_in;
    // Runs backwards from the end, so the very last sample is multiplied by zero.
    for (size_t i = 0; i < fade_out && i < s.size(); i++) s[s.size() - 1 - i] *= double(i) / fade_out;
    // Measured again, since the fades may have lowered the loudest sample, for instance in a sharp
    // attack.
    max = 0;
    for (double v : s) max = std::max(max, std::fabs(v));
    for (double& v : s) v *= peak / max;
    return s;
}

std::vector<uint8_t> encode_wav(const Signal& s) {
    std::vector<uint8_t> b;
    uint32_t data_bytes = uint32_t(s.size() * 2);
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    // The size counts what follows this field: 4 bytes of form type, 24 of format chunk, 8 of data
    // header, then the samples.
    put_u32(b, 36 + data_bytes);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put_u32(b, 16);
    put_u16(b, 1); // integer PCM
    put_u16(b, 1); // mono
    put_u32(b, RATE);
    // Bytes per second, then bytes per sample frame and bits per sample: all three follow from
    // 16-bit mono and must change together.
    put_u32(b, RATE * 2);
    put_u16(b, 2);
    put_u16(b, 16);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put_u32(b, data_bytes);
    // Clamping comes before the conversion, so a value beyond full scale flattens instead of
    // wrapping to the opposite sign.
    for (double v : s) put_u16(b, uint16_t(int16_t(std::lround(std::clamp(v, -1.0, 1.0) * 32767))));
    return b;
}

// --- The sounds ------------------------------------------------------------------------------------

Signal footstep(int variant) {
    // The variant, 1 to 4 here, picks the seed and also raises the thump and both noise bands, so
    // the steps differ in pitch as well as in noise.
    Rng rng{1000u + variant};
    Signal s = thump(rng, 120 + 15 * variant, 70, 0.03, 500);
    Signal grit = noise(0.12, rng);
    filter(grit, Biquad::BANDPASS, 1.2, 900 + 250 * variant);
    shape(grit, hit(0.003, 0.025));
    mix(s, grit, 0.004, 0.6);
    // A second, softer scuff of the heel rolling off.
    Signal scuff = noise(0.08, rng);
    filter(scuff, Biquad::BANDPASS, 1.5, 1800 + 200 * variant);
    shape(scuff, hit(0.01, 0.02));
    mix(s, scuff, 0.05, 0.2);
    return finish(s, 0.5);
}

// Splash gives the bright surface and the low-passed slosh the weight of the water; only the
// splash's brightness follows the variant.
Signal wade(int variant) {
    Rng rng{2000u + variant};
    Signal s = splash(rng, 0.35, 1800 + 300 * variant, 3);
    Signal slosh = noise(0.3, rng);
    filter(slosh, Biquad::LOWPASS, 0.8, 500);
    shape(slosh, hit(0.03, 0.08));
    mix(s, slosh, 0, 0.7);
    return finish(s, 0.5);
}

Signal jump() {
    Rng rng{3001};
    Signal s = noise(0.25, rng);
    // The upward sweep of the band suggests effort; land keeps its band fixed and uses a lower,
    // longer thump.
    filter(s, Biquad::BANDPASS, 1.0, glide(400, 1200, 0.08));
    shape(s, hit(0.02, 0.05));
    mix(s, thump(rng, 110, 70, 0.025, 400), 0, 0.7);
    return finish(s, 0.55);
}

Signal land() {
    Rng rng{3002};
    Signal s = thump(rng, 95, 45, 0.06, 700);
    Signal grit = noise(0.2, rng);
    filter(grit, Biquad::BANDPASS, 1.0, 1100);
    shape(grit, hit(0.002, 0.04));
    mix(s, grit, 0.003, 0.5);
    return finish(s, 0.7);
}

Signal waterjump() {
    Rng rng{3003};
    Signal s = splash(rng, 0.4, 2200, 5);
    // Cutting the lows keeps leaving the water light, in contrast to waterland, which adds a deep
    // plunge.
    filter(s, Biquad::HIGHPASS, 0.7, 300);
    return finish(s, 0.6);
}

Signal waterland() {
    Rng rng{3004};
    Signal s = splash(rng, 0.55, 1600, 7);
    Signal plunge = thump(rng, 80, 40, 0.08, 400);
    mix(s, plunge, 0, 0.8);
    return finish(s, 0.7);
}

Signal boom(Rng& rng, double seconds, double bright, double dark, double decay) {
    Signal s = noise(seconds, rng);
    filter(s, Biquad::LOWPASS, 0.8, glide(bright, dark, decay * 0.6));
    shape(s, hit(0.004, decay));
    Signal sub = tone(seconds, glide(60, 28, 0.5), sine);
    shape(sub, hit(0.006, decay * 1.2));
    mix(s, sub, 0, 1.4);
    return s;
}

Signal explode() {
    Rng rng{4001};
    Signal s = boom(rng, 2.4, 5000, 180, 0.45);
    // Crackle of falling dirt in the tail.
    for (int i = 0; i < 60; i++) {
        // The power crowds the clicks towards the start: a draw of 0.5 lands at about 0.67 s
        // instead of 0.9 s. Later clicks are also quieter.
        double at = 0.1 + 1.6 * std::pow(rng.unit(), 1.5);
        Signal c = click(rng, 900 + 2500 * rng.unit(), 0.004, 3);
        mix(s, c, at, 0.35 * std::exp(-at / 0.8));
    }
    // Driven after mixing, so blast and crackle are squeezed together as one sound.
    drive(s, 2.5);
    return finish(s, 0.95);
}

Signal waterexplode() {
    Rng rng{4002};
    Signal s = boom(rng, 1.2, 900, 120, 0.3);
    Signal spray = splash(rng, 1.8, 2500, 14);
    // This multiplies the envelope splash already applied, softening its onset so that the spray
    // seems to follow the blast.
    shape(spray, swell(0.08, 0.3, 0.5));
    mix(s, spray, 0.05, 0.6);
    drive(s, 2);
    return finish(s, 0.9);
}

Signal grenadebounce() {
    Rng rng{4003};
    Signal s = ping(1250, 0.05, {1.0, 2.31, 3.93});
    mix(s, thump(rng, 180, 100, 0.01, 900), 0, 0.6);
    return finish(s, 0.6);
}

Signal pin() {
    Rng rng{4004};
    Signal s = click(rng, 3500, 0.006);
    mix(s, click(rng, 2600, 0.008), 0.07, 0.8);
    // The ring starts 5 ms after the second click, as if that click had set it off.
    mix(s, ping(3200, 0.08, {1.0, 1.7}), 0.075, 0.35);
    return finish(s, 0.55);
}

Signal fallhurt() {
    Rng rng{4005};
    Signal s = thump(rng, 90, 40, 0.07, 800);
    Signal grunt = voice(rng, 0.35, glide(170, 110, 0.2), 650, 1100);
    shape(grunt, hit(0.03, 0.1));
    // The grunt begins 20 ms after the impact, so it reads as a reaction to it.
    mix(s, grunt, 0.02, 0.9);
    return finish(s, 0.75);
}

Signal chime(double frequency, double seconds) {
    Signal s = sine_tone(seconds, frequency);
    mix(s, sine_tone(seconds, frequency * 2), 0, 0.3);
    mix(s, sine_tone(seconds, frequency * 3), 0, 0.1);
    // One envelope covers all three partials, so the tone colour stays the same while it fades,
    // unlike in ping.
    shape(s, hit(0.004, seconds * 0.3));
    return s;
}

Signal pickup() {
    Signal s = chime(880, 0.25);
    // The second note is a fifth higher and starts 90 ms later, overlapping the first.
    mix(s, chime(1318.5, 0.35), 0.09);
    return finish(s, 0.6);
}

Signal horn() {
    Signal s;
    for (double f : {233.08, 293.66, 349.23}) {
        Signal voice = tone(
            1.6, [f](double t) { return f * (1 + 0.006 * std::sin(2 * PI * 5.5 * t)); }, saw);
        mix(s, voice, 0, 0.5);
    }
    filter(s, Biquad::LOWPASS, 0.9, 2200);
    // Full level lasts until 1.2 s, and the remaining 0.4 s hold more than three release times.
    shape(s, swell(0.05, 1.15, 0.12));
    return finish(s, 0.85);
}

// A gunshot: a sharp crack, the muzzle's body, a low kick and a short echo of the surroundings.
Signal gunshot(uint64_t seed, double crack_cutoff, double body_cutoff, double body_decay, double kick,
               double tail_decay, double seconds) {
    Rng rng{seed};
    Signal crack = noise(0.03, rng);
    filter(crack, Biquad::HIGHPASS, 0.7, crack_cutoff);
    shape(crack, hit(0.0005, 0.004));
    Signal body = noise(seconds, rng);
    // The body darkens to a quarter of its cutoff as it decays: 3500 Hz heads for 875 Hz in
    // semishoot.
    filter(body, Biquad::LOWPASS, 0.9, glide(body_cutoff, body_cutoff * 0.25, body_decay));
    shape(body, hit(0.001, body_decay));
    Signal low = tone(seconds, glide(kick, kick * 0.45, 0.05), sine);
    shape(low, hit(0.001, body_decay * 0.8));
    Signal tail = noise(seconds, rng);
    filter(tail, Biquad::LOWPASS, 0.7, 700);
    shape(tail, hit(0.02, tail_decay));
    Signal s = crack;
    mix(s, body, 0, 1.0);
    mix(s, low, 0, 0.9);
    // The echo comes 10 ms late and quietly, so it does not blur the crack.
    mix(s, tail, 0.01, 0.25);
    // The crack, body and kick overlap at the start; drive squeezes that peak and so lifts the
    // body and tail against it.
    drive(s, 3);
    return finish(s, 0.95);
}

Signal semishoot() {
    return gunshot(5001, 2500, 3500, 0.09, 120, 0.25, 0.8);
}
Signal smgshoot() {
    return gunshot(5002, 3500, 5000, 0.035, 160, 0.09, 0.35);
}
// Lower cutoffs and a longer body make this the heaviest of the three; smgshoot goes the other way
// so that rapid shots stay distinct.
Signal shotgunshoot() {
    return gunshot(5003, 1800, 2600, 0.16, 85, 0.35, 1.0);
}

// Reloads: clicks and slides at the times the hands would make them.
struct Mechanism {
    // Start in seconds, band centre in Hz, decay in seconds, then a linear gain.
    double at, resonance, decay, gain;
};

Signal mechanism(uint64_t seed, std::initializer_list<Mechanism> parts, double slide_at = -1,
                 double slide_length = 0) {
    // Clicks draw from the generator in list order and the slide comes last, so changing the slide
    // does not alter the clicks.
    Rng rng{seed};
    Signal s;
    for (const Mechanism& m : parts) mix(s, click(rng, m.resonance, m.decay), m.at, m.gain);
    // A negative start, the default, means no slide.
    if (slide_at >= 0) {
        Signal slide = noise(slide_length, rng);
        filter(slide, Biquad::BANDPASS, 2, glide(2500, 1500, slide_length));
        shape(slide, swell(slide_length * 0.2, slide_length * 0.5, slide_length * 0.15));
        mix(s, slide, slide_at, 0.25);
    }
    return finish(s, 0.6);
}

Signal semireload() {
    // The slide runs from 1.07 to 1.19 s, ending just before the last click at 1.2 s, so the part
    // seems to travel and then lock. The other mechanisms time their slides the same way; move
    // both together.
    return mechanism(5101,
                     {{0.05, 1800, 0.012, 1},
                      {0.12, 900, 0.02, 0.7},
                      {0.7, 1500, 0.015, 1},
                      {0.74, 700, 0.025, 0.8},
                      {1.05, 2400, 0.01, 0.9},
                      {1.2, 1300, 0.02, 1}},
                     1.07, 0.12);
}

Signal smgreload() {
    return mechanism(5102,
                     {{0.04, 2000, 0.01, 1},
                      {0.1, 1000, 0.018, 0.6},
                      {0.6, 1700, 0.012, 1},
                      {0.63, 800, 0.02, 0.9},
                      {0.95, 2600, 0.008, 0.9},
                      {1.02, 1500, 0.015, 1}},
                     0.96, 0.06);
}

Signal shotgunreload() {
    return mechanism(5103, {{0.03, 1200, 0.015, 0.8}, {0.2, 700, 0.03, 1}}, 0.05, 0.14);
}

Signal cock() {
    return mechanism(5104, {{0.02, 1500, 0.015, 1}, {0.26, 900, 0.025, 1}}, 0.05, 0.2);
}

Signal hitground() {
    Rng rng{6001};
    Signal s = thump(rng, 140, 70, 0.025, 1200);
    Signal crunch = noise(0.2, rng);
    filter(crunch, Biquad::BANDPASS, 0.9, 1500);
    // The crunch outlasts the thump, and the small clicks below scatter over the first 0.13 s like
    // chips of ground.
    shape(crunch, hit(0.002, 0.05));
    mix(s, crunch, 0, 0.8);
    for (int i = 0; i < 8; i++)
        mix(s, click(rng, 2000 + 2000 * rng.unit(), 0.003, 3), 0.01 + 0.12 * rng.unit(), 0.3);
    return finish(s, 0.7);
}

Signal hitplayer() {
    Rng rng{6002};
    Signal s = thump(rng, 130, 60, 0.04, 450);
    Signal slap = noise(0.1, rng);
    filter(slap, Biquad::BANDPASS, 1.0, 800);
    shape(slap, hit(0.001, 0.015));
    mix(s, slap, 0, 0.5);
    return finish(s, 0.75);
}

Signal build() {
    Rng rng{6003};
    // The high q makes these clicks ring at 620 and 1150 Hz, closer to a knock on something solid
    // than to a dry tick.
    Signal s = click(rng, 620, 0.05, 10);
    mix(s, click(rng, 1150, 0.035, 10), 0, 0.6);
    mix(s, thump(rng, 160, 110, 0.02, 600), 0, 0.5);
    return finish(s, 0.65);
}

Signal woosh() {
    Rng rng{6004};
    Signal s = noise(0.35, rng);
    // The band climbs from 400 to 2000 Hz at 0.15 s and returns by 0.3 s; min holds the sine at
    // its end instead of letting it go negative.
    filter(s, Biquad::BANDPASS, 1.5,
           [](double t) { return 400 + 1600 * std::sin(PI * std::min(t / 0.3, 1.0)); });
    // The squared sine starts and ends at zero, so the sound swells past without an attack.
    shape(s, [](double t) { return std::pow(std::sin(PI * std::min(t / 0.33, 1.0)), 2); });
    return finish(s, 0.5);
}

Signal whack() {
    Rng rng{6005};
    Signal s = thump(rng, 200, 90, 0.03, 2500);
    Signal crack = noise(0.05, rng);
    filter(crack, Biquad::HIGHPASS, 0.7, 1800);
    shape(crack, hit(0.0005, 0.006));
    mix(s, crack, 0, 0.9);
    return finish(s, 0.85);
}

Signal death() {
    Rng rng{6006};
    Signal s = voice(rng, 0.9, glide(190, 85, 0.35), 600, 1000);
    // Full level lasts until 0.29 s; the release then fades the voice while its pitch is still
    // falling.
    shape(s, swell(0.04, 0.25, 0.2));
    return finish(s, 0.75);
}

Signal beep(double frequency, double seconds) {
    Signal s = tone(
        seconds, [frequency](double) { return frequency; }, soft_square);
    filter(s, Biquad::LOWPASS, 0.7, 4000);
    // The hold depends on the length, which must therefore exceed 0.04 s. For 0.16 s the release
    // starts at 0.125 s and has 35 ms, about three time constants, to die away.
    shape(s, swell(0.005, seconds - 0.04, 0.012));
    return finish(s, 0.5);
}

// The hit marker's sounds: bright, short and dry, unlike anything in the world, so that a hit is heard
// through the noise of a fight. A body hit ticks once, a head hit twice, rising; a kill rings a chord.
Signal hit_tick(double frequency) {
    // Returned without finish, so that callers can combine ticks and set the level once.
    Signal s = sine_tone(0.05, frequency);
    shape(s, hit(0.001, 0.012));
    return s;
}

Signal hit_marker() {
    return finish(hit_tick(2200), 0.45);
}

Signal hit_head() {
    Signal s = hit_tick(2200);
    // By 45 ms the first tick has dropped to about 3%, so the two are heard as separate.
    mix(s, hit_tick(3100), 0.045, 0.9);
    return finish(s, 0.5);
}

Signal hit_kill() {
    Signal s;
    for (double f : {1046.5, 1568.0, 2093.0}) { // C, G, C: a bright open chord
        Signal part = sine_tone(0.25, f);
        shape(part, hit(0.002, 0.07));
        mix(s, part, 0, 0.4);
    }
    // The tick sharpens the start of the chord, which alone would enter more softly.
    mix(s, hit_tick(2600), 0, 0.8);
    return finish(s, 0.55);
}

Signal switch_sound() {
    Rng rng{6007};
    Signal s = click(rng, 1400, 0.012);
    mix(s, click(rng, 900, 0.018), 0.07, 0.9);
    return finish(s, 0.55);
}

Signal empty() {
    Rng rng{6008};
    Signal s = click(rng, 2800, 0.008, 8);
    mix(s, ping(2900, 0.02, {1.0, 1.6}), 0, 0.3);
    return finish(s, 0.55);
}

Signal intro() {
    // A rising arpeggio that resolves on a held chord.
    Signal s;
    const double notes[] = {523.25, 659.25, 783.99, 1046.5};
    // The notes enter 0.14 s apart, the last at 0.42 s, and each rings on under the next.
    for (int i = 0; i < 4; i++) {
        Signal n = tone(
            0.5, [f = notes[i]](double) { return f; }, triangle);
        mix(n, sine_tone(0.5, notes[i] * 2), 0, 0.2);
        shape(n, hit(0.006, 0.15));
        mix(s, n, 0.14 * i, 0.6);
    }
    // The same four notes return together at 0.6 s with a slight vibrato, held until 1.22 s and
    // then released.
    for (double f : {523.25, 659.25, 783.99, 1046.5}) {
        Signal n = tone(
            1.6, [f](double t) { return f * (1 + 0.003 * std::sin(2 * PI * 5 * t)); }, triangle);
        shape(n, swell(0.02, 0.6, 0.35));
        mix(s, n, 0.6, 0.3);
    }
    filter(s, Biquad::LOWPASS, 0.7, 5000);
    return finish(s, 0.7);
}

Signal debris() {
    Rng rng{6009};
    Signal s = noise(1.3, rng);
    filter(s, Biquad::LOWPASS, 0.8, 350);
    shape(s, hit(0.05, 0.35));
    for (int i = 0; i < 90; i++) {
        // The exponent puts more of the clicks early: a draw of 0.5 gives 0.32 s instead of 0.55
        // s. The gain falls with the time and also varies at random.
        double at = 1.1 * std::pow(rng.unit(), 1.8);
        mix(s, click(rng, 600 + 2200 * rng.unit(), 0.006 + 0.01 * rng.unit(), 4), at,
            0.5 * std::exp(-at / 0.6) * (0.4 + 0.6 * rng.unit()));
    }
    return finish(s, 0.8);
}

Signal bounce() {
    Rng rng{6010};
    Signal s = ping(2500, 0.02, {1.0, 1.87, 2.95});
    mix(s, click(rng, 1500, 0.005), 0, 0.5);
    return finish(s, 0.45);
}

Signal impact() {
    Rng rng{6011};
    Signal snap = noise(0.03, rng);
    filter(snap, Biquad::HIGHPASS, 0.7, 3000);
    shape(snap, hit(0.0005, 0.005));
    Signal s = snap;
    Signal dirt = noise(0.2, rng);
    filter(dirt, Biquad::BANDPASS, 0.8, 1200);
    shape(dirt, hit(0.002, 0.035));
    // The dirt starts 2 ms after the snap, leaving its edge uncovered.
    mix(s, dirt, 0.002, 0.7);
    return finish(s, 0.7);
}

} // namespace

void sounds_generate(AssetList& out) {
    // Takes a finished signal and fixes the folder and extension; the name is the only part a
    // caller chooses.
    auto add = [&](const std::string& name, const Signal& s) {
        out.push_back({"wav/" + name + ".wav", encode_wav(s)});
    };
    // Variants count from 1, and the number goes into both the file name and the sound's
    // parameters.
    for (int i = 1; i <= 4; i++) add("footstep" + std::to_string(i), footstep(i));
    for (int i = 1; i <= 4; i++) add("wade" + std::to_string(i), wade(i));
    add("jump", jump());
    add("land", land());
    add("waterjump", waterjump());
    add("waterland", waterland());
    add("explode", explode());
    add("waterexplode", waterexplode());
    add("grenadebounce", grenadebounce());
    add("pin", pin());
    add("fallhurt", fallhurt());
    add("pickup", pickup());
    add("horn", horn());
    add("semishoot", semishoot());
    add("semireload", semireload());
    add("smgshoot", smgshoot());
    add("smgreload", smgreload());
    add("shotgunshoot", shotgunshoot());
    add("shotgunreload", shotgunreload());
    add("cock", cock());
    add("hitground", hitground());
    add("hitplayer", hitplayer());
    add("build", build());
    add("woosh", woosh());
    add("whack", whack());
    add("death", death());
    add("beep1", beep(880, 0.16));
    add("beep2", beep(1320, 0.45));
    add("switch", switch_sound());
    add("empty", empty());
    add("intro", intro());
    add("debris", debris());
    add("bounce", bounce());
    add("impact", impact());
    add("hit", hit_marker());
    add("hithead", hit_head());
    add("hitkill", hit_kill());
}
