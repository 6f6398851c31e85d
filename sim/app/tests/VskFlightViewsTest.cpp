// The viewed and padlocked aircraft among player and peers, the view cycle,
// the automatic camera, the time scale, the autopilot holds and the view's
// steering, on a flight module without window or scene.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>

#include "Amx.h"
#include "NyxTransform.h"
#include "AmxGeo.h"
#include "TzxGeo.h"
#include "TzxTools.h"
#include "VskAircraft.h"
#include "VskApplication.h"
#include "VskAutoPilot.h"
#include "VskMPAircraft.h"
#include "VskTrackingAircraft.h"
#include "VskKeyboard.h"
#include "VskSimClock.h"
#include "flight/VskFlightModule.h"
#include "menus/VskAircraftMenu.h"

namespace {

constexpr double lat0 = 46.5, lon0 = 7.5;

// Metres north and east of the reference point, at alt.
void place(VskAircraft& a, double north, double east, double alt) {
    a.setPosition(lat0 + north * Tzx::meters_to_deg,
                  lon0 + east * Tzx::meters_to_deg / std::cos(lat0 * Amx::deg_to_rad), alt);
}

// A peer whose last fix is age seconds old.
VskMPAircraft* peer(double age) {
    auto* p = new VskMPAircraft;
    p->curr_time_ = 36000.0;
    p->last_fix_.time_ = 36000.0 - age;
    return p;
}

class VskFlightViewsTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_opts_ = VskApplication::opts_;
        Vsk::time_scale = 1.0;
        player_ = new VskAircraft;
        place(*player_, 0, 0, 1000);
        flight_.player_aircraft_ = player_;
        flight_.addAircraft(player_);
    }
    void TearDown() override {
        VskApplication::opts_ = saved_opts_;
        Vsk::time_scale = 1.0;
    }
    // The newest notice's text, or "" without one.
    std::string lastNotice() const {
        return flight_.notices().empty() ? std::string() : flight_.notices().back().text;
    }
    VskAircraft* add(VskAircraft* a) {
        flight_.addAircraft(a);
        return a;
    }

    VskOptions saved_opts_;
    VskFlightModule flight_{nullptr};
    VskAircraft* player_ = nullptr;
};

TEST_F(VskFlightViewsTest, ViewCycleAndSwitchesWithoutAircraft) {
    VskFlightModule& f = flight_;
    VskCamera* const expected[] = {&f.spot_cam_, &f.fixed_cam_, &f.flyby_cam_, &f.chase_cam_, &f.cockpit_cam_};
    ASSERT_EQ(f.curr_cam_, &f.cockpit_cam_);
    for (VskCamera* cam : expected) {
        f.cycleView();
        EXPECT_EQ(f.curr_cam_, cam) << cam->mode_;
    }
    f.setFreeFlightView();
    f.cycleView();
    EXPECT_EQ(f.curr_cam_, &f.cockpit_cam_);
    f.setOverviewMode();
    f.cycleView();
    EXPECT_EQ(f.curr_cam_, &f.cockpit_cam_);

    // Without a viewed aircraft only free flight and the overview act.
    VskFlightModule empty{nullptr};
    for (auto view : {&VskFlightModule::setSpotView, &VskFlightModule::setFlybyView, &VskFlightModule::setChaseView,
                      &VskFlightModule::setFixedView, &VskFlightModule::cycleView}) {
        (empty.*view)();
        EXPECT_EQ(empty.curr_cam_, &empty.cockpit_cam_);
    }
    empty.setFreeFlightView();
    EXPECT_EQ(empty.curr_cam_, &empty.free_flight_cam_);
    empty.setOverviewMode();
    EXPECT_EQ(empty.curr_cam_, &empty.overview_cam_);
}

TEST_F(VskFlightViewsTest, TimeScaleLimitedAndRefusedInMultiplayer) {
    flight_.show_messages_ = false;  // the time scale speaks all the same
    flight_.setTimeScale(100.0);
    EXPECT_EQ(Vsk::time_scale, 64.0);
    EXPECT_EQ(lastNotice(), "Time speedup: x64.0");
    flight_.setTimeScale(0.1);
    EXPECT_EQ(Vsk::time_scale, 0.5);
    EXPECT_EQ(lastNotice(), "Time speedup: x0.5");
    flight_.setTimeScale(4.0);
    flight_.multiplayer_ = true;
    flight_.setTimeScale(8.0);
    EXPECT_EQ(Vsk::time_scale, 4.0);
    EXPECT_EQ(lastNotice(), "Not available in multiplayer");
    EXPECT_EQ(flight_.notices().size(), 1u);  // each replaces the last
}

TEST_F(VskFlightViewsTest, SelectingByNumber) {
    VskAircraft* a = add(new VskAircraft);
    flight_.selectCurrentAircraft(-1);
    flight_.selectCurrentAircraft(2);
    EXPECT_EQ(flight_.curr_aircraft_, player_);
    flight_.selectCurrentAircraft(1);
    EXPECT_EQ(flight_.curr_aircraft_, a);

    auto const none = flight_.aircraft_list_.end();
    flight_.selectPadlockAircraft(2);
    EXPECT_EQ(flight_.padlock_it_, none);
    flight_.selectPadlockAircraft(-1);
    ASSERT_NE(flight_.padlock_it_, none);
    EXPECT_EQ(*flight_.padlock_it_, player_);
    flight_.selectPadlockAircraft(1);
    EXPECT_EQ(*flight_.padlock_it_, a);
    VskAircraft stranger;
    flight_.setPadlockAircraft(&stranger);
    EXPECT_EQ(*flight_.padlock_it_, a);
}

TEST_F(VskFlightViewsTest, AutopilotHoldsAndTheirConfirmations) {
    // No autopilot: nothing happens, nothing is said.
    flight_.setAutoSpeed(true, true);
    flight_.setAutoBank(true, true);
    EXPECT_FALSE(flight_.getAutoSpeed());
    EXPECT_FALSE(flight_.getAutoBank());
    EXPECT_TRUE(flight_.notices().empty());

    auto* ap = new VskAutoPilot;
    player_->autopilot_ = ap;
    player_->setVEAS(31.0);
    player_->setRotations(0.0, 0.0, 0.3);
    flight_.setAutoSpeed(true, true);
    EXPECT_TRUE(ap->speed_pitch_on_ && ap->pitch_on_ && ap->speed_pitch_reset_ && ap->pitch_reset_);
    EXPECT_EQ(ap->speed_target_, 31.0);
    EXPECT_EQ(ap->speed_filter_.position_, 31.0);
    EXPECT_FALSE(ap->speed_command_on_);
    EXPECT_EQ(lastNotice(), "Auto Speed ON");

    flight_.setAutoSpeedCmd(true, true);
    EXPECT_TRUE(flight_.getAutoSpeedCmd());
    EXPECT_TRUE(flight_.getAutoSpeed());
    EXPECT_EQ(lastNotice(), "Auto Speed Command ON");
    flight_.setAutoSpeedCmd(false, true);
    EXPECT_FALSE(flight_.getAutoSpeedCmd() || flight_.getAutoSpeed() || ap->pitch_on_);
    EXPECT_EQ(lastNotice(), "Auto Speed OFF");

    ap->heading_bank_on_ = true;
    flight_.setAutoBank(true, true);
    EXPECT_TRUE(ap->roll_on_ && ap->roll_reset_ && ap->rudder_on_);
    EXPECT_EQ(ap->roll_target_, 0.3);
    EXPECT_FALSE(ap->heading_bank_on_ || ap->ground_heading_set_);
    EXPECT_EQ(lastNotice(), "Auto Roll ON");
    // Off: the rudder stays with the automatic rudder on.
    flight_.auto_rudder_ = true;
    flight_.setAutoBank(false, true);
    EXPECT_FALSE(flight_.getAutoBank());
    EXPECT_TRUE(ap->rudder_on_);
    EXPECT_EQ(lastNotice(), "Auto Roll OFF");
    flight_.auto_rudder_ = false;
    flight_.setAutoBank(true, false);
    flight_.setAutoBank(false, false);
    EXPECT_FALSE(ap->rudder_on_);
    EXPECT_EQ(flight_.notices().size(), 1u);

    flight_.clearNotices(0);
    flight_.show_messages_ = false;
    flight_.setAutoSpeed(true, true);
    flight_.setAutoBank(true, true);
    EXPECT_TRUE(flight_.getAutoSpeed() && flight_.getAutoBank());
    EXPECT_TRUE(flight_.notices().empty());
}

TEST_F(VskFlightViewsTest, CyclingPassesOverOneStalePeer) {
    VskAircraft* a = add(peer(25.0));
    VskAircraft* b = add(peer(2.0));
    flight_.cycleVisibleAircraft();
    EXPECT_EQ(flight_.curr_aircraft_, b);
    flight_.cycleVisibleAircraft();
    EXPECT_EQ(flight_.curr_aircraft_, player_);

    // Both stale: one skip only.
    static_cast<VskMPAircraft*>(b)->last_fix_.time_ -= 60.0;
    flight_.cycleVisibleAircraft();
    EXPECT_EQ(flight_.curr_aircraft_, b);

    // The padlock starts at the first aircraft, stale or not, then skips.
    flight_.cyclePadlockAircraft();
    EXPECT_EQ(*flight_.padlock_it_, player_);
    flight_.cyclePadlockAircraft();
    EXPECT_EQ(*flight_.padlock_it_, b);
    (void)a;
}

TEST_F(VskFlightViewsTest, NearestAircraft) {
    EXPECT_EQ(flight_.findNearestAircraft(nullptr), nullptr);
    flight_.padlockNearest();
    EXPECT_EQ(flight_.padlock_it_, flight_.aircraft_list_.end());

    VskAircraft* stale = add(peer(30.0));
    VskAircraft* north = add(new VskAircraft);
    VskAircraft* beside = add(new VskAircraft);
    VskAircraft* south = add(new VskAircraft);
    place(*stale, 10, 0, 1000);
    place(*north, 300, 0, 1000);
    place(*beside, 300, 0, 1000);
    place(*south, -350, 0, 1000);
    EXPECT_EQ(flight_.findNearestAircraft(nullptr), north);  // a tie: the earlier
    EXPECT_EQ(flight_.findNearestAircraft(south), player_);
    flight_.padlockNearest();
    EXPECT_EQ(*flight_.padlock_it_, north);
}

TEST_F(VskFlightViewsTest, AutomaticCameraRound) {
    VskAircraft* a = add(new VskAircraft);
    VskAircraft* b = add(new VskAircraft);
    place(*a, 5000, 0, 1000);
    // b: 400 m from a in a straight line, 350 m above it.
    double const climb = 350.0;
    place(*b, 5000 + std::sqrt(400.0 * 400.0 - climb * climb), 0, 1000 + climb);
    flight_.auto_cam_ = true;

    flight_.updateAutoCam(30.0);  // not past the period yet
    EXPECT_EQ(flight_.curr_cam_, &flight_.cockpit_cam_);
    flight_.updateAutoCam(0.1);
    EXPECT_EQ(flight_.curr_cam_, &flight_.flyby_cam_);
    EXPECT_EQ(flight_.auto_cam_elapsed_, 0.0);
    flight_.updateAutoCam(31.0);
    EXPECT_EQ(flight_.curr_cam_, &flight_.spot_cam_);
    EXPECT_EQ(flight_.curr_aircraft_, a);
    EXPECT_FALSE(flight_.spot_cam_.padlock_);
    flight_.updateAutoCam(31.0);  // the map, when there is one, then the cockpit
    EXPECT_EQ(flight_.curr_cam_, &flight_.cockpit_cam_);

    // 250 m above: close enough to padlock.
    flight_.setCurrentAircraft(player_);
    place(*b, 5000 + std::sqrt(400.0 * 400.0 - 250.0 * 250.0), 0, 1250);
    flight_.setFlybyView();
    flight_.updateAutoCam(31.0);
    EXPECT_EQ(flight_.curr_aircraft_, a);
    EXPECT_TRUE(flight_.spot_cam_.padlock_);
    ASSERT_NE(flight_.padlock_it_, flight_.aircraft_list_.end());
    EXPECT_EQ(*flight_.padlock_it_, b);

    // The chase camera is left alone; only the clock restarts.
    flight_.setChaseView();
    flight_.updateAutoCam(31.0);
    EXPECT_EQ(flight_.curr_cam_, &flight_.chase_cam_);
    EXPECT_EQ(flight_.auto_cam_elapsed_, 0.0);
}

// Tracked gliders with nothing to show are passed over; a round that can
// never come back to where it began (a stale peer before such a glider)
// still ends.
TEST_F(VskFlightViewsTest, AutomaticCameraPassesOverTrackedGlidersWithoutData) {
    auto* waiting = new VskTrackingAircraft;
    add(waiting);
    VskAircraft* a = add(new VskAircraft);
    place(*waiting, 5000, 0, 1000);
    place(*a, -5000, 0, 1000);
    flight_.setFlybyView();
    flight_.updateAutoCam(31.0);
    EXPECT_EQ(flight_.curr_cam_, &flight_.spot_cam_);
    EXPECT_EQ(flight_.curr_aircraft_, a);

    VskFlightModule other{nullptr};
    other.addAircraft(peer(60.0));
    auto* tracked = new VskTrackingAircraft;
    other.addAircraft(tracked);
    other.setFlybyView();
    other.updateAutoCam(31.0);
    EXPECT_EQ(other.curr_cam_, &other.spot_cam_);
    EXPECT_EQ(other.curr_aircraft_, tracked);
}

// The tug is viewed, then lands and leaves; a second entry of one aircraft
// goes with the first: nothing removed is ever viewed or padlocked again.
TEST_F(VskFlightViewsTest, RemovedAircraftLeaveNoPosition) {
    VskAircraft* tug = add(new VskAircraft);
    VskAircraft* a = add(new VskAircraft);
    flight_.setCurrentAircraft(tug);
    flight_.setPadlockAircraft(tug);
    flight_.removeAircraft(tug);
    delete tug;
    EXPECT_EQ(flight_.curr_aircraft_, player_);
    EXPECT_EQ(flight_.padlock_it_, flight_.aircraft_list_.end());
    flight_.cycleVisibleAircraft();
    EXPECT_EQ(flight_.curr_aircraft_, a);
    flight_.cycleVisibleAircraft();
    EXPECT_EQ(flight_.curr_aircraft_, player_);

    auto* twice = new VskAircraft;
    flight_.addAircraft(twice);
    flight_.addAircraft(twice);
    flight_.selectPadlockAircraft(3);
    flight_.removeAircraft(twice);
    delete twice;
    ASSERT_EQ(flight_.aircraft_list_.size(), 2u);
    EXPECT_EQ(flight_.padlock_it_, flight_.aircraft_list_.end());
    for (int i = 0; i < 4; ++i) {
        flight_.cycleVisibleAircraft();
        EXPECT_TRUE(flight_.curr_aircraft_ == player_ || flight_.curr_aircraft_ == a);
    }
}

// The view chosen from the menu while cycling stood on another aircraft,
// which then leaves: cycling goes on from the aircraft in view. A view
// chosen by number leaves no stale position either when it leaves.
TEST_F(VskFlightViewsTest, CyclingGoesOnFromAViewChosenElsewhere) {
    VskAircraft* tug = add(new VskAircraft);
    VskAircraft* a = add(new VskAircraft);
    VskAircraft* b = add(new VskAircraft);
    flight_.cycleVisibleAircraft();
    flight_.cycleVisibleAircraft();
    ASSERT_EQ(flight_.curr_aircraft_, a);
    VskAircraftMenuItem(&flight_, tug).select();
    EXPECT_EQ(flight_.curr_aircraft_, tug);
    flight_.removeAircraft(a);
    delete a;
    flight_.cycleVisibleAircraft();
    EXPECT_EQ(flight_.curr_aircraft_, b);

    flight_.selectCurrentAircraft(1);  // the remote's "AC 2"
    ASSERT_EQ(flight_.curr_aircraft_, tug);
    flight_.removeAircraft(tug);
    delete tug;
    EXPECT_EQ(flight_.curr_aircraft_, player_);
    flight_.cycleVisibleAircraft();
    EXPECT_EQ(flight_.curr_aircraft_, b);
    flight_.cycleVisibleAircraft();
    EXPECT_EQ(flight_.curr_aircraft_, player_);
}

TEST_F(VskFlightViewsTest, FlybyCameraMovedAheadOnceLeftBehind) {
    VskApplication::opts_.flyby_drop_distance = 100.0;
    VskApplication::opts_.flyby_switch_distance = 200.0;
    player_->setRotations(0.0, 0.0, 0.0);  // north
    player_->setVelocity(25.0);
    flight_.setFlybyView();
    VskCamera const& cam = flight_.flyby_cam_;
    double c = 0.0, s = 0.0;
    TzxTools::courseAndDistance(lat0 * Amx::deg_to_rad, lon0 * Amx::deg_to_rad, cam.lat_ * Amx::deg_to_rad,
                                cam.lon_ * Amx::deg_to_rad, c, s);
    EXPECT_NEAR(s, 100.0, 0.5);

    // 150 m past the camera: still in sight from there.
    place(*player_, 250, 0, 1000);
    double const lat = cam.lat_;
    flight_.steerView(*player_);
    EXPECT_EQ(cam.lat_, lat);
    EXPECT_GT(cam.distance_, 140.0);
    EXPECT_NEAR(std::remainder(cam.pan_hor_, 360.0), 0.0, 16.0);  // after it, north

    // 1 km on: the camera waits ahead again, and this frame looks from there.
    place(*player_, 1250, 0, 1000);
    flight_.steerView(*player_);
    EXPECT_NE(cam.lat_, lat);
    EXPECT_LT(cam.distance_, 150.0);
    double const dh = player_->alt_ - cam.alt_;
    TzxTools::courseAndDistance(cam.lat_ * Amx::deg_to_rad, cam.lon_ * Amx::deg_to_rad,
                                player_->lat_ * Amx::deg_to_rad, player_->lon_ * Amx::deg_to_rad, c, s);
    EXPECT_NEAR(cam.distance_, std::sqrt(s * s + dh * dh), 1e-6);
    EXPECT_NEAR(std::remainder(cam.pan_hor_ - Amx::courseToHeading(c), 360.0), 0.0, 1e-6);
}

TEST_F(VskFlightViewsTest, PadlockOnTheViewedAircraftMovesOn) {
    VskAircraft* a = add(new VskAircraft);
    place(*a, 0, 200, 1000);  // east of the player, who heads north
    player_->setRotations(0.0, 0.0, 0.0);
    flight_.setInsideView();
    flight_.cockpit_cam_.padlock_ = true;
    flight_.setPadlockAircraft(player_);
    flight_.steerView(*player_);
    EXPECT_EQ(*flight_.padlock_it_, a);
    EXPECT_NEAR(flight_.cockpit_cam_.pan_hor_, 90.0, 0.1);  // within the options' limits
    EXPECT_NEAR(flight_.cockpit_cam_.pan_vert_, 0.0, 0.1);

    // A target on the viewer's own place leaves the pan as it was.
    place(*a, 0, 0, 1000);
    flight_.steerView(*player_);
    EXPECT_NEAR(flight_.cockpit_cam_.pan_hor_, 90.0, 0.1);
}

TEST_F(VskFlightViewsTest, HeadLookAtTwoFramesPerSecondStaysPut) {
    player_->setRotations(0.0, 0.0, 0.0);
    flight_.setInsideView();
    flight_.auto_pan_ = true;
    flight_.frame_time_ = 0.5;
    flight_.snap_right_ = flight_.look_key_held_ = true;
    for (int i = 0; i < 10; ++i) {
        flight_.steerView(*player_);
        EXPECT_NEAR(flight_.cockpit_cam_.pan_hor_, 45.0, 1e-9) << i;
        EXPECT_NEAR(flight_.cockpit_cam_.pan_vert_, -10.0, 1e-9) << i;
    }
    // Let go: back ahead the next frame.
    flight_.look_key_held_ = false;
    flight_.steerView(*player_);
    flight_.steerView(*player_);
    EXPECT_NEAR(flight_.cockpit_cam_.pan_hor_, 0.0, 1e-9);
}

TEST_F(VskFlightViewsTest, HudPageFollowsTheViewedAircraft) {
    add(peer(1.0));
    flight_.hud_.hud_mode_ = 1;
    flight_.cycleVisibleAircraft();
    EXPECT_EQ(flight_.hud_.hud_mode_, 2);
    flight_.cycleVisibleAircraft();
    EXPECT_EQ(flight_.hud_.hud_mode_, 1);
    flight_.hud_.hud_mode_ = 0;  // hidden stays hidden
    flight_.cycleVisibleAircraft();
    EXPECT_EQ(flight_.hud_.hud_mode_, 0);
}

// Level, heading north, 1 g: the eye sits a centimetre lower with the load
// effects on, so the world rises by as much in the view.
TEST_F(VskFlightViewsTest, LoadLowersTheEye) {
    flight_.surface_xform_ = new NyxTransform(nullptr);
    flight_.geocentric_xform_ = new NyxTransform(nullptr);
    flight_.cloud_xform_ = new NyxTransform(nullptr);
    player_->setRotations(0.0, 0.0, 0.0);
    flight_.setInsideView();
    flight_.cockpit_cam_.setPanning(0.0, 0.0);
    VskApplication::opts_.g_effects = false;
    flight_.updateView();
    double const still = flight_.surface_xform_->getTransMatrix()(2, 3);
    VskApplication::opts_.g_effects = true;
    flight_.updateView();
    EXPECT_NEAR(flight_.surface_xform_->getTransMatrix()(2, 3) - still, -0.01, 1e-6);
}

// A padlocked free camera turns to its target wherever it flies.
TEST_F(VskFlightViewsTest, PadlockedFreeCameraLooksAtItsTarget) {
    flight_.surface_xform_ = new NyxTransform(nullptr);
    flight_.geocentric_xform_ = new NyxTransform(nullptr);
    flight_.cloud_xform_ = new NyxTransform(nullptr);
    VskAircraft* a = add(new VskAircraft);
    place(*a, -300, 0, 1300);  // south, 300 m higher
    flight_.setFreeFlightView();
    flight_.setPadlockAircraft(a);
    flight_.free_flight_cam_.padlock_ = true;
    flight_.updateView();
    EXPECT_NEAR(std::fabs(flight_.free_flight_cam_.pan_hor_), 180.0, 0.01);
    EXPECT_NEAR(flight_.free_flight_cam_.pan_vert_, 45.0, 0.2);
    // Looking south: the view's axis in the local frame points south.
    EXPECT_NEAR(flight_.view_dir_.x, -std::cos(45.0 * Amx::deg_to_rad), 0.01);
}

// The view and autopilot keys as bound in keyboard.dat.
class VskFlightViewKeys : public ::testing::Test {
protected:
    using F = VskKeyboard::Function;
    void SetUp() override {
        for (auto [f, key] : {std::pair{F::auto_pan, 'a'}, {F::pan_left, 'h'}, {F::pan_up, 'k'}, {F::screen_saver, 'B'},
                              {F::cycle_padlock_view, 'P'}, {F::toggle_padlock_view, 'T'}, {F::pause, 'p'},
                              {F::auto_speed, 'S'}, {F::cycle_aircraft_view, 'C'}, {F::flyby_view, 'F'}})
            app_.keyboard_.setBinding(f, key);
        player_->autopilot_ = new VskAutoPilot;
        place(*player_, 0, 0, 1000);
        place(*other_, 100, 0, 1000);
        flight_.player_aircraft_ = player_;
        flight_.addAircraft(player_);
        flight_.addAircraft(other_);
    }
    void key(int k) {
        flight_.keyPressEvent(0, 0, k);
        flight_.keyReleaseEvent(0, 0, k);
    }
    std::string lastNotice() const {
        return flight_.notices().empty() ? std::string() : flight_.notices().back().text;
    }

    VskApplication app_;
    VskFlightModule flight_{&app_};
    VskAircraft* player_ = new VskAircraft;  // the flight deletes them
    VskAircraft* other_ = new VskAircraft;
};

TEST_F(VskFlightViewKeys, ViewAndAutopilotKeys) {
    // Without Auto Pan a look key turns the view.
    flight_.keyPressEvent(0, 0, 'h');
    EXPECT_FALSE(flight_.snap_left_);
    EXPECT_LT(flight_.cockpit_cam_.pan_hor_, 0.0);

    key('a');
    EXPECT_TRUE(flight_.auto_pan_);
    EXPECT_EQ(lastNotice(), "Auto Pan: ON");
    flight_.keyPressEvent(0, 0, 'h');
    flight_.keyPressEvent(0, 0, 'k');
    EXPECT_TRUE(flight_.snap_left_ && flight_.snap_up_ && flight_.look_key_held_);
    flight_.keyReleaseEvent(0, 0, 'k');
    EXPECT_FALSE(flight_.look_key_held_);

    key('F');
    EXPECT_EQ(flight_.curr_cam_, &flight_.flyby_cam_);
    key('C');
    EXPECT_EQ(flight_.curr_aircraft_, other_);
    key('T');  // the padlock on the nearest to the viewed aircraft
    EXPECT_TRUE(flight_.flyby_cam_.padlock_);
    EXPECT_EQ(*flight_.padlock_it_, player_);
    key('P');
    EXPECT_EQ(*flight_.padlock_it_, other_);

    key('B');
    EXPECT_TRUE(flight_.auto_cam_);
    EXPECT_EQ(flight_.curr_cam_, &flight_.spot_cam_);
    EXPECT_EQ(lastNotice(), "Auto Camera: ON");

    key('S');
    EXPECT_TRUE(flight_.getAutoSpeed());
    EXPECT_EQ(lastNotice(), "Auto Speed ON");
    // No pause in a shared sky: both holds instead.
    flight_.multiplayer_ = true;
    bool const paused = flight_.paused_;
    key('p');
    EXPECT_EQ(flight_.paused_, paused);
    EXPECT_FALSE(flight_.getAutoSpeed() || flight_.getAutoBank());
    EXPECT_EQ(lastNotice(), "Auto Pilot OFF");
    key('p');
    EXPECT_TRUE(flight_.getAutoSpeed() && flight_.getAutoBank());
    EXPECT_EQ(lastNotice(), "Auto Pilot ON");
}

}  // namespace
