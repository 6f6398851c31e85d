// The generated samples read back with the simulator's reader, the tones at
// their frequencies, and the fleet's configurations loading every sample.

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "FakeFlightModule.h"
#include "FakeSimulation.h"
#include "TestSupport.h"
#include "VskAircraft.h"
#include "VskAircraftControls.h"
#include "VskAircraftSound.h"
#include "VskSoundEnv.h"
#include "VskWavFile.h"
#include "VtSoundSynth.h"
#include "gear/VskGearPart.h"

namespace {

// Expects 16-bit mono, low byte first. The cast to int16 restores the sign: bytes ff ff give
// 65535, then -1. An odd last byte is ignored.
std::vector<double> decode(VskWavData const& wav) {
    std::vector<double> v;
    for (std::size_t i = 0; i + 1 < wav.data.size(); i += 2)
        v.push_back(std::int16_t(wav.data[i] | wav.data[i + 1] << 8) / 32768.0);
    return v;
}

// Frequency (Hz, 1 Hz steps) of the strongest component between lo and hi.
double peakHz(std::vector<double> const& x, int rate, int lo, int hi) {
    // Correlates the signal with a cosine and a sine at each whole frequency; the sum of their
    // squares doesn't depend on the tone's phase. The lower frequency wins a tie, and silence
    // returns 0.
    double best = 0.0, best_f = 0.0;
    for (int f = lo; f <= hi; ++f) {
        double re = 0.0, im = 0.0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            double const a = 2.0 * std::numbers::pi * f * double(i) / rate;
            re += x[i] * std::cos(a);
            im += x[i] * std::sin(a);
        }
        if (re * re + im * im > best) {
            best = re * re + im * im;
            best_f = f;
        }
    }
    return best_f;
}

}  // namespace

// The tone checks compare exactly, which works because peakHz() returns whole hertz; a fractional
// lift_hz or sink_hz would fail them.
TEST(VtSoundSynth, SamplesReadBackAndTonesSitAtTheirFrequencies) {
    auto const samples = VtSoundSynth::samples();
    ASSERT_FALSE(samples.empty());
    for (auto const& s : samples) {
        std::string const bytes = VtSoundSynth::wavBytes(s);
        VskWavData wav;
        ASSERT_TRUE(Vsk::parseWav(reinterpret_cast<std::uint8_t const*>(bytes.data()), bytes.size(), wav)) << s.name;
        EXPECT_EQ(wav.channels, 1);
        EXPECT_EQ(wav.bits, 16);
        EXPECT_EQ(wav.frequency, VtSoundSynth::rate);
        std::vector<double> const x = decode(wav);
        double rms = 0.0;
        for (double v : x) rms += v * v;
        // The level is relative to full scale, so 0.02 is 2%.
        EXPECT_GT(std::sqrt(rms / x.size()), 0.02) << s.name << " is silent";
        if (s.name == "lift.wav") {
            EXPECT_EQ(peakHz(x, wav.frequency, 100, 1500), VtSoundSynth::lift_hz);
        }
        if (s.name == "sink.wav") {
            EXPECT_EQ(peakHz(x, wav.frequency, 100, 1500), VtSoundSynth::sink_hz);
        }
    }
    // Equal programs give equal files.
    EXPECT_EQ(VtSoundSynth::wavBytes(VtSoundSynth::samples()[0]), VtSoundSynth::wavBytes(samples[0]));
}

TEST(VtSoundSynth, FleetConfigsAreCommittedAndLoadEverySample) {
    // OpenAL Soft reads this variable when it starts, so it must be set before the sound
    // environment is initialised. The null driver needs no audio hardware.
    setenv("ALSOFT_DRIVERS", "null", 1);
    VskSoundEnv::clearSounds();
    VskSoundEnv env;
    ASSERT_TRUE(env.initializeLoopback(VtSoundSynth::rate));
    vttest::TempDir dir;
    // The samples go into sound/ beside the configurations written below, which name them without
    // a directory.
    for (auto const& s : VtSoundSynth::samples()) dir.write("sound/" + s.name, VtSoundSynth::wavBytes(s));
    for (auto const& c : VtSoundSynth::configs()) {
        // The data directory holds what the generator writes.
        std::string const committed =
            vttest::readFile(std::string(VT_SOURCE_DIR) + "/data/aircraft/" + c.aircraft + "/sound.cfg");
        // Any change to the generated text fails here until the committed files are written again.
        EXPECT_EQ(committed, c.text) << c.aircraft << ": run vt_soundgen -configs=data/aircraft";

        VskAircraft a;
        a.controls_ = new VskAircraftControls;
        // Every aircraft gets all three wheels, so the gliders' MainWheel blocks and the tug's
        // LeftMain and RightMain blocks each find their part.
        for (char const* name : {"MainWheel", "LeftMain", "RightMain"}) {
            auto* p = new VskGearPart;
            p->name_ = name;
            a.gear_.parts_.push_back(p);
        }
        std::string const path = dir.write(c.aircraft + ".cfg", c.text);
        // Capturing starts before the sounds are created, and the inner scope ends them before the
        // text is read, so messages from loading and from destruction are both checked.
        vttest::StderrCapture err;
        {
            VskAircraftSound s;
            ASSERT_TRUE(s.initialize(path.c_str(), a));
            EXPECT_FALSE(s.wind_.empty()) << c.aircraft;
            EXPECT_FALSE(s.gear_sounds_.empty()) << c.aircraft;
        }
        EXPECT_EQ(err.text().find("Could"), std::string::npos) << c.aircraft << ": " << err.text();
    }
    VskSoundEnv::clearSounds();
}
