// Damaged test-pilot and research-pilot files: the readers refuse them or
// read them, never crash, and what they accept is usable: test speeds finite
// and positive, research settings finite with a log interval and time scale
// of at least one. The damage is drawn from a fixed seed, so a failure
// repeats. Output names are relative and the files land in a scratch
// directory made the working directory.

#include <cmath>
#include <random>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "FakeFlightModule.h"
#include "FakeSimulation.h"
#include "TestSupport.h"
#include "TextDamage.h"
#include "VskAircraft.h"
#include "VskResearchPilot.h"
#include "VskTestPilot.h"

namespace {

std::string const test_text =
    "rudder_Kp = 5\npolar_x = [ 80 90 100\n 120 150 ]\npolar_file = polar.txt\nld_file = ld.txt\n";

std::string const research_text =
    "research_use_autopilots = true\nresearch_circle_in_thermal = true\nresearch_fixed_stick_in_thermal = false\n"
    "research_log_filename = research.log\nresearch_log_interval = 5\nresearch_time_scale_multiplier = 2\n"
    "research_flap_setting = 0.2\nresearch_end_time = 60\nresearch_speed = 27.5\nresearch_circle_radius = 90\n";

// No '/': a damaged name must stay inside the scratch directory.
std::string damage(std::string const& text, std::mt19937& rng) {
    static char const alphabet[] = "0123456789.-+eE =#{}[]\n abcdrsx\t\x7f\xff";
    return vttest::damageText(text, rng, std::string_view(alphabet, sizeof(alphabet) - 1));
}

class InScratchDir : public ::testing::Test {
protected:
    void SetUp() override {
        char buf[4096];
        ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
        saved_ = buf;
        ASSERT_EQ(chdir(dir.path().c_str()), 0);
    }
    void TearDown() override { EXPECT_EQ(chdir(saved_.c_str()), 0); }

    vttest::TempDir dir;
    vttest::FakeSimulation sim;
    vttest::FakeFlightModule module{sim};
    VskAircraft aircraft;  // not simulated: the pilots' bookkeeping only

private:
    std::string saved_;
};

using PilotConfigFuzz = InScratchDir;

TEST_F(PilotConfigFuzz, DamagedTestPilotFilesGiveUsableSpeedsOrAreRefused) {
    std::mt19937 rng(vttest::fuzzSeed(30104));
    int const rounds = vttest::fuzzRounds(300);
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        std::string const cfg = dir.write("test.cfg", damage(test_text, rng));
        VskTestPilot pilot;
        vttest::StderrCapture quiet;
        bool const ok = pilot.initialize(cfg.c_str());
        if (ok) {
            ASSERT_FALSE(pilot.speeds_.empty());
            ASSERT_EQ(pilot.sinks_.size(), pilot.speeds_.size());
            for (double v : pilot.speeds_) ASSERT_TRUE(std::isfinite(v) && v > 0.0) << v;
            for (int i = 0; i < 30; ++i) pilot.timeStep(0.02, aircraft, module);
            ASSERT_TRUE(std::isfinite(pilot.speed_target_));
        }
        quiet.text();
    }
}

TEST_F(PilotConfigFuzz, DamagedResearchFilesGiveUsableSettingsOrAreRefused) {
    std::mt19937 rng(vttest::fuzzSeed(30105));
    int const rounds = vttest::fuzzRounds(300);
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        std::string const cfg = dir.write("research.cfg", damage(research_text, rng));
        VskResearchPilot pilot;
        vttest::StderrCapture quiet;
        bool const ok = pilot.initialize(cfg.c_str());
        if (ok) {
            ASSERT_GE(pilot.log_interval_, 1);
            ASSERT_GE(pilot.time_scale_multiplier_, 1);
            for (double v : {pilot.research_speed_, pilot.flap_setting_, pilot.end_time_, pilot.circle_radius_})
                ASSERT_TRUE(std::isfinite(v));
            ASSERT_GT(pilot.circle_radius_, 0.0);
            module.time_scale_ = 1.0;
            for (int i = 0; i < 12; ++i) pilot.timeStep(0.02, aircraft, module);
            ASSERT_TRUE(std::isfinite(module.time_scale_));
        }
        quiet.text();
    }
}

}  // namespace
