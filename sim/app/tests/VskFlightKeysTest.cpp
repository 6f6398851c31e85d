// Key presses through the whole dispatch on a flight with a fake player
// aircraft, autopilot and ground: the order of the bindings, keys that go
// on past a command that cannot act, the quit question, unbound keys, and
// what the control and display keys do to the aircraft and the scene.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FakeTerrain.h"
#include "LogCapture.h"
#include "NyxGroup.h"
#include "NyxKeyCodes.h"
#include "VskAircraft.h"
#include "VskAircraftControls.h"
#include "label/VskAircraftLabel.h"
#include "VskApplication.h"
#include "VskAutoPilot.h"
#include "VskDataDir.h"
#include "VskKeyboard.h"
#include "VskSimClock.h"
#include "VskUAVPilot.h"
#include "flight/VskFlightModule.h"
#include "hooks/VskVisualHook.h"
#include "setup/VskFlightRules.h"

namespace {

using F = VskKeyboard::Function;

// Stands in for the application and only counts, so a test can tell from the two counters how the
// quit question was answered, while the flight under test goes on running.
class RecordingApp : public VskApplication {
public:
    void quit() override { ++quits_; }
    void restart() override { ++restarts_; }
    int quits_ = 0, restarts_ = 0;
};

// The model's motions as the aircraft's hook receives them.
class MotionLog : public VskVisualHook {
public:
    // The vector belongs to the test and is held by reference. Two hooks may write to the same
    // one, and then each motion sent to both appears twice.
    explicit MotionLog(std::vector<std::string>& log) : log_(log) {}
    void startGearMotion(bool down) override { log_.push_back(down ? "gear down" : "gear up"); }
    void startCanopyMotion(bool open) override { log_.push_back(open ? "canopy open" : "canopy close"); }
    void startEngineMotion(bool out) override { log_.push_back(out ? "engine out" : "engine in"); }
    std::vector<std::string>& log_;
};

// A flight with one aircraft that serves as both the player's and the current one, so a command
// aimed at either reaches the same object. The ground comes from a fake terrain instead of
// scenery.
class KeyFlight : public VskFlightModule {
public:
    // The body runs after ground_ and aircraft_ have been initialised, although they are declared
    // further down, so it can fill in the aircraft before handing it to the flight.
    explicit KeyFlight(VskApplication* app) : VskFlightModule(app) {
        resizeEvent(1024, 768);
        aircraft_->controls_ = new VskAircraftControls;
        aircraft_->autopilot_ = new VskAutoPilot;
        aircraft_->gear_.gear_height_ = 1.5;
        // At 1000 over ground built with 200, the aircraft starts far above its gear height of
        // 1.5. The gear key therefore acts unless a test lowers the aircraft first.
        aircraft_->alt_ = 1000.0;
        addAircraft(aircraft_);
        player_aircraft_ = aircraft_;
        setCurrentAircraft(aircraft_);
    }
    // Heights asked for through this override come from ground_, which is why the gear test can
    // work out its clearance from the 200 given there.
    TzxGroundQuery const& terrain() const override { return ground_; }

    vttest::FakeTerrain ground_{200.0};
    VskAircraft* aircraft_ = new VskAircraft;  // the flight deletes it
};

// A flight with the shipped bindings, running.
struct KeyRig {
    // A failed read is reported with EXPECT because a fatal ASSERT cannot be used in a
    // constructor. The fixture sets Vsk::data_dir before it builds a rig.
    KeyRig() {
        EXPECT_TRUE(app.keyboard_.readConfig("keyboard.dat"));
        flight.pause(false);
    }
    // Asks the loaded bindings for the code, so the tests follow the shipped file and need no
    // change when a key in it moves.
    int code(F f) { return app.keyboard_.binding(f); }
    void press(F f) { press(code(f)); }
    // Sends the press and then the release, so a command that lasts only while its key is held is
    // over before the caller checks. HeldKeysLastUntilTheirRelease sends the two events itself for
    // that reason.
    void press(int key) {
        flight.keyPressEvent(0, 0, key);
        flight.keyReleaseEvent(0, 0, key);
    }
    // Gives an empty string when there are no notices, so a test can compare with "" to say that
    // nothing was shown.
    std::string lastNotice() const {
        return flight.notices().empty() ? std::string() : flight.notices().back().text;
    }
    VskAircraftControls& c() { return *flight.aircraft_->controls_; }
    // The cast is unchecked and the pointer is followed without a null test, so this must not be
    // called once a case has deleted the autopilot.
    VskAutoPilot& ap() { return *static_cast<VskAutoPilot*>(flight.aircraft_->autopilot_); }

    // Must stay declared before flight, which takes its address. Members are destroyed in reverse,
    // so the flight goes while the application still exists.
    RecordingApp app;
    KeyFlight flight{&app};
};

// Options, server flags, label mode, time scale and data directory are shared by the whole
// process. The fixture saves or resets them around each test so that one test's changes don't
// reach the next.
class VskFlightKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_opts_ = VskApplication::opts_;
        saved_flags_ = Vsk::server_flags;
        saved_labels_ = VskAircraftLabel::labelMode;
        Vsk::time_scale = 1.0;
        Vsk::data_dir = VT_TEST_DATA_DIR;
        // Built last, because the rig's constructor already reads the key file and sets up a
        // flight under the values set above.
        rig_ = std::make_unique<KeyRig>();
    }
    void TearDown() override {
        // The flight is destroyed first, while the settings it ran under are still in place. Only
        // then are the shared values put back.
        rig_.reset();
        VskApplication::opts_ = saved_opts_;
        Vsk::server_flags = saved_flags_;
        VskAircraftLabel::labelMode = saved_labels_;
        Vsk::time_scale = 1.0;
        // The directory is cleared, not restored, unlike the three saved values above.
        Vsk::data_dir.clear();
    }

    VskOptions saved_opts_;
    int saved_flags_ = 0, saved_labels_ = 0;
    std::unique_ptr<KeyRig> rig_;
    KeyRig& r() { return *rig_; }
};

// ---- the dispatch ----

struct DispatchCase {
    char const* what;
    // The order in this list does not decide which command wins. The first case lists mirror
    // before parkbrake, yet parkbrake acts, because the keyboard's own binding order counts.
    std::vector<F> on_key;  // bound to the pressed key
    // May be null when the rig needs no preparation; the loop tests for that.
    std::function<void(KeyRig&)> before;
    std::function<void(KeyRig&)> check;
};

// Binds two commands to one code and looks at which of them acted. The second command is a probe:
// if its effect appears, the first let the key go on; if not, the first used the key up.
TEST_F(VskFlightKeysTest, OneKeyBoundTwiceDoesTheEarlierCommandUnlessItCannotAct) {
    constexpr int key = 5081;  // a code no shipped binding uses
    // In most of these cases auto_pan or parkbrake is the probe, since each leaves a plain flag to
    // read. A true auto_pan_ means the key travelled past the other command.
    DispatchCase const cases[] = {
        {"the earlier of two plain commands", {F::mirror, F::parkbrake}, nullptr,
         [](KeyRig& t) {
             // Only the earlier command may act. If both ran, mirror_ would have changed too.
             EXPECT_TRUE(t.c().parking_brake_);
             EXPECT_FALSE(t.c().mirror_);
         }},
        {"tow turn without a tug goes on", {F::auto_pan, F::towleft}, nullptr,
         [](KeyRig& t) { EXPECT_TRUE(t.flight.auto_pan_); }},
        {"start gate without a gate goes on", {F::auto_pan, F::start_gate}, nullptr,
         [](KeyRig& t) { EXPECT_TRUE(t.flight.auto_pan_); }},
        {"start gate opens a closed gate", {F::auto_pan, F::start_gate},
         [](KeyRig& t) { t.flight.race_start_ = true, t.flight.gate_open_ = false; },
         [](KeyRig& t) {
             EXPECT_TRUE(t.flight.gate_open_);
             EXPECT_FALSE(t.flight.auto_pan_);
             EXPECT_EQ(t.lastNotice(), "Start gate manually opened");
         }},
        {"start gate is no key of a shared flight", {F::auto_pan, F::start_gate},
         [](KeyRig& t) { t.flight.race_start_ = true, t.flight.gate_open_ = false, t.flight.multiplayer_ = true; },
         [](KeyRig& t) {
             // The gate is closed just as in the case before, and only multiplayer_ differs. The
             // key must leave the gate alone and go on to auto pan.
             EXPECT_FALSE(t.flight.gate_open_);
             EXPECT_TRUE(t.flight.auto_pan_);
         }},
        {"a look key turns the view before the auto pan key", {F::auto_pan, F::pan_left}, nullptr,
         [](KeyRig& t) {
             // The negative pan shows that the look key acted, and the unset flag shows that it
             // kept the key.
             EXPECT_FALSE(t.flight.auto_pan_);
             EXPECT_LT(t.flight.cockpit_cam_.pan_hor_, 0.0);
         }},
        {"a task key without task markers still ends the key", {F::auto_pan, F::draw_task}, nullptr,
         [](KeyRig& t) { EXPECT_FALSE(t.flight.auto_pan_); }},
        {"auto heading without autopilot ends the key", {F::auto_heading, F::parkbrake},
         [](KeyRig& t) {
             // The pointer is set to null after the delete, so the flight sees an aircraft without
             // autopilot and not a dangling pointer. The key is still used up: the parking brake
             // stays off.
             delete t.flight.aircraft_->autopilot_;
             t.flight.aircraft_->autopilot_ = nullptr;
         },
         [](KeyRig& t) { EXPECT_FALSE(t.c().parking_brake_); }},
        {"auto heading holds the present heading", {F::auto_heading, F::parkbrake},
         [](KeyRig& t) { t.flight.aircraft_->heading_deg_ = 123.0; },
         [](KeyRig& t) {
             // One press switches on bank hold, roll and rudder together and takes the aircraft's
             // heading of 123 as the target.
             EXPECT_TRUE(t.ap().heading_bank_on_ && t.ap().roll_on_ && t.ap().rudder_on_);
             EXPECT_EQ(t.ap().heading_target_, 123.0);
             EXPECT_EQ(t.lastNotice(), "Auto Heading ON");
             EXPECT_FALSE(t.c().parking_brake_);
         }},
        {"auto rudder refused under the bank hold", {F::auto_rudder},
         [](KeyRig& t) { t.ap().roll_on_ = true; },
         [](KeyRig& t) {
             // The refusal is not silent: the flag stays false and the notice reports the state
             // that remains.
             EXPECT_FALSE(t.flight.auto_rudder_);
             EXPECT_EQ(t.lastNotice(), "Auto Rudder OFF");
         }},
        {"joystick toggle", {F::toggle_joystick, F::parkbrake}, nullptr,
         [](KeyRig& t) {
             // Whether a joystick ends up enabled is not fixed here, so the expected text is
             // chosen from the flag after the press. The test demands only that notice and flag
             // agree.
             EXPECT_EQ(t.lastNotice(), t.flight.joystick_.enabled_ ? "Joystick enabled" : "Joystick disabled");
             EXPECT_FALSE(t.c().parking_brake_);
         }},
    };
    for (DispatchCase const& k : cases) {
        SCOPED_TRACE(k.what);
        // A new rig for each case, so bindings, autopilot and race state changed by one case
        // cannot influence the next. The fixture's own rig is not used here.
        KeyRig t;
        for (F f : k.on_key) t.app.keyboard_.setBinding(f, key);
        // Calling an empty std::function throws, so a case without preparation must be skipped
        // here.
        if (k.before) k.before(t);
        t.press(key);
        k.check(t);
    }
}

// Every command has its own key in the shipped file, so none is shadowed
// by an earlier one in the binding order.
TEST_F(VskFlightKeysTest, ShippedBindingsGiveEveryCommandAKeyOfItsOwn) {
    // Maps each key code to the name of the first command found with it, so that a clash can name
    // both commands.
    std::map<int, std::string> owner;
    for (int i = 0; i < VskKeyboard::num_functions; ++i) {
        auto const f = static_cast<F>(i);
        int const code = r().code(f);
        SCOPED_TRACE(VskKeyboard::functionName(f));
        EXPECT_NE(code, VskKeyboard::unbound_code);
        // emplace leaves an existing entry alone. For a shared code fresh is false and it->second
        // is still the earlier command, which the failure message prints.
        auto const [it, fresh] = owner.emplace(code, VskKeyboard::functionName(f));
        EXPECT_TRUE(fresh) << "shares " << code << " with " << it->second;
    }
}

TEST_F(VskFlightKeysTest, MovieKeyWithoutMovieCaptureGoesOnToTheUnboundLog) {
    constexpr int key = 5081;
    // The command is moved to a code that nothing else uses, so a key it passes on can end only in
    // the log of unbound keys.
    r().app.keyboard_.setBinding(F::record_movie, key);
    {
        LogCapture log;
        r().press(key);
        EXPECT_FALSE(r().flight.movie_recording_);
        auto const lines = log.texts();
        // Exactly one line, although press() sends both a press and a release: the release must
        // not be logged as well.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "Pressed key 5081"), 1);
    }
    VskApplication::opts_.movie_capture = true;
    // The first capture ended with its block, so this one holds only what the second press logs.
    LogCapture log;
    r().press(key);
    EXPECT_TRUE(r().flight.movie_recording_);
    auto const lines = log.texts();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Pressed key 5081"), 0);
}

TEST_F(VskFlightKeysTest, QuitQuestionTakesTheNextKeyOnly) {
    KeyRig& t = r();
    t.press(F::quit);
    // Fatal, because everything below would test ordinary key handling if the question were not
    // open.
    ASSERT_TRUE(t.flight.quit_pending_);
    EXPECT_EQ(t.lastNotice(), "Really quit? [Y/N] or Restart [R]");
    // Any other key answers no, even one bound to a command.
    t.press(F::parkbrake);
    // The key is used up by the answer. The question closes and the parking brake, which this key
    // normally sets, stays off.
    EXPECT_FALSE(t.flight.quit_pending_);
    EXPECT_FALSE(t.c().parking_brake_);
    EXPECT_EQ(t.app.quits_ + t.app.restarts_, 0);
    // The question itself must be withdrawn from the notices, so the whole list is searched and
    // not just the last entry.
    EXPECT_TRUE(std::none_of(t.flight.notices().begin(), t.flight.notices().end(),
                             [](auto const& n) { return n.text.starts_with("Really quit"); }));

    t.press(F::quit);
    t.press('r');
    EXPECT_EQ(t.app.restarts_, 1);
    t.flight.quit_pending_ = false;

    // No restart in a shared flight: r answers no.
    t.flight.multiplayer_ = true;
    t.press(F::quit);
    EXPECT_EQ(t.lastNotice(), "Really quit? [Y/N]");
    t.press('r');
    // Still 1 from the restart above: this r closed the question without restarting.
    EXPECT_EQ(t.app.restarts_, 1);
    EXPECT_FALSE(t.flight.quit_pending_);
    t.press(F::quit);
    t.press('y');
    EXPECT_EQ(t.app.quits_, 1);
}

TEST_F(VskFlightKeysTest, UnboundKeysLoggedWireframeOnlyInDebugMode) {
    // The lower five bits of 'w' (0x77) are 0x17, or 23, so the code is the control offset plus
    // 23.
    int const super_w = Nyx::control_offset + ('w' & 0x1F);
    // The log texts below spell the number out. If the offset ever changed, this stops the test
    // here instead of letting the counts of zero pass for the wrong reason.
    ASSERT_EQ(super_w, 1000023);
    {
        LogCapture log;
        r().press(super_w);
        r().press(20000);  // a modifier alone
        r().press(7777);
        EXPECT_FALSE(r().flight.wireframe_);
        auto const lines = log.texts();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "Pressed key 1000023"), 1);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "Pressed key 7777"), 1);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "Pressed key 20000"), 0);
    }
    VskApplication::opts_.debug_mode = true;
    LogCapture log;
    r().press(super_w);
    EXPECT_TRUE(r().flight.wireframe_);
    auto const lines = log.texts();
    // With debug mode on, the same code toggles the wireframe and is used up, so it no longer
    // reaches the log.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Pressed key 1000023"), 0);
}

TEST_F(VskFlightKeysTest, SpaceResetsTheViewAndTimeScale) {
    KeyFlight& f = r().flight;
    // Centre values other than zero show that the view returns to the configured centre and not
    // simply to 0, 0.
    VskApplication::opts_.cam_ctr_horiz = 10.0;
    VskApplication::opts_.cam_ctr_vert = -5.0;
    f.setTimeScale(4.0);
    f.setSpotView();
    f.curr_cam_->setPanning(90.0, 30.0);
    f.curr_cam_->padlock_ = true;
    // Cleared after the setup calls, so that a true value later can come only from the space key.
    f.view_changed_ = false;
    r().press(F::space);
    EXPECT_EQ(Vsk::time_scale, 1.0);
    EXPECT_FALSE(f.spot_cam_.padlock_);
    EXPECT_TRUE(f.view_changed_);
    EXPECT_EQ(f.spot_cam_.pan_hor_, 10.0);
    EXPECT_EQ(f.spot_cam_.pan_vert_, -5.0);

    // The free camera stops instead of being panned.
    f.setFreeFlightView();
    // Any speed other than zero will do, as the key has to bring it back to zero.
    f.free_flight_cam_.speed_setting_ = 0.5;
    r().press(F::space);
    EXPECT_EQ(f.free_flight_cam_.speed_setting_, 0.0);
}

TEST_F(VskFlightKeysTest, SpaceStartsAWaitingUAVBeforeResettingTheView) {
    KeyFlight& f = r().flight;
    auto* uav = new VskUAVPilot;
    // The old autopilot is deleted before its pointer is replaced, since nothing else would free
    // it.
    delete f.aircraft_->autopilot_;
    f.aircraft_->autopilot_ = uav;
    f.setTimeScale(4.0);
    r().press(F::space);
    EXPECT_TRUE(uav->active_);
    // The first press is spent on starting the pilot, so the raised time scale survives. With the
    // pilot active, the second press goes on to the reset.
    EXPECT_EQ(Vsk::time_scale, 4.0);
    r().press(F::space);
    EXPECT_EQ(Vsk::time_scale, 1.0);
}

// ---- the controls and displays ----

struct ControlCase {
    F key;
    std::function<void(KeyRig&)> before;
    std::function<void(KeyRig&)> check;
};

// Each case puts a control next to or at an end of its travel, or gives it to an autopilot hold,
// presses one key and reads the result.
TEST_F(VskFlightKeysTest, ControlKeysStopAtTheirEnds) {
    using T = KeyRig;
    // The fuel valve's top position is one above its limit: with a limit of 2 it goes from 2 to 3
    // and stays there. Propeller speed 105 less a step of 10 would be 95 and stops at the minimum
    // of 100. MacCready stops at 0 below, but a press at 9.95 gives 10.05, so it is not cut at 10.
    ControlCase const cases[] = {
        {F::inc_fuel_valve, [](T& t) { t.c().fuel_valve_limit_ = 2, t.c().fuel_valve_ = 3; },
         [](T& t) { EXPECT_EQ(t.c().fuel_valve_, 3); }},
        {F::inc_fuel_valve, [](T& t) { t.c().fuel_valve_limit_ = 2, t.c().fuel_valve_ = 2; },
         [](T& t) { EXPECT_EQ(t.c().fuel_valve_, 3); }},
        {F::dec_fuel_valve, [](T& t) { t.c().fuel_valve_ = 0; }, [](T& t) { EXPECT_EQ(t.c().fuel_valve_, 0); }},
        {F::inc_magnetos, [](T& t) { t.c().magnetos_ = 3; }, [](T& t) { EXPECT_EQ(t.c().magnetos_, 3); }},
        {F::inc_magnetos, [](T& t) { t.c().magnetos_ = 1; }, [](T& t) { EXPECT_EQ(t.c().magnetos_, 2); }},
        {F::dec_magnetos, [](T& t) { t.c().magnetos_ = 0; }, [](T& t) { EXPECT_EQ(t.c().magnetos_, 0); }},
        {F::inc_mcready, [](T& t) { t.c().maccready_ = 9.95f; },
         [](T& t) { EXPECT_FLOAT_EQ(t.c().maccready_, 10.05f); }},
        {F::dec_mcready, [](T& t) { t.c().maccready_ = 0.05f; }, [](T& t) { EXPECT_EQ(t.c().maccready_, 0.0f); }},
        {F::prop_brake, [](T& t) { t.c().prop_brake_ = 0.5; }, [](T& t) { EXPECT_EQ(t.c().prop_brake_, 0.0); }},
        {F::prop_brake, [](T& t) { t.c().prop_brake_ = 0.0; }, [](T& t) { EXPECT_EQ(t.c().prop_brake_, 1.0); }},
        {F::inc_vario_vol, [](T& t) { t.c().vario_volume_ = 0.95f; },
         [](T& t) {
             // The value is cut to 1 before the notice is made, so the text shows the volume in
             // force and not the sum.
             EXPECT_EQ(t.c().vario_volume_, 1.0f);
             EXPECT_EQ(t.lastNotice(), "Vario volume: 1.0");
         }},
        {F::dec_vario_vol, [](T& t) { t.c().vario_volume_ = 0.05f; },
         [](T& t) {
             EXPECT_EQ(t.c().vario_volume_, 0.0f);
             EXPECT_EQ(t.lastNotice(), "Vario volume: 0.0");
         }},
        {F::inc_throttle, [](T& t) { t.c().throttle_ = 0.95, t.c().throttle_step_ = 0.1; },
         [](T& t) { EXPECT_EQ(t.c().throttle_, 1.0); }},
        {F::dec_prop_speed,
         [](T& t) { t.c().prop_rpm_min_ = 100, t.c().prop_rpm_ = 105, t.c().prop_rpm_step_ = 10; },
         [](T& t) { EXPECT_EQ(t.c().prop_rpm_, 100.0); }},
        {F::left_rudder, [](T& t) { t.c().pedals_ = -0.95, t.c().pedals_step_ = 0.1; },
         [](T& t) { EXPECT_EQ(t.c().pedals_, -1.0); }},
        {F::trim_up, [](T& t) { t.c().elevator_trim_ = 0.95, t.c().elevator_trim_step_ = 0.1; },
         [](T& t) { EXPECT_EQ(t.c().elevator_trim_, 1.0); }},
        // The stick moves by its step whatever the trim, within its travel.
        {F::elevator_up, [](T& t) { t.c().elevator_ = 0.4, t.c().elevator_trim_ = 0.5, t.c().elevator_step_ = 0.1; },
         [](T& t) { EXPECT_DOUBLE_EQ(t.c().elevator_, 0.5); }},
        {F::elevator_up,
         [](T& t) { t.c().elevator_ = 0.95, t.c().elevator_trim_ = -0.5, t.c().elevator_step_ = 0.1; },
         [](T& t) { EXPECT_EQ(t.c().elevator_, 1.0); }},
        {F::elevator_down,
         [](T& t) { t.c().elevator_ = -0.4, t.c().elevator_trim_ = -0.5, t.c().elevator_step_ = 0.1; },
         [](T& t) { EXPECT_DOUBLE_EQ(t.c().elevator_, -0.5); }},
        {F::elevator_down,
         [](T& t) { t.c().elevator_ = -0.95, t.c().elevator_trim_ = 0.5, t.c().elevator_step_ = 0.1; },
         [](T& t) { EXPECT_EQ(t.c().elevator_, -1.0); }},
        // Left to the speed and bank holds.
        {F::elevator_up, [](T& t) { t.ap().speed_pitch_on_ = true, t.c().elevator_step_ = 0.1; },
         [](T& t) { EXPECT_EQ(t.c().elevator_, 0.0); }},
        {F::right_aileron, [](T& t) { t.ap().roll_on_ = true, t.c().ailerons_step_ = 0.1; },
         [](T& t) { EXPECT_EQ(t.c().ailerons_, 0.0); }},
        // Coupled wheel brake: (0.9 - 0.8) x 5.
        {F::extend_airbrakes,
         [](T& t) { t.c().wheelbrakes_on_airbrakes_ = true, t.c().airbrakes_ = 0.8, t.c().airbrakes_step_ = 0.1; },
         [](T& t) { EXPECT_NEAR(t.c().wheel_brake_, 0.5, 1e-9); }},
        {F::wheelbrakes, [](T& t) { t.c().parking_brake_ = true; },
         [](T& t) { EXPECT_FALSE(t.c().parking_brake_); }},
    };
    for (ControlCase const& k : cases) {
        SCOPED_TRACE(VskKeyboard::functionName(k.key));
        KeyRig t;
        if (k.before) k.before(t);
        t.press(k.key);
        // Runs after the key's release, so it sees only what outlasts the press.
        k.check(t);
    }
}

TEST_F(VskFlightKeysTest, HeldKeysLastUntilTheirRelease) {
    KeyRig& t = r();
    // Pressed without a release, and a second key on top, to show that each held command ends with
    // its own key.
    t.flight.keyPressEvent(0, 0, t.code(F::wheelbrakes));
    t.flight.keyPressEvent(0, 0, t.code(F::engine_start));
    EXPECT_EQ(t.c().wheel_brake_, 1.0);
    EXPECT_TRUE(t.c().starter_);
    t.flight.keyReleaseEvent(0, 0, t.code(F::engine_start));
    EXPECT_FALSE(t.c().starter_);
    // Letting go of the starter must not end the wheel brake, whose key is still down.
    EXPECT_EQ(t.c().wheel_brake_, 1.0);
    t.flight.keyReleaseEvent(0, 0, t.code(F::wheelbrakes));
    EXPECT_EQ(t.c().wheel_brake_, 0.0);
}

TEST_F(VskFlightKeysTest, GearCanopyAndEngineMoveTheModels) {
    KeyRig& t = r();
    VskAircraft& a = *t.flight.aircraft_;
    std::vector<std::string> log;
    // The inside and outside models share one log, so a motion that reaches both appears as two
    // equal entries.
    a.int_visual_ = new MotionLog(log);
    a.ext_visual_ = new MotionLog(log);
    t.c().gear_down_ = true;
    a.v_abs_ = 30.0;

    t.press(F::gear);
    EXPECT_FALSE(t.c().gear_down_);
    t.press(F::canopy);  // at flying speed it stays shut
    EXPECT_FALSE(t.c().canopy_open_);
    t.press(F::eng_retract);
    EXPECT_TRUE(t.c().engine_extended_);
    // Within the gear's reach of the ground neither way moves it.
    a.alt_ = 201.0;
    // At 201 the aircraft is 1 above the ground, less than the gear height of 1.5, so the lever
    // must not move.
    t.press(F::gear);
    EXPECT_FALSE(t.c().gear_down_);
    // Lowered by hand, because the key cannot do it here, so the other direction can be tried as
    // well.
    t.c().gear_down_ = true;
    t.press(F::gear);
    EXPECT_TRUE(t.c().gear_down_);
    a.v_abs_ = 4.9;
    t.press(F::canopy);
    EXPECT_TRUE(t.c().canopy_open_);
    // Three motions on two models make six entries. The refused canopy press and the two refused
    // gear presses must leave none.
    EXPECT_EQ(log, (std::vector<std::string>{"gear up", "gear up", "engine out", "engine out", "canopy open",
                                             "canopy open"}));
}

TEST_F(VskFlightKeysTest, DisplayTogglesAndServerRestrictions) {
    KeyRig& t = r();
    KeyFlight& f = t.flight;
    f.label_group_ = new NyxGroup(nullptr);
    // Hidden to match label mode 0, so that the first press starts from a consistent state.
    f.label_group_->hidden_ = true;
    f.track_group_ = new NyxGroup(nullptr);
    f.track_group_->hidden_ = true;
    VskAircraftLabel::labelMode = 0;

    // Labels: a message where the group shows or hides, none from 1 to 2.
    struct Step {
        int mode;
        char const* notice;
    };
    // Three presses go through the modes 1, 2 and back to 0. The group is hidden only in mode 0.
    for (Step const s : {Step{1, "Aircraft labels: ON"}, Step{2, ""}, Step{0, "Aircraft labels: OFF"}}) {
        // Clears the notice of the step before; otherwise the silent step from 1 to 2 would still
        // find "Aircraft labels: ON".
        f.clearNotices(0);
        t.press(F::toggle_labels);
        EXPECT_EQ(VskAircraftLabel::labelMode, s.mode);
        EXPECT_EQ(f.label_group_->hidden_, s.mode == 0);
        EXPECT_EQ(t.lastNotice(), s.notice) << s.mode;
    }

    Vsk::server_flags = 0;
    // The starting value is remembered and not assumed, so the checks ask only whether the key
    // changed it.
    bool const thermals = f.thermals_visible_;
    t.press(F::thermal_cheat);
    EXPECT_EQ(f.thermals_visible_, thermals);
    EXPECT_EQ(t.lastNotice(), "Thermal visuals are not allowed on this server!");
    EXPECT_EQ(f.notices().back().seconds, 2.0);
    t.press(F::track_ribbon);
    EXPECT_TRUE(f.track_group_->hidden_);
    EXPECT_EQ(t.lastNotice(), "Track visuals are not allowed on this server!");

    // Sets the two lowest flag bits, with which both displays are allowed. The test does not
    // separate which bit allows which.
    Vsk::server_flags = 3;
    t.press(F::thermal_cheat);
    EXPECT_NE(f.thermals_visible_, thermals);
    t.press(F::track_ribbon);
    EXPECT_FALSE(f.track_group_->hidden_);
    EXPECT_EQ(t.lastNotice(), "Track ribbons: ON");

    t.press(F::vario_mode);
    EXPECT_TRUE(t.c().stf_mode_);
    EXPECT_EQ(t.lastNotice(), "Vario set to Speed Command mode");

    // Force arrows: shown by their key, hidden again, each time logged;
    // without arrows the key does nothing and goes no further.
    auto forceLines = [](LogCapture& log) {
        // Keeps the lines of the force command and those of unbound keys. The second kind would
        // show that the key had gone on past its command.
        std::vector<std::string> out;
        for (std::string const& l : log.texts())
            if (l.rfind("force visual", 0) == 0 || l.rfind("Pressed key", 0) == 0) out.push_back(l);
        return out;
    };
    f.force_arrows_ = new NyxGroup(nullptr);
    f.force_arrows_->hidden_ = true;
    {
        LogCapture log;
        t.press(F::force_vectors);
        EXPECT_FALSE(f.force_arrows_->hidden_);
        t.press(F::force_vectors);
        EXPECT_TRUE(f.force_arrows_->hidden_);
        // The logged value is hidden_ after the change, so "false" means that the arrows are now
        // shown.
        EXPECT_EQ(forceLines(log), (std::vector<std::string>{"force visual: false", "force visual: true"}));
    }
    f.force_arrows_ = nullptr;
    {
        LogCapture log;
        t.press(F::force_vectors);
        EXPECT_TRUE(forceLines(log).empty());
    }
    // Read first, since the test depends only on the step: one press adds 10.
    float const qfe = f.aircraft_->qfe_elevation_;
    t.press(F::inc_altimeter);
    EXPECT_EQ(f.aircraft_->qfe_elevation_, qfe + 10.0f);
}

}  // namespace
