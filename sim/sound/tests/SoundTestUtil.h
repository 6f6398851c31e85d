#pragma once
// WAV files made in memory, and a clean sound registry per test. OpenAL
// Soft runs on its null backend unless a test renders through a loopback
// device.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "VskSoundEnv.h"

namespace soundtest {

inline void put16(std::string& s, unsigned v) {
    s += char(v & 0xff);
    s += char((v >> 8) & 0xff);
}
inline void put32(std::string& s, std::uint32_t v) {
    put16(s, v & 0xffff);
    put16(s, v >> 16);
}

// A RIFF/WAVE file: fmt (tag, channels, frequency, bits), then extra chunks,
// then data.
inline std::string wavFile(std::string const& data, int channels = 1, int bits = 16, int frequency = 44100,
                           int tag = 1, std::string const& extra = std::string()) {
    std::string fmt;
    put16(fmt, unsigned(tag));
    put16(fmt, unsigned(channels));
    put32(fmt, std::uint32_t(frequency));
    put32(fmt, std::uint32_t(frequency * channels * bits / 8));
    put16(fmt, unsigned(channels * bits / 8));
    put16(fmt, unsigned(bits));
    std::string body = "WAVEfmt ";
    put32(body, std::uint32_t(fmt.size()));
    body += fmt + extra + "data";
    put32(body, std::uint32_t(data.size()));
    body += data;
    std::string file = "RIFF";
    put32(file, std::uint32_t(body.size()));
    return file + body;
}

// 16-bit mono samples of a function of the sample index.
template <class F>
std::string pcm16(int n, F f) {
    std::string s;
    for (int i = 0; i < n; ++i) put16(s, unsigned(std::int16_t(std::lround(f(i)))));
    return s;
}

// A full-scale square wave of period samples.
inline std::string square16(int n, int period = 100) {
    return pcm16(n, [&](int i) { return (i % period) < period / 2 ? 32767.0 : -32767.0; });
}

// Null backend for every device opened in the test program.
inline void useNullBackend() { setenv("ALSOFT_DRIVERS", "null", 1); }

}  // namespace soundtest
