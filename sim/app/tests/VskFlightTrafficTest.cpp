// The situation's other traffic joining a flight: AI gliders placed around
// the player's start with their pilot's mode, IGC replays that leave the
// date alone, tracked gliders on a fake tracking client, and every kind of
// bad flight left out alone with its log lines.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Amx.h"
#include "IGC.h"
#include "LaunchFixture.h"
#include "LogCapture.h"
#include "TestSupport.h"
#include "TzxGeo.h"
#include "VskScriptAircraft.h"
#include "VskSituation.h"
#include "VskSoaringPilot.h"
#include "VskTrackingAircraft.h"
#include "flight/VskTrackingService.h"
#include "task/VskTask.h"

namespace {

using vttest::field_elevation;
using vttest::field_lat;
using vttest::field_lon;
using Flight = VskSituation::Flight;

// Metres per degree of latitude on the simulator's sphere.
constexpr double m_per_deg = 1.0 / Tzx::meters_to_deg;

// Records what the flight asks of its tracking client, in order.
struct FakeTracking : VskTrackingService {
    // The fake holds a reference to the fixture's list, so the record can still be read after the
    // flight has dropped its client. The list must outlive the fake.
    explicit FakeTracking(std::vector<std::string>& calls) : calls_(calls) {}
    // Accepts three exact upper-case words and refuses other modes, so a test picks success or
    // failure through vpos_mode. The password goes into its own member and not into the call list,
    // and it is kept even when the mode is refused.
    bool configure(VskSituation const& s, VskOptions const&) override {
        calls_.push_back("configure " + s.vpos_mode);
        password = s.vpos_pass;
        return s.vpos_mode == "PILOT" || s.vpos_mode == "VIEWER" || s.vpos_mode == "COMPETITION";
    }
    void setDataDelay(int seconds) override { calls_.push_back("delay " + std::to_string(seconds)); }
    // A fixed server clock makes the tracked gliders' start times exact: with a delay of 300 s a
    // glider has to start at 49700.
    double serverTime() const override { return 50000.0; }
    void addAircraft(VskTrackingAircraft* a) override { calls_.push_back("add " + a->tracker_id_); }
    bool start() override {
        calls_.push_back("start");
        return true;
    }
    void stop() override {}
    std::vector<std::string>& calls_;
    std::string password;
};

// The stand-in models, but none for one type of glider.
class TrafficBuilder : public vttest::LaunchBuilder {
public:
    using LaunchBuilder::LaunchBuilder;
    VskVisualHook* loadModel(ModelBlock const& block, VskAircraft& aircraft, VskFlightContext& context) override {
        if (aircraft.type_ == "Ventus 2cx") return nullptr;
        return LaunchBuilder::loadModel(block, aircraft, context);
    }
};

// Fixture for traffic joining a flight that already holds the player's glider. SetUp swaps in a
// builder and a tracking factory, the tests fill situation_ and call initFlights or addFlight, and
// then they read aircraft_list_, the log and the recorded calls.
class VskFlightTrafficTest : public vttest::LaunchTest {
protected:
    void SetUp() override {
        // The base SetUp has to run first, because the lines below use the flight_ it leaves
        // behind.
        LaunchTest::SetUp();
        auto* builder = new TrafficBuilder(flight_->scene_.get());
        // The flight owns the new builder. The fixture's builder_ is a plain pointer to the same
        // object and must be set along with it, since a test switches the pilots on and off
        // through it.
        flight_->builder_.reset(builder);
        builder_ = builder;
        situation_.latitude = field_lat;
        situation_.longitude = field_lon;
        situation_.altitude = 1000.0;
        situation_.yaw = 250.0;
        situation_.speed = 26.0;
        // The factory counts its calls, so a test can tell that one client serves several tracked
        // flights and that none is made without them. The flight takes ownership, so fake_ may be
        // read only while the flight still keeps that client.
        flight_->tracking_factory_ = [this] {
            ++clients_made_;
            auto fake = std::make_unique<FakeTracking>(calls_);
            fake_ = fake.get();
            return std::unique_ptr<VskTrackingService>(std::move(fake));
        };
    }
    // Sets type, aircraft and competition number, and leaves position, height, heading and speed
    // at their defaults. A test that wants a fixed place sets these itself.
    static Flight ai(char const* comp) {
        Flight f;
        f.type = Flight::AI;
        f.aircraft_id = "stdcirrus";
        f.comp_id = comp;
        return f;
    }
    // The aircraft of the flight after the player's, in list order.
    std::vector<VskAircraft*> traffic() const {
        // The player's glider is the first entry and is skipped. The list must not be empty here,
        // or std::next would step past its end.
        std::vector<VskAircraft*> out(std::next(flight_->aircraft_list_.begin()), flight_->aircraft_list_.end());
        return out;
    }
    // An IGC file by our writer: a climb of 1 m/s northward from 12:00:00,
    // a fix every 4 s, on the given date.
    std::string igcFile(char const* name, int fixes, int day = 3, int month = 9) {
        IGC::LogFile log;
        log.date_ = IGC::Date(day, month, 2024);
        log.pilot_ = "File Pilot";
        log.glider_type_ = "LS 8";
        log.competition_id_ = "F1";
        // Fix i lies 4 * i seconds after noon and i thousandths of a degree north. Fix 10, for
        // example, is at 12:00:40, 0.010 degrees north of the field and at 940 m.
        for (int i = 0; i < fixes; ++i) {
            int const t = 43200 + 4 * i;
            log.addFix(t / 3600, t / 60 % 60, t % 60, field_lat + i * 0.001, field_lon, 0, 900 + 4 * i);
        }
        std::string const path = dir_.file(name);
        // An EXPECT and not an ASSERT, because a fatal assertion returns without a value and
        // cannot stand in a function that returns a string.
        EXPECT_TRUE(log.save(path));
        return path;
    }

    VskSituation situation_;
    std::vector<std::string> calls_;
    FakeTracking* fake_ = nullptr;
    int clients_made_ = 0;
    vttest::TempDir dir_;
};

TEST_F(VskFlightTrafficTest, WithoutFlightBlocksNothingJoins) {
    // Having no flights to add counts as success. The single aircraft left in the list is the
    // player, and the tracking factory is not even called.
    EXPECT_TRUE(flight_->initFlights(situation_, false));
    EXPECT_EQ(flight_->aircraft_list_.size(), 1u);
    EXPECT_EQ(clients_made_, 0);
    EXPECT_TRUE(calls_.empty());
}

TEST_F(VskFlightTrafficTest, AIGlidersPlacedAroundThePlayersStartInOrder) {
    Flight placed = ai("P");
    placed.latitude = 44.3;
    placed.longitude = 5.8;
    placed.altitude = 1500.0;
    placed.heading = 90.0;
    placed.airspeed = 30.0;
    Flight half = ai("H");  // a longitude alone is no position
    half.longitude = 5.95;
    situation_.flights = {ai("A"), ai("B"), placed, half};
    // A fixed seed makes the drawn places repeatable. The same seed is set again before the second
    // run below, which has to draw the same places.
    srandom(72);
    EXPECT_TRUE(flight_->initFlights(situation_, false));
    std::vector<VskAircraft*> const t = traffic();
    ASSERT_EQ(t.size(), 4u);
    std::vector<std::string> comps;
    for (VskAircraft* a : t) comps.push_back(a->comp_id_);
    EXPECT_EQ(comps, (std::vector<std::string>{"A", "B", "P", "H"}));
    // The glider at index 2 is left out, as it brings its own position. The other three must lie
    // within 5 km of the field along each axis and take heading and speed from the player's 250
    // degrees and 26 m/s.
    for (VskAircraft* a : {t[0], t[1], t[3]}) {
        SCOPED_TRACE(a->comp_id_);
        EXPECT_LE(std::fabs(a->lat_ - field_lat) * m_per_deg, 5000.0);
        // A degree of longitude shrinks with the cosine of the latitude, so the difference is
        // scaled by it before it is compared in metres.
        EXPECT_LE(std::fabs(a->lon_ - field_lon) * m_per_deg * std::cos(field_lat * Amx::deg_to_rad), 5000.0);
        // The player starts at 1000 m over ground at 540 m, which is 460 m above it. That is below
        // the 800 m floor, so the floor decides the height here.
        EXPECT_GE(a->alt_ - field_elevation, 800.0 - 1e-6);
        EXPECT_NEAR(a->heading_deg_, 250.0, 1e-6);
        EXPECT_NEAR(a->v_body_.x, 26.0, 1e-6);
    }
    // The longitude given without a latitude must be dropped and a drawn one used in its place.
    EXPECT_NE(t[3]->lon_, 5.95);
    // Not both at one spot: each draws its own.
    EXPECT_GT(std::fabs(t[0]->lat_ - t[1]->lat_) + std::fabs(t[0]->lon_ - t[1]->lon_), 1e-6);
    EXPECT_DOUBLE_EQ(t[2]->lat_, 44.3);
    EXPECT_DOUBLE_EQ(t[2]->lon_, 5.8);
    EXPECT_NEAR(t[2]->alt_, 1500.0, 1e-6);
    EXPECT_NEAR(t[2]->heading_deg_, 90.0, 1e-6);
    EXPECT_NEAR(t[2]->v_body_.x, 30.0, 1e-6);
    // The player stays the viewed aircraft; the same seed gives the same
    // places.
    EXPECT_EQ(flight_->curr_aircraft_, glider_);
    srandom(72);
    // A second call adds to the list and does not replace it: four more gliders follow the first
    // four, so number i of this run is at 4 + i. The pointers in t stay valid because the first
    // four are still in the list.
    EXPECT_TRUE(flight_->initFlights(situation_, false));
    std::vector<VskAircraft*> const again = traffic();
    ASSERT_EQ(again.size(), 8u);
    for (std::size_t i : {0u, 1u, 3u}) {
        EXPECT_DOUBLE_EQ(again[4 + i]->lat_, t[i]->lat_);
        EXPECT_DOUBLE_EQ(again[4 + i]->lon_, t[i]->lon_);
        EXPECT_DOUBLE_EQ(again[4 + i]->alt_, t[i]->alt_);
    }
}

TEST_F(VskFlightTrafficTest, RandomStartSpreadAndFloor) {
    // The east-west spread in degrees halves at 60 degrees of latitude; the
    // height keeps 800 m above a low start and 100 m about a high one.
    struct Case {
        double lat, alt;
    };
    for (Case c : {Case{0.0, 300.0}, Case{60.0, 300.0}, Case{44.0, 2000.0}}) {
        SCOPED_TRACE(c.lat);
        srandom(7);
        // The limits start beyond the values expected, so the first draw replaces them all.
        double lo_lat = 90, hi_lat = -90, lo_lon = 180, hi_lon = -180, lo_h = 1e9, hi_h = -1e9;
        for (int i = 0; i < 2000; ++i) {
            VskFlightModule::TrafficStart const s = VskFlightModule::randomStart(c.lat, 10.0, c.alt);
            lo_lat = std::min(lo_lat, s.lat), hi_lat = std::max(hi_lat, s.lat);
            lo_lon = std::min(lo_lon, s.lon), hi_lon = std::max(hi_lon, s.lon);
            lo_h = std::min(lo_h, s.height), hi_h = std::max(hi_h, s.height);
        }
        // r is 5 km in degrees of latitude. The full spread is 2 * r north to south, and at 60
        // degrees of latitude the cosine of 0.5 leaves r east to west. With 2000 draws the
        // extremes come close enough to the edges for a tolerance of one hundredth of r.
        double const r = 5000.0 * Tzx::meters_to_deg;
        EXPECT_NEAR(hi_lat - lo_lat, 2 * r, 0.01 * r);
        EXPECT_NEAR(hi_lon - lo_lon, 2 * r * std::cos(c.lat * Amx::deg_to_rad), 0.01 * r);
        // For a start at 300 m both bounds, 200 and 400, lie under the floor, so every height has
        // to be exactly 800. For 2000 m the heights run from 1900 to 2100.
        EXPECT_GE(lo_h, std::max(800.0, c.alt - 100.0));
        EXPECT_LE(hi_h, std::max(800.0, c.alt + 100.0));
    }
}

TEST_F(VskFlightTrafficTest, PilotModeAndStartHeight) {
    VskTaskPoint tp;
    tp.latitude = field_lat;
    tp.longitude = field_lon;
    struct Case {
        int mode;
        bool task;
        bool competition;
        int pilot_mode;
        double start_height;
    };
    // The gate at 1000 m above the ground (540 m) in a competition.
    Case const cases[] = {
        {Flight::TASK, true, true, VskSoaringPilot::FLY_TASK, 1540.0},
        {Flight::FOLLOW_TASK, true, false, VskSoaringPilot::FLY_TASK, 1000.0},
        {Flight::FOLLOW, true, true, VskSoaringPilot::FOLLOW, 1540.0},
        {Flight::TASK, false, true, VskSoaringPilot::FOLLOW, 1000.0},
    };
    // The gate height is given above ground, so the expected start height adds the elevation: 1000
    // + 540 = 1540. It applies to the cases that have both a competition and a task. The last case
    // has a competition but no task and keeps 1000.
    situation_.start_gate_altitude = 1000.0;
    situation_.start_gate_altitude_ref = Vsk::alt_agl;
    for (Case const& c : cases) {
        // The number packs mode and task flag together, which tells the two TASK cases apart in a
        // failure message.
        SCOPED_TRACE(c.mode * 10 + c.task);
        situation_.competition_mode = c.competition;
        Flight f = ai("M");
        f.mode = c.mode;
        if (c.task) f.task = {tp, tp};
        ASSERT_TRUE(flight_->addFlight(f, situation_, false));
        // The gliders of earlier cases stay in the flight, so the one just added is the last in
        // the list.
        VskAircraft* a = flight_->aircraft_list_.back();
        auto* pilot = dynamic_cast<VskSoaringPilot*>(a->autopilot_);
        ASSERT_NE(pilot, nullptr);
        EXPECT_EQ(pilot->mode_, c.pilot_mode);
        EXPECT_DOUBLE_EQ(pilot->start_height_, c.start_height);
        EXPECT_EQ(a->task_ != nullptr, c.task);
        EXPECT_EQ(a->task_ ? a->task_->tps_.size() : 0u, c.task ? 2u : 0u);
        // A start above the gate does not count for the AI either.
        if (c.task) {
            // Outside a competition the first turnpoint carries 99999 as its limit, far above the
            // start heights used here.
            EXPECT_DOUBLE_EQ(a->task_->tps_.front().alt_limit, c.competition ? c.start_height : 99999.0);
        }
    }
}

TEST_F(VskFlightTrafficTest, BadFlightsLeftOutAlone) {
    // This file has a header and a date but no B record, the kind that holds a fix. It can be
    // opened, yet there is nothing to replay.
    std::string const empty_igc = dir_.write("empty.igc", "AXXX000\r\nHFDTE030924\r\n");
    struct Case {
        char const* what;
        Flight flight;
        std::vector<std::string> lines;
        bool pilots = true;  // the builder makes the pilots the aircraft name
    };
    // The flight is taken by value, so a change for one case cannot leak into another.
    auto with = [](Flight f, auto change) {
        change(f);
        return f;
    };
    std::string const dir = Vsk::data_dir + "/aircraft/";
    Case const cases[] = {
        {"unknown type", with(ai("X"), [](Flight& f) { f.type = 7; }), {"Unknown flight type!"}},
        {"missing aircraft", with(ai("X"), [](Flight& f) { f.aircraft_id = "nosuch"; }),
         {"aircraft initialization failed (" + dir + "nosuch)!"}},
        {"no plain name", with(ai("X"), [](Flight& f) { f.aircraft_id = "../stdcirrus"; }),
         {"aircraft initialization failed (" + dir + "../stdcirrus)!"}},
        {"no models", with(ai("X"), [](Flight& f) { f.aircraft_id = "ventus2"; }),
         {"aircraft initialization failed (" + dir + "ventus2)!", " - Missing visual models!"}},
        {"no pilot", with(ai("X"), [](Flight& f) { f.aircraft_id = "twin2"; }),
         {"AI aircraft initialization failed (" + dir + "twin2)!", " - Missing Auto Pilot!"}, false},
        {"an ordinary autopilot", with(ai("X"), [](Flight& f) { f.aircraft_id = "twin2"; }),
         {"AI aircraft initialization failed (" + dir + "twin2)!", " - Missing Soaring Pilot!"}},
        {"unreadable IGC", with(ai("X"), [](Flight& f) { f.type = Flight::IGC, f.igc_file = "/nonexistent.igc"; }),
         {"Load IGC File: /nonexistent.igc failed!", "Load IGC File failed!"}},
        {"IGC without fixes", with(ai("X"), [&](Flight& f) { f.type = Flight::IGC, f.igc_file = empty_igc; }),
         {"Load IGC File: " + empty_igc + " failed!", "Load IGC File failed!"}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        situation_.flights = {c.flight};
        // Taken anew in each round, because the good glider added at the end of the previous round
        // is still in the list.
        std::size_t const before = flight_->aircraft_list_.size();
        std::vector<std::string> lines;
        {
            // Both captures end with this block, so the log lines are copied out before it closes
            // and the checks below report to the real terminal.
            vttest::StderrCapture quiet;
            LogCapture log;
            // The two twin2 cases differ in this switch alone. Without pilots the autopilot is
            // missing altogether; with them there is one, but not a soaring pilot. It is set back
            // at once so that the good glider below gets its pilot.
            builder_->pilots = c.pilots;
            // A bad flight does not make the call fail: the result stays true, and the fault shows
            // in the log and in the unchanged list size.
            EXPECT_TRUE(flight_->initFlights(situation_, false));
            builder_->pilots = true;
            lines = log.texts();
        }
        EXPECT_EQ(flight_->aircraft_list_.size(), before);
        // Each expected line must match a whole log line, but further lines and another order are
        // accepted.
        for (std::string const& l : c.lines) EXPECT_NE(std::find(lines.begin(), lines.end(), l), lines.end()) << l;
        // The next flight of the same situation joins.
        situation_.flights = {c.flight, ai("OK")};
        vttest::StderrCapture quiet;
        EXPECT_TRUE(flight_->initFlights(situation_, false));
        ASSERT_EQ(flight_->aircraft_list_.size(), before + 1);
        EXPECT_EQ(flight_->aircraft_list_.back()->comp_id_, "OK");
    }
}

TEST_F(VskFlightTrafficTest, IGCReplayStartsAtItsTimeAndKeepsTheDate) {
    // A date unlike the file's 3 September, so that a replay overwriting the flight's date would
    // show.
    flight_->day_ = 21;
    flight_->month_ = 6;
    Flight f;
    f.type = Flight::IGC;
    f.aircraft_id = "ls8";
    f.igc_file = igcFile("replay.igc", 40);
    f.start_time = 43200.0 + 40.0;  // the eleventh fix
    f.utc_offset = 2;
    f.comp_id = "R1";  // the situation's texts over the file's
    situation_.flights = {f};
    vttest::StderrCapture quiet;
    ASSERT_TRUE(flight_->initFlights(situation_, false));
    auto* replay = dynamic_cast<VskScriptAircraft*>(flight_->aircraft_list_.back());
    ASSERT_NE(replay, nullptr);
    EXPECT_EQ(flight_->day_, 21);
    EXPECT_EQ(flight_->month_, 6);
    EXPECT_EQ(replay->log_day_, 3);
    EXPECT_EQ(replay->utc_offset_, 2);
    EXPECT_DOUBLE_EQ(replay->curr_time_, 43240.0);
    // 43240 is 40 s after the first fix. At 4 s a fix that is ten steps of 0.001 degrees, hence
    // 0.010 north of the field.
    EXPECT_NEAR(replay->lat_, field_lat + 0.010, 1e-5);
    EXPECT_EQ(replay->comp_id_, "R1");
    // The situation names no pilot, so the name in the file stands, while the competition number
    // above comes from the situation.
    EXPECT_EQ(replay->pilot_name_, "File Pilot");
    EXPECT_TRUE(replay->active_);
}

TEST_F(VskFlightTrafficTest, IGCFileOutsideTheDataDirectoryOnlyByAbsolutePath) {
    // An absolute path is passed through unchanged, and a relative one is taken from the data
    // directory.
    EXPECT_EQ(VskFlightModule::replayPath("/srv/igc/a.igc"), "/srv/igc/a.igc");
    EXPECT_EQ(VskFlightModule::replayPath("igc/a.igc"), Vsk::data_dir + "/igc/a.igc");
}

TEST_F(VskFlightTrafficTest, TrackedFlightsOnTheirClient) {
    Flight delayed;
    delayed.type = Flight::VPOS;
    delayed.aircraft_id = "ls8";
    delayed.tracker_id = "t300";
    delayed.delay = 300.0;
    Flight from_start = delayed;
    from_start.tracker_id = "t-1";
    // A negative delay means that the glider runs from its start_time and not behind the server
    // clock. It also sends no delay to the client, so the list of calls below holds a single
    // "delay 300".
    from_start.delay = -1.0;
    from_start.start_time = 36000.0;
    from_start.utc_offset = -3;
    situation_.vpos_mode = "COMPETITION";
    situation_.vpos_user = "pilot";
    situation_.vpos_pass = "s3cret-Pa55";
    situation_.flights = {delayed, ai("AI"), from_start};
    std::string log_text, err_text;
    {
        vttest::StderrCapture err;
        LogCapture log;
        EXPECT_TRUE(flight_->initFlights(situation_, false));
        log_text = log.text();
        err_text = err.text();
    }
    // One client, configured once; its thread after the last flight.
    EXPECT_EQ(calls_, (std::vector<std::string>{"configure COMPETITION", "delay 300", "add t300", "add t-1", "start"}));
    ASSERT_EQ(traffic().size(), 3u);
    // An AI glider stands between the two tracked ones in the situation and keeps its place in the
    // list, so the tracked gliders are at 0 and 2.
    auto* t300 = dynamic_cast<VskTrackingAircraft*>(traffic()[0]);
    auto* t1 = dynamic_cast<VskTrackingAircraft*>(traffic()[2]);
    ASSERT_TRUE(t300 && t1);
    EXPECT_DOUBLE_EQ(t300->curr_time_, 50000.0 - 300.0);
    EXPECT_DOUBLE_EQ(t1->curr_time_, 36000.0);
    EXPECT_EQ(t1->utc_offset_, -3);
    EXPECT_DOUBLE_EQ(t1->fix_interval_, 5.0);
    // The password reaches the client and nothing else: not the log, the
    // terminal, the HUD's messages or the texts the aircraft show.
    EXPECT_EQ(fake_->password, "s3cret-Pa55");
    // Searching for the first part of the password also catches a shortened copy of it.
    EXPECT_EQ(log_text.find("s3cret"), std::string::npos);
    EXPECT_EQ(err_text.find("s3cret"), std::string::npos);
    std::vector<std::string> shown;
    for (auto const& n : flight_->notices()) shown.push_back(n.text);
    for (auto const& m : flight_->hud_.messages_.messages()) shown.push_back(m->text_);
    for (VskAircraft const* a : traffic())
        for (std::string const* t : {&a->pilot_name_, &a->comp_id_, &a->registration_, &a->type_})
            shown.push_back(*t);
    for (std::string const& text : shown) EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
}

TEST_F(VskFlightTrafficTest, IllegalTrackingModeLeavesOutOnlyTheFirstTrackedFlight) {
    Flight tracked;
    tracked.type = Flight::VPOS;
    tracked.aircraft_id = "ls8";
    tracked.tracker_id = "a";
    Flight second = tracked;
    second.tracker_id = "b";
    situation_.vpos_mode = "pilot";  // modes are upper case
    situation_.flights = {tracked, second};
    std::vector<std::string> lines;
    {
        vttest::StderrCapture quiet;
        LogCapture log;
        EXPECT_TRUE(flight_->initFlights(situation_, false));
        lines = log.texts();
    }
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Init VPos failed!"), lines.end());
    EXPECT_EQ(clients_made_, 1);
    // The client is configured once, with the refused mode, and the first glider never reaches it.
    // The second flight finds the same client, is added without another configure, and the start
    // still follows.
    EXPECT_EQ(calls_, (std::vector<std::string>{"configure pilot", "add b", "start"}));
    ASSERT_EQ(traffic().size(), 1u);
    EXPECT_EQ(dynamic_cast<VskTrackingAircraft*>(traffic()[0])->tracker_id_, "b");
}

}  // namespace
