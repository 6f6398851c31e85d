// Damaged sound configurations: the set reads them to the end, makes only
// sounds whose samples load, and then runs frames with any state. Seeded.

#include <cmath>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "FakeFlightModule.h"
#include "FakeSimulation.h"
#include "SoundTestUtil.h"
#include "TestSupport.h"
#include "VskAircraft.h"
#include "VskAircraftControls.h"
#include "VskAircraftSound.h"
#include "engines/VskSimpleEngine.h"
#include "gear/VskGearPart.h"

using namespace soundtest;

namespace {

// The order matters, because the test picks from this table by index: 0 to 15 are block names, 23
// to 44 keys and 45 to 58 values. A token added in the middle shifts these ranges, and the numbers
// in the calls of any() must follow.
char const* const tokens[] = {
    "wind", "gear_wind", "airbrake_wind", "slip_wind", "stall_wind", "vario", "gear_ext", "gear_ret",
    "flaps_ext", "airbrakes_ext", "release", "crash", "creak", "impact", "gear_part", "engine_part", " {", "{",
    "}", "\n", "\n", "\n", " = ", "sample", "lift_sample", "sink_sample", "contact", "name", "idle_sample",
    "full_sample", "pylon_sample", "seek_sample", "start_sample", "speed_min", "speed_max", "gain", "pitch",
    "vario_speed", "vario_base", "sink_limit", "idle_rpm", "full_rpm", "pitch_min", "pitch_max", "quad_gain",
    "true", "a.wav", "b.wav", "../a.wav", "/etc/passwd", "sub/../../a.wav", "main", "nan", "inf", "-1e308",
    "1e308", "0", "3", "-2", "#", "include = x", " ", "\t",
};

}  // namespace

TEST(VskAircraftSoundFuzz, DamagedConfigurationsAreReadSafely) {
    useNullBackend();
    VskSoundEnv::clearSounds();
    VskSoundEnv env;
    ASSERT_TRUE(env.initializeLoopback(22050));
    vttest::TempDir dir;
    dir.write("sound/a.wav", wavFile(square16(200)));
    // The same kind of samples under another layout: the 100 bytes of 50 samples are declared as
    // 8-bit stereo, which makes 50 frames.
    dir.write("sound/b.wav", wavFile(square16(50), 2, 8, 8000));
    dir.write("a.wav", wavFile(square16(50)));  // outside the sound directory
    vttest::FakeSimulation sim;
    vttest::FakeFlightModule module{sim};
    std::mt19937 gen(vttest::fuzzSeed(6512));
    // Both ends are included, so two values lie beyond the 63 tokens: 63 stands for a long run of
    // 'x' and 64 for a random byte.
    std::uniform_int_distribution<int> pick(0, int(std::size(tokens)) + 1);
    int const rounds = vttest::fuzzRounds(300);
    int made = 0;  // rounds whose set holds a sound
    for (int r = 0; r < rounds; ++r) {
        std::string text;
        // Half the rounds: blocks of key lines, some characters damaged.
        if (r % 2 == 0) {
            // Picks a token from lo to hi, both included.
            auto any = [&](int lo, int hi) { return tokens[std::uniform_int_distribution<int>(lo, hi)(gen)]; };
            int const blocks = std::uniform_int_distribution<int>(1, 12)(gen);
            for (int b = 0; b < blocks; ++b) {
                text += std::string(any(0, 15)) + " {\n";
                // Samples that load for every kind of block, then anything.
                text += "  sample = a.wav\n  lift_sample = b.wav\n  idle_sample = a.wav\n  contact = b.wav\n";
                int const keys = std::uniform_int_distribution<int>(0, 8)(gen);
                for (int k = 0; k < keys; ++k)
                    text += std::string("  ") + any(23, 44) + " = " + any(45, 58) + "\n";
                text += "}\n";
            }
            // Up to four characters are overwritten in place, so the length stays the same. The
            // value 0 is left out of the range.
            int const damage = std::uniform_int_distribution<int>(0, 4)(gen);
            for (int d = 0; d < damage && !text.empty(); ++d)
                text[std::uniform_int_distribution<std::size_t>(0, text.size() - 1)(gen)] =
                    char(std::uniform_int_distribution<int>(1, 255)(gen));
        }
        // Even rounds keep the blocks built above and add nothing. Odd rounds start from an empty
        // text and string together up to 150 random pieces, with no care for structure.
        int const n = r % 2 == 0 ? 0 : std::uniform_int_distribution<int>(0, 150)(gen);
        for (int i = 0; i < n; ++i) {
            int const k = pick(gen);
            if (k < int(std::size(tokens)))
                text += tokens[k];
            else if (k == int(std::size(tokens)))
                text += std::string(std::uniform_int_distribution<int>(400, 900)(gen), 'x');
            else
                text += char(std::uniform_int_distribution<int>(1, 255)(gen));
        }
        std::string const path = dir.write("sound.cfg", text);
        VskAircraft a;
        a.controls_ = new VskAircraftControls;
        a.engine_ = new VskSimpleEngine;
        auto* part = new VskGearPart;
        // The name equals the token "main", so a generated line "name = main" can refer to a part
        // that exists.
        part->name_ = "main";
        a.gear_.parts_.push_back(part);
        module.user_ = &a;
        // Must exist before the set is initialized, since the messages of loading are searched at
        // the end of the round.
        vttest::StderrCapture err;
        {
            // The inner scope destroys the sound set while the aircraft it was set up with still
            // exists, and before the captured messages are checked.
            VskAircraftSound s;
            // Damaged text is no reason to fail: initialize has to succeed whatever the file
            // holds.
            ASSERT_TRUE(s.initialize(path.c_str(), a));
            // Counts the rounds that got as far as a loaded sound. Without it the test could pass
            // while every configuration was thrown away.
            if (!s.wind_.empty() || !s.gear_sounds_.empty() || s.lift_ || s.sink_ || s.idle_ || s.release_) ++made;
            // Any state, including values that are not numbers.
            double const values[] = {0.0, 2.0, -3.0, 1e9, NAN, -INFINITY};
            // The same set runs through all values in turn, so anything a frame keeps is carried
            // into the next one, including from the NAN frame into the -INFINITY frame.
            for (double v : values) {
                a.tas_ = a.te_vario_ = a.v_abs_ = a.alpha_ = a.beta_ = v;
                a.engine_->omega_ = a.engine_->power_ = v;
                a.engine_->extension_ = v;
                part->compression_ = v;
                a.controls_->airbrakes_ = a.controls_->flaps_ = v;
                s.update(a, module);
                VskSoundEnv::update();
                for (auto const& w : s.wind_) ASSERT_FALSE(std::isnan(w->gain_));
                if (s.lift_) {
                    // A comparison with NaN is false, so this refuses a NaN pitch as well as one
                    // that is too low.
                    ASSERT_TRUE(s.lift_->pitch_ >= VskSound::min_pitch);
                }
            }
        }
        // Nothing outside the sound directory is ever opened.
        ASSERT_EQ(err.text().find("Could not load " + dir.file("a.wav")), std::string::npos);
    }
    // Half the rounds begin with samples that can be loaded, so a tenth is a low bar: with 300
    // rounds, more than 30 must have made a sound.
    EXPECT_GT(made, rounds / 10);
    VskSoundEnv::clearSounds();
}
