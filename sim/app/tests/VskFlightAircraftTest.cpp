// The player's aircraft set up from a situation: placed at its start (and
// refused off the scenery), given its task with the start gate's altitude
// limit, its rudder hold when the stick has no rudder, and a research run
// that needs its pilot and starts at once. (The resumed flight's clock:
// VskFlightResumeTest.)

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LaunchFixture.h"
#include "LogCapture.h"
#include "TestSupport.h"
#include "TzxGeo.h"
#include "VskAircraft.h"
#include "VskAtmosphere.h"
#include "VskAutoPilot.h"
#include "VskConstants.h"
#include "VskResearchPilot.h"
#include "VskSimClock.h"
#include "VskSituation.h"
#include "task/VskTask.h"

namespace {

using vttest::field_elevation;
using vttest::field_lat;
using vttest::field_lon;

// Metres per degree of latitude on the simulator's sphere.
constexpr double m_per_deg = 1.0 / Tzx::meters_to_deg;

// The stand-in models; the definition's autopilot made a research pilot
// on request, which reads the test's file.
class AircraftBuilder : public vttest::LaunchBuilder {
public:
    using LaunchBuilder::LaunchBuilder;
    // Swaps only the player's autopilot, and only once research_file is set; a tow pilot, or a
    // test that leaves the file empty, still goes through LaunchBuilder and its switches.
    VskPilot* createPilot(PilotKind kind, VskAircraft& aircraft) override {
        if (kind == AUTO_PILOT && !research_file.empty()) return new VskResearchPilot;
        return LaunchBuilder::createPilot(kind, aircraft);
    }
    // The file named by the aircraft's definition is written for an ordinary autopilot, so a
    // research pilot gets the test's file in its place. The pilot's type decides, which keeps this
    // in step with createPilot.
    bool initializePilot(VskPilot& pilot, char const* file) override {
        if (dynamic_cast<VskResearchPilot*>(&pilot)) return LaunchBuilder::initializePilot(pilot, research_file.c_str());
        return LaunchBuilder::initializePilot(pilot, file);
    }
    std::string research_file;
};

// Runs initAircraft on a flight that LaunchTest has already given a glider, so each call replaces
// an earlier player. Tests change stn_, the ground's edge or the builder first, then read the
// outcome through player().
class FlightAircraft : public vttest::LaunchTest {
protected:
    void SetUp() override {
        LaunchTest::SetUp();
        // Must follow LaunchTest::SetUp, which points data_dir at the shared tree; from here on
        // the flight sees the temporary directory instead.
        useDataDir(data_);
        // The flight owns the builder; the pointer kept here has the derived type, so that a test
        // can set research_file. It hides the base fixture's builder_.
        builder_ = new AircraftBuilder(flight_->scene_.get());
        flight_->builder_.reset(builder_);

        VskSituation calm;
        calm.max_num_thermals = 0;
        calm.max_num_sink = 0;
        // South-west corner first, then north-east, 0.3 degrees each way from the field. This
        // takes in the start and the task points used below, the farthest of which lies 0.2
        // degrees north.
        VskGeoBounds const bounds{field_lat - 0.3, field_lon - 0.3, field_lat + 0.3, field_lon + 0.3};
        flight_->atmosphere_ = std::make_unique<VskAtmosphere>(&flight_->ground_, bounds, nullptr);
        flight_->atmosphere_->initialize(calm);

        stn_.aircraftId = "stdcirrus";
        // About 5 km north of the field, so that a test can end the ground between the two. With
        // the altitude above ground, 700 m here means 540 + 700 = 1240 m above sea level, plus the
        // gear height.
        stn_.latitude = field_lat + 0.045;
        stn_.longitude = field_lon;
        stn_.altitude = 700.0;
        stn_.altitudeRef = Vsk::alt_agl;
        stn_.yaw = 250.0;
        stn_.speed = 30.0;
        stn_.max_num_thermals = 0;
    }
    void TearDown() override {
        // sim_time is a global that outlives the fixture, so the value read at construction,
        // before SetUp ran, is put back for the tests that follow.
        Vsk::sim_time = saved_sim_time_;
        LaunchTest::TearDown();
    }
    // The runnable tree's data, but the flight logs in a directory of our
    // own.
    static void useDataDir(vttest::TempDir const& dir) {
        namespace fs = std::filesystem;
        fs::path const tree = VT_TEST_DATA_DIR;
        // Links each top-level entry except log, so the data is shared without copying while a log
        // directory made under data_dir lands in the temporary one and goes away with it.
        for (auto const& entry : fs::directory_iterator(tree))
            if (entry.path().filename() != "log")
                fs::create_symlink(entry.path(), fs::path(dir.path()) / entry.path().filename());
        Vsk::data_dir = dir.path();
    }
    // Looked up at each call because initAircraft puts a new aircraft in the player's place; a
    // pointer taken before the call no longer names the player.
    VskAircraft* player() const { return flight_->player_aircraft_; }
    // Null when the player has no autopilot or one of another type, so tests check it before use.
    VskAutoPilot* pilot() const { return dynamic_cast<VskAutoPilot*>(player()->autopilot_); }
    static VskTaskPoint point(double lat, double lon) {
        VskTaskPoint p;
        p.latitude = lat;
        p.longitude = lon;
        return p;
    }

    vttest::TempDir data_;
    std::uint32_t const saved_sim_time_ = Vsk::sim_time;
    AircraftBuilder* builder_ = nullptr;
    VskSituation stn_;
};

TEST_F(FlightAircraft, PlacedAtItsStartOrRefusedOffTheScenery) {
    ASSERT_TRUE(flight_->initAircraft(stn_, false));
    VskAircraft* a = player();
    EXPECT_EQ(flight_->curr_aircraft_, a);
    EXPECT_EQ(flight_->aircraft_list_.front(), a);
    EXPECT_EQ(flight_->aircraft_list_.size(), 1u) << "the earlier player's aircraft left";
    EXPECT_NEAR(a->alt_, field_elevation + 700.0 + a->gear_.gear_height_, 1e-6);
    EXPECT_NEAR(a->heading_deg_, 250.0, 1e-9);
    EXPECT_NEAR(a->v_abs_, 30.0, 1e-9);
    EXPECT_FALSE(a->task_) << "no task points, no task";
    EXPECT_TRUE(flight_->paused_);

    // The ground ends between the field and the start: no flight over
    // nothing.
    flight_->ground_.edge = field_lat + 0.01;
    // The edge is now at 44.21 and the start at 44.245, so hasGround is false there. Both errors
    // are expected in this order: the cause first, then the caller's own report.
    LogCapture log(Kbx::LOG_ERROR);
    EXPECT_FALSE(flight_->initAircraft(stn_, false));
    EXPECT_EQ(log.texts(), (std::vector<std::string>{"Error: the start position 44.245000N, 5.900000E lies off "
                                                     "the scenery",
                                                     "Error: couldn' set Aircraft position"}));
}

// The gate's altitude replaces the first point's own limit in a competition only. Above ground it
// is added to the elevation at that point, 540 + 1000 = 1540 m; above sea level it stands as 1000
// m.
TEST_F(FlightAircraft, StartGateLimitsTheFirstTaskPoint) {
    struct Case {
        char const* what;
        bool competition;
        Vsk::AltitudeRef ref;
        bool first_on_ground;
        double limit;
    } const cases[] = {
        {"gate above the ground", true, Vsk::alt_agl, true, 1540.0},
        {"gate above sea level", true, Vsk::alt_msl, true, 1000.0},
        {"no ground at the first point", true, Vsk::alt_agl, false, 1000.0},
        {"no competition: the point's own limit", false, Vsk::alt_agl, true, 2500.0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        stn_.competition_mode = c.competition;
        stn_.regatta_start = true;
        stn_.start_gate_altitude = 1000.0;
        stn_.start_gate_altitude_ref = c.ref;
        double const first_lat = c.first_on_ground ? field_lat : field_lat + 0.2;
        // In the case without ground the edge lies at +0.1 degrees, between the aircraft's start
        // at +0.045 and the first point at +0.2. Placement therefore still succeeds, and only the
        // elevation lookup for the gate finds nothing, leaving the plain 1000 m.
        flight_->ground_.edge = c.first_on_ground ? 90.0 : field_lat + 0.1;
        stn_.task = {point(first_lat, field_lon), point(field_lat + 0.1, field_lon), point(first_lat, field_lon)};
        // A limit unlike any gate result, so that 2500 can only mean the point kept its own.
        stn_.task.front().alt_limit = 2500.0;
        ASSERT_TRUE(flight_->initAircraft(stn_, false));
        VskTask const* task = player()->task_;
        ASSERT_TRUE(task);
        ASSERT_EQ(task->tps_.size(), 3u);
        EXPECT_DOUBLE_EQ(task->tps_[0].alt_limit, c.limit);
        // The last point has the same position as the first but keeps the default limit, which
        // shows that the gate is applied by place in the task and not by coordinates.
        EXPECT_DOUBLE_EQ(task->tps_[2].alt_limit, 99999.0) << "only the start";
        // regatta_start is true in every case, so a false here comes from competition_mode alone.
        EXPECT_EQ(task->start_at_gate_time_, c.competition) << "the regatta start with the gate only";
        EXPECT_EQ(task->total_dist_, -1.0);
    }
}

// Out of the start cylinder 10 m under or over the gate's limit.
TEST_F(FlightAircraft, AStartAboveTheGateDoesNotCount) {
    stn_.competition_mode = true;
    stn_.start_gate_altitude = 1000.0;
    stn_.start_gate_altitude_ref = Vsk::alt_agl;
    stn_.task = {point(field_lat, field_lon), point(field_lat + 0.1, field_lon)};
    for (double const above : {-10.0, 10.0}) {
        SCOPED_TRACE(above);
        ASSERT_TRUE(flight_->initAircraft(stn_, false));
        VskTask& task = *player()->task_;
        double const alt = field_elevation + 1000.0 + above;
        // Two fixes 10 s apart at one altitude: the first at the centre of the start point, the
        // second 1000 m north, towards the next point. At 1530 m the crossing counts and the task
        // moves on to point 1; at 1550 m, over the 1540 m limit, it stays at 0.
        std::vector<VskFix> fixes(2);
        fixes[0] = {100.0f, field_lat, field_lon, alt, 0};
        fixes[1] = {110.0f, field_lat + 1000.0 / m_per_deg, field_lon, alt, 0};
        task.initTaskCalculations();
        task.recalc(120.0, fixes, 0);
        EXPECT_EQ(task.curr_tp_, above < 0.0 ? 1 : 0);
    }
}

TEST_F(FlightAircraft, AutoRudderGoesToThePlayersPilot) {
    flight_->show_messages_ = true;
    for (bool const on : {true, false}) {
        SCOPED_TRACE(on);
        // Set before initAircraft, which hands the setting to the new aircraft's autopilot.
        flight_->auto_rudder_ = on;
        ASSERT_TRUE(flight_->initAircraft(stn_, false));
        ASSERT_NE(pilot(), nullptr) << "the demo glider names its autopilot";
        EXPECT_EQ(pilot()->rudder_on_, on);
        EXPECT_FALSE(pilot()->ground_heading_set_);
        auto const& notices = flight_->notices();
        bool const said = std::any_of(notices.begin(), notices.end(),
                                      [](auto const& n) { return n.text == "Auto Rudder ON"; });
        EXPECT_EQ(said, on);
        // Without this the notice from the first pass would still be there in the second, where
        // none is expected.
        flight_->clearNotices(0);
    }
}

TEST_F(FlightAircraft, AResearchRunNeedsItsPilotAndStartsAtOnce) {
    stn_.research = true;
    {
        // With research_file still empty the builder makes the ordinary autopilot, which does not
        // satisfy a research run. The block ends the capture before the second attempt.
        LogCapture log(Kbx::LOG_ERROR);
        EXPECT_FALSE(flight_->initAircraft(stn_, false));
        EXPECT_EQ(log.texts(), std::vector<std::string>{"Error: Couldn't find research mode autopilot"});
    }
    EXPECT_TRUE(flight_->paused_);

    // The research log is named inside the temporary directory too, so the run writes nothing into
    // the shared data.
    builder_->research_file =
        data_.write("research.dat", "research_log_filename = " + data_.file("research.log") + "\n");
    ASSERT_TRUE(flight_->initAircraft(stn_, false));
    auto* research = dynamic_cast<VskResearchPilot*>(player()->autopilot_);
    ASSERT_NE(research, nullptr);
    // The targets come from the situation's start, speed 30 and yaw 250, with the wings level.
    EXPECT_DOUBLE_EQ(research->speed_target_, 30.0);
    EXPECT_NEAR(research->heading_target_, 250.0, 1e-9);
    EXPECT_EQ(research->roll_target_, 0.0);
    // An ordinary start stays paused, as the placement test expects; a research run must not.
    EXPECT_FALSE(flight_->paused_);
}

}  // namespace
