// The application's moving map: switched to and from by the map key with
// the label mode kept, keys that reach the flight, forward replay capped at
// a live tracking server's time, and the scenery's airspace files.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "TestSupport.h"
#include "VskAircraft.h"
#include "label/VskAircraftLabel.h"
#include "VskApplication.h"
#include "VskDataDir.h"
#include "VskTrackingAircraft.h"
#include "airspace/VskAirspace.h"
#include "flight/VskFlightModule.h"
#include "flight/VskTrackingService.h"
#include "map/VskAppMap.h"

namespace {

using F = VskKeyboard::Function;

// A tracking client whose server time, delay and live state the test sets.
struct FakeTracking : VskTrackingService {
    bool configure(VskSituation const&, VskOptions const&) override { return true; }
    void setDataDelay(int seconds) override { delay = seconds; }
    double serverTime() const override { return server_time; }
    bool liveTracking(int& d) const override {
        if (live) d = delay;
        return live;
    }
    void addAircraft(VskTrackingAircraft*) override {}
    bool start() override { return true; }
    void stop() override {}
    double server_time = 50000.0;
    int delay = 900;
    bool live = true;
};

class MapApp : public VskApplication {
public:
    using VskApplication::initMap;
    void quit() override {}
    void restart() override {}
};

class VskAppMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_labels_ = VskAircraftLabel::labelMode;
        Vsk::data_dir = VT_TEST_DATA_DIR;
        ASSERT_TRUE(app_.keyboard_.readConfig("keyboard.dat"));
        flight_ = std::make_unique<VskFlightModule>(&app_);
        flight_->resizeEvent(1024, 768);
        auto* glider = new VskAircraft;  // the flight deletes it
        glider->lat_ = 44.2;
        glider->lon_ = 5.9;
        flight_->addAircraft(glider);
        flight_->player_aircraft_ = glider;
        flight_->setCurrentAircraft(glider);
        flight_->pause(false);
        app_.flight_module_ = flight_.get();
        app_.initMap();
        app_.enterFlightMode();
    }
    void TearDown() override {
        app_.curr_screen_ = nullptr;
        app_.map_screen_ = nullptr;
        app_.map_.reset();
        app_.flight_module_ = nullptr;
        flight_.reset();
        VskAircraftLabel::labelMode = saved_labels_;
        Vsk::data_dir.clear();
    }
    void press(F f) {
        int const key = app_.keyboard_.binding(f);
        VskApplication::curr_screen_->keyPressEvent(0, 0, key);
        VskApplication::curr_screen_->keyReleaseEvent(0, 0, key);
    }

    int saved_labels_ = 0;
    MapApp app_;
    std::unique_ptr<VskFlightModule> flight_;
};

TEST_F(VskAppMapTest, MapKeySwitchesToTheMapAndBackKeepingTheLabelMode) {
    ASSERT_NE(app_.map_screen_, nullptr);
    for (int mode : {0, 2}) {
        VskAircraftLabel::labelMode = mode;
        press(F::map);
        ASSERT_EQ(VskApplication::curr_screen_, app_.map_screen_);
        EXPECT_EQ(VskAircraftLabel::labelMode, 1) << "labels show on the map";
        // Shown again while up: the saved mode stays the flight's.
        app_.enterMapMode(0.0);
        press(F::map);
        EXPECT_EQ(VskApplication::curr_screen_, flight_.get());
        EXPECT_EQ(VskAircraftLabel::labelMode, mode);
    }
    // Shown, the map centres on the viewed aircraft and follows it.
    press(F::map);
    EXPECT_DOUBLE_EQ(app_.map_->screen().center_lat_, 44.2);
    EXPECT_TRUE(app_.map_->screen().follow_aircraft_);
}

TEST_F(VskAppMapTest, MapKeysReachTheFlight) {
    press(F::map);
    press(F::pause);
    EXPECT_TRUE(flight_->paused_);
    press(F::pause);
    EXPECT_FALSE(flight_->paused_);
    // A view key chooses the view and leaves the map.
    press(F::chase_view);
    EXPECT_EQ(VskApplication::curr_screen_, flight_.get());
    EXPECT_EQ(flight_->curr_cam_, &flight_->chase_cam_);
    // The flight hands its cockpit displays this map.
    EXPECT_EQ(flight_->mapDisplay(), &app_.map_->screen());
}

TEST_F(VskAppMapTest, AirspaceComesFromTheSceneryTextFiles) {
    vttest::TempDir scenery;
    std::string const zone = "AC R\nAN %s\nAL GND\nAH 1000m\nV X=44:12:00 N 005:54:00 E\nDC 1\n";
    char text[256];
    std::snprintf(text, sizeof text, zone.c_str(), "ONE");
    scenery.write("airspace/a.txt", text);
    std::snprintf(text, sizeof text, zone.c_str(), "TWO");
    scenery.write("airspace/B.TXT", text);
    scenery.write("airspace/notes.md", "AC R\nAN NOT READ\n");
    EXPECT_TRUE(flight_->initAirspace(scenery.path()));
    ASSERT_TRUE(flight_->airspace_.valid());
    ASSERT_EQ(flight_->airspace_->items_.size(), 2u);
    EXPECT_EQ(flight_->airspace_->items_[0]->name_, "TWO") << "files in name order";
    EXPECT_EQ(app_.map_->airspace(), flight_->airspace_.get());

    // A scenery without airspace: none, and no stale zones from before.
    vttest::TempDir bare;
    EXPECT_FALSE(flight_->initAirspace(bare.path()));
    ASSERT_TRUE(flight_->airspace_.valid());
    EXPECT_TRUE(flight_->airspace_->items_.empty());
}

TEST_F(VskAppMapTest, ForwardReplayStopsAtTheLiveServersTime) {
    auto* tracked = new VskTrackingAircraft;  // the flight deletes them
    auto* replay = new VskScriptAircraft;
    flight_->addAircraft(tracked);
    flight_->addAircraft(replay);
    auto client = std::make_unique<FakeTracking>();
    FakeTracking& fake = *client;
    flight_->tracking_client_ = std::move(client);
    press(F::map);
    // Live, 900 s behind a server at 50000 s: the tracked glider reaches
    // 49100 s and no further; the file's replay goes on.
    struct Case {
        bool live;
        int delay;
        double tracked_from, tracked_to;
    } const cases[] = {
        {true, 900, 49000.0, 49060.0},
        {true, 900, 49080.0, 49100.0},
        {true, 900, 49100.0, 49100.0},
        {true, 60, 49980.0, 49940.0},  // past the live edge: back to it
        {false, 900, 49080.0, 49140.0},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << "live " << c.live << " delay " << c.delay << " from " << c.tracked_from);
        fake.live = c.live;
        fake.delay = c.delay;
        tracked->curr_time_ = c.tracked_from;
        replay->curr_time_ = 1000.0;
        int delay = -1;
        EXPECT_EQ(flight_->liveTracking(delay), c.live);
        if (c.live) {
            EXPECT_EQ(delay, c.delay);
        }
        press(F::forward_key);
        EXPECT_DOUBLE_EQ(tracked->curr_time_, c.tracked_to);
        EXPECT_DOUBLE_EQ(replay->curr_time_, 1060.0);
    }
    // Backwards is never capped.
    fake.live = true;
    tracked->curr_time_ = 49100.0;
    press(F::backward_key);
    EXPECT_DOUBLE_EQ(tracked->curr_time_, 49040.0);
    // Without a client nothing is live.
    flight_->tracking_client_.reset();
    int delay = 0;
    EXPECT_FALSE(flight_->liveTracking(delay));
    press(F::forward_key);
    EXPECT_DOUBLE_EQ(tracked->curr_time_, 49100.0);
}

}  // namespace
