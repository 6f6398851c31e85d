// Pointer events and key releases in a flight: the widget windows first
// (the front one, y measured from the bottom edge), then the pointer look,
// the wheel zoom, and what a key release lets go of.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KbxRef.h"
#include "VskAircraft.h"
#include "VskAircraftControls.h"
#include "VskApplication.h"
#include "base/VskInstrument.h"
#include "controls/VskPushButton.h"
#include "flight/VskFlightModule.h"
#include "input/VskJoystickCommands.h"
#include "input/VskPointerLook.h"
#include "widgets/VskWindow.h"

namespace {

// A button as large as its window, centred in it, so that any press the window takes ends up in
// the log. The log is held by plain pointer and must outlive the window, which is why the tests
// declare it first.
class Recorder : public VskPushButton {
public:
    Recorder(VskWindow* w, std::string name, std::vector<std::string>* log)
        : VskPushButton(w, 0.5f * w->width_, 0.5f * w->height_, w->width_, w->height_, nullptr, false),
          name_(std::move(name)),
          log_(log) {}
    // Positions are cut to whole numbers, and they are positions in the flight's window, not
    // offsets inside the widget window.
    void clicked(float x, float y, int) override { log_->push_back(name_ + " " + std::to_string(int(x)) + "," + std::to_string(int(y))); }
    void released(float, float, int) override { log_->push_back(name_ + " up"); }
    std::string name_;
    std::vector<std::string>* log_;
};

TEST(VskFlightPointer, FrontWindowFirstWithYFromTheBottom) {
    VskFlightModule flight(nullptr);
    flight.resizeEvent(1024, 768);
    std::vector<std::string> log;
    // The first two numbers are the window's centre. Front covers x 200 to 400 and y 550 to 650,
    // back x 250 to 450 and y 570 to 670. So 340,610 lies in both, and 440,660 in the back one
    // alone.
    KbxRef<VskWindow> front = new VskWindow(300, 600, 200, 100, "Front", 2);
    KbxRef<VskWindow> back = new VskWindow(350, 620, 200, 100, "Back", 2);
    new Recorder(front.get(), "front", &log);
    new Recorder(back.get(), "back", &log);
    front->show();
    back->show();
    flight.windows_.add(front.get());
    flight.windows_.add(back.get());

    // Events count y from the top: 768 - 610 = 158 must reach the window as 610.
    flight.mouseMoveEvent(340, 768 - 610);
    flight.mouseClickEvent(340, 768 - 610, 1);
    flight.mouseReleaseEvent(340, 768 - 610, 1);
    flight.mouseMoveEvent(440, 768 - 660);  // the back window alone
    flight.mouseClickEvent(440, 768 - 660, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"front 340,610", "front up", "back 440,660"}));

    // A new height moves the same window position.
    log.clear();
    // Now 700 - 610 = 90 from the top gives the same 610. The front window takes the press again,
    // so the click on the back one has not raised it.
    flight.resizeEvent(1024, 700);
    flight.mouseMoveEvent(340, 700 - 610);
    flight.mouseClickEvent(340, 700 - 610, 1);
    EXPECT_EQ(log, (std::vector<std::string>{"front 340,610"}));
}

TEST(VskPointerLook, DragAngles) {
    struct Case {
        int x, y;
        Vsk::LookAngles press;
        int width, height;
        double yaw, pitch;
    };
    // The press is at 0,250 throughout. The width is worth 180 degrees of yaw and the height 90 of
    // pitch, added to the angles at the press. Second case: 500 / 1000 * 180 = 90, plus 100 is
    // 190, which wraps to -170. Fourth: 250 / 500 * 90 = 45. Yaw wraps, pitch is clamped to 90
    // either way, and an empty window size returns the press angles unchanged.
    Case const cases[] = {
        {1000, 250, {0, 0}, 1000, 500, 180, 0},       // the whole width: half a turn
        {500, 250, {100, 10}, 1000, 500, -170, 10},   // 190 wraps
        {-500, 250, {-100, 0}, 1000, 500, 170, 0},    // -190 wraps
        {0, 0, {0, 0}, 1000, 500, 0, 45},             // up half the height
        {0, -5000, {0, 30}, 1000, 500, 0, 90},        // held at straight up
        {0, 5000, {0, -30}, 1000, 500, 0, -90},       // and straight down
        {700, 400, {12, 34}, 0, 500, 12, 34},         // no window yet
    };
    for (Case const& c : cases) {
        Vsk::LookAngles const look = Vsk::pointerLook(c.x, c.y, 0, 250, c.press, c.width, c.height);
        EXPECT_DOUBLE_EQ(look.yaw, c.yaw) << c.x << "," << c.y;
        EXPECT_DOUBLE_EQ(look.pitch, c.pitch) << c.x << "," << c.y;
    }
}

TEST(VskFlightPointer, SecondaryDragTurnsTheView) {
    VskFlightModule flight(nullptr);
    flight.resizeEvent(1000, 500);
    // The camera is chosen and panned before the press, because the press takes its angles as the
    // start of the drag.
    flight.curr_cam_ = &flight.spot_cam_;
    flight.spot_cam_.setPanning(100.0, 0.0);
    flight.mouseClickEvent(0, 250, 4);
    // Cleared after the press, so that only the drag can set it again.
    flight.view_changed_ = false;
    flight.mouseDragEvent(250, 250);
    EXPECT_DOUBLE_EQ(flight.spot_cam_.pan_hor_, 145.0);
    EXPECT_TRUE(flight.view_changed_);
    // Angles are measured from the press, not from the last drag event: 100 + 500 / 1000 * 180 =
    // 190, which wraps to -170. Adding to the 145 reached before would give another result.
    flight.mouseDragEvent(500, -100000);
    EXPECT_DOUBLE_EQ(flight.spot_cam_.pan_hor_, -170.0);
    EXPECT_DOUBLE_EQ(flight.spot_cam_.pan_vert_, 90.0);
    flight.mouseReleaseEvent(500, 250, 4);
    // Over: a drag no longer turns it.
    flight.mouseDragEvent(0, 250);
    EXPECT_DOUBLE_EQ(flight.spot_cam_.pan_hor_, -170.0);
    // A release without a look changes nothing.
    flight.mouseReleaseEvent(900, 0, 4);
    EXPECT_DOUBLE_EQ(flight.spot_cam_.pan_hor_, -170.0);
}

// With auto pan on, the release applies its own position and stores the angles as the lasting
// look; with it off, the camera stays where the last drag left it and the stored look is
// untouched.
TEST(VskFlightPointer, AutoPanKeepsTheCockpitLook) {
    VskFlightModule flight(nullptr);
    flight.resizeEvent(1000, 500);
    ASSERT_EQ(flight.curr_cam_, &flight.cockpit_cam_);
    for (bool auto_pan : {false, true}) {
        flight.auto_pan_ = auto_pan;
        // Both rounds share one flight, so camera, stored look and key flag are set back first.
        flight.cockpit_cam_.setPanning(0.0, 0.0);
        flight.look_yaw_ = flight.look_pitch_ = 0.0;
        flight.look_key_held_ = true;
        flight.mouseClickEvent(500, 250, 4);
        flight.mouseDragEvent(600, 250);
        // The release is 200 right of the press and 50 above it: 200 / 1000 * 180 = 36 and 50 /
        // 500 * 90 = 9. The drag before it had reached 100 / 1000 * 180 = 18.
        flight.mouseReleaseEvent(700, 200, 4);
        EXPECT_DOUBLE_EQ(flight.cockpit_cam_.pan_hor_, auto_pan ? 36.0 : 18.0);
        EXPECT_DOUBLE_EQ(flight.look_yaw_, auto_pan ? 36.0 : 0.0);
        EXPECT_DOUBLE_EQ(flight.look_pitch_, auto_pan ? 9.0 : 0.0);
        // Storing the look also ends the held look key; without auto pan the flag stays set.
        EXPECT_EQ(flight.look_key_held_, !auto_pan);
    }
}

TEST(VskFlightPointer, PressTakenByAWindowStartsNoLook) {
    VskFlightModule flight(nullptr);
    flight.resizeEvent(1024, 768);
    std::vector<std::string> log;
    KbxRef<VskWindow> w = new VskWindow(300, 600, 200, 100, "Front", 2);
    new Recorder(w.get(), "window", &log);
    w->show();
    flight.windows_.add(w.get());
    flight.mouseMoveEvent(300, 768 - 600);
    flight.mouseClickEvent(300, 768 - 600, 4);
    // The drag leaves the window, yet no look may start: what counts is who took the press, not
    // where the pointer is now.
    flight.mouseDragEvent(800, 768 - 600);
    EXPECT_FALSE(flight.pointer_look_);
    EXPECT_DOUBLE_EQ(flight.cockpit_cam_.pan_hor_, 0.0);
}

TEST(VskFlightPointer, WheelZoomsOneStepPerEvent) {
    VskFlightModule flight(nullptr);
    flight.resizeEvent(800, 600);
    VskCamera& cockpit = flight.cockpit_cam_;
    cockpit.fov_ = 50.0;
    // Only the sign of the delta counts: zero and below widen the view by one step, anything above
    // narrows it by one step, so 3 does no more than 1.
    flight.mouseWheelEvent(0, 10, 10, 0);  // no delta: out
    flight.mouseWheelEvent(-1, 10, 10, 0);
    EXPECT_DOUBLE_EQ(cockpit.fov_, 50.0 + 2 * cockpit.fov_step_);
    flight.mouseWheelEvent(3, 10, 10, 0);
    EXPECT_DOUBLE_EQ(cockpit.fov_, 50.0 + cockpit.fov_step_);
    EXPECT_FALSE(cockpit.zoom_latched_);

    flight.curr_cam_ = &flight.spot_cam_;
    double const d = flight.spot_cam_.distance_;
    // The spot camera has no field of view to step here; the wheel moves it 1.0 nearer instead.
    flight.mouseWheelEvent(1, 10, 10, 0);
    EXPECT_DOUBLE_EQ(flight.spot_cam_.distance_, d - 1.0);
}

TEST(VskFlightPointer, EmptyWindowSizeIgnored) {
    VskFlightModule flight(nullptr);
    flight.resizeEvent(800, 600);
    // One bad side rejects the whole event, so the good side is not taken over either. Width and
    // height keep belonging together.
    flight.resizeEvent(0, 600);
    flight.resizeEvent(800, -1);
    EXPECT_EQ(flight.width_, 800);
    EXPECT_EQ(flight.height_, 600);
}

// Push to talk without audio: starting and stopping only flip a flag, which the tests also set
// directly to begin in mid-capture.
class FakeTalk : public VskPushToTalk {
public:
    bool capturing() const override { return capturing_; }
    void startCapture() override { capturing_ = true; }
    void stopCapture() override { capturing_ = false; }
    bool capturing_ = false;
};

// Takes every key release while it is open.
class KeyWindow : public VskWindow {
public:
    // Covers 75 to 125 both ways, so the releases sent at 0,0 fall outside it and are still
    // offered to it.
    KeyWindow() : VskWindow(100, 100, 50, 50, "Keys", 2) {}
    bool keyReleaseEvent(float, float, int) override { return true; }
};

class VskFlightKeyRelease : public ::testing::Test {
protected:
    using F = VskKeyboard::Function;
    // Binds the keys itself, so the tests do not rest on default bindings. The aircraft gets its
    // controls before it joins the flight and is then named as the player's, whose controls a
    // release acts on.
    void SetUp() override {
        flight_.resizeEvent(800, 600);
        keys_.setBinding(F::wheelbrakes, 'b');
        keys_.setBinding(F::mast_extend, 'm');
        keys_.setBinding(F::engine_start, 's');
        keys_.setBinding(F::speak_key, 't');
        aircraft_->controls_ = new VskAircraftControls;
        flight_.addAircraft(aircraft_);
        flight_.player_aircraft_ = aircraft_;
    }
    // Sets the key state directly, so none of the flight's key press handling runs; release() goes
    // through the flight as a real event does.
    void press(int key) { keys_.setKeyState(key, true); }
    void release(int key) { flight_.keyReleaseEvent(0, 0, key); }
    VskAircraftControls& controls() { return *aircraft_->controls_; }

    // Order matters: the keyboard reference and the flight both use app_, so it must be built
    // before them and destroyed after them.
    VskApplication app_;
    VskKeyboard& keys_ = app_.keyboard_;
    VskFlightModule flight_{&app_};
    VskAircraft* aircraft_ = new VskAircraft;  // the flight deletes it
};

TEST_F(VskFlightKeyRelease, LetsGoOfHeldControls) {
    struct Case {
        int key;
        bool coupled;
        double brake_after;
    };
    // A brake key release lets the brake go to 0, unless the brake is coupled to the airbrakes;
    // then it keeps its 0.7. The unbound x leaves it alone. In all three cases the look key is let
    // go and the key reads as up.
    for (Case const c : {Case{'b', false, 0.0}, Case{'b', true, 0.7}, Case{'x', false, 0.7}}) {
        controls().wheelbrakes_on_airbrakes_ = c.coupled;
        controls().wheel_brake_ = 0.7;
        flight_.look_key_held_ = true;
        press(c.key);
        release(c.key);
        EXPECT_DOUBLE_EQ(controls().wheel_brake_, c.brake_after) << char(c.key) << c.coupled;
        EXPECT_FALSE(flight_.look_key_held_);
        EXPECT_FALSE(keys_.isDown(c.key));
    }
    // Neither key was pressed first, so the release acts on the binding alone. Each one clears its
    // own control and leaves the other.
    controls().engine_extend_ = controls().starter_ = true;
    release('m');
    EXPECT_FALSE(controls().engine_extend_);
    EXPECT_TRUE(controls().starter_);
    release('s');
    EXPECT_FALSE(controls().starter_);
}

TEST_F(VskFlightKeyRelease, ModifiersComeUpWithTheKey) {
    // A key with modifiers is one number, the sum of their offsets and the letter: 1110000 + 120 =
    // 1110120. The release has to clear that entry and the entry of each offset by itself, or a
    // modifier would stay down.
    int const ctrl_shift_x = 1000000 + 100000 + 10000 + 'x';
    press(ctrl_shift_x);
    ASSERT_TRUE(keys_.isDown(ctrl_shift_x));
    release(ctrl_shift_x);
    for (int code : {1000000, 100000, 10000, ctrl_shift_x}) EXPECT_FALSE(keys_.key_down_[code]) << code;
}

TEST_F(VskFlightKeyRelease, CaptureStopsOnceTheSpeakKeyIsUp) {
    FakeTalk talk;
    talk.capturing_ = true;
    flight_.push_to_talk_ = &talk;
    press('t');
    press('x');
    // Another key comes up while t is still down, so the capture must go on.
    release('x');
    EXPECT_TRUE(talk.capturing_);
    release('t');
    EXPECT_FALSE(talk.capturing_);
    // Also without a player aircraft.
    flight_.player_aircraft_ = nullptr;
    talk.capturing_ = true;
    // t is already up here, and releasing x is enough to stop the capture. The check is on the
    // state of the speak key, not on which key was released.
    release('x');
    EXPECT_FALSE(talk.capturing_);
}

TEST_F(VskFlightKeyRelease, ReleaseTakenByAWindowChangesNothing) {
    KbxRef<KeyWindow> w = new KeyWindow;
    w->show();
    flight_.windows_.add(w.get());
    controls().wheel_brake_ = 0.7;
    flight_.look_key_held_ = true;
    press('b');
    release('b');
    // The window is asked before the key state is touched, so the key still reads as down along
    // with the unchanged brake and look.
    EXPECT_TRUE(keys_.isDown('b'));
    EXPECT_DOUBLE_EQ(controls().wheel_brake_, 0.7);
    EXPECT_TRUE(flight_.look_key_held_);
}

// The least that makes an instrument: no parent and nothing to draw. These tests only ask whether
// the flight still holds it.
class NoModel : public VskInstrument {
public:
    NoModel() : VskInstrument(nullptr) {}
    void updateGfx(double, VskFlightView const&) override {}
};

TEST(VskFlightPointer, ClickedInstrumentForgottenWithItsAircraft) {
    VskFlightModule flight(nullptr);
    auto* first = new VskAircraft;
    auto* second = new VskAircraft;
    flight.addAircraft(first);
    flight.addAircraft(second);
    // The first aircraft added becomes the viewed one, which the steps below build on.
    ASSERT_EQ(flight.curr_aircraft_, first);
    flight.clicked_instrument_ = new NoModel;
    flight.setCurrentAircraft(first);  // still the same
    EXPECT_TRUE(flight.clicked_instrument_.valid());
    flight.setCurrentAircraft(second);
    EXPECT_FALSE(flight.clicked_instrument_.valid());

    flight.clicked_instrument_ = new NoModel;
    // Removing hands the aircraft back to the test, which then deletes it. Only the viewed
    // aircraft takes the clicked instrument with it, so this one leaves it in place.
    flight.removeAircraft(first);  // not the viewed one
    delete first;
    EXPECT_TRUE(flight.clicked_instrument_.valid());
    flight.removeAircraft(second);
    delete second;
    EXPECT_FALSE(flight.clicked_instrument_.valid());
    EXPECT_FALSE(flight.clicked_node_.valid());
}

}  // namespace
