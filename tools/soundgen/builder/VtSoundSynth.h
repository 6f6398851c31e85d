#pragma once
// The demo fleet's sound samples, synthesised: noise, tones, clicks and
// engine harmonics, 16-bit mono at 22050 Hz; and the fleet's sound
// configuration files that name them. Equal programs give equal files (our
// own noise generator, no library randomness).

#include <string>
#include <vector>

namespace VtSoundSynth {

constexpr int rate = 22050;

struct Sample {
    std::string name;          // file name, e.g. "lift.wav"
    std::vector<float> data;   // -1..1
};

// Every sample the configurations name.
std::vector<Sample> samples();
// Frequency of the tone samples at pitch 1 (Hz): lift and sink.
constexpr double lift_hz = 500.0;
constexpr double sink_hz = 300.0;

// A 16-bit mono RIFF/WAVE file of the sample.
std::string wavBytes(Sample const& s);

struct Config {
    std::string aircraft;  // directory under aircraft/
    std::string text;      // the sound.cfg
};
// The sound.cfg of every aircraft of the demo fleet.
std::vector<Config> configs();

}  // namespace VtSoundSynth
