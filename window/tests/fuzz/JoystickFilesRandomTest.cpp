// Damaged and random joystick.dat and joycalib.dat: whatever the text, the
// readers end, bind only what exists, feed the controls finite values, and
// a calibration file settles to the same bytes after one load and save.
// Runs under a fixed seed.

#include <cmath>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "NyxJoysticks.h"
#include "TestSupport.h"
#include "VirtualJoystick.h"
#include "VskDataDir.h"
#include "VskJoystick.h"

namespace {

// Pieces of the file syntax, names of devices that exist and one that does not, and numbers chosen
// for trouble: negative ids, values beyond float or int range, and a lone "e" or ".". The newline
// is listed three times so that it is picked more often and lines stay short enough to parse.
char const* const tokens[] = {
    "device",
    "device {",
    "axis",
    "axis {",
    "button {",
    "{",
    "}",
    "name",
    " = ",
    "=",
    "VT Fuzz Stick",
    "VT Fuzz Pad",
    "VT Gone",
    "hw_calib",
    "true",
    "FALSE",
    "maybe",
    "id",
    "min",
    "max",
    "ctr",
    "func",
    "ailerons",
    "elevator",
    "throttle",
    "pan_horiz",
    "pan_vert",
    "gear",
    "zoom_in",
    "reverse",
    "exponential",
    "deadzone",
    "repeat",
    "disable_hats",
    "0",
    "1",
    "2",
    "-1",
    "7",
    "0.5",
    "-0.5",
    "1.5",
    "0.95",
    "1e999",
    "-1e999",
    "99999999999",
    "e",
    ".",
    " ",
    "  ",
    "\t",
    "\r\n",
    "\n",
    "\n",
    "\n",
    "#",
    "include = gone.dat",
};

std::string randomText(std::mt19937& gen) {
    std::string s;
    int const pieces = std::uniform_int_distribution<int>(0, 300)(gen);
    // The upper bound lies three past the last token index. The first extra value adds a run of
    // 400 to 1200 x characters to strain line handling, and the other two add a random byte, which
    // may be zero.
    std::uniform_int_distribution<int> pick(0, static_cast<int>(std::size(tokens)) + 2);
    for (int i = 0; i < pieces; ++i) {
        int const k = pick(gen);
        if (k < static_cast<int>(std::size(tokens)))
            s += tokens[k];
        else if (k == static_cast<int>(std::size(tokens)))
            s += std::string(std::uniform_int_distribution<int>(400, 1200)(gen), 'x');
        else
            s += static_cast<char>(std::uniform_int_distribution<int>(0, 255)(gen));
    }
    return s;
}

// A valid file with a few bytes or lines cut, doubled, swapped or flipped.
std::string damaged(std::string s, std::mt19937& gen) {
    int const edits = std::uniform_int_distribution<int>(1, 6)(gen);
    // The test for empty comes before each edit because s.size() - 1 would wrap around to a huge
    // index on an empty string.
    for (int e = 0; e < edits && !s.empty(); ++e) {
        std::size_t const at = std::uniform_int_distribution<std::size_t>(0, s.size() - 1)(gen);
        std::size_t const len = std::uniform_int_distribution<std::size_t>(1, 40)(gen);
        switch (std::uniform_int_distribution<int>(0, 4)(gen)) {
        case 0:
            // erase and substr stop at the end of the string, so at + len may exceed its size. at
            // itself is always a valid index.
            s.erase(at, len);
            break;
        case 1:
            s.insert(at, s.substr(at, len));
            break;
        case 2:
            s[at] = static_cast<char>(std::uniform_int_distribution<int>(0, 255)(gen));
            break;
        case 3:
            s.insert(at, tokens[std::uniform_int_distribution<std::size_t>(0, std::size(tokens) - 1)(gen)]);
            break;
        default:
            // Cuts the file off in mid-line or mid-block. With at = 0 it becomes empty and the
            // remaining edits are skipped.
            s.resize(at);
            break;
        }
    }
    return s;
}

// Axis 1 is left out on purpose of the sequence 0, 2, so ids and positions in the file differ. The
// second device matches neither virtual stick and uses CRLF line ends, which covers entries for
// absent hardware.
std::string const valid_calib =
    "device {\n   name     = VT Fuzz Stick\n   hw_calib = false\n"
    "   axis {\n      id  = 0\n      min = -0.9\n      max = 0.8\n      ctr = 0.05\n   }\n"
    "   axis {\n      id  = 2\n      min = -1\n      max = 1\n      ctr = 0\n   }\n}\n\n"
    "device {\r\n   name     = VT Gone\r\n   hw_calib = true\r\n"
    "   axis {\r\n      id  = 0\r\n      min = -0.5\r\n      max = 0.5\r\n      ctr = 0\r\n   }\r\n}\r\n";

// Names both virtual devices and uses each kind of block and option once or more, so that small
// damage lands on syntax the reader really handles.
std::string const valid_bindings =
    "# bindings\ndevice {\n   name = VT Fuzz Stick\n   disable_hats = true\n"
    "   axis {\n       func    = ailerons\n       id      = 0\n       reverse = true\n"
    "       exponential = true\n       deadzone    = 0.1\n   }\n"
    "   axis {\n       func = throttle\n       id = 2\n   }\n"
    "   axis {\n       func = pan_horiz\n       id = 1\n   }\n"
    "   button {\n       func   = gear\n       id     = 1\n       repeat = false\n   }\n}\n\n"
    "device {\n   name = VT Fuzz Pad\n   axis {\n       func = elevator\n       id = 1\n   }\n}\n";

// Even rounds damage a valid file, which gets deep into the readers. Odd rounds use random text,
// which mostly tests how they reject things.
std::string nextInput(std::mt19937& gen, int round, std::string const& valid) {
    return round % 2 == 0 ? damaged(valid, gen) : randomText(gen);
}

// Holds two virtual joysticks with fixed positions for each test. Member order matters: sdl_ is
// built before the sticks that need it and destroyed after them.
class JoystickFilesRandom : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sdl_.ok()) << SDL_GetError();
        stick_.setAxis(0, 30000);
        // The lowest value an SDL axis can report. Its magnitude is one more than the highest,
        // 32767, so it tests the scaling at the edge.
        stick_.setAxis(1, -32768);
        stick_.setAxis(2, 12);
        stick_.setButton(1, true);
        pad_.setHat(0, SDL_HAT_LEFTUP);
    }

    vttest::JoystickSubsystem sdl_;
    vttest::VirtualJoystick stick_{"VT Fuzz Stick", 3, 2, 1};
    vttest::VirtualJoystick pad_{"VT Fuzz Pad", 2, 1, 1};
    vttest::TempDir dir_;
    vttest::StderrCapture quiet_;  // the readers' log lines
};

}  // namespace

TEST_F(JoystickFilesRandom, CalibrationSettlesAfterOneLoadAndSave) {
    std::mt19937 gen(vttest::fuzzSeed(20261217));
    // Each save is flushed to disk: fewer rounds than elsewhere.
    int const rounds = vttest::fuzzRounds(100);
    std::string const path = dir_.file("joycalib.dat");
    for (int round = 0; round < rounds; ++round) {
        // The random text is written once per round. After the first cycle, each load reads what
        // the previous cycle saved.
        vttest::writeFile(path, nextInput(gen, round, valid_calib));
        // A new set per round keeps calibration from an earlier text out of this one.
        NyxJoysticks set;
        set.initOSX();
        std::string previous;
        for (int cycle = 0; cycle < 3; ++cycle) {
            ASSERT_TRUE(set.loadCalibration(path.c_str())) << round;
            for (int i = 0; i < set.count(); ++i) {
                NyxJoystick* j = set.joystick(i);
                // update runs after the load, so the values checked below are computed with the
                // calibration just read, however odd its min, max and ctr are.
                j->update();
                for (NyxJoystick::Axis const& a : j->axes_) ASSERT_TRUE(std::isfinite(a.value)) << round;
            }
            ASSERT_TRUE(set.saveCalibration(path.c_str())) << round;
            std::string const text = vttest::readFile(path);
            // Values the file cannot hold (infinities) are written once as
            // they were loaded; from the second save on nothing changes.
            if (cycle == 2) {
                // Cycle 2 compares the third save with the second. The first save is exempt,
                // because loading it may still change a value.
                ASSERT_EQ(text, previous) << "round " << round;
            }
            previous = text;
        }
    }
}

TEST_F(JoystickFilesRandom, BindingsStayInsideTheDevices) {
    std::mt19937 gen(vttest::fuzzSeed(20261218));
    int const rounds = vttest::fuzzRounds(300);
    std::string const saved = Vsk::data_dir;
    Vsk::data_dir = dir_.path();
    for (int round = 0; round < rounds; ++round) {
        // Both files come from the same kind of round, so damaged bindings meet damaged
        // calibration and random text meets random text.
        dir_.write("joystick.dat", nextInput(gen, round, valid_bindings));
        dir_.write("joycalib.dat", nextInput(gen, round, valid_calib));
        VskJoystick js;
        js.initialize();
        // Success is expected even for nonsense, since the file exists and bad content alone must
        // not make the read fail.
        ASSERT_TRUE(js.readConfig()) << round;
        js.update();
        NyxJoysticks& set = js.joysticks();
        for (int f = 0; f < VskJoystick::num_axis_funcs; ++f) {
            VskJoystick::AxisBinding const& b = js.axisBinding(f);
            // A negative device means that the function is unbound. Any other value is used as an
            // index into the set and must be below its count.
            if (b.device >= 0) {
                ASSERT_LT(b.device, set.count()) << round;
            }
            float v = 0;
            // v is checked only when the call returns true, as it carries no result otherwise.
            if (js.getAxis2(f, v)) {
                ASSERT_TRUE(std::isfinite(v)) << round << " " << f;
            }
            // Both directions are tried because one axis can serve two opposite functions, and
            // each half has to stay finite.
            for (int direction : {1, -1}) {
                if (js.getAxis1(f, v, direction)) {
                    ASSERT_TRUE(std::isfinite(v)) << round << " " << f;
                }
            }
        }
        for (int f = 0; f < VskJoystick::num_button_funcs; ++f) {
            VskJoystick::ButtonBinding const& b = js.buttonBinding(f);
            if (b.device >= 0) {
                ASSERT_LT(b.device, set.count()) << round;
            }
            // The state depends on the random file, so no result is expected. The call only has to
            // return for whatever button id was bound.
            js.getButton(f);
        }
        // The pad's hat points up-left whatever the file says.
        EXPECT_TRUE(js.panLeft()) << round;
        EXPECT_TRUE(js.panUp()) << round;
        // The answers are ignored because a pan axis bound by the file may affect them. In
        // valid_bindings, for example, pan_horiz is tied to the axis held at -32768.
        js.panRight();
        js.panDown();
    }
    Vsk::data_dir = saved;
}
