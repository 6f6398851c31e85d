// Seeded runs of damaged remote-control lines against the viewer: known
// words with random, missing, huge or non-numeric arguments, cut and
// garbled lines. Nothing crashes, and whatever arrives, the controls,
// HUD, labels and replay speed stay within their ranges.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "ViewerRig.h"

using viewertest::ViewerTest;

namespace {

char const* const words[] = {"AIL", "ELE", "RUD", "ABK", "FLP", "GEAR", "WTR", "THR", "PIT", "MIX", "TBO",
                             "WBK", "PBK", "PRBK", "IGN", "ENST", "DCMP", "EEXT", "ERET", "FUP", "PRM", "MAG",
                             "FUV", "FUT", "CHT", "CWFP", "TRM", "PANH", "PANV", "ZOOM", "HUD", "VIEW", "SRT",
                             "PAUSE", "CPT", "TRK", "LAB", "PIC", "TSK", "OFS", "PLB", "AC", "HELP", "CHAT",
                             "APHDG", "JOY", "THM", "VEC"};

// Draws one of eight kinds with equal chance: nothing, whole numbers up to a million either way,
// reals from -10 to 10, 1e308, one below the least 32-bit int, nan, a word, and 0 to 7.
std::string argument(std::minstd_rand& rng) {
    std::uniform_int_distribution<int> kind(0, 7);
    std::uniform_real_distribution<double> real(-1e6, 1e6);
    switch (kind(rng)) {
        case 0: return "";
        case 1: return std::to_string(static_cast<int>(real(rng)));
        case 2: return std::to_string(real(rng) / 1e5);
        case 3: return "1e308";
        case 4: return "-2147483649";
        case 5: return "nan";
        case 6: return "x" + std::to_string(rng() % 100);
        default: return std::to_string(rng() % 8);
    }
}

// Builds a word, one to three spaces or tabs and an argument, then damages it: one line in ten
// gets a random byte in the word, one in four a second argument, one in eight a cut. The cut may
// leave nothing but the newline.
std::string line(std::minstd_rand& rng) {
    std::string s = words[rng() % std::size(words)];
    if (rng() % 10 == 0) s[rng() % s.size()] = static_cast<char>(rng() % 256);
    s += std::string(1 + rng() % 3, rng() % 2 ? ' ' : '\t') + argument(rng);
    if (rng() % 4 == 0) s += " " + argument(rng);
    if (rng() % 8 == 0) s.resize(rng() % (s.size() + 1));
    return s + "\n";
}

}  // namespace

TEST_F(ViewerTest, DamagedRemoteLines) {
    // The seed is fixed, so a failure comes back on the next run, and each assertion prints the
    // line that led to it.
    std::minstd_rand rng(20261218);
    a_->controls_->fuel_valve_limit_ = 2;
    for (int i = 0; i < 20000; ++i) {
        std::string const l = line(rng);
        viewer_->parseRemoteControl(l);
        // Looked up afresh each round, since an AC line may have changed the viewed aircraft; the
        // valve limit below is therefore that aircraft's own.
        VskAircraftControls const& c = *viewer_->viewedAircraft()->controls_;
        // A NaN fails this too, as an ordered comparison with it is false.
        ASSERT_LE(std::fabs(c.ailerons_), 1.0) << l;
        ASSERT_GE(c.airbrakes_, 0.0) << l;
        ASSERT_LE(c.airbrakes_, 1.0) << l;
        ASSERT_GE(c.magnetos_, 0) << l;
        ASSERT_LE(c.magnetos_, 3) << l;
        ASSERT_GE(c.fuel_valve_, 0) << l;
        ASSERT_LE(c.fuel_valve_, c.fuel_valve_limit_ + 1) << l;
        ASSERT_GE(viewer_->hud_.hud_mode_, 0) << l;
        ASSERT_LE(viewer_->hud_.hud_mode_, 2) << l;
        ASSERT_GE(VskAircraftLabel::labelMode, 0) << l;
        ASSERT_LE(VskAircraftLabel::labelMode, 2) << l;
        ASSERT_GE(Vsk::time_scale, Vsk::viewer_time_scale.min) << l;
        ASSERT_LE(Vsk::time_scale, Vsk::viewer_time_scale.max) << l;
        // A step now and then with whatever the lines left.
        if (i % 500 == 0) viewer_->frame(0.05);
    }
}
