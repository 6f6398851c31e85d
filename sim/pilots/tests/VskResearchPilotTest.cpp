// The research pilot: its file, its log, its end time and time scale, and
// the demo sailplane circling a research thermal on the set radius.

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AmxGeo.h"
#include "PilotFlight.h"
#include "TestSupport.h"
#include "VskAircraftConfig.h"
#include "VskAircraftControls.h"
#include "VskAtmosphere.h"
#include "VskResearchPilot.h"
#include "VskSituation.h"
#include "aero/VskPmAeroModel.h"
#include "mass/VskAircraftMass.h"

namespace {

using namespace vttest;

// A file that can't be opened gives an empty list, so the size checks in the tests fail instead of
// reading past the end. A final newline adds no extra entry.
std::vector<std::string> lines(std::string const& path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// Splits at tabs and counts a value only once its tab is found: "a\tb\t" gives two fields. Text
// after the last tab is left out of the result and fails the check below.
std::vector<std::string> fields(std::string const& line) {
    std::vector<std::string> out;
    std::string::size_type start = 0;
    for (std::string::size_type tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        out.push_back(line.substr(start, tab - start));
    EXPECT_EQ(start, line.size()) << "every value ends with a tab";
    return out;
}

// Members are built in the order they are declared, so sim must stand before module, which refers
// to it, and dir before log, whose path is made from it.
struct ResearchFile : ::testing::Test {
    TempDir dir;
    FakeSimulation sim;
    FakeFlightModule module{sim};
    VskAircraft aircraft;  // not simulated: only the pilot's bookkeeping
    VskResearchPilot pilot;
    std::string log = dir.path() + "/research.log";

    // Each call rewrites research.cfg and initializes the same pilot again. What the pilot writes
    // to stderr is kept in err, so a test can check the message or show it on failure.
    bool init(std::string const& text) {
        std::string const path = dir.write("research.cfg", text);
        StderrCapture quiet;
        bool const ok = pilot.initialize(path.c_str());
        err = quiet.text();
        return ok;
    }
    void steps(int n, double dt = physics_dt) {
        for (int i = 0; i < n; ++i) pilot.timeStep(dt, aircraft, module);
    }
    std::string err;
};

TEST_F(ResearchFile, ReadsItsSettingsAndEngagesTheHolds) {
    ASSERT_TRUE(init("research_log_filename = " + log +
                     "\nresearch_speed = 27.5\nresearch_flap_setting = 0.25\nresearch_circle_radius = 80\n"
                     "research_circle_in_thermal = true\nresearch_log_interval = 5\n"
                     "research_time_scale_multiplier = 4\nresearch_end_time = 30\n"))
        << err;
    // Searching backwards from position 0 can match only at the start, so this asks that the
    // message comes first in the output.
    EXPECT_EQ(err.rfind("VskResearchPilot::initialize\n", 0), 0u) << err;
    EXPECT_DOUBLE_EQ(pilot.research_speed_, 27.5);
    // The speed from the file must also become the target of the speed hold, without waiting for a
    // step.
    EXPECT_DOUBLE_EQ(pilot.speed_target_, 27.5);
    EXPECT_DOUBLE_EQ(pilot.flap_setting_, 0.25);
    EXPECT_DOUBLE_EQ(pilot.circle_radius_, 80.0);
    EXPECT_TRUE(pilot.circle_in_thermal_);
    EXPECT_EQ(pilot.log_interval_, 5);
    EXPECT_TRUE(pilot.use_autopilots_ && pilot.speed_pitch_on_ && pilot.pitch_on_ && pilot.roll_on_ &&
                pilot.rudder_on_ && pilot.heading_bank_on_);
    EXPECT_TRUE(std::ifstream(log).good()) << "the log is created at once";

    // The first step fixes the time scale; the holds can be switched off.
    steps(1);
    EXPECT_DOUBLE_EQ(module.time_scale_, 4.0);
    steps(1);
    // A multiplier applied to the scale again in the second step would show here as 16.
    EXPECT_DOUBLE_EQ(module.time_scale_, 4.0) << "only once";
    pilot.setUseAutopilots(false);
    // Switching off covers two more modes than were checked as engaged above: the simple roll and
    // the speed command.
    EXPECT_FALSE(pilot.speed_pitch_on_ || pilot.pitch_on_ || pilot.roll_on_ || pilot.rudder_on_ ||
                 pilot.heading_bank_on_ || pilot.roll_simple_on_ || pilot.speed_command_on_);
}

TEST_F(ResearchFile, RefusesUnreadableFilesAndLogs) {
    EXPECT_FALSE(init("research_speed = 25\n")) << "no log file named";
    EXPECT_NE(err.find("Couldn't open the logfile  for writing. \n"), std::string::npos) << err;
    // The missing directories are not created for the log, so opening it fails and the message
    // must name the full path.
    EXPECT_FALSE(init("research_log_filename = " + dir.path() + "/no/such/dir.log\n"));
    EXPECT_NE(err.find("Couldn't open the logfile " + dir.path() + "/no/such/dir.log for writing. \n"),
              std::string::npos)
        << err;
    // 260 characters are more than the 255 bytes that common file systems allow for one name. A
    // name shortened to fit could be opened, and initialize would then wrongly succeed.
    EXPECT_FALSE(init("research_log_filename = " + dir.path() + "/" + std::string(260, 'x') + "\n"))
        << "an overlong name is not cut to another file";
    // init() always writes its settings file first, so the case of a missing one needs a pilot
    // that is initialized directly.
    VskResearchPilot missing;
    StderrCapture quiet;
    EXPECT_FALSE(missing.initialize((dir.path() + "/none.cfg").c_str()));
    EXPECT_NE(quiet.text().find("couldn't open config file\n"), std::string::npos);
}

TEST_F(ResearchFile, LogsEveryIntervalAfterAHeader) {
    ASSERT_TRUE(init("research_log_filename = " + log + "\nresearch_log_interval = 50\n"));
    steps(101);
    std::vector<std::string> const l = lines(log);
    ASSERT_EQ(l.size(), 1u + 3u) << "steps 1, 51 and 101";
    std::vector<std::string> const titles = fields(l[0]);
    // The aircraft of this fixture was never loaded, so the header has just the 22 fixed columns
    // and none for panels.
    ASSERT_EQ(titles.size(), 22u);
    EXPECT_EQ(titles.front(), "Time [s]");
    EXPECT_EQ(titles[10], "Nettovario [m/s]");
    EXPECT_EQ(titles.back(), "Spoilers");
    EXPECT_EQ(fields(l[1]).size(), 22u);
    EXPECT_EQ(fields(l[1])[0], "0.000");
    // The third entry comes in step 101, after 100 full steps of 0.02 s. The time logged is thus
    // the one before the current step is added, which is also why the first entry reads 0.000.
    EXPECT_EQ(fields(l[3])[0], "2.000");

    VskResearchPilot every;
    std::string const every_log = dir.path() + "/every.log";
    std::string const path = dir.write("every.cfg", "research_log_filename = " + every_log + "\nresearch_log_interval = 1\n");
    StderrCapture quiet;
    ASSERT_TRUE(every.initialize(path.c_str()));
    for (int i = 0; i < 7; ++i) every.timeStep(physics_dt, aircraft, module);
    // With an interval of 1 each of the seven steps logs a line, and the header makes eight.
    EXPECT_EQ(lines(every_log).size(), 8u);
}

TEST_F(ResearchFile, QuitsInTheFirstStepPastItsEndTime) {
    ASSERT_TRUE(init("research_log_filename = " + log + "\nresearch_end_time = 600\n"));
    // The check sees the time before its own step: in step 1201 that is 1200 * 0.5 = 600, which is
    // not yet past the end, and in the next it is 600.5. Steps of 0.5 add up without rounding, so
    // the limit is met exactly.
    steps(1201, 0.5);  // run time 600 at the last check
    EXPECT_EQ(module.quit_requests_, 0);
    steps(1, 0.5);
    EXPECT_EQ(module.quit_requests_, 1);
}

TEST_F(ResearchFile, AFullDiskIsReportedOnce) {
    // On Linux /dev/full can be opened but refuses every write with "no space left", so initialize
    // succeeds and the failure appears only when the log is written. An interval of 1 gives it
    // five chances to be reported.
    ASSERT_TRUE(init("research_log_filename = /dev/full\nresearch_log_interval = 1\n"));
    StderrCapture capture;
    steps(5);
    std::string const text = capture.text();
    EXPECT_NE(text.find("VskResearchPilot: couldn't write the logfile /dev/full"), std::string::npos) << text;
    // The first and the last match are the same, so the message occurs once. The check before it
    // rules out that both searches found nothing.
    EXPECT_EQ(text.find("couldn't write"), text.rfind("couldn't write")) << text;
}

// Every value of a log line, from a state set by hand: offsets from the
// start, the energy gained, the netto climb, angles in degrees, controls.
TEST(ResearchLog, EveryColumnOfALine) {
    DemoData data;
    TempDir dir;
    FakeSimulation sim;
    FakeFlightModule module{sim};
    VskAircraft aircraft;
    ASSERT_TRUE(loadDemo(aircraft, "stdcirrus", module, sim));
    std::string const log = dir.path() + "/line.log";
    // The long interval lets timeStep log only in its first step; the line under test comes from
    // calling writeLogEntry directly.
    std::string const cfg = dir.write("r.cfg", "research_log_filename = " + log + "\nresearch_log_interval = 1000\n");
    VskResearchPilot pilot;
    {
        StderrCapture quiet;
        ASSERT_TRUE(pilot.initialize(cfg.c_str()));
    }
    // The start: 1000 m at 30 m/s, 300 kg.
    aircraft.setPosition(47.0, 8.0, 1000.0);
    aircraft.v_abs_ = 30.0;
    aircraft.mass_model_->total_mass_ = 300.0;
    // This step fixes the start that the offsets and the energy are counted from, so it must run
    // before the state is changed below.
    pilot.timeStep(physics_dt, aircraft, module);

    // The east offset uses the cosine of the start's latitude: 0.02 degrees are 2226.342 m on the
    // equator, times cos 47 gives 1518.362. With the new latitude, 47.01, it would be about
    // 1518.08.
    aircraft.lat_ = 47.01;
    aircraft.lon_ = 8.02;
    aircraft.alt_ = 950.0;
    aircraft.v_abs_ = 32.0;
    // The netto climb must read the polar at this speed and not at v_abs_: 32 m/s is 115.2 km/h,
    // where the polar gives about -1.85 m/s instead of -1.32.
    aircraft.eas_ = 25.0;  // 90 km/h
    aircraft.te_vario_ = -0.9;
    aircraft.glide_ratio_ = 35.5;
    aircraft.alpha_ = 0.05;
    aircraft.beta_ = -0.01;
    aircraft.roll_ = 0.2;
    aircraft.pitch_ = -0.03;
    aircraft.heading_deg_ = 271.5;
    VskAircraftControls& c = *aircraft.controls_;
    // The control values differ from one another, so two swapped columns would show. Elevator and
    // trim share one column: 0.25 - 0.5 = -0.25.
    c.ailerons_ = 0.125;
    c.elevator_ = 0.25;
    c.elevator_trim_ = -0.5;
    c.rudder_ = -0.375;
    c.flaps_ = 0.625;
    c.airbrakes_ = 0.875;
    // Climb in still air of -0.0002 v^2 + 0.02 v - 1.5 (v in km/h): -1.32 m/s at 90 km/h.
    aircraft.config_->polar_a_ = -0.0002;
    aircraft.config_->polar_b_ = 0.02;
    aircraft.config_->polar_c_ = -1.5;
    pilot.run_time_ = 12.25;
    ASSERT_TRUE(pilot.writeLogEntry(physics_dt, aircraft, module));

    std::vector<std::string> const l = lines(log);
    // The header, the line of the first step and the one written by hand. The pilot still exists
    // here, so its line must have reached the file when writeLogEntry returns.
    ASSERT_EQ(l.size(), 3u);
    std::vector<std::string> const f = fields(l[2]);
    auto const* pm = dynamic_cast<VskPmAeroModel const*>(aircraft.aero_model_);
    ASSERT_NE(pm, nullptr);
    // Each panel of the loaded sailplane adds one column after the fixed 22. Only their number is
    // checked here, not their values.
    ASSERT_EQ(f.size(), 22u + pm->getPanels().size());
    // Compared as text, so the number of decimals and the exponent form of the energy are checked
    // along with the values.
    std::vector<std::string> const expected = {
        "12.250",         // run time
        "47.010",         // latitude
        "8.020000",       // longitude
        "950.000000",     // altitude
        "1518.362",       // east: 0.02 degrees at cos 47
        "1113.171",       // north: 0.01 degrees of 6378 km
        "-50.000",        // below the start
        "32.000",         // speed
        "-1.285500e+05",  // 9.81 * 300 * -50 + 150 * (32^2 - 30^2)
        "-0.900",         // vario
        "0.420",          // netto: -0.9 + 1.32
        "35.500",         // glide ratio
        "2.865",          // alpha
        "-0.573",         // beta
        "11.459",         // roll
        "-1.719",         // pitch
        "271.500",        // heading
        "0.125",          // ailerons
        "-0.250",         // elevator with its trim
        "-0.375",         // rudder
        "0.625",          // flaps
        "0.875",          // airbrakes
    };
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(f[i], expected[i]) << fields(l[0])[i];
    // The elevator and its trim together stay within the stick's travel.
    c.elevator_trim_ = 0.9;
    // 0.25 + 0.9 = 1.15 is past the upper stop, so column 18, the elevator, must read 1.
    pilot.writeLogEntry(physics_dt, aircraft, module);
    EXPECT_EQ(fields(lines(log).back())[18], "1.000");
}

// The sailplane gliding straight in still air at 100 km/h: its sink is the
// polar's, so the netto climb is about 0.
TEST(ResearchLog, NettoOfAStillAirGlideIsAboutZero) {
    DemoData data;
    TempDir dir;
    FakeSimulation sim;
    FakeFlightModule module{sim};
    VskAircraft aircraft;
    ASSERT_TRUE(loadDemo(aircraft, "stdcirrus", module, sim));
    ASSERT_TRUE(trimAt(aircraft, module, 100.0, 1500.0));
    std::string const log = dir.path() + "/glide.log";
    // 27.7778 m/s is the 100 km/h the sailplane was trimmed for, so the speed hold starts with
    // almost nothing to correct. 50 steps of 0.02 s give one line a second.
    std::string const cfg = dir.write(
        "r.cfg", "research_log_filename = " + log + "\nresearch_speed = 27.7778\nresearch_log_interval = 50\n");
    auto* pilot = new VskResearchPilot;
    aircraft.autopilot_ = pilot;
    {
        StderrCapture quiet;
        ASSERT_TRUE(pilot->initialize(cfg.c_str()));
    }
    // The pilot is not called directly here: the aircraft steps it through autopilot_ as part of
    // its own step.
    for (double t = 0.0; t < 60.0; t += physics_dt) aircraft.timeStep(physics_dt, module);
    std::vector<std::string> const l = lines(log);
    ASSERT_GT(l.size(), 50u);
    for (std::size_t i = 31; i < l.size(); ++i) {  // past the first 30 s
        std::vector<std::string> const f = fields(l[i]);
        SCOPED_TRACE(l[i]);
        // Shows that the sailplane really descends, so a netto near 0 comes from taking the
        // polar's sink out of the vario.
        EXPECT_LT(std::stod(f[9]), -0.4) << "sinking";
        EXPECT_NEAR(std::stod(f[10]), 0.0, 0.3);
    }
}

// The research thermal of a research situation, due north of the sailplane.
class ResearchAir : public VskFlightContext {
public:
    // Builds still air over flat ground with one fixed thermal where the caller puts it. A
    // constructor can't return a failure, so the result is kept in ok_, which a test must check
    // before it flies.
    ResearchAir(double thermal_lat, double thermal_lon)
        : air_(&ground_, VskGeoBounds{field_lat - 0.5, field_lon - 0.8, field_lat + 0.5, field_lon + 0.8}) {
        VskSituation stn;
        stn.wind_layers.push_back({0.0, 0.0, 0.0});
        // No other thermals or sink areas, so the fixed thermal is the only one in the air.
        stn.max_num_thermals = 0;
        stn.max_num_sink = 0;
        stn.terrainId.clear();
        stn.research = true;
        stn.use_fixed_thermal = true;
        stn.thermal_latitude = thermal_lat;
        stn.thermal_longitude = thermal_lon;
        // Three times the radius the test below circles on, so the whole circle lies inside the
        // thermal.
        stn.research_thermal_radius = 300.0;
        stn.thermal_max_lift = 1.0;
        ok_ = air_.initialize(stn);
    }
    VskAtmosphere const& atmosphere() const override { return air_; }
    TzxGroundQuery const& terrain() const override { return ground_; }
    VskOptions const& options() const override { return options_; }
    bool ok_ = false;

private:
    // Must stay declared before air_, whose constructor is given its address.
    FakeTerrain ground_{0.0};
    VskAtmosphere air_;
    VskOptions options_;
};

TEST(ResearchFlight, SailplaneCirclesTheResearchThermalOnItsRadius) {
    DemoData data;
    TempDir dir;
    // 500 m due north of the start.
    double const thermal_lat = field_lat + 500.0 / Amx::meters_per_radian * Amx::rad_to_deg;
    ResearchAir air(thermal_lat, field_lon);
    ASSERT_TRUE(air.ok_);
    FakeSimulation sim;
    FakeFlightModule module{sim};
    VskAircraft aircraft;
    ASSERT_TRUE(loadDemo(aircraft, "stdcirrus", module, sim));
    // 90 km/h is the 25 m/s set as research_speed below, so the flight starts at the speed to be
    // held.
    ASSERT_TRUE(trimAt(aircraft, module, 90.0, 1000.0));
    std::string const log = dir.path() + "/circle.log";
    std::string const cfg = dir.write("r.cfg", "research_log_filename = " + log +
                                                   "\nresearch_speed = 25\nresearch_circle_in_thermal = true\n"
                                                   "research_circle_radius = 100\n");
    auto* pilot = new VskResearchPilot;
    aircraft.autopilot_ = pilot;
    {
        StderrCapture quiet;
        ASSERT_TRUE(pilot->initialize(cfg.c_str()));
    }
    // A single step is enough to set the heading target, and the sailplane has hardly moved from
    // its 500 m distance.
    aircraft.timeStep(physics_dt, air);
    // Aimed at the tangent: asin(100 / 500) left of the centre.
    EXPECT_NEAR(normalizeDegrees(pilot->heading_target_), -11.54, 0.2);

    double min_r = 1e9, max_r = 0.0;
    for (double t = 0.0; t < 150.0; t += physics_dt) {
        aircraft.timeStep(physics_dt, air);
        // The tangent point is about 490 m away, some 20 s at 25 m/s, and the rest of the 90 s
        // lets the circle settle. A lap of 628 m takes about 25 s, so the last minute covers more
        // than two.
        if (t < 90.0) continue;
        double const r = Amx::greatCircleDistance(aircraft.lat_ * Amx::deg_to_rad, aircraft.lon_ * Amx::deg_to_rad,
                                                  thermal_lat * Amx::deg_to_rad, field_lon * Amx::deg_to_rad);
        min_r = std::fmin(min_r, r);
        max_r = std::fmax(max_r, r);
    }
    EXPECT_TRUE(pilot->on_circle_);
    EXPECT_GT(min_r, 80.0);
    EXPECT_LT(max_r, 120.0);

    // The log holds the sailplane's panels after the fixed columns.
    auto const* pm = dynamic_cast<VskPmAeroModel const*>(aircraft.aero_model_);
    ASSERT_NE(pm, nullptr);
    std::vector<std::string> const l = lines(log);
    ASSERT_GT(l.size(), 100u);
    std::vector<std::string> const titles = fields(l[0]);
    ASSERT_EQ(titles.size(), 22u + pm->getPanels().size());
    // Column 22 is the first after the fixed ones, so the panels' titles must start there with
    // number 0.
    EXPECT_EQ(titles[22].rfind("P0 ", 0), 0u) << titles[22];
    // A line needs as many values as the header has titles, or the panel columns would not match
    // their names.
    EXPECT_EQ(fields(l.back()).size(), titles.size());
}

}  // namespace
