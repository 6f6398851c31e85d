// The joystick's commands in a flight, read from a virtual SDL stick
// through joystick.dat as a user binds it, applied to a fake flight.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "VirtualJoystick.h"
#include "VskAircraft.h"
#include "VskAircraftControls.h"
#include "VskAutoPilot.h"
#include "VskDataDir.h"
#include "VskJoystick.h"
#include "VskOptions.h"
#include "cameras/VskCamera.h"
#include "flight/VskFlightModule.h"
#include "input/VskJoystickCommands.h"

namespace {

using Log = std::vector<std::string>;

// Push-to-talk whose start and stop only flip the flag that capturing() reports and count the
// call. The counts let a test tell one capture held over several frames from one that is started
// again in each frame.
class FakeTalk : public VskPushToTalk {
public:
    bool capturing() const override { return capturing_; }
    void startCapture() override { capturing_ = true, ++starts_; }
    void stopCapture() override { capturing_ = false, ++stops_; }
    bool capturing_ = false;
    int starts_ = 0;
    int stops_ = 0;
};

// The flight as the joystick sees it: real controls, camera and options,
// the flight's own commands recorded.
class FakeHost : public VskJoystickHost {
public:
    // The camera gets its options first and then starts inside the cockpit, the view in which
    // HeldZoomButtonStepsTheCockpitOnce expects a single step from a held zoom button.
    FakeHost() {
        camera_.setOptions(&options_);
        camera_.setMode(VskCamera::CAM_INSIDE);
    }
    VskAircraftControls* controls() override { return &controls_; }
    // Null unless a test sets with_autopilot_, and pushToTalk() follows with_talk_ in the same
    // way. The member exists either way, so flags set on autopilot_ stay unseen through this call
    // until with_autopilot_ is true.
    VskAutoPilot* autopilot() override { return with_autopilot_ ? &autopilot_ : nullptr; }
    VskCamera& camera() override { return camera_; }
    VskOptions const& options() const override { return options_; }
    bool keyDown(VskKeyboard::Function f) const override {
        // A key counts as held for as long as the test leaves it in keys_down_, over any number of
        // frames; an empty list means that no key is down.
        for (VskKeyboard::Function k : keys_down_)
            if (k == f) return true;
        return false;
    }
    // A fixed 20 ms, as at 50 frames a second, so that nothing in a test depends on how fast it
    // runs.
    double realFrameTime() const override { return 0.02; }
    VskPushToTalk* pushToTalk() override { return with_talk_ ? &talk_ : nullptr; }
    bool autoRudder() const override { return auto_rudder_; }
    void setAutoRudder(bool on) override {
        // Refused while the autopilot holds the roll: the early return leaves the flag and the
        // pedals as they were. Otherwise the pedals are centred, whether it goes on or off. A
        // caller learns the outcome only by asking autoRudder() again.
        if (with_autopilot_ && autopilot_.roll_on_) return;
        controls_.pedals_ = 0.0;
        auto_rudder_ = on;
    }
    bool autoPan() const override { return auto_pan_; }
    void setAutoPan(bool on) override { auto_pan_ = on; }
    void snap(int direction) override { log_.push_back("snap " + std::to_string(direction)); }
    void clearSnapHold() override { log_.push_back("snap hold off"); }
    void viewChanged() override { view_changed_ = true; }
    double timeScale() const override { return time_scale_; }
    void setTimeScale(double scale) override { time_scale_ = scale; }
    void confirm(char const* text) override { log_.push_back(text); }
    void togglePadlock() override { log_.push_back("padlock"); }
    void setGear(bool down) override { log_.push_back(down ? "gear down" : "gear up"); }
    void towRelease() override { log_.push_back("tow release"); }
    void holdHeading(double heading) override {
        // The flag is set besides the log entry, so that the next press of the heading button
        // finds the hold on and releases it. The heading is cut to whole degrees: 270.0 is logged
        // as "hold heading 270".
        autopilot_.heading_bank_on_ = true;
        log_.push_back("hold heading " + std::to_string(int(heading)));
    }
    void releaseHeading() override {
        autopilot_.heading_bank_on_ = false;
        log_.push_back("release heading");
    }
    bool autoBank() const override { return false; }
    void setAutoBank(bool on) override { log_.push_back(on ? "auto bank on" : "auto bank off"); }
    bool autoSpeed() const override { return false; }
    void setAutoSpeed(bool on) override { log_.push_back(on ? "auto speed on" : "auto speed off"); }
    void cycleView() override { log_.push_back("cycle view"); }
    void restart() override { log_.push_back("restart"); }
    double heading() const override { return 270.0; }

    // Declared before camera_ and so destroyed after it, which keeps the address given to the
    // camera in the constructor valid for the camera's whole life.
    VskOptions options_;
    VskAircraftControls controls_;
    VskAutoPilot autopilot_;
    VskCamera camera_;
    FakeTalk talk_;
    std::vector<VskKeyboard::Function> keys_down_;
    Log log_;
    bool with_autopilot_ = false;
    bool with_talk_ = false;
    bool auto_rudder_ = false;
    bool auto_pan_ = false;
    bool view_changed_ = false;
    double time_scale_ = 1.0;
};

// One stick: axes 0-7 bound to the functions below, buttons by index.
constexpr char const* bindings =
    "device {\n"
    "  name = VT Command Stick\n"
    "  axis {\n func = elevator\n id = 0\n }\n"
    "  axis {\n func = ailerons\n id = 1\n }\n"
    "  axis {\n func = rudder\n id = 2\n }\n"
    "  axis {\n func = throttle\n id = 3\n }\n"
    "  axis {\n func = airbrakes\n id = 4\n }\n"
    "  axis {\n func = flaps\n id = 5\n }\n"
    "  axis {\n func = trim\n id = 6\n }\n"
    "  button {\n func = reset_view\n id = 0\n }\n"
    "  button {\n func = zoom_in\n id = 1\n repeat = true\n }\n"
    "  button {\n func = wheelbrakes\n id = 2\n repeat = true\n }\n"
    "  button {\n func = prop_brake\n id = 3\n repeat = true\n }\n"
    "  button {\n func = mast_extend\n id = 4\n repeat = true\n }\n"
    "  button {\n func = speak\n id = 5\n repeat = true\n }\n"
    "  button {\n func = auto_rudder\n id = 6\n }\n"
    "  button {\n func = auto_heading\n id = 7\n }\n"
    "  button {\n func = gear\n id = 8\n }\n"
    "  button {\n func = vario_mode\n id = 9\n }\n"
    "  button {\n func = restart_situation\n id = 10\n }\n"
    "  button {\n func = tow_release\n id = 11\n }\n"
    "}\n";

// The values are the axis ids in the bindings above, so the order must match them: throttle is 3
// in both. An entry added in the middle would shift all that follow.
enum AxisId { elevator, ailerons, rudder, throttle, airbrakes, flaps, trim };
// Button ids in the order of the bindings, from reset_view at 0 to tow_release at 11, which takes
// up the twelve buttons the virtual stick is made with.
enum ButtonId { reset_view, zoom_in, wheelbrakes, prop_brake, mast_extend, speak, auto_rudder, auto_heading, gear,
                vario_mode, restart, tow_release };

// Joins the virtual stick, the joystick reader and the fake host. A test moves stick_, calls
// frame() and then looks at what changed in host_.
class VskJoystickCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sdl_.ok()) << SDL_GetError();
        saved_data_dir_ = Vsk::data_dir;
        // The data directory is switched before readConfig(), so that the bindings come from the
        // temporary joystick.dat and not from a user's own. TearDown() puts the saved directory
        // back for the tests that follow.
        Vsk::data_dir = dir_.path();
        dir_.write("joystick.dat", bindings);
        ASSERT_TRUE(js_.initialize());
        ASSERT_GE(vttest::findJoystick(js_.joysticks(), "VT Command Stick"), 0);
        ASSERT_TRUE(js_.readConfig());
        ASSERT_TRUE(js_.enabled_);
        // Zero is the middle of an axis: elevator, ailerons, rudder and trim start neutral, while
        // the one-sided throttle, airbrakes and flaps start at about half their travel.
        for (int a = 0; a < 8; ++a) stick_.setAxis(a, 0);
    }
    void TearDown() override { Vsk::data_dir = saved_data_dir_; }

    // A one-sided axis at u of its travel from the low end.
    void travel(int axis, double u) {
        // Spreads u over the 16-bit range: 0 gives -32768, 1 gives 32767, and 0.5 gives -0.5,
        // which rounds to -1. Outside 0 to 1 the result would no longer fit an Sint16.
        stick_.setAxis(axis, static_cast<Sint16>(std::lround(-32768.0 + u * 65535.0)));
    }
    // Changes to the stick reach the host only here, so a test needs one call after a press and
    // another after the release before a second press can count as new.
    void frame() { Vsk::resolveJoystick(js_, host_); }

    // Members are built in this order and destroyed in reverse: SDL's joystick subsystem is up
    // before the virtual stick is attached and stays up until the stick and its reader are gone.
    vttest::JoystickSubsystem sdl_;
    vttest::TempDir dir_;
    std::string saved_data_dir_;
    vttest::VirtualJoystick stick_{"VT Command Stick", 8, 12, 1};
    VskJoystick js_;
    FakeHost host_;
};

TEST_F(VskJoystickCommandsTest, OneSidedAxesHaveDeadEnds) {
    struct Case {
        double travel;
        double throttle;
    };
    // The outer tenth at each end is dead and the rest is stretched to the full range, (travel -
    // 0.1) / 0.8, so 0.1 already gives 0 and 0.9 already gives 1. The tolerance covers the
    // rounding to 16 bits.
    for (Case const c : {Case{0.05, 0.0}, Case{0.1, 0.0}, Case{0.5, 0.5}, Case{0.9, 1.0}, Case{0.95, 1.0}}) {
        travel(throttle, c.travel);
        frame();
        EXPECT_NEAR(host_.controls_.throttle_, c.throttle, 1e-3) << c.travel;
    }
}

TEST_F(VskJoystickCommandsTest, AirbrakeAxisIsReversedAndBrakesTheWheelWhenCoupled) {
    // Read reversed and turned back: the value read is near 0 at the far
    // end of the travel, where the lever is fully out.
    struct Case {
        double travel;
        double airbrakes;
    };
    for (Case const c : {Case{1.0, 1.0}, Case{0.95, 1.0}, Case{0.5, 0.5}, Case{0.1, 0.0}, Case{0.0, 0.0}}) {
        travel(airbrakes, c.travel);
        frame();
        EXPECT_NEAR(host_.controls_.airbrakes_, c.airbrakes, 1e-3) << c.travel;
        EXPECT_DOUBLE_EQ(host_.controls_.wheel_brake_, 0.0) << "not coupled";
    }
    host_.controls_.wheelbrakes_on_airbrakes_ = true;
    // Read reversed, 0.82 is 0.18; the dead band makes that (0.18 - 0.1) / 0.8 = 0.1, and turned
    // back it is 0.9. With the coupling on, that much airbrake gives half the wheel brake.
    travel(airbrakes, 0.82);  // airbrakes 0.9
    frame();
    EXPECT_NEAR(host_.controls_.airbrakes_, 0.9, 1e-3);
    EXPECT_NEAR(host_.controls_.wheel_brake_, 0.5, 1e-2);
    // The held wheel-brake function leaves a coupled brake alone.
    travel(airbrakes, 0.5);
    frame();
    // With the lever back at half, the coupling asks for no wheel brake and writes that zero, so
    // the 0.5 of the frame before does not linger.
    EXPECT_DOUBLE_EQ(host_.controls_.wheel_brake_, 0.0);
}

TEST_F(VskJoystickCommandsTest, HoldsIgnoreTheirAxes) {
    stick_.setAxis(elevator, 16384);
    stick_.setAxis(ailerons, -16384);
    stick_.setAxis(rudder, 32767);
    // Without this the host would hand out no autopilot, and the two holds set next would not be
    // seen.
    host_.with_autopilot_ = true;
    host_.autopilot_.speed_pitch_on_ = true;
    host_.autopilot_.roll_on_ = true;
    host_.auto_rudder_ = true;
    // 0.25 is a value none of the three axes would produce; they stand at 0.5, -0.5 and 1.0, so a
    // control that followed its axis would show.
    host_.controls_.elevator_ = host_.controls_.ailerons_ = host_.controls_.pedals_ = 0.25;
    frame();
    EXPECT_DOUBLE_EQ(host_.controls_.elevator_, 0.25);
    EXPECT_DOUBLE_EQ(host_.controls_.ailerons_, 0.25);
    EXPECT_DOUBLE_EQ(host_.controls_.pedals_, 0.25);

    host_.autopilot_.speed_pitch_on_ = false;
    host_.autopilot_.roll_on_ = false;
    host_.auto_rudder_ = false;
    // The axes have not moved since the first frame. Their positions apply as soon as the holds
    // are off, without waiting for the stick to be touched.
    frame();
    EXPECT_NEAR(host_.controls_.elevator_, 0.5, 1e-3);
    EXPECT_NEAR(host_.controls_.ailerons_, -0.5, 1e-3);
    EXPECT_NEAR(host_.controls_.pedals_, 1.0, 1e-3);
}

TEST_F(VskJoystickCommandsTest, FlapsAndTrimAxes) {
    // With the dead band of the throttle, 0.25 would come out as (0.25 - 0.1) / 0.8 = 0.1875; the
    // flaps keep 0.25.
    travel(flaps, 0.25);  // read reversed and turned back, no dead band
    stick_.setAxis(trim, -16384);
    frame();
    EXPECT_NEAR(host_.controls_.flaps_, 0.25, 1e-3);
    EXPECT_NEAR(host_.controls_.elevator_trim_, -0.5, 1e-3);
}

TEST_F(VskJoystickCommandsTest, ResetViewRestoresPansAndFieldOfView) {
    host_.options_.cam_ctr_horiz = 10.0;
    host_.options_.cam_ctr_vert = -5.0;
    host_.options_.fov_angle = 55.0;
    host_.camera_.setPanning(60.0, 30.0);
    host_.camera_.fov_ = 20.0;
    host_.camera_.padlock_ = true;
    host_.time_scale_ = 4.0;
    stick_.setButton(reset_view, true);
    frame();
    EXPECT_DOUBLE_EQ(host_.camera_.pan_hor_, 10.0);
    EXPECT_DOUBLE_EQ(host_.camera_.pan_vert_, -5.0);
    EXPECT_DOUBLE_EQ(host_.camera_.fov_, 55.0);
    EXPECT_FALSE(host_.camera_.padlock_);
    EXPECT_TRUE(host_.view_changed_);
    EXPECT_DOUBLE_EQ(host_.time_scale_, 1.0);
    // The log holds nothing else: the padlock is cleared on the camera itself and not through
    // togglePadlock(), and the return to normal time is not confirmed to the pilot.
    EXPECT_EQ(host_.log_, (Log{"snap hold off"}));
}

TEST_F(VskJoystickCommandsTest, HeldZoomButtonStepsTheCockpitOnce) {
    double const fov = host_.camera_.fov_;
    double const step = host_.camera_.fov_step_;
    stick_.setButton(zoom_in, true);
    // The binding says repeat = true, so the function is reported in each of the five frames, yet
    // the field of view may shrink by one step only.
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_DOUBLE_EQ(host_.camera_.fov_, fov - step);
    stick_.setButton(zoom_in, false);
    // The frame with the button up ends the first press. Without it the second press would look
    // like the same hold and add no step.
    frame();
    stick_.setButton(zoom_in, true);
    frame();
    frame();
    EXPECT_DOUBLE_EQ(host_.camera_.fov_, fov - 2 * step);
}

TEST_F(VskJoystickCommandsTest, HeldFunctionsLastWhileTheirButtonOrKeyIsDown) {
    VskAircraftControls& c = host_.controls_;
    // Set beforehand to show that holding the wheel brakes also releases the parking brake.
    c.parking_brake_ = true;
    stick_.setButton(wheelbrakes, true);
    stick_.setButton(prop_brake, true);
    stick_.setButton(mast_extend, true);
    frame();
    frame();
    EXPECT_DOUBLE_EQ(c.wheel_brake_, 1.0);
    EXPECT_FALSE(c.parking_brake_);
    EXPECT_DOUBLE_EQ(c.prop_brake_, 1.0);
    EXPECT_TRUE(c.engine_extend_);

    stick_.setButton(wheelbrakes, false);
    stick_.setButton(prop_brake, false);
    stick_.setButton(mast_extend, false);
    frame();
    EXPECT_DOUBLE_EQ(c.wheel_brake_, 0.0);
    EXPECT_DOUBLE_EQ(c.prop_brake_, 0.0);
    EXPECT_FALSE(c.engine_extend_);

    // What the keyboard set stays only while its key is held.
    c.prop_brake_ = 1.0;
    c.engine_extend_ = true;
    c.starter_ = true;
    // The propeller brake and the starter have their keys down, but the mast has none. In the next
    // frame the first two stay as the keyboard set them and engine_extend_ falls back to false.
    host_.keys_down_ = {VskKeyboard::Function::prop_brake, VskKeyboard::Function::engine_start};
    frame();
    EXPECT_DOUBLE_EQ(c.prop_brake_, 1.0);
    EXPECT_TRUE(c.starter_);
    EXPECT_FALSE(c.engine_extend_);
    host_.keys_down_.clear();
    frame();
    EXPECT_DOUBLE_EQ(c.prop_brake_, 0.0);
    EXPECT_FALSE(c.starter_);
}

TEST_F(VskJoystickCommandsTest, SpeakButtonCapturesWhileHeld) {
    host_.with_talk_ = true;
    stick_.setButton(speak, true);
    frame();
    frame();
    EXPECT_EQ(host_.talk_.starts_, 1);
    stick_.setButton(speak, false);
    host_.keys_down_ = {VskKeyboard::Function::speak_key};
    // The button goes up and the key goes down before the same frame, so there is no frame in
    // which neither is held, and the capture runs on without a stop.
    frame();
    EXPECT_TRUE(host_.talk_.capturing_) << "the speak key still holds it";
    host_.keys_down_.clear();
    frame();
    EXPECT_FALSE(host_.talk_.capturing_);
    EXPECT_EQ(host_.talk_.stops_, 1);
}

TEST_F(VskJoystickCommandsTest, ButtonsActOncePerPress) {
    host_.with_autopilot_ = true;
    host_.controls_.pedals_ = 0.3;
    for (int b : {auto_rudder, auto_heading, gear, vario_mode, restart, tow_release}) stick_.setButton(b, true);
    frame();
    frame();  // held, not repeated
    EXPECT_TRUE(host_.auto_rudder_);
    EXPECT_DOUBLE_EQ(host_.controls_.pedals_, 0.0);
    EXPECT_TRUE(host_.controls_.stf_mode_);
    // The entries follow a fixed order of functions, not the button ids: the gear, button 8, comes
    // before auto rudder, button 6. Each appears once although the buttons were held for two
    // frames.
    EXPECT_EQ(host_.log_, (Log{"gear up", "tow release", "Auto Rudder ON", "hold heading 270", "Auto Heading ON",
                               "restart", "Vario set to Speed Command mode"}));

    // Pressed again: the heading hold goes off; auto rudder, refused while
    // the bank is held, says so.
    for (int b : {auto_rudder, auto_heading, gear, vario_mode, restart, tow_release}) stick_.setButton(b, false);
    frame();
    host_.log_.clear();
    host_.autopilot_.roll_on_ = true;
    stick_.setButton(auto_rudder, true);
    stick_.setButton(auto_heading, true);
    frame();
    EXPECT_TRUE(host_.auto_rudder_);
    // The press asks for auto rudder off, the host refuses because of the roll hold, and the
    // message reports the state read back, which is still on. The heading hold is not affected by
    // the roll hold and goes off.
    EXPECT_EQ(host_.log_, (Log{"Auto Rudder ON", "release heading", "Auto Heading OFF"}));

    // Without an autopilot the heading button does nothing, the rudder
    // button confirms nothing.
    host_.with_autopilot_ = false;
    host_.log_.clear();
    stick_.setButton(auto_rudder, false);
    stick_.setButton(auto_heading, false);
    frame();
    stick_.setButton(auto_rudder, true);
    stick_.setButton(auto_heading, true);
    frame();
    // roll_on_ is still set, but without an autopilot it no longer counts, so this press does turn
    // auto rudder off, only without a message.
    EXPECT_FALSE(host_.auto_rudder_);
    EXPECT_TRUE(host_.log_.empty());
}

TEST_F(VskJoystickCommandsTest, FlightReadsItsJoystickOnceAFrame) {
    VskFlightModule flight(nullptr);
    flight.initJoystick();
    EXPECT_TRUE(flight.joystick_.enabled_);
    EXPECT_FALSE(flight.auto_rudder_) << "the stick has a rudder axis";
    auto* aircraft = new VskAircraft;  // the flight deletes it
    aircraft->controls_ = new VskAircraftControls;
    flight.addAircraft(aircraft);
    // The joystick acts on the player's aircraft, so adding it to the flight is not enough; its
    // controls must be in place before resolveJoystick().
    flight.player_aircraft_ = aircraft;
    travel(throttle, 0.5);
    stick_.setAxis(rudder, -32768);
    flight.resolveJoystick();
    EXPECT_NEAR(aircraft->controls_->throttle_, 0.5, 1e-3);
    EXPECT_NEAR(aircraft->controls_->pedals_, -1.0, 1e-3);

    // Bindings without a rudder axis: the rudder follows the aileron.
    dir_.write("joystick.dat", "device {\n name = VT Command Stick\n axis {\n func = throttle\n id = 3\n }\n}\n");
    // A second module is needed to see the new bindings, as the first has already read the old
    // ones. Only the throttle is bound here, so auto rudder comes on by itself.
    VskFlightModule pedalless(nullptr);
    pedalless.initJoystick();
    EXPECT_TRUE(pedalless.joystick_.enabled_);
    EXPECT_TRUE(pedalless.auto_rudder_);
}

TEST(VskJoystickTravel, DeadBands) {
    struct Case {
        double v, p;
    };
    // Values outside 0 to 1 are clamped, so -1 gives 0 and 2 gives 1. In between, 0.3 gives (0.3 -
    // 0.1) / 0.8 = 0.25.
    for (Case const c : {Case{-1.0, 0.0}, Case{0.0, 0.0}, Case{0.1, 0.0}, Case{0.3, 0.25}, Case{0.5, 0.5},
                         Case{0.9, 1.0}, Case{2.0, 1.0}})
        EXPECT_DOUBLE_EQ(Vsk::joystickTravel(c.v), c.p) << c.v;
}

}  // namespace
