// The polar test pilot: its file, the steady-speed rule of its measurement,
// the files it writes, and the polar it measures on the demo sailplane.

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "PilotFlight.h"
#include "TestSupport.h"
#include "VskAircraftConfig.h"
#include "VskTestPilot.h"

namespace {

using namespace vttest;

// A file that can't be opened reads as an empty string, so a missing output file shows up as a
// failed comparison in the test.
std::string readFile(std::string const& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct TestPilotFile : ::testing::Test {
    TempDir dir;
    VskTestPilot pilot;

    // Each call rewrites test.cfg in the temporary directory and loads it into the fixture's
    // pilot. What the pilot printed to stderr meanwhile is kept in err, both for the tests that
    // check messages and to explain a failed assertion.
    bool init(std::string const& text) {
        std::string const path = dir.write("test.cfg", text);
        StderrCapture quiet;
        bool const ok = pilot.initialize(path.c_str());
        err = quiet.text();
        return ok;
    }
    std::string err;
};

TEST_F(TestPilotFile, ReadsSpeedsAndFilesAndEngagesLevelFlight) {
    ASSERT_TRUE(init("polar_x = [ 72 90 ]\npolar_x = [ 90 108 144 ]\npolar_file = p.txt\nld_file = /tmp/ld.txt\n"))
        << err;
    ASSERT_EQ(pilot.speeds_.size(), 3u) << "a later list replaces an earlier one";
    // The file gives km/h and the pilot keeps m/s: 90 / 3.6 = 25 and 144 / 3.6 = 40.
    EXPECT_DOUBLE_EQ(pilot.speeds_[0], 25.0);
    EXPECT_DOUBLE_EQ(pilot.speeds_[2], 40.0);
    // One sink per speed, zero until measured, so the two lists can be read by the same index.
    EXPECT_EQ(pilot.sinks_, std::vector<double>(3, 0.0));
    EXPECT_STREQ(pilot.polar_file_, "p.txt");
    EXPECT_STREQ(pilot.ld_file_, "/tmp/ld.txt");
    EXPECT_TRUE(pilot.roll_simple_on_ && pilot.roll_on_ && pilot.rudder_on_ && pilot.pitch_on_ &&
                pilot.speed_pitch_on_);
    EXPECT_FALSE(pilot.ground_heading_set_);
    // The first speed of the list is the target right after loading, before any time step.
    EXPECT_DOUBLE_EQ(pilot.speed_target_, 25.0);
}

TEST_F(TestPilotFile, RefusesFilesWithoutAUsableSpeedList) {
    struct Case {
        char const* what;
        char const* text;
    } const cases[] = {
        {"no list", "polar_file = p.txt\n"},
        {"empty list", "polar_x = [ ]\npolar_file = p.txt\n"},
        {"a speed of zero", "polar_x = [ 90 0 ]\n"},
        {"a negative speed", "polar_x = [ -90 ]\n"},
        {"a bad base setting", "polar_x = [ 90 ]\ntakeoff_speed = fast\n"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // A new pilot for each case, so that a speed list left by an earlier case can't decide the
        // result.
        VskTestPilot fresh;
        std::string const path = dir.write("bad.cfg", c.text);
        StderrCapture quiet;
        EXPECT_FALSE(fresh.initialize(path.c_str()));
        quiet.text();
    }
    EXPECT_FALSE(init("")) << "no list at all";
    EXPECT_NE(err.find("VskTestPilot: no test speeds"), std::string::npos) << err;

    VskTestPilot missing;
    StderrCapture quiet;
    EXPECT_FALSE(missing.initialize((dir.path() + "/none.cfg").c_str()));
    EXPECT_NE(quiet.text().find("couldn't open config file"), std::string::npos);
}

TEST_F(TestPilotFile, OverlongFileNamesAreIgnoredNotCut) {
    // With 300 letters after the directory, the name exceeds the 255-character limit whatever the
    // directory is. Loading still succeeds, and both names stay empty rather than pointing at a
    // shortened path.
    std::string const long_name = dir.path() + "/" + std::string(300, 'p');
    ASSERT_TRUE(init("polar_x = [ 90 ]\npolar_file = " + long_name + "\nld_file = " + long_name + "\n"));
    EXPECT_STREQ(pilot.polar_file_, "");
    EXPECT_STREQ(pilot.ld_file_, "");
    EXPECT_NE(err.find("polar_file is longer than 255 characters"), std::string::npos) << err;
}

// Puts finished results straight into the pilot, without a config file or a flight, so that
// savePolar() is tested alone. The speeds are in m/s, 90 and 108 km/h.
struct SavedPolar : TestPilotFile {
    void SetUp() override {
        pilot.speeds_ = {25.0, 30.0};
        pilot.sinks_ = {-1.0, -1.25};
    }
    void setFiles(std::string const& polar, std::string const& ld) {
        std::snprintf(pilot.polar_file_, sizeof pilot.polar_file_, "%s", polar.c_str());
        std::snprintf(pilot.ld_file_, sizeof pilot.ld_file_, "%s", ld.c_str());
    }
};

TEST_F(SavedPolar, WritesSpeedAgainstSinkAndGlideRatio) {
    std::string const polar = dir.path() + "/polar.txt", ld = dir.path() + "/ld.txt";
    // The old file is longer than the new contents, so a save that didn't truncate it would leave
    // a tail and fail the comparison.
    dir.write("polar.txt", "old contents that are longer than the new\n");
    setFiles(polar, ld);
    EXPECT_TRUE(pilot.savePolar());
    // Sink keeps its negative sign in the polar file. The glide ratio is speed over sink in the
    // same unit and positive: 25 / 1 = 25 and 30 / 1.25 = 24.
    EXPECT_EQ(readFile(polar), "90 -1\n108 -1.25\n");
    EXPECT_EQ(readFile(ld), "90 25\n108 24\n");
}

TEST_F(SavedPolar, FailuresToOpenOrWriteAreReported) {
    std::string const ld = dir.path() + "/ld.txt";
    // /dev/full can be opened but refuses the data, so it covers errors that appear only on
    // writing. In the first two cases the polar fails, and the glide-ratio file must then not be
    // created either.
    struct Case {
        char const* what;
        std::string polar, ld;
        bool ld_written;
    } const cases[] = {
        {"polar file in a missing directory", dir.path() + "/no/polar.txt", ld, false},
        {"polar file on a full device", "/dev/full", ld, false},
        {"glide-ratio file on a full device", dir.path() + "/polar.txt", "/dev/full", false},
        {"no name for the glide-ratio file", dir.path() + "/polar.txt", "", false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes what an earlier case may have left, since the last check of the loop only asks
        // whether this file exists.
        std::remove(ld.c_str());
        setFiles(c.polar, c.ld);
        StderrCapture capture;
        EXPECT_FALSE(pilot.savePolar());
        EXPECT_NE(capture.text().find("VskTestPilot: couldn't"), std::string::npos);
        EXPECT_EQ(std::ifstream(ld).good(), c.ld_written);
    }
}

// The measurement on an aircraft whose airspeed and vario the test sets:
// no flight dynamics, only the pilot's bookkeeping.
struct Measurement : TestPilotFile {
    // The module is built from sim, so sim has to be declared before it.
    FakeSimulation sim;
    FakeFlightModule module{sim};
    VskAircraft aircraft;

    void SetUp() override {
        ASSERT_TRUE(init("polar_x = [ 90 108 ]\npolar_file = " + dir.path() + "/p.txt\nld_file = " + dir.path() +
                         "/l.txt\n"));
    }
    // Steps until the pilot moves on to the next speed; the steps taken.
    int stepsToNextSpeed(int limit) {
        // Taken before the first step, so a change in that very step is counted too.
        int const index = pilot.speed_index_;
        for (int i = 1; i <= limit; ++i) {
            pilot.timeStep(physics_dt, aircraft, module);
            if (pilot.speed_index_ != index) return i;
        }
        // The limit ran out. The value -1 lies outside every range the callers accept, so it fails
        // their checks.
        return -1;
    }
};

TEST_F(Measurement, ASpeedCountsOnlyAfterTenSecondsOfFreshSteadySamples) {
    // Steady at the first speed from the start: the ring starts unsteady,
    // so it takes twenty samples, not one.
    aircraft.eas_ = 25.0;
    aircraft.te_vario_ = -1.0;
    StderrCapture capture;
    // Ten seconds are 500 steps, so the twenty samples come 25 steps apart. The tolerance is one
    // such interval, as the phase of the first sample doesn't matter here.
    EXPECT_NEAR(stepsToNextSpeed(2000), 500, 25);
    EXPECT_DOUBLE_EQ(pilot.sinks_[0], -1.0);

    // The speed changes: the old speed's steady samples do not count for
    // the new one. The step filter takes about 3.4 s to come within
    // 0.17 m/s of 30 m/s; twenty steady samples follow.
    aircraft.eas_ = 30.0;
    aircraft.te_vario_ = -1.25;
    int const steps = stepsToNextSpeed(2000);
    // 3.4 s of filter settling are about 170 steps, plus 500 for the samples: about 670. A result
    // near 500 would mean that the settling time had been counted as steady.
    EXPECT_GE(steps, 640);
    EXPECT_LE(steps, 700);
    // The index moves past the last speed as well, which is what ended the count above; both files
    // are written by then.
    EXPECT_TRUE(pilot.polar_done_);
    std::string const err = capture.text();
    EXPECT_NE(err.find("90 => -1, L/D = 25\n"), std::string::npos) << err;
    EXPECT_NE(err.find("108 => -1.25, L/D = 24\n**** POLAR DONE ****\n"), std::string::npos) << err;
    EXPECT_EQ(readFile(dir.path() + "/p.txt"), "90 -1\n108 -1.25\n");
    EXPECT_EQ(readFile(dir.path() + "/l.txt"), "90 25\n108 24\n");
}

TEST_F(Measurement, OneUnsteadySampleRestartsTheTenSeconds) {
    StderrCapture quiet;
    aircraft.eas_ = 25.0;
    // 400 steps are 8 s, about sixteen of the twenty samples, so the speed is nearly but not quite
    // measured.
    for (int i = 0; i < 400; ++i) pilot.timeStep(physics_dt, aircraft, module);
    aircraft.eas_ = 25.5;  // one sample 0.5 m/s off
    // 25 steps are one sample interval, so a single sample sees the wrong speed.
    for (int i = 0; i < 25; ++i) pilot.timeStep(physics_dt, aircraft, module);
    aircraft.eas_ = 25.0;
    EXPECT_EQ(pilot.speed_index_, 0);
    int const steps = stepsToNextSpeed(2000);
    // If the off sample were merely skipped, about 100 steps would be enough.
    EXPECT_NEAR(steps, 500, 25) << "twenty fresh samples after the off one";
}

// The whole measurement on the demo sailplane against its published polar,
// in sea-level air all the way down.
TEST(TestPilotFlight, MeasuresThePublishedPolarOfTheDemoSailplane) {
    DemoData data;
    FakeSimulation sim;
    FakeFlightModule module{sim};
    // In sea-level air true and equivalent airspeed agree. At height the same equivalent speed
    // would give a larger sink than the polar states.
    module.atmosphere_.fixed_alt_ = true;
    module.atmosphere_.fixed_altitude_ = 0.0;
    VskAircraft aircraft;
    ASSERT_TRUE(loadDemo(aircraft, "stdcirrus", module, sim));
    TempDir dir;
    std::string const cfg = dir.write("test.cfg", "polar_x = [ 90 110 140 170 ]\npolar_file = " + dir.path() +
                                                      "/polar.txt\nld_file = " + dir.path() + "/ld.txt\n");
    auto* pilot = new VskTestPilot;
    aircraft.autopilot_ = pilot;
    ASSERT_TRUE(pilot->initialize(cfg.c_str()));
    // Starts at the first speed of the list, so the pilot has little to settle before its first
    // measurement.
    ASSERT_TRUE(trimAt(aircraft, module, 90.0, 1500.0));
    StderrCapture quiet;
    // At most 600 s of flight at 50 steps a second; the loop ends earlier once the polar is done.
    for (int i = 0; i < 600 * 50 && !pilot->polar_done_; ++i) aircraft.timeStep(physics_dt, module);
    quiet.text();
    ASSERT_TRUE(pilot->polar_done_) << "speeds measured: " << pilot->speed_index_;

    VskAircraftConfig const& c = *aircraft.config_;
    std::istringstream polar(readFile(dir.path() + "/polar.txt"));
    for (double v : {90.0, 110.0, 140.0, 170.0}) {
        double speed = 0.0, sink = 0.0;
        ASSERT_TRUE(polar >> speed >> sink);
        // The published polar is a quadratic in km/h, the unit of the saved file, so v goes in
        // unconverted. The sink is negative, hence fabs() to keep the 5 % tolerance positive.
        double const published = c.polar_a_ * v * v + c.polar_b_ * v + c.polar_c_;
        EXPECT_EQ(speed, v);
        EXPECT_NEAR(sink, published, 0.05 * std::fabs(published)) << v << " km/h";
    }
}

}  // namespace
