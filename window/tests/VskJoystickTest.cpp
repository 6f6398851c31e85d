/*
 * Checks how joystick.dat binds axes, buttons and hats to program functions, and how readings of
 * those functions come out. The response curves and function names are tested as pure functions.
 * The fixture tests attach two virtual devices, point the global data directory at a scratch
 * directory, write the files there, then initialise and read the bindings; after that they move
 * the devices, call update and ask by function. The last test does the same with the repository's
 * own demo data. The order is fixed: files and devices must exist before initialize and
 * readConfig, and device changes show only after update.
 */
#include "VskJoystick.h"

#include <cmath>
#include <limits>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "VirtualJoystick.h"
#include "VskDataDir.h"

using ::testing::HasSubstr;
using AxisFunc = VskJoystick::AxisFunc;
using ButtonFunc = VskJoystick::ButtonFunc;
using AxisBinding = VskJoystick::AxisBinding;
using vttest::VirtualJoystick;

namespace {

// Scoped enums do not convert to int by themselves, while the binding tables are indexed by int.
int id(AxisFunc f) { return static_cast<int>(f); }
int id(ButtonFunc f) { return static_cast<int>(f); }

// Builds a binding without reading a file. Device and axis are 0, as for a bound function; the
// response tests vary the other three.
AxisBinding bound(int sign, bool exponential, float deadzone) {
    AxisBinding b;
    b.device = 0;
    b.axis = 0;
    b.sign = sign;
    b.exponential = exponential;
    b.deadzone = deadzone;
    return b;
}

// A stick and a game pad attached, and joystick.dat and joycalib.dat in a
// data directory of their own.
class VskJoystickTest : public ::testing::Test {
protected:
    // Vsk::data_dir is global, so its old value is kept and put back in TearDown; otherwise later
    // tests would look for their files in a deleted directory.
    void SetUp() override {
        ASSERT_TRUE(sdl_.ok()) << SDL_GetError();
        saved_data_dir_ = Vsk::data_dir;
        Vsk::data_dir = dir_.path();
    }
    void TearDown() override { Vsk::data_dir = saved_data_dir_; }

    // Initialises js and reads the bindings of text.
    bool read(VskJoystick& js, std::string const& text) {
        // The file is written before js looks for it. The device indices are looked up after
        // initialize because they are positions in this js's set, and must be found again for each
        // new VskJoystick.
        dir_.write("joystick.dat", text);
        EXPECT_TRUE(js.initialize());
        stick_ = vttest::findJoystick(js.joysticks(), "VT Bind Stick");
        pad_ = vttest::findJoystick(js.joysticks(), "VT Bind Pad");
        EXPECT_GE(stick_, 0);
        EXPECT_GE(pad_, 0);
        return js.readConfig();
    }

    // Declaration order matters: the subsystem is built before the two devices attach to it and is
    // shut down after they have detached.
    vttest::JoystickSubsystem sdl_;
    vttest::TempDir dir_;
    std::string saved_data_dir_;
    // The counts are relied on below: the stick has axes and buttons 0 to 3, the pad 0 and 1, so
    // larger ids in the files point at nothing.
    VirtualJoystick stick_dev_{"VT Bind Stick", 4, 4, 1};
    VirtualJoystick pad_dev_{"VT Bind Pad", 2, 2, 1};
    int stick_ = -1;
    int pad_ = -1;
};

}  // namespace

TEST(VskJoystick, FunctionNames) {
    EXPECT_EQ(VskJoystick::getAxisFuncId("ailerons"), 0);
    EXPECT_EQ(VskJoystick::getAxisFuncId("pan_vert"), 9);
    EXPECT_EQ(VskJoystick::getAxisFuncId("right_wheelbrake"), 17);
    EXPECT_EQ(VskJoystick::getButtonFuncId("zoom_out"), 1);
    EXPECT_EQ(VskJoystick::getButtonFuncId("pan_padlock"), 6);
    EXPECT_EQ(VskJoystick::getButtonFuncId("prop_brake"), 28);
    EXPECT_EQ(VskJoystick::getButtonFuncId("speak"), 45);
    // Names must match exactly: another case, a trailing blank or just the beginning of a name is
    // not found.
    for (char const* other : {"Ailerons", "ailerons ", "", "pan_left", "zoom", "speak_key"}) {
        EXPECT_EQ(VskJoystick::getAxisFuncId(other), -1) << other;
        EXPECT_EQ(VskJoystick::getButtonFuncId(other), -1) << other;
    }
    // Each name must lead back to its own id, which catches a duplicate or a table that has
    // slipped out of step with the enum.
    for (int f = 0; f < VskJoystick::num_axis_funcs; ++f)
        EXPECT_EQ(VskJoystick::getAxisFuncId(VskJoystick::axisFuncName(f)), f);
    for (int f = 0; f < VskJoystick::num_button_funcs; ++f) {
        // These button functions have names but cannot be looked up by them, so a file cannot bind
        // them.
        bool const pan_button = f >= id(ButtonFunc::pan_left) && f <= id(ButtonFunc::pan_down);
        EXPECT_EQ(VskJoystick::getButtonFuncId(VskJoystick::buttonFuncName(f)), pan_button ? -1 : f);
    }
}

TEST(VskJoystick, AxisResponseWithDeadZoneAndExponent) {
    struct Case {
        char const* what;
        double raw;
        AxisBinding b;
        int direction;  // 0: two-sided
        float value;
    };
    double const inf = std::numeric_limits<double>::infinity();
    // The dead zone is cut off and the rest stretched to full range: 0.55 with 0.1 gives 0.45 /
    // 0.9 = 0.5, and exponential squares that to 0.25 and keeps the sign. One-sided values first
    // map -1..1 to 0..1, so raw -0.6 becomes 0.2 and just falls into a dead zone of 0.2. Direction
    // -1 and a reversed sign each swap the ends, so both together cancel out. With the dead zone
    // held at 0.95, raw -0.975 gives -0.025 / 0.05 = -0.5. A negative dead zone counts as 0.
    Case const cases[] = {
        {"inside the dead zone", 0.05, bound(1, false, 0.1f), 0, 0.0f},
        {"stretched", 0.55, bound(1, false, 0.1f), 0, 0.5f},
        {"full deflection", -1, bound(1, false, 0.1f), 0, -1.0f},
        {"exponential", 0.55, bound(1, true, 0.1f), 0, 0.25f},
        {"exponential keeps the sign", -0.55, bound(1, true, 0.1f), 0, -0.25f},
        {"reversed", 0.55, bound(-1, false, 0.1f), 0, -0.5f},
        {"beyond the calibrated range", 1.2, bound(1, false, 0), 0, 1.2f},
        {"one-sided low end", -1, bound(1, false, 0), 1, 0.0f},
        {"one-sided centre", 0, bound(1, false, 0), 1, 0.5f},
        {"one-sided high end", 1, bound(1, false, 0), 1, 1.0f},
        {"direction -1 low end", -1, bound(1, false, 0), -1, 1.0f},
        {"direction -1 high end", 1, bound(1, false, 0), -1, 0.0f},
        {"reverse swaps back", -1, bound(-1, false, 0), -1, 0.0f},
        {"one-sided dead zone", -0.6, bound(1, false, 0.2f), 1, 0.0f},
        {"one-sided below the dead zone", -1, bound(1, false, 0.2f), 1, 0.0f},
        {"one-sided full", 1, bound(1, false, 0.2f), 1, 1.0f},
        {"one-sided exponential", 0, bound(1, true, 0), 1, 0.25f},
        // A dead zone of 1 or more is taken as 0.95: no division by zero.
        {"dead zone 1, full", 1, bound(1, false, 1.0f), 0, 1.0f},
        {"dead zone 1, centre", 0, bound(1, false, 1.0f), 0, 0.0f},
        {"dead zone 5, near full", -0.975, bound(1, false, 5.0f), 0, -0.5f},
        {"dead zone 1, one-sided", 1, bound(1, false, 1.0f), 1, 1.0f},
        {"dead zone 1, one-sided centre", 0, bound(1, false, 1.0f), 1, 0.0f},
        {"dead zone infinite", 1, bound(1, false, static_cast<float>(inf)), 0, 1.0f},
        {"negative dead zone", 0.5, bound(1, false, -0.5f), 0, 0.5f},
        {"dead zone minus infinity", 0.5, bound(1, false, static_cast<float>(-inf)), 1, 0.75f},
    };
    for (Case const& c : cases) {
        float const v = c.direction == 0 ? VskJoystick::twoSidedValue(c.raw, c.b)
                                         : VskJoystick::oneSidedValue(c.raw, c.b, c.direction);
        // The dead zone is a float and the raw value a double, so results such as 0.5 are met only
        // to within rounding.
        EXPECT_NEAR(v, c.value, 1e-6f) << c.what;
    }
    float const nan = std::numeric_limits<float>::quiet_NaN();
    // No particular value is asked for with a NaN dead zone, only that NaN does not get through to
    // the controls.
    EXPECT_TRUE(std::isfinite(VskJoystick::twoSidedValue(0.5, bound(1, false, nan))));
    EXPECT_TRUE(std::isfinite(VskJoystick::oneSidedValue(0.5, bound(1, true, nan), 1)));
}

TEST_F(VskJoystickTest, ReadsBindingsOfConnectedDevices) {
    VskJoystick js;
    EXPECT_FALSE(js.enabled_);
    // The file mixes valid blocks with ones to be passed over: an axis before the name, an unknown
    // function, a block with no function, a button function that cannot be looked up, and a device
    // that is not connected. "reverse = maybe" must not count as true. The last block has CR LF
    // line ends and its brace on the next line.
    ASSERT_TRUE(read(js,
                     "# joystick bindings\n"
                     "device {\n"
                     "   axis {\n       func = rudder\n       id = 2\n   }\n"  // before the name
                     "   name = VT Bind Stick\n"
                     "   axis {\n"
                     "       func    = ailerons\n"
                     "       id      = 0\n"
                     "       reverse = TRUE\n"
                     "       exponential = true\n"
                     "       deadzone    = 0.1\n"
                     "   }\n"
                     "   axis {\n       func = elevator\n       id = 1\n       reverse = maybe\n   }\n"
                     "   axis {\n       func = flaps\n       id = 3\n       reverse = false\n   }\n"
                     "   axis {\n       func = nonsense\n       id = 3\n   }\n"
                     "   axis {\n       id = 3\n   }\n"
                     "   button {\n       func   = tow_release\n       id     = 0\n       repeat = true\n   }\n"
                     "   button {\n       func = gear\n       id = 7\n   }\n"
                     "   button {\n       func = pan_left\n       id = 1\n   }\n"
                     "}\n"
                     "device {\n   name = VT Not Connected\n"
                     "   axis {\n       func = throttle\n       id = 0\n   }\n}\n"
                     "device\r\n{\r\n   name = VT Bind Pad\r\n"
                     "   axis {\r\n       func = elevator\r\n       id = 0\r\n   }\r\n}\r\n"));
    EXPECT_TRUE(js.enabled_);

    struct AxisCase {
        AxisFunc f;
        int device, axis, sign;
        bool exponential;
        float deadzone;
    };
    // A function left unbound has device and axis -1, sign 1 and no dead zone. That is expected
    // for rudder, whose block stood before the name, and for throttle, whose device is absent.
    AxisCase const axes[] = {
        {AxisFunc::rudder, -1, -1, 1, false, 0},    {AxisFunc::ailerons, stick_, 0, -1, true, 0.1f},
        {AxisFunc::elevator, pad_, 0, 1, false, 0},  // the later block wins
        {AxisFunc::flaps, stick_, 3, 1, false, 0},  {AxisFunc::throttle, -1, -1, 1, false, 0},
    };
    for (AxisCase const& c : axes) {
        AxisBinding const& b = js.axisBinding(id(c.f));
        EXPECT_EQ(b.device, c.device) << VskJoystick::axisFuncName(id(c.f));
        EXPECT_EQ(b.axis, c.axis) << VskJoystick::axisFuncName(id(c.f));
        EXPECT_EQ(b.sign, c.sign) << VskJoystick::axisFuncName(id(c.f));
        EXPECT_EQ(b.exponential, c.exponential) << VskJoystick::axisFuncName(id(c.f));
        EXPECT_FLOAT_EQ(b.deadzone, c.deadzone) << VskJoystick::axisFuncName(id(c.f));
    }
    EXPECT_EQ(js.buttonBinding(id(ButtonFunc::tow_release)).device, stick_);
    EXPECT_EQ(js.buttonBinding(id(ButtonFunc::tow_release)).button, 0);
    EXPECT_TRUE(js.buttonBinding(id(ButtonFunc::tow_release)).repeat);
    // The id is stored as written although the stick has only four buttons; the range is checked
    // when the button is read, not here.
    EXPECT_EQ(js.buttonBinding(id(ButtonFunc::gear)).button, 7);
    EXPECT_FALSE(js.buttonBinding(id(ButtonFunc::gear)).repeat);
    EXPECT_EQ(js.buttonBinding(id(ButtonFunc::pan_left)).device, -1);

    // A second file adds to and overrides the bindings.
    dir_.write("joystick.dat",
               "device {\n name = VT Bind Stick\n"
               " axis {\n  func = elevator\n  id = 2\n }\n}\n");
    // Reading again does not reset the table first: elevator moves from the pad to the stick, and
    // ailerons keeps the binding from the first file.
    ASSERT_TRUE(js.readConfig());
    EXPECT_EQ(js.axisBinding(id(AxisFunc::elevator)).device, stick_);
    EXPECT_EQ(js.axisBinding(id(AxisFunc::elevator)).axis, 2);
    EXPECT_EQ(js.axisBinding(id(AxisFunc::ailerons)).axis, 0);
}

TEST_F(VskJoystickTest, FilesThatBindNothing) {
    struct Case {
        char const* what;
        char const* text;
        bool disable_hats;
    };
    // readConfig succeeds for each of these texts, since the file could be opened. An axis is
    // bound only when its own block is closed, whereas disable_hats takes effect as soon as its
    // line is read, even if the device block is cut off afterwards.
    Case const cases[] = {
        {"device not connected", "device {\n name = VT Elsewhere\n axis {\n  func = ailerons\n  id = 0\n }\n}\n",
         false},
        {"cut off by the end of the file",
         "device {\n name = VT Bind Stick\n disable_hats = true\n axis {\n  func = ailerons\n  id = 0\n", true},
        {"axis block not closed", "device {\n name = VT Bind Stick\n axis {\n  func = ailerons\n  id = 0\n", false},
        {"outside a device block", "name = VT Bind Stick\naxis {\n func = ailerons\n id = 0\n}\n", false},
    };
    for (Case const& c : cases) {
        // A new object for each row, so that bindings of one text cannot show up in the next.
        VskJoystick js;
        ASSERT_TRUE(read(js, c.text)) << c.what;
        EXPECT_FALSE(js.enabled_) << c.what;
        for (int f = 0; f < VskJoystick::num_axis_funcs; ++f)
            EXPECT_EQ(js.axisBinding(f).device, -1) << c.what << ": " << VskJoystick::axisFuncName(f);
        EXPECT_EQ(js.joysticks().joystick(stick_)->disable_hats_, c.disable_hats) << c.what;
    }
}

TEST_F(VskJoystickTest, AStrayBlockKeyLeavesTheNextLineAlone) {
    VskJoystick js;
    // A block key may have its brace on the following line, so the reader has to look ahead. Here
    // that line is the name; if the look-ahead swallowed it, the device would stay unnamed and
    // ailerons unbound.
    ASSERT_TRUE(read(js,
                     "device {\n axis \n name = VT Bind Stick\n"
                     " axis {\n  func = ailerons\n  id = 1\n }\n}\n"));
    EXPECT_EQ(js.axisBinding(id(AxisFunc::ailerons)).axis, 1);
    EXPECT_TRUE(js.enabled_);
}

TEST_F(VskJoystickTest, MissingFileKeepsEverything) {
    VskJoystick js;
    // Called directly instead of through read(), which would write a joystick.dat.
    js.initialize();
    // Set by hand so that a failed read which cleared it would be noticed.
    js.enabled_ = true;
    vttest::StderrCapture err;
    EXPECT_FALSE(js.readConfig());
    EXPECT_THAT(err.text(), HasSubstr("couldn't open joystick file \"" + dir_.path() + "/joystick.dat\""));
    EXPECT_TRUE(js.enabled_);
}

TEST_F(VskJoystickTest, AxesReadThroughTheCalibration) {
    // Written before read(), which creates the device set and loads the files. With these limits
    // half of the physical travel counts as full deflection.
    dir_.write("joycalib.dat",
               "device {\n   name = VT Bind Stick\n"
               "   axis {\n      id = 0\n      min = -0.5\n      max = 0.5\n   }\n}\n");
    VskJoystick js;
    ASSERT_TRUE(read(js,
                     "device {\n name = VT Bind Stick\n"
                     " axis {\n  func = ailerons\n  id = 0\n }\n"
                     " axis {\n  func = throttle\n  id = 9\n  deadzone = 0.2\n }\n"
                     " axis {\n  func = airbrakes\n  id = 1\n  reverse = true\n }\n}\n"));
    // Axis 1 goes to its low end for the airbrakes; the throttle binding points at axis 9, which
    // the stick does not have.
    stick_dev_.setAxis(0, 16384);  // raw just above 0.5
    stick_dev_.setAxis(1, -32768);
    js.update();
    float v = 7;
    ASSERT_TRUE(js.getAxis2(AxisFunc::ailerons, v));
    // The raw value is about 0.500023, so the result is about 1.00005. It is not clamped, hence
    // the wider tolerance.
    EXPECT_NEAR(v, 1.0f, 1e-4f);
    // An axis beyond the device's axes reads raw 0.
    ASSERT_TRUE(js.getAxis2(AxisFunc::throttle, v));
    // Raw 0 lies inside the dead zone of 0.2 when read two-sided.
    EXPECT_EQ(v, 0.0f);
    // The same raw 0 read one-sided is the middle of the range, 0.5, and the dead zone turns it
    // into 0.3 / 0.8 = 0.375.
    ASSERT_TRUE(js.getAxis1(AxisFunc::throttle, v, 1));
    EXPECT_NEAR(v, (0.5f - 0.2f) / 0.8f, 1e-6f);
    // Reversed, with the airbrake lever's direction -1.
    ASSERT_TRUE(js.getAxis1(AxisFunc::airbrakes, v, -1));
    EXPECT_NEAR(v, 0.0f, 1e-6f);

    // Unbound: false, the value untouched.
    v = 7;
    // Out-of-range function ids are treated like unbound ones. The 7 set before would show a write
    // to the output by one of these calls.
    EXPECT_FALSE(js.getAxis2(AxisFunc::rudder, v));
    EXPECT_FALSE(js.getAxis1(AxisFunc::flaps, v, 1));
    EXPECT_FALSE(js.getAxis2(-1, v));
    EXPECT_FALSE(js.getAxis2(VskJoystick::num_axis_funcs, v));
    EXPECT_EQ(v, 7.0f);
}

TEST_F(VskJoystickTest, ButtonsWithAndWithoutRepeat) {
    VskJoystick js;
    // The pad has buttons 0 and 1 only, so mirror is bound to a button that does not exist and
    // must read as not pressed.
    ASSERT_TRUE(read(js,
                     "device {\n name = VT Bind Pad\n"
                     " button {\n  func = trim_up\n  id = 0\n  repeat = true\n }\n"
                     " button {\n  func = gear\n  id = 1\n }\n"
                     " button {\n  func = mirror\n  id = 5\n }\n}\n"));
    pad_dev_.setButton(0, true);
    pad_dev_.setButton(1, true);
    js.update();
    // With repeat a held button answers each time it is asked; gear, without repeat, answers once
    // and then waits for a new press.
    EXPECT_TRUE(js.getButton(ButtonFunc::trim_up));
    EXPECT_TRUE(js.getButton(ButtonFunc::trim_up));
    EXPECT_TRUE(js.getButton(ButtonFunc::gear));
    EXPECT_FALSE(js.getButton(ButtonFunc::gear)) << "once per press";
    EXPECT_FALSE(js.getButton(ButtonFunc::mirror)) << "no such button";
    EXPECT_FALSE(js.getButton(ButtonFunc::zoom_in)) << "unbound";
    // The count is the first id past the end of the table.
    EXPECT_FALSE(js.getButton(VskJoystick::num_button_funcs));
    pad_dev_.setButton(0, false);
    js.update();
    EXPECT_FALSE(js.getButton(ButtonFunc::trim_up));
}

TEST_F(VskJoystickTest, PanByHatAndByAxis) {
    VskJoystick js;
    // Only the horizontal pan axis is bound, so the vertical directions can come from a hat alone.
    ASSERT_TRUE(read(js,
                     "device {\n name = VT Bind Stick\n"
                     " axis {\n  func = pan_horiz\n  id = 3\n }\n}\n"));
    // The pad is named by no block; its hat pans all the same.
    struct HatCase {
        Uint8 mask;
        bool left, right, up, down;
    };
    // A diagonal hat position pans in two directions at once, for example left and up; the centred
    // hat in none.
    HatCase const hats[] = {
        {SDL_HAT_CENTERED, false, false, false, false}, {SDL_HAT_LEFT, true, false, false, false},
        {SDL_HAT_RIGHT, false, true, false, false},     {SDL_HAT_UP, false, false, true, false},
        {SDL_HAT_DOWN, false, false, false, true},      {SDL_HAT_LEFTUP, true, false, true, false},
        {SDL_HAT_RIGHTUP, false, true, true, false},    {SDL_HAT_LEFTDOWN, true, false, false, true},
        {SDL_HAT_RIGHTDOWN, false, true, false, true},
    };
    for (HatCase const& c : hats) {
        pad_dev_.setHat(0, c.mask);
        js.update();
        EXPECT_EQ(js.panLeft(), c.left) << int(c.mask);
        EXPECT_EQ(js.panRight(), c.right) << int(c.mask);
        EXPECT_EQ(js.panUp(), c.up) << int(c.mask);
        EXPECT_EQ(js.panDown(), c.down) << int(c.mask);
    }
    // Recentred so that what follows comes from the axis alone.
    pad_dev_.setHat(0, SDL_HAT_CENTERED);

    // The axis pans beyond 0.5 only: calibrate so that it reads exactly 0.5.
    stick_dev_.setAxis(3, 16384);
    js.update();
    // The reference reaches into the set that js uses, so changes to a.max take effect at its next
    // update().
    NyxJoystick::Axis& a = js.joysticks().joystick(stick_)->axes_[3];
    double const raw = a.raw;
    // With the centre at 0 the value is raw / (2 * raw). Doubling is exact in floating point, so
    // the result is exactly 0.5 and tests the limit itself.
    a.max = 2 * raw;
    js.update();
    ASSERT_EQ(a.value, 0.5);
    EXPECT_FALSE(js.panRight());
    // A slightly smaller maximum makes the same position read as about 0.51, just past the limit,
    // without moving the stick. The update() after it recomputes the value.
    a.max = raw / 0.51;
    js.update();
    EXPECT_TRUE(js.panRight());
    EXPECT_FALSE(js.panLeft());
    EXPECT_FALSE(js.panUp()) << "pan_vert is not bound";
}

TEST(VskJoystickDemoData, BindsTheDemoDeviceAndKeepsItsCalibration) {
    vttest::JoystickSubsystem sdl;
    ASSERT_TRUE(sdl.ok()) << SDL_GetError();
    // Name and counts have to fit the demo files: bindings are matched by name, and a different
    // number of axes would change the saved text compared at the end.
    VirtualJoystick device("USB Joystick", 7, 6, 1);
    std::string const saved = Vsk::data_dir;
    // The repository's demo data directory.
    std::string const demo = VT_SOURCE_DIR "/data";
    Vsk::data_dir = demo;
    VskJoystick js;
    js.initialize();
    ASSERT_TRUE(js.readConfig());
    Vsk::data_dir = saved;
    EXPECT_TRUE(js.enabled_);
    int const j = vttest::findJoystick(js.joysticks(), "USB Joystick");
    NyxJoystick const& dev = *js.joysticks().joystick(j);
    for (AxisFunc f : {AxisFunc::ailerons, AxisFunc::elevator, AxisFunc::rudder, AxisFunc::airbrakes}) {
        AxisBinding const& b = js.axisBinding(id(f));
        EXPECT_EQ(b.device, j) << VskJoystick::axisFuncName(id(f));
        // An axis id past the end would be accepted by the reader and read as 0 for good, so it is
        // checked against the device here.
        EXPECT_LT(b.axis, static_cast<int>(dev.axes_.size())) << VskJoystick::axisFuncName(id(f));
        EXPECT_LT(b.deadzone, 0.1f);
    }
    for (ButtonFunc f : {ButtonFunc::tow_release, ButtonFunc::gear, ButtonFunc::zoom_in})
        EXPECT_EQ(js.buttonBinding(id(f)).device, j) << VskJoystick::buttonFuncName(id(f));

    // The demo calibration is written as the program writes it.
    vttest::TempDir dir;
    // Saved to a scratch directory, so the demo file is only read. The copy must equal it byte for
    // byte, which covers number format, key order and spacing.
    std::string const copy = dir.file("joycalib.dat");
    ASSERT_TRUE(js.joysticks().saveCalibration(copy.c_str()));
    EXPECT_EQ(vttest::readFile(copy), vttest::readFile(demo + "/joycalib.dat"));
}
