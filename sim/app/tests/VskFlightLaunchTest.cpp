// The launches during a flight: stepped with the physics, ended by a broken
// rope, an open hook, a finished tug or a stopped winch; the ropes and
// cables shown and hidden (peers included); the launch keys and the
// stick's release button.

#include <algorithm>
#include <cstdio>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "EnetTestServer.h"
#include "LaunchFixture.h"
#include "LogCapture.h"
#include "SharedFlightServer.h"
#include "TestSupport.h"
#include "VirtualJoystick.h"
#include "VskCableVisual.h"
#include "VskKeyboard.h"
#include "VskNetMessages.h"
#include "VskSituation.h"
#include "VskTowPilot.h"
#include "VskUAVPilot.h"
#include "hooks/VskPeerAircraft.h"
#include "hooks/VskTowHook.h"
#include "setup/VskFlightRules.h"

namespace {

using vttest::field_elevation;
using vttest::field_lat;
using vttest::field_lon;

// A null hook, or one that is not a cable visual, makes the cast give null and counts as not
// shown, so callers need no check of their own.
bool shown(VskCableVisualHook* hook) {
    auto* visual = dynamic_cast<VskCableVisual*>(hook);
    return visual && !visual->group_->hidden_;
}

class FlightLaunch : public vttest::LaunchTest {
protected:
    // Needs a tug flown by a tow pilot, so call it only after initAerotow and before the tug has
    // left; there is no null check.
    VskTowPilot& towPilot() { return *dynamic_cast<VskTowPilot*>(flight_->tug_aircraft_->autopilot_); }
};

TEST_F(FlightLaunch, TheWinchRunsOncePerPhysicsStepUntilItStops) {
    ASSERT_TRUE(flight_->initWinchLaunch(0.0, 800.0));
    flight_->winch_launch_->start();
    VskWinch& winch = *flight_->winch_;
    flight_->updateLaunches(1);  // the first step takes the cable's length
    double const before = winch.cable_length_;
    // By the note on long frames below, a hundred steps last two seconds, so a step is 0.02 s.
    // Three steps at 1/3.6 m/s then pay in about 0.0167 m.
    flight_->updateLaunches(3);
    // Slack, the drum pays in at walking pace: 1/3.6 m/s for each step.
    EXPECT_NEAR(before - winch.cable_length_, 3 * flight_->physics_step_ / 3.6, 1e-9);
    EXPECT_TRUE(flight_->winch_launch_);

    // Stopped by hand to stand for the end of a launch. One more step must then drop the launch,
    // open the hook and clear the moment that held the wings level.
    winch.running_ = false;
    flight_->updateLaunches(1);
    EXPECT_FALSE(flight_->winch_launch_);
    EXPECT_FALSE(glider_->winch_hook_->attached_);
    EXPECT_EQ(glider_->ext_moment_.length(), 0.0) << "the wing holder let go";
}

// Frames of a hundred steps (two seconds each, a slow frame at a raised
// time scale): the tug and the glider step in turns with the rope between
// them, which holds while they roll off and climb.
TEST_F(FlightLaunch, LongFramesStepTheTowedPairTogether) {
    ASSERT_TRUE(flight_->initAerotow("pawnee", 0.0));
    VskAircraft const& tug = *flight_->tug_aircraft_;
    towPilot().start();
    double const lat0 = glider_->lat_;
    double highest = 0.0;
    // Thirty frames of two seconds make a minute of flight. The loop ends early if the tow does,
    // and the assertion after it reports the tension.
    for (int frame = 0; frame < 30 && flight_->aerotow_; ++frame) {
        flight_->runPhysicsAndLaunches(100);
        // Sampled once a frame, after its hundred steps, so this is the highest tension at frame
        // ends and not of every single step.
        highest = std::max(highest, flight_->tow_rope_->tension_);
    }
    ASSERT_TRUE(flight_->aerotow_) << "the rope broke; last tension " << flight_->tow_rope_->tension_;
    // Degrees of latitude turned into radians, times the earth's radius in metres, give the
    // distance north. 500 m is about 0.0045 degrees.
    EXPECT_GT((glider_->lat_ - lat0) * 6378000.0 * Amx::deg_to_rad, 500.0) << "the glider was pulled along";
    EXPECT_GT(tug.alt_ - field_elevation, 20.0) << "and both climb";
    EXPECT_GT(glider_->alt_ - field_elevation, 20.0);
    EXPECT_LT(highest, flight_->tow_rope_->break_force_ / 4);
}

TEST_F(FlightLaunch, TheAerotowEndsWhenTheRopeBreaksOrAHookOpens) {
    enum End { ROPE, TUG_HOOK, GLIDER_HOOK };
    // Each round sets up a new tow although the tug of the round before is still there, so
    // initAerotow has to cope with that.
    for (End end : {ROPE, TUG_HOOK, GLIDER_HOOK}) {
        SCOPED_TRACE(end);
        ASSERT_TRUE(flight_->initAerotow("pawnee", 0.0));
        flight_->updateLaunches(2);
        ASSERT_TRUE(flight_->aerotow_) << "a slack rope holds";
        VskAircraft& tug = *flight_->tug_aircraft_;
        // With a breaking force of zero, the next step must count even this slack rope as broken.
        if (end == ROPE) flight_->tow_rope_->break_force_ = 0.0;
        if (end == TUG_HOOK) tug.tow_hook_->attached_ = false;
        if (end == GLIDER_HOOK) glider_->tow_hook_->attached_ = false;
        flight_->updateLaunches(1);
        EXPECT_FALSE(flight_->aerotow_);
        // Both hooks must be open whichever end let go; otherwise one aircraft would still count
        // as attached to a rope that no longer pulls.
        EXPECT_FALSE(tug.tow_hook_->attached_);
        EXPECT_FALSE(glider_->tow_hook_->attached_);
        // The tug stays until its pilot is done.
        EXPECT_EQ(flight_->tug_aircraft_, &tug);
    }
}

TEST_F(FlightLaunch, AFinishedTugLeavesWithItsRope) {
    ASSERT_TRUE(flight_->initAerotow("pawnee", 0.0));
    VskAircraft* tug = flight_->tug_aircraft_;
    flight_->updateLaunches(1);
    // A step with an unfinished pilot changes nothing, which shows that finished_ is what sends
    // the tug away below.
    EXPECT_EQ(flight_->tug_aircraft_, tug);
    towPilot().finished_ = true;
    flight_->updateLaunches(1);
    EXPECT_FALSE(flight_->tug_aircraft_);
    EXPECT_FALSE(flight_->tow_rope_);
    EXPECT_FALSE(flight_->aerotow_);
    // Only the glider is left. The tug pointer taken above must not be followed from here on.
    EXPECT_EQ(flight_->aircraftList().size(), 1u);
    EXPECT_EQ(flight_->viewedAircraft(), glider_);
}

// Connected to a server, the tug's departure is announced at once; alone,
// it just leaves.
TEST_F(FlightLaunch, AFinishedTugIsAnnouncedInAConnectedFlight) {
    // The server's CONNECT_OK sets the process's server flags: they go
    // back for the tests after this one.
    struct KeepFlags {
        int flags = Vsk::server_flags;
        // Done in a destructor so that the flags go back even when one of the assertions below
        // leaves the test early.
        ~KeepFlags() { Vsk::server_flags = flags; }
    } const keep;
    vttest::EnetTestServer server;
    int const port = server.start();
    ASSERT_GT(port, 0);
    // The 9 given here comes back as the second byte of the announcement checked below.
    VskSituation situation = vttest::sharedSituation(port, 9);
    situation.aircraftId = "stdcirrus";
    ASSERT_TRUE(flight_->initMultiplayer(situation));
    VskNet::ConnectOk ok;
    ok.server_time = 43200.0f;
    // The connection has to stand before the tug finishes, as the departure is announced only in a
    // connected flight.
    ASSERT_TRUE(vttest::answerConnect(*flight_, server, ok));
    ASSERT_TRUE(flight_->initAerotow("pawnee", 0.0));
    towPilot().finished_ = true;
    flight_->updateLaunches(1);
    EXPECT_FALSE(flight_->tug_aircraft_);
    auto announced = [&] {
        auto const all = server.received();
        // Looks for a reliable packet of exactly two bytes, the message type and then the 9, among
        // everything received, since other traffic may surround it.
        return std::any_of(all.begin(), all.end(), [](auto const& p) {
            return p.reliable && p.bytes.size() == 2 && p.bytes[0] == VskNet::TOWPLANE_INACTIVE && p.bytes[1] == 9;
        });
    };
    // The packet arrives through a real socket some time after the step, so the test waits for it
    // and does not look just once.
    EXPECT_TRUE(server.waitFor(announced, 5000));
}

TEST_F(FlightLaunch, ThePlayersRopeAndCableShowOnlyWhileTheyPull) {
    ASSERT_TRUE(flight_->initAerotow("pawnee", 0.0));
    ASSERT_TRUE(flight_->initWinchLaunch(180.0, 800.0));
    flight_->drawLaunches();
    EXPECT_TRUE(shown(flight_->tow_rope_->visual_));
    auto* rope = dynamic_cast<VskCableVisual*>(flight_->tow_rope_->visual_);
    // A line needs at least two points to be seen, so this catches a rope that is marked visible
    // but has no shape.
    EXPECT_GE(rope->line_->points_.size(), 2u);
    EXPECT_TRUE(shown(flight_->winch_->visual_));

    // Ends the pull but keeps the rope object, and the reset below likewise leaves the winch, so
    // both visuals can still be read afterwards.
    flight_->aerotowRelease();
    flight_->winch_launch_.reset();
    flight_->drawLaunches();
    EXPECT_FALSE(shown(flight_->tow_rope_->visual_));
    EXPECT_FALSE(shown(flight_->winch_->visual_));
}

// A peer whose fixes stop coming.
class PeerAircraft : public VskAircraft, public VskPeerAircraft {
public:
    VskPeerAircraft const* asPeerAircraft() const override { return this; }
    double secondsSinceFix() const override { return age; }
    // Set by the test in place of a clock, so a fix can be given any age at once.
    double age = 0.0;
};

TEST_F(FlightLaunch, PeerRopesAndCablesHideWithoutFixesOrHook) {
    NyxScene* scene = flight_->scene_.get();
    auto peer = std::make_unique<PeerAircraft>();
    auto towplane = std::make_unique<VskAircraft>();
    std::string const dir = Vsk::data_dir + "/aircraft/";
    ASSERT_TRUE(peer->initialize((dir + "stdcirrus").c_str(), "aircraft.cfg", *flight_));
    ASSERT_TRUE(towplane->initialize((dir + "pawnee").c_str(), "aircraft.cfg", *flight_));
    peer->setPosition(field_lat, field_lon, field_elevation + 300.0);
    // 0.0005 degrees of latitude is about 56 m, which puts the tug a short way north of the peer
    // and 5 m higher.
    towplane->setPosition(field_lat + 0.0005, field_lon, field_elevation + 305.0);
    for (VskAircraft* a : {static_cast<VskAircraft*>(peer.get()), towplane.get()}) {
        a->setRotations(0.0, 0.0, 0.0);
        a->updateEarthToLocal(a->lat_, a->lon_);
    }
    // The slot owns its rope and winch but only points at the two aircraft, which belong to the
    // test's own pointers.
    VskFlightModule::PeerLaunch slot;
    slot.aircraft = peer.get();
    slot.towplane = towplane.get();
    slot.rope = std::make_unique<VskTowRope>();
    slot.rope->visual_ = new VskCableVisual(scene);
    slot.winch = std::make_unique<VskWinch>();
    slot.winch->setPosition(field_lat + 0.01, field_lon, field_elevation);
    slot.winch->visual_ = new VskCableVisual(scene);
    // Left stopped on purpose: the cases below expect the cable to show by hook and fix age,
    // although this winch does not run.
    slot.winch->running_ = false;
    flight_->peer_launches_.push_back(std::move(slot));
    // Taken after the move, since slot is empty by then. It stays valid only while nothing is
    // added to the list.
    VskFlightModule::PeerLaunch& s = flight_->peer_launches_.back();

    struct Case {
        char const* what;
        double age;
        // These and the age are the inputs; the two flags on the next line are what must be
        // visible. A fix of exactly 20 s still counts and one of 21 s does not. A missing tug
        // hides the rope but not the cable.
        bool tow_hook, winch_hook, towplane_active;
        bool rope, winch;
    } const cases[] = {
        {"on tow", 1.0, true, false, true, true, true},
        {"on the winch", 1.0, false, true, true, false, true},
        {"fix 20 s old", 20.0, true, false, true, true, true},
        {"fix 21 s old", 21.0, true, true, true, false, false},
        {"hooks free", 1.0, false, false, true, false, false},
        {"tug gone", 1.0, true, false, false, false, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // All the cases share one slot, so every input is set each time and nothing carries over.
        peer->age = c.age;
        peer->tow_hook_->attached_ = c.tow_hook;
        peer->winch_hook_->attached_ = c.winch_hook;
        towplane->active_ = c.towplane_active;
        flight_->drawLaunches();
        EXPECT_EQ(shown(s.rope->visual_), c.rope);
        EXPECT_EQ(shown(s.winch->visual_), c.winch);
    }
    // The flight outlives this test's two aircraft, so the slot pointing at them has to go before
    // they are destroyed.
    flight_->peer_launches_.clear();
}

// Calls the launch keys directly with a keyboard of its own, without the rest of the dispatch, so
// the result tells whether a launch took the key.
class LaunchKeys : public FlightLaunch {
protected:
    void SetUp() override {
        FlightLaunch::SetUp();
        using F = VskKeyboard::Function;
        for (auto [f, code] : {std::pair{F::space, 32}, {F::release, 'r'}, {F::inc_towspeed, 101104},
                               {F::dec_towspeed, 101105}, {F::towleft, 101100}, {F::towright, 101102}})
            keys_.setBinding(f, code);
    }
    // True means that the key was used up; false means that it is left for the other commands.
    bool press(int key) { return flight_->launchKey(keys_, key); }
    VskKeyboard keys_;
};

TEST_F(LaunchKeys, SpaceStartsTheWaitingTugThenResetsTheViewAgain) {
    EXPECT_FALSE(press(32)) << "nothing waits: the view reset";
    ASSERT_TRUE(flight_->initAerotow("pawnee", 0.0));
    EXPECT_TRUE(press(32));
    EXPECT_TRUE(towPilot().active_);
    // The tug is already running, so the key is free for the view again.
    EXPECT_FALSE(press(32));
    towPilot().active_ = false;
    towPilot().finished_ = true;
    // A finished pilot is inactive too, but it is not waiting and must not be started a second
    // time.
    EXPECT_FALSE(press(32));
}

TEST_F(LaunchKeys, SpaceStartsTheWinchAndTheUAV) {
    ASSERT_TRUE(flight_->initWinchLaunch(180.0, 800.0));
    EXPECT_TRUE(press(32));
    EXPECT_TRUE(flight_->winch_launch_->started_);
    EXPECT_FALSE(press(32));

    // Drops the winch launch so that only the UAV is left to answer the key.
    flight_->winch_launch_.reset();
    auto* uav = new VskUAVPilot;
    glider_->autopilot_ = uav;
    EXPECT_TRUE(press(32));
    EXPECT_TRUE(uav->active_);
    EXPECT_FALSE(press(32));
}

TEST_F(LaunchKeys, ReleaseLetsGoOfThePullingWinchOrTug) {
    // The winch's cable only while it pulls.
    ASSERT_TRUE(flight_->initWinchLaunch(0.0, 800.0));
    // The key is taken, yet the hook stays closed because the winch has not started.
    EXPECT_TRUE(press('r'));
    EXPECT_TRUE(glider_->winch_hook_->attached_);
    flight_->winch_launch_->start();
    EXPECT_TRUE(press('r'));
    EXPECT_FALSE(glider_->winch_hook_->attached_);
    EXPECT_EQ(sound().releases, 1);
    flight_->winch_launch_.reset();  // the launch ended

    // A waiting tug starts; a running one is let go.
    ASSERT_TRUE(flight_->initAerotow("pawnee", 0.0));
    // The first press starts the tug and leaves the rope on; only the second opens the hooks.
    EXPECT_TRUE(press('r'));
    EXPECT_TRUE(towPilot().active_);
    EXPECT_TRUE(glider_->tow_hook_->attached_);
    EXPECT_TRUE(press('r'));
    EXPECT_FALSE(glider_->tow_hook_->attached_);
    EXPECT_FALSE(flight_->tug_aircraft_->tow_hook_->attached_);
    // Two hooks opened but the count rises by one: a release makes one sound, not one for each
    // end.
    EXPECT_EQ(sound().releases, 2);
}

// A stick with its release button, there before the flight looks for
// devices; its bindings read again from a file of the test's own.
class StickRelease : public FlightLaunch {
protected:
    void SetUp() override {
        ASSERT_TRUE(sdl_.ok()) << SDL_GetError();
        FlightLaunch::SetUp();
        dir_.write("joystick.dat", "device {\n name = VT Release Stick\n button {\n func = tow_release\n id = 0\n }\n}\n");
        std::string const data_dir = Vsk::data_dir;
        // The data directory points at the test's folder only while the bindings are read, and
        // then goes back, because the launches still need the aircraft files from the usual place.
        Vsk::data_dir = dir_.path();
        flight_->initJoystick();
        Vsk::data_dir = data_dir;
        ASSERT_TRUE(flight_->joystick_.enabled_);
    }
    // The flight is given a look at the stick after each change. Without one in between, the press
    // would be undone before it was seen.
    void press() {
        stick_.setButton(0, true);
        flight_->resolveJoystick();
        stick_.setButton(0, false);
        flight_->resolveJoystick();
    }
    // The test's window never has the keyboard's focus, without which SDL
    // drops joystick input.
    struct BackgroundInput {
        BackgroundInput() { SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1"); }
        ~BackgroundInput() { SDL_ResetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS); }
    } background_;
    // Members are built from top to bottom, so the hint is set before the subsystem starts and the
    // subsystem is up before the stick is made. They are destroyed in reverse, so keep this order.
    vttest::JoystickSubsystem sdl_;
    vttest::VirtualJoystick stick_{"VT Release Stick", 1, 1, 0};
    vttest::TempDir dir_;
};

// The stick's release button lets go as the release key does, with the
// release sound, but never starts a tow.
TEST_F(StickRelease, LetsGoOfCableAndRope) {

    ASSERT_TRUE(flight_->initWinchLaunch(0.0, 800.0));
    flight_->winch_launch_->start();
    press();
    EXPECT_FALSE(glider_->winch_hook_->attached_);
    EXPECT_EQ(sound().releases, 1);
    flight_->winch_launch_.reset();

    ASSERT_TRUE(flight_->initAerotow("pawnee", 0.0));
    press();
    // Here the button differs from the key, whose first press on a waiting tug would have started
    // it.
    EXPECT_FALSE(towPilot().active_);
    EXPECT_FALSE(glider_->tow_hook_->attached_);
    EXPECT_FALSE(flight_->tug_aircraft_->tow_hook_->attached_);
    EXPECT_EQ(sound().releases, 2);
}

TEST_F(LaunchKeys, TowSpeedAndHeadingSteerTheTugOnTheRope) {
    LogCapture log;
    EXPECT_TRUE(press(101104)) << "taken, nothing to steer";
    // Unlike the speed key above, which is used up even with nothing to steer.
    EXPECT_FALSE(press(101100)) << "turning falls through without a tug on the rope";
    ASSERT_TRUE(flight_->initAerotow("pawnee", 0.0));
    VskTowPilot& pilot = towPilot();
    double const speed = pilot.best_climb_speed_;
    EXPECT_TRUE(press(101104));
    // One press adds 5 km/h, which is 5/3.6 or about 1.39 m/s.
    EXPECT_NEAR(pilot.best_climb_speed_, speed + 5.0 / 3.6, 1e-5);
    char expected[64];
    // Built from the pilot's value after the press, so the notice must show the new speed in km/h.
    std::snprintf(expected, sizeof expected, "Increasing towing speed to %.1f km/h", pilot.best_climb_speed_ * 3.6);
    EXPECT_EQ(flight_->notices().back().text, expected);
    EXPECT_TRUE(press(101105));
    EXPECT_TRUE(press(101105));
    // One press up and two down leave the speed one step below where it started.
    EXPECT_NEAR(pilot.best_climb_speed_, speed - 5.0 / 3.6, 1e-5);
    pilot.auto_route_ = false;
    pilot.tow_heading_ = 5.0;
    EXPECT_TRUE(press(101100));
    // A turn of 10 degrees left from 5 gives -5, which has to wrap to 355.
    EXPECT_DOUBLE_EQ(pilot.tow_heading_, 355.0);
    EXPECT_EQ(flight_->notices().back().text, "Towplane turning left heading 355");
    EXPECT_TRUE(press(101102));
    EXPECT_TRUE(press(101102));
    // Right again twice: 355 plus 10 wraps to 5, and another 10 gives 15.
    EXPECT_DOUBLE_EQ(pilot.tow_heading_, 15.0);
    EXPECT_EQ(flight_->notices().back().text, "Towplane turning right heading 15");

    // The winch's speed while it pulls.
    ASSERT_TRUE(flight_->initWinchLaunch(180.0, 800.0));
    // The tug is still on its rope, so both launches could take the speed key. The pulling winch
    // has to come first.
    flight_->winch_launch_->start();
    double const target = flight_->winch_->target_speed_;
    EXPECT_TRUE(press(101105));
    EXPECT_NEAR(flight_->winch_->target_speed_, target - 5.0 / 3.6, 1e-5);
    EXPECT_THAT(flight_->notices().back().text, testing::StartsWith("Decreasing winch towing speed to "));
    EXPECT_NEAR(pilot.best_climb_speed_, speed - 5.0 / 3.6, 1e-5) << "the tug is left alone";
}

}  // namespace
