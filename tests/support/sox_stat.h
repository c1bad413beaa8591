// SPDX-License-Identifier: GPL-3.0-or-later
// sox_stat.h -- what sox measures in a stretch of a WAV file
#pragma once

#include <cstdio>
#include <string>

/// Levels as fractions of full scale; -1 where sox gave none (no file, nothing in the stretch).
struct SoxStat {
    double seconds = -1, rms = -1, peak = -1;
    /// Independent of the silence around a sound: rms² × length.
    double energy() const { return rms * rms * seconds; }
};

/// sox's "stat" of `wav`: one channel (1 left, 2 right) or 0 for all mixed; from `from` seconds on for
/// `length` seconds, or the whole file when `length` is not positive.
inline SoxStat sox_stat(const std::string& wav, int channel = 0, double from = 0, double length = -1) {
    std::string cmd = "sox '" + wav + "' -n";
    if (channel > 0) cmd += " remix " + std::to_string(channel);
    if (length > 0) cmd += " trim " + std::to_string(from) + " " + std::to_string(length);
    cmd += " stat 2>&1";
    SoxStat s;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return s;
    char line[256];
    while (fgets(line, sizeof line, p)) {
        sscanf(line, "Length (seconds): %lf", &s.seconds);
        sscanf(line, "RMS amplitude: %lf", &s.rms);
        sscanf(line, "Maximum amplitude: %lf", &s.peak);
    }
    pclose(p);
    return s;
}
