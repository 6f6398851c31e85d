/*
 * Runs the joystick classes against virtual SDL devices and tables of values, so no hardware is
 * needed. The pure functions for scaling, hat codes and names are called directly. The fixture
 * tests attach a virtual device first, then call initOSX so that the set finds it, then set
 * positions on the device and call update or a calibrate method to bring them into the axis,
 * button and hat records. The load and save tests go through calibration files in a scratch
 * directory and compare the limits or the text byte for byte. Tests read and write the public
 * fields of a joystick directly, so renaming those breaks them.
 */
#include "NyxJoysticks.h"

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <csignal>
#include <cstdio>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "KbxFileUtil.h"
#include "KbxUtil.h"
#include "NyxJoystickNames.h"
#include "TestSupport.h"
#include "VirtualJoystick.h"

using ::testing::HasSubstr;
using vttest::findJoystick;
using vttest::VirtualJoystick;

namespace {

double const inf = std::numeric_limits<double>::infinity();
double const not_a_number = std::numeric_limits<double>::quiet_NaN();

// Members outlive the locals of a test body, so a VirtualJoystick made in a test is closed and
// detached while sdl_ still keeps the subsystem running.
class NyxJoysticksTest : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so no test runs without the subsystem.
    void SetUp() override { ASSERT_TRUE(sdl_.ok()) << SDL_GetError(); }

    // The set's joystick of the name; fails the test when it is missing.
    NyxJoystick& joystick(NyxJoysticks& set, std::string const& name) {
        // ASSERT_GE needs a function returning void, so the failure is recorded with EXPECT_GE and
        // index 0 stands in to have something to return.
        int const i = findJoystick(set, name);
        EXPECT_GE(i, 0) << name;
        return *set.joystick(i < 0 ? 0 : i);
    }

    vttest::JoystickSubsystem sdl_;
    vttest::TempDir dir_;
};

// A device block as saveCalibration writes it, for one axis per entry of
// axes (min, max, ctr as text).
std::string calibBlock(std::string const& name, bool hw, std::vector<std::array<char const*, 3>> const& axes) {
    // Spacing, key order and the blank line at the end count, because the text is searched for as
    // it stands in a saved file. The ids follow the order of the entries, from 0.
    std::string s = "device {\n   name     = " + name + "\n   hw_calib = " + (hw ? "true" : "false") + "\n";
    for (std::size_t i = 0; i < axes.size(); ++i) {
        s += "   axis {\n      id  = " + std::to_string(i) + "\n      min = " + axes[i][0] +
             "\n      max = " + axes[i][1] + "\n      ctr = " + axes[i][2] + "\n   }\n";
    }
    return s + "}\n\n";
}

}  // namespace

TEST(NyxJoystick, RawValueSpansTheLogicalRange) {
    // The lowest logical value maps to -1 and the highest to 1, linearly in between: 5 is the
    // middle of 0..10 and gives 0, and 0 in 0..255 gives -1.
    EXPECT_DOUBLE_EQ(NyxJoystick::rawValue(-32768, NyxJoystick::axis_min, NyxJoystick::axis_max), -1.0);
    EXPECT_DOUBLE_EQ(NyxJoystick::rawValue(32767, NyxJoystick::axis_min, NyxJoystick::axis_max), 1.0);
    EXPECT_DOUBLE_EQ(NyxJoystick::rawValue(5, 0, 10), 0.0);
    EXPECT_DOUBLE_EQ(NyxJoystick::rawValue(0, 0, 255), -1.0);
    // An element without a range has no defined value.
    EXPECT_EQ(NyxJoystick::rawValue(7, 3, 3), 0.0);
}

TEST(NyxJoystick, CalibratedValueScalesEachSideOfTheCentre) {
    struct Case {
        double raw, min, max, ctr, value;
    };
    // Above the centre the value is (raw - ctr) / (max - ctr), below it (raw - ctr) / (ctr - min).
    // With the limits -0.8 and 0.9 and centre 0.1, raw 0.5 gives 0.4 / 0.8 = 0.5, raw -0.35 gives
    // -0.45 / 0.9 = -0.5, and raw 1.0 gives 0.9 / 0.8 = 1.125. When min is not below max, or one
    // of them is NaN, a finite centre is returned as it is; a centre that is infinite or NaN gives
    // 0.
    Case const cases[] = {
        {0.1, -0.8, 0.9, 0.1, 0.0},
        {0.9, -0.8, 0.9, 0.1, 1.0},
        {-0.8, -0.8, 0.9, 0.1, -1.0},
        {0.5, -0.8, 0.9, 0.1, 0.5},
        {1.0, -0.8, 0.9, 0.1, 1.125},  // not clamped
        {-0.35, -0.8, 0.9, 0.1, -0.5},
        {0.3, -1, 1, 0, 0.3},             // discovery calibration: value is raw
        {0.5, -1, 0.1 + 1e-7, 0.1, 0.0},  // span above the centre too small
        {-0.5, 0.1 - 1e-7, 1, 0.1, 0.0},  // span below the centre too small
        {0.5, 0.2, 0.2, 0.3, 0.3},        // degenerate range: the centre
        {0.5, 0.4, 0.2, -0.3, -0.3},
        {0.5, not_a_number, 1, 0.25, 0.25},
        {0.5, -1, not_a_number, 0.25, 0.25},
        // Damaged limits never give NaN or infinity.
        {0.5, -1, 1, inf, 0.0},
        {0.5, -inf, inf, 0, 0.0},
        {0.5, -1, inf, inf, 0.0},
        {0.5, 1, 1, not_a_number, 0.0},
        {0.5, -1, 1, not_a_number, 0.0},
    };
    // A NaN result would fail too, since NaN compares equal to nothing. The inputs are printed
    // because the rows share one check.
    for (Case const& c : cases) {
        EXPECT_DOUBLE_EQ(NyxJoystick::calibratedValue(c.raw, c.min, c.max, c.ctr), c.value)
            << c.raw << " in " << c.min << " " << c.max << " " << c.ctr;
    }
}

TEST(NyxJoystick, HatMasksGiveDirectionCodes) {
    struct Case {
        Uint8 mask;
        int code;
    };
    // The codes number the four main directions 1 to 4 first and the diagonals 5 to 8 after them,
    // so they do not run round the circle as the positions do. Opposite directions together, up
    // and down, are no direction and give 0 like the centred hat.
    Case const cases[] = {
        {SDL_HAT_UP, 1},       {SDL_HAT_RIGHT, 2},
        {SDL_HAT_DOWN, 3},     {SDL_HAT_LEFT, 4},
        {SDL_HAT_RIGHTUP, 5},  {SDL_HAT_RIGHTDOWN, 6},
        {SDL_HAT_LEFTDOWN, 7}, {SDL_HAT_LEFTUP, 8},
        {SDL_HAT_CENTERED, 0}, {SDL_HAT_UP | SDL_HAT_DOWN, 0},
    };
    for (Case const& c : cases)
        EXPECT_EQ(NyxJoystick::hatCode(NyxJoystick::hatPosition(c.mask)), c.code) << int(c.mask);
    // Positions count clockwise from up; the left position is code 4.
    EXPECT_EQ(NyxJoystick::hatCode(6), 4);
    // Positions run from 0 to 7, so 8 is the first one beyond the end and -1 lies before the
    // start. Both give the code of a centred hat.
    EXPECT_EQ(NyxJoystick::hatCode(8), 0);
    EXPECT_EQ(NyxJoystick::hatCode(-1), 0);
}

TEST(NyxJoystickNames, DeviceNamesSurviveTheFileReader) {
    // A name is written to the calibration file as one line and compared with the device's name
    // when read back, so it must not hold anything that changes on the way. Blanks at both ends
    // go, and '#', carriage return and newline each become one space: "Pad #2\r\nx" has two spaces
    // before the 2 and two before the x. A null or blank name becomes "Joystick".
    EXPECT_EQ(Nyx::joystickDeviceName("Stick Pro  \t"), "Stick Pro");
    EXPECT_EQ(Nyx::joystickDeviceName("  Stick"), "Stick");
    EXPECT_EQ(Nyx::joystickDeviceName("Pad #2\r\nx"), "Pad  2  x");
    EXPECT_EQ(Nyx::joystickDeviceName(nullptr), "Joystick");
    EXPECT_EQ(Nyx::joystickDeviceName(" \t"), "Joystick");
}

TEST(NyxJoystickNames, ElementNames) {
    using Nyx::JoystickElement;
    // Indices count from 0 while the names shown count from 1, and the first of several sliders or
    // hats has no number: axis 6 is "Slider", axis 7 "Slider 2". Axis 5 is the last with a fixed
    // name, which is also where joystickAxisIsSlider changes over.
    EXPECT_EQ(Nyx::joystickElementName(JoystickElement::axis, 0), "X Axis");
    EXPECT_EQ(Nyx::joystickElementName(JoystickElement::axis, 5), "Z Rotation");
    EXPECT_EQ(Nyx::joystickElementName(JoystickElement::axis, 6), "Slider");
    EXPECT_EQ(Nyx::joystickElementName(JoystickElement::axis, 7), "Slider 2");
    EXPECT_EQ(Nyx::joystickElementName(JoystickElement::button, 0), "Button 1");
    EXPECT_EQ(Nyx::joystickElementName(JoystickElement::hat, 0), "Hat Switch");
    EXPECT_EQ(Nyx::joystickElementName(JoystickElement::hat, 1), "Hat Switch 2");
    EXPECT_EQ(Nyx::joystickElementName(JoystickElement::axis, -1), "");
    EXPECT_FALSE(Nyx::joystickAxisIsSlider(5));
    EXPECT_TRUE(Nyx::joystickAxisIsSlider(6));
}

TEST_F(NyxJoysticksTest, ListsDevicesWithTheirElements) {
    // The trailing blanks and tab are part of the SDL name; the lookup below succeeds only if the
    // set has trimmed them.
    VirtualJoystick stick("VT Test Stick \t ", 7, 3, 2);
    NyxJoysticks set;
    ASSERT_TRUE(set.initOSX());
    NyxJoystick& j = joystick(set, "VT Test Stick");
    // These are ASSERTs because the checks below index into the vectors.
    ASSERT_EQ(j.axes_.size(), 7u);
    ASSERT_EQ(j.buttons_.size(), 3u);
    ASSERT_EQ(j.hats_.size(), 2u);
    EXPECT_EQ(j.axes_[1].name, "Y Axis");
    EXPECT_EQ(j.axes_[6].name, "Slider");
    EXPECT_EQ(j.buttons_[2].name, "Button 3");
    EXPECT_EQ(j.hats_[1].name, "Hat Switch 2");
    EXPECT_EQ(j.findAxisIdx("Slider"), 6);
    EXPECT_EQ(j.findAxisIdx("Dial"), -1);
    // A newly found device starts with hw_calib_ set and limits of -1 and 1 round a centre of 0,
    // which makes the calibrated value equal to the raw one.
    EXPECT_TRUE(j.hw_calib_);
    for (NyxJoystick::Axis const& a : j.axes_) {
        EXPECT_EQ(a.min, -1.0);
        EXPECT_EQ(a.max, 1.0);
        EXPECT_EQ(a.ctr, 0.0);
        EXPECT_TRUE(a.enabled);
    }
    // A second enumeration adds nothing.
    int const n = set.count();
    EXPECT_TRUE(set.initOSX());
    EXPECT_EQ(set.count(), n);

    // Hats are left out when disabled before the elements are collected.
    NyxJoystick bare;
    bare.disable_hats_ = true;
    // A joystick can also be set up from an open SDL handle without a set. The same device with
    // two hats now shows none, while its seven axes are unaffected.
    EXPECT_TRUE(bare.initialize(stick.handle()));
    EXPECT_EQ(bare.hats_.size(), 0u);
    EXPECT_EQ(bare.axes_.size(), 7u);
}

TEST_F(NyxJoysticksTest, UpdateReadsAxesButtonsAndHats) {
    VirtualJoystick stick("VT Update Stick", 2, 2, 1);
    NyxJoysticks set;
    set.initOSX();
    NyxJoystick& j = joystick(set, "VT Update Stick");
    // SDL holds back values set on a virtual device until its next joystick update, so they are
    // all set first and read together by j.update().
    stick.setAxis(0, -32768);
    stick.setAxis(1, 32767);
    stick.setButton(1, true);
    stick.setHat(0, SDL_HAT_LEFT);
    EXPECT_TRUE(j.update());
    EXPECT_DOUBLE_EQ(j.axes_[0].raw, -1.0);
    // No calibration was loaded, so the calibrated value equals the raw one.
    EXPECT_DOUBLE_EQ(j.axis(0), -1.0);
    EXPECT_DOUBLE_EQ(j.axis(1), 1.0);
    // The stick has axes 0 and 1. An index just past the end or below 0 reads as 0 and does not
    // touch the vector.
    EXPECT_EQ(j.axis(2), 0.0);
    EXPECT_EQ(j.axis(-1), 0.0);
    EXPECT_FALSE(j.buttons_[0].pressed);
    EXPECT_TRUE(j.buttons_[1].pressed);
    EXPECT_EQ(j.hats_[0].code, 4);
    stick.setHat(0, SDL_HAT_CENTERED);
    j.update();
    EXPECT_EQ(j.hats_[0].code, 0);
}

TEST_F(NyxJoysticksTest, ButtonWithoutRepeatReportsEachPressOnce) {
    VirtualJoystick stick("VT Button Stick", 1, 2, 0);
    NyxJoysticks set;
    set.initOSX();
    NyxJoystick& j = joystick(set, "VT Button Stick");
    stick.setButton(0, true);
    stick.setButton(1, true);
    j.update();
    // Asking with repeat false uses up the press: the second call returns false although the
    // button is still down.
    EXPECT_TRUE(j.button(0, false));
    EXPECT_FALSE(j.button(0, false));
    // Another update with the button still held must not bring the press back.
    j.update();
    EXPECT_FALSE(j.button(0, false)) << "still the same press";
    // With repeat true the answer is simply whether the button is down, however often it is asked.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(j.button(1, true)) << "repeat, call " << i;
    EXPECT_FALSE(j.button(2, true)) << "index equal to the number of buttons";
    EXPECT_FALSE(j.button(-1, true));

    // The release has to be seen by an update before the button is pressed again; without it the
    // two presses would look like one long one.
    stick.setButton(0, false);
    j.update();
    EXPECT_FALSE(j.button(0, false));
    stick.setButton(0, true);
    j.update();
    EXPECT_TRUE(j.button(0, false)) << "a new press";
}

TEST_F(NyxJoysticksTest, CalibrationWidensLimitsAndTakesTheCentre) {
    VirtualJoystick stick("VT Calib Stick", 1, 0, 0);
    NyxJoysticks set;
    set.initOSX();
    NyxJoystick& j = joystick(set, "VT Calib Stick");
    // As the launcher starts: limits and centre at the current position.
    stick.setAxis(0, 8192);
    // The order matters: update() brings the position 8192 into a.raw, and only then are the
    // limits and centre set from it.
    j.clearHWCalib();
    j.update();
    NyxJoystick::Axis& a = j.axes_[0];
    // The range starts with no width, so it can only reflect positions reached afterwards.
    a.min = a.max = a.ctr = a.raw;
    // calibrateLimits reads the device itself, so no update() is needed between steps. The first
    // value lowers the minimum, the second raises the maximum, and 0 and -8192 lie inside and must
    // change neither.
    for (Sint16 v : {-16384, 16384, 0, -8192}) {
        stick.setAxis(0, v);
        j.calibrateLimits();
    }
    EXPECT_DOUBLE_EQ(a.min, NyxJoystick::rawValue(-16384, NyxJoystick::axis_min, NyxJoystick::axis_max));
    EXPECT_DOUBLE_EQ(a.max, NyxJoystick::rawValue(16384, NyxJoystick::axis_min, NyxJoystick::axis_max));
    // The last position, -8192, is below the centre at 8192, so the lower span applies: about
    // (-0.25 - 0.25) / (0.25 + 0.5) = -0.67. This shows that calibrateLimits also refreshes the
    // value.
    EXPECT_DOUBLE_EQ(a.value, (a.raw - a.ctr) / (a.ctr - a.min));
    stick.setAxis(0, 1000);
    // The current position becomes the centre, so its value is 0 at once, without another
    // update().
    j.calibrateCenter();
    EXPECT_EQ(a.value, 0.0);
    // This is the highest position met above, so it reads as full deflection with the new centre
    // too.
    stick.setAxis(0, 16384);
    j.update();
    EXPECT_DOUBLE_EQ(a.value, 1.0);
    EXPECT_FALSE(j.hw_calib_);
}

TEST_F(NyxJoysticksTest, LoadAppliesBlocksToConnectedDevices) {
    VirtualJoystick first("VT Twin", 3, 0, 0);
    VirtualJoystick second("VT Twin", 3, 0, 0);
    VirtualJoystick other("VT Other", 2, 0, 0);
    NyxJoysticks set;
    set.initOSX();
    // Only the block with id 1 may reach the first twin: an axis block before the name has no
    // device yet, one without an id names no axis, and id 3 is past the three axes 0 to 2. FALSE
    // in capitals has to count as false.
    std::string const path = dir_.write("joycalib.dat",
                                        "# calibration\n"
                                        "device {\n"
                                        "  axis {\n      id = 0\n      min = -0.1\n   }\n"  // before the name
                                        "  name = VT Twin\n"
                                        "  hw_calib = FALSE\n"
                                        "  axis {\n      id = 1\n      min = -0.5\n      max = 0.5\n   }\n"
                                        "  axis {\n      min = -0.7\n   }\n"                // no id
                                        "  axis {\n      id = 3\n      min = -0.7\n   }\n"  // no such axis
                                        "}\n"
                                        // The brace may stand on the next line.
                                        "device \n{\n"
                                        "  name = VT Other\n"
                                        "  axis {\n      id = 0\n      ctr = 0.25\n      min = -0.75\n   }\n"
                                        "}\n");
    ASSERT_TRUE(set.loadCalibration(path.c_str()));
    int const t = findJoystick(set, "VT Twin");
    NyxJoystick& twin = *set.joystick(t);
    // The -0.1 that stood before the name was not applied.
    EXPECT_EQ(twin.axes_[0].min, -1.0);
    EXPECT_EQ(twin.axes_[1].min, -0.5);
    EXPECT_EQ(twin.axes_[1].max, 0.5);
    // A key that is missing from a block leaves the field at its discovery value.
    EXPECT_EQ(twin.axes_[1].ctr, 0.0);
    // Neither the block without an id nor the one with id 3 fell through to another axis.
    EXPECT_EQ(twin.axes_[2].min, -1.0);
    EXPECT_FALSE(twin.hw_calib_);
    // The second device of the same name keeps its discovery calibration.
    NyxJoystick& twin2 = *set.joystick(t + 1);
    // The second twin is expected right after the first; this stops the test if the set orders
    // them otherwise.
    ASSERT_EQ(twin2.name_, "VT Twin");
    EXPECT_EQ(twin2.axes_[1].min, -1.0);
    EXPECT_TRUE(twin2.hw_calib_);
    NyxJoystick& o = joystick(set, "VT Other");
    EXPECT_EQ(o.axes_[0].ctr, 0.25);
    // The min came after ctr in the file; the order of keys inside an axis block makes no
    // difference.
    EXPECT_EQ(o.axes_[0].min, -0.75);
    EXPECT_EQ(o.axes_[0].max, 1.0);
    EXPECT_TRUE(o.hw_calib_);
    // Both blocks found a device, so no text is kept for unplugged ones.
    EXPECT_EQ(set.otherDevices(), "");
}

TEST_F(NyxJoysticksTest, MissingFileChangesNothing) {
    NyxJoysticks set;
    set.initOSX();
    // A block for a device that is not connected is kept as text. Loading one first gives the
    // failed load below something it could wrongly clear.
    std::string const kept = dir_.write("joycalib.dat", "device {\n name = VT Unplugged\n}\n");
    ASSERT_TRUE(set.loadCalibration(kept.c_str()));
    std::string const before = set.otherDevices();
    ASSERT_NE(before, "");
    std::string const missing = dir_.file("none.dat");
    vttest::StderrCapture err;
    EXPECT_FALSE(set.loadCalibration(missing.c_str()));
    EXPECT_THAT(err.text(), HasSubstr("NyxJoystick: couldn't open calibration file \"" + missing + "\""));
    EXPECT_EQ(set.otherDevices(), before);
}

TEST_F(NyxJoysticksTest, SaveWritesEveryAxisOfEachDevice) {
    VirtualJoystick stick("VT Save Stick", 2, 1, 1);
    NyxJoysticks set;
    set.initOSX();
    NyxJoystick& j = joystick(set, "VT Save Stick");
    // This value has more digits than are written: the file gets -0.998047. Trailing zeros are
    // dropped, so 0.75 and 0 appear in short form.
    j.axes_[0].min = -0.998047123;
    j.axes_[0].max = 0.75;
    j.axes_[1].ctr = 0.0125;
    j.clearHWCalib();
    std::string const path = dir_.file("joycalib.dat");
    ASSERT_TRUE(set.saveCalibration(path.c_str()));
    std::string const text = vttest::readFile(path);
    // A search is used rather than a comparison of the whole file, since joysticks on the test
    // machine would add blocks of their own. Axis 1 keeps its default limits and is written all
    // the same.
    EXPECT_THAT(text,
                HasSubstr(calibBlock("VT Save Stick", false, {{"-0.998047", "0.75", "0"}, {"-1", "1", "0.0125"}})));
    EXPECT_EQ(text.substr(text.size() - 2), "\n\n") << "no unplugged devices: an empty tail";
}

TEST_F(NyxJoysticksTest, UnpluggedDevicesSurviveRepeatedLoadAndSave) {
    VirtualJoystick stick("VT Cycle Stick", 2, 0, 0);
    // Written on another system (CRLF), with the brace of one block on the
    // line after its key, and a connected device in between.
    std::string const original =
        "# calibration\r\n"
        "device {\r\n"
        "   name     = VT Away One  \r\n"
        "   hw_calib = false\r\n"
        "   axis {\r\n      id  = 0\r\n      min = -0.5\r\n   }\r\n"
        "}\r\n"
        "\r\n"
        "device {\r\n   name = VT Cycle Stick\r\n   axis {\r\n      id = 1\r\n      max = 0.5\r\n   }\r\n}\r\n"
        "device \r\n"
        "{\r\n"
        "   name = VT Away Two\r\n"
        "}\r\n";
    std::string const path = dir_.write("joycalib.dat", original);
    std::string first;
    // Each round uses a new set, as a new start of the program would, and saves over the file it
    // has just loaded. The first save may tidy the text; from then on it must not change by a
    // byte, or kept blocks would grow or shrink with each start.
    for (int cycle = 0; cycle < 4; ++cycle) {
        NyxJoysticks set;
        set.initOSX();
        ASSERT_TRUE(set.loadCalibration(path.c_str())) << cycle;
        EXPECT_EQ(joystick(set, "VT Cycle Stick").axes_[1].max, 0.5) << cycle;
        ASSERT_TRUE(set.saveCalibration(path.c_str())) << cycle;
        std::string const text = vttest::readFile(path);
        if (cycle == 0)
            first = text;
        else
            EXPECT_EQ(text, first) << "cycle " << cycle;
    }
    // Kept blocks retain their indentation, CR LF line ends and brace position. Only blanks at
    // line ends are lost, after "One" and after "device", and each block is followed by one blank
    // line.
    std::string const away =
        "device {\r\n   name     = VT Away One\r\n   hw_calib = false\r\n   axis {\r\n"
        "      id  = 0\r\n      min = -0.5\r\n   }\r\n}\r\n\r\n"
        "device\r\n{\r\n   name = VT Away Two\r\n}\r\n\r\n";
    // The connected device's block is written anew, hence the plain newline although the original
    // had CR LF.
    std::size_t const connected = first.find("   name     = VT Cycle Stick\n");
    std::size_t const kept = first.find(away);
    ASSERT_NE(connected, std::string::npos) << first;
    ASSERT_NE(kept, std::string::npos) << first;
    EXPECT_LT(connected, kept);
    // Starting one character early takes in the newline before the kept blocks, and running to the
    // end of the text proves that nothing but one newline follows them.
    EXPECT_EQ(first.substr(kept - 1), "\n" + away + "\n");
}

TEST_F(NyxJoysticksTest, ASaveKilledMidWriteLeavesNoTemporaryFileBeyondTheNextSave) {
    std::string const path = dir_.write("joycalib.dat", "old calibration\n");
    // A saving process killed halfway through its temporary file.
    pid_t const saver = fork();
    ASSERT_GE(saver, 0);
    if (saver == 0) {
        KbxReplaceFile out(path);
        if (out.create()) {
            // SIGKILL discards what is still in the stdio buffer, so the text must be flushed to
            // be found in the file later.
            std::fputs("device {\n   name = half", out.file());
            std::fflush(out.file());
            ::kill(::getpid(), SIGKILL);
        }
        // Reached when the file could not be created. _exit skips the exit handlers and buffers
        // inherited from the test process, and the missing signal makes the parent's check fail.
        _exit(1);
    }
    int status = 0;
    // Waiting also reaps the child. Until then its process id would still exist, and its file
    // could not be told from that of a running saver.
    ASSERT_EQ(::waitpid(saver, &status, 0), saver);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the saver could not start its file";
    std::vector<std::string> temps;
    // The temporary name is the target's name, ".tmp.", the writer's process id, a dot and a
    // further part, so the prefix finds just the child's file.
    Kbx::findFilesInDir(dir_.path(), "joycalib.dat.tmp." + std::to_string(saver) + ".", temps);
    ASSERT_EQ(temps.size(), 1u);
    std::string const stale = dir_.file(temps[0]);
    ASSERT_EQ(vttest::readFile(stale), "device {\n   name = half");
    // The target itself is untouched by a save that never finished.
    EXPECT_EQ(vttest::readFile(path), "old calibration\n");

    // The temporary file of a saver still running (this process) stays, and
    // so do names that are not of the pattern.
    std::string const live = dir_.write("joycalib.dat.tmp." + std::to_string(::getpid()) + ".77", "busy");
    std::string const foreign = dir_.write("joycalib.dat.tmp.notapid.1", "foreign");

    NyxJoysticks set;
    set.initOSX();
    // A successful save of the same target also clears away what dead savers left beside it.
    ASSERT_TRUE(set.saveCalibration(path.c_str()));
    struct stat st;
    EXPECT_NE(::stat(stale.c_str(), &st), 0) << "the killed save's file is still there";
    EXPECT_EQ(vttest::readFile(live), "busy");
    EXPECT_EQ(vttest::readFile(foreign), "foreign");
    EXPECT_NE(vttest::readFile(path), "old calibration\n");
}

TEST_F(NyxJoysticksTest, FailedSaveIsAFailureAndKeepsTheFile) {
    NyxJoysticks set;
    set.initOSX();
    std::string const missing_dir = dir_.file("no/such/dir/joycalib.dat");
    EXPECT_FALSE(set.saveCalibration(missing_dir.c_str()));
    struct stat st;
    EXPECT_NE(::stat(missing_dir.c_str(), &st), 0);

    // A directory where the file should be: the rename fails, the directory
    // stays and no temporary file is left beside it.
    std::string const blocked = dir_.file("blocked");
    // Writing a file inside makes "blocked" a directory that is not empty, which a rename cannot
    // replace with a file.
    dir_.write("blocked/inside", "x");
    EXPECT_FALSE(set.saveCalibration(blocked.c_str()));
    EXPECT_EQ(vttest::readFile(blocked + "/inside"), "x");
    std::vector<std::string> left;
    EXPECT_EQ(Kbx::findFilesInDir(dir_.path(), "tmp", left), 0);
    EXPECT_FALSE(set.saveCalibration(""));
}
