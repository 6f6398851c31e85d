// The panel file: what each kind of file builds, the lines its faults give,
// and damaged files read without a crash.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "Amx.h"
#include "FakeFlightView.h"
#include "InstrumentFixtures.h"
#include "LogCapture.h"
#include "NyxAnimationNode.h"
#include "NyxScene.h"
#include "VskAircraft.h"
#include "VskDataDir.h"
#include "VskOptions.h"
#include "base/VskInstrument.h"
#include "engines/VskCombustionEngine.h"
#include "gauges/VskAltimeter.h"
#include "gauges/VskOilTempGauge.h"
#include "gauges/VskTachometer.h"
#include "gauges/VskVariometer.h"
#include "gauges/VskYawString.h"
#include "panel/VskInstrumentPanel.h"

namespace {

// The outcome of one reading. It holds the panel by reference, which keeps the instruments alive
// for the raw pointers that first() hands out, so a Read must outlive their use.
struct Read {
    bool ok = false;
    KbxRef<VskInstrumentPanel> panel;
    std::vector<std::string> log;

    // Matches a whole log line exactly; part of a line does not count.
    bool logged(std::string const& text) const { return std::find(log.begin(), log.end(), text) != log.end(); }
    // Counts only the panel's direct children that are instruments, so other nodes do not disturb
    // the expected numbers. The panel must not be null, which readPath ensures even when reading
    // fails.
    int instruments() const {
        int n = 0;
        for (auto const& child : panel->getChildren())
            if (dynamic_cast<VskInstrument*>(child.get())) ++n;
        return n;
    }
    // Gives null both for an empty panel and for a first child that is not an instrument.
    VskInstrument* first() const {
        return panel->getChildren().empty() ? nullptr : dynamic_cast<VskInstrument*>(panel->getChildren()[0].get());
    }
};

class VskPanelFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(insttest::writeGauges(data_.path() + "/instruments"));
        // The data directory is global to the program, so it is saved here and put back in
        // TearDown; otherwise later tests would look for models in a directory that belonged to
        // this fixture.
        saved_dir_ = Vsk::data_dir;
        Vsk::data_dir = data_.path();
    }
    void TearDown() override { Vsk::data_dir = saved_dir_; }

    // Each call overwrites the same panel.dat, so one test can read many texts in turn without one
    // case leaving anything for the next.
    Read read(std::string const& text, VskOptions const& opts = VskOptions()) {
        std::string const path = data_.write("panel.dat", text);
        return readPath(path, opts);
    }
    Read readPath(std::string const& path, VskOptions const& opts = VskOptions()) {
        Read r;
        // Every reading gets a fresh panel, so counts and dock settings never carry over from an
        // earlier case.
        r.panel = new VskInstrumentPanel(&scene_);
        // Capturing begins right before initialize and ends with this function, so the log holds
        // the lines of this one reading.
        LogCapture capture;
        r.ok = r.panel->initialize(path.c_str(), nullptr, opts);
        r.log = capture.texts();
        return r;
    }

    // Panels are built on this scene. A Read is local to a test's body and is therefore gone
    // before the fixture's members are destroyed.
    NyxScene scene_;
    vttest::TempDir data_;
    std::string saved_dir_;
};

// A complete block ending in a newline, so it can be joined before or after other text. Many cases
// add it as the healthy neighbour whose survival shows that a skipped or faulty block did no harm
// to the rest.
std::string const altimeter = "altimeter {\n  file = altimeter.nyx\n  pos = [ 0.1 0.2 0.3 ]\n}\n";

// Compares exactly, without a tolerance, so it suits only matrices that no rotation has gone into;
// rounding in a sine or cosine would make it false.
bool isIdentity(AmxTransform3f const& m) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (m(r, c) != (r == c ? 1.0f : 0.0f)) return false;
    return true;
}

VskOptions noOffscreen() {
    VskOptions o;
    o.use_pbuffer = false;
    o.use_fbo = false;
    return o;
}

VskOptions imperial() {
    VskOptions o;
    o.units = 1;
    return o;
}

TEST_F(VskPanelFileTest, WhatAFileBuilds) {
    struct Case {
        char const* name;
        std::string text;
        VskOptions opts;
        int instruments;
    };
    // Two variants of one gauge that differ only in their units. Each is built in its own system
    // and passed over in the other, so the joined text gives one instrument either way.
    std::string const alt_us = "altimeter {\n units = US\n file = altimeter.nyx\n pos = [0 0 0]\n}\n";
    std::string const alt_metric = "altimeter {\n units = metric\n file = altimeter.nyx\n pos = [0 0 0]\n}\n";
    std::string const glass = "pda {\n file = pda.nyx\n pos = [0 0 0]\n}\n";
    // Every case reads successfully, even where nothing is built. In the case with a brace on the
    // file line, that brace is part of the line, so the block ends at the next one and the
    // altimeter after it makes two. A block still open at the end of the file is dropped without
    // an error, and a word glued to its brace opens no block at all.
    Case const cases[] = {
        {"comments only", "# nothing\n\n# here\n", VskOptions(), 0},
        {"plain block", altimeter, VskOptions(), 1},
        {"no units: metric", altimeter, VskOptions(), 1},
        {"no units: imperial", altimeter, imperial(), 1},
        {"US skipped in metric", alt_us, VskOptions(), 0},
        {"US built in imperial", alt_us, imperial(), 1},
        {"one of a metric and an imperial variant", alt_us + alt_metric, VskOptions(), 1},
        {"the other variant", alt_us + alt_metric, imperial(), 1},
        {"brace on the next line", "altimeter \n{\n file = altimeter.nyx\n pos = [0 0 0]\n}\n", VskOptions(), 1},
        {"file line with a brace does not end", "altimeter {\n pos = [0 0 0]\n file = altimeter.nyx # }\n}\n" + altimeter,
         VskOptions(), 2},
        {"cut off by the end of the file", altimeter + "compass {\n file = compass.nyx\n pos = [0 0 0]\n",
         VskOptions(), 1},
        // Without an offscreen screen only the glass block is passed over.
        {"glass block skipped alone", glass + altimeter, noOffscreen(), 1},
        {"word glued to its brace", "altimeter{\n file = altimeter.nyx\n pos = [0 0 0]\n}\n", VskOptions(), 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Read const r = read(c.text, c.opts);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.instruments(), c.instruments);
    }
}

TEST_F(VskPanelFileTest, GlassBlockWithoutOffscreenScreenIsReportedAndTheRestRead) {
    Read const r = read("pda {\n file = pda.nyx\n pos = [0 0 0]\n}\n" + altimeter, noOffscreen());
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.logged("VskInstrumentPanel: pda needs PBuffer or FBO, not built")) << testing::PrintToString(r.log);
    ASSERT_EQ(r.instruments(), 1);
    // The count alone would not show which block survived, so the type is checked too.
    EXPECT_NE(dynamic_cast<VskAltimeter*>(r.first()), nullptr);
}

TEST_F(VskPanelFileTest, BlockTransformActsInTheTurnedFrame) {
    // The turn of 90 degrees about x takes the move (0, 0, 1) to (0, -1, 0), so y ends at 0.2 - 1
    // = -0.8 while z stays 0.3. Applied in the unturned frame, the move would have raised z to 1.3
    // instead. The fourth number of the position has no effect.
    Read const r = read("altimeter {\n file = altimeter.nyx\n pos = [0.1 0.2 0.3 0.4]\n rot_x = 90\n"
                        " translate = [0 0 1]\n}\n");
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.instruments(), 1);
    // Transforming the origin leaves just the translation part of the matrix.
    AmxPoint3f const at = r.first()->getTransMatrix() * AmxPoint3f(0, 0, 0);
    EXPECT_NEAR(at.x, 0.1f, 1e-6f);
    EXPECT_NEAR(at.y, 0.2f - 1.0f, 1e-6f);
    EXPECT_NEAR(at.z, 0.3f, 1e-6f);
}

TEST_F(VskPanelFileTest, VariometerSinkGivenPositiveIsTheLowerEnd) {
    // Any model with a "needle" serves.
    Read const r = read("lnav_vario {\n file = airspeed.nyx\n pos = [0 0 0]\n max_sink = 4\n max_lift = 6\n"
                        " args = [-5 5]\n vals = [-90 90]\n}\n");
    ASSERT_TRUE(r.ok) << testing::PrintToString(r.log);
    auto* vario = dynamic_cast<VskVariometer*>(r.first());
    ASSERT_NE(vario, nullptr);
    // The block gives max_sink as 4, and the scale runs from -4 to 6.
    EXPECT_EQ(vario->min_value_, -4);
    EXPECT_EQ(vario->max_value_, 6);
}

// The engine gauges and the yaw string get their blocks' keys.
TEST_F(VskPanelFileTest, EngineGaugesAndYawStringTakeTheirKeys) {
    Read const r = read(
        "tachometer {\n file = tachometer.nyx\n pos = [0 0 0]\n min_rpm = 500\n max_rpm = 3000\n"
        " args = [0 3500]\n vals = [-135 135]\n}\n"
        "oil_temp {\n file = oiltemp.nyx\n pos = [0 0.1 0]\n min_temp = 313.15\n max_temp = 393.15\n}\n"
        "yaw_string {\n file = yawstring.nyx\n pos = [0 0.2 0]\n length = 0.12\n num_segs = 4\n}\n");
    ASSERT_TRUE(r.ok) << testing::PrintToString(r.log);
    ASSERT_EQ(r.instruments(), 3);
    // Children stand in the order of their blocks in the file, which is what the fixed indices
    // below rely on.
    auto const& children = r.panel->getChildren();
    auto* tach = dynamic_cast<VskTachometer*>(children[0].get());
    auto* oil = dynamic_cast<VskOilTempGauge*>(children[1].get());
    auto* yaw = dynamic_cast<VskYawString*>(children[2].get());
    // A failed cast gives null, so all three are checked before anything is read through them.
    ASSERT_TRUE(tach && oil && yaw);
    EXPECT_EQ(tach->min_rpm_, 500);
    EXPECT_EQ(tach->max_rpm_, 3000);
    // 3500 is the last of args and so must give the last of vals. This shows that both lists
    // reached the table, independently of max_rpm, which is 3000.
    EXPECT_DOUBLE_EQ(tach->table_.eval(3500), 135);
    EXPECT_EQ(oil->min_temp_, 313.15);
    EXPECT_EQ(oil->max_temp_, 393.15);
    EXPECT_EQ(yaw->length_, 0.12);
    EXPECT_EQ(yaw->segments_.size(), 4u);
    EXPECT_FALSE(yaw->dockable_);
    // Row 1, column 3 is the y part of the translation, here the second number of pos.
    EXPECT_FLOAT_EQ(yaw->getTransMatrix()(1, 3), 0.2f);
}

TEST_F(VskPanelFileTest, PanelTransformKeysTurnAndMoveThePanel) {
    // rotate = [a b c] turns about y by a; translate then moves in the
    // turned frame: +x becomes -z.
    Read const r = read("rotate = [90 0 0]\ntranslate = [1 0 0]\n" + altimeter);
    ASSERT_TRUE(r.ok);
    AmxPoint3f const at = r.panel->getTransMatrix() * AmxPoint3f(0, 0, 0);
    EXPECT_NEAR(at.x, 0.0f, 1e-6f);
    EXPECT_NEAR(at.z, -1.0f, 1e-6f);
    // Keys of the other level are ignored there.
    Read const other = read("rot_x = 90\naltimeter {\n rotate_x = 90\n file = altimeter.nyx\n pos = [0 0 0]\n}\n");
    ASSERT_EQ(other.instruments(), 1);
    // An exact comparison works here because the ignored keys mean that no rotation was ever
    // multiplied in.
    EXPECT_TRUE(isIdentity(other.panel->getTransMatrix()));
    // The instrument's own matrix is only the move to its position.
    EXPECT_TRUE(isIdentity(other.first()->getTransMatrix()));
}

TEST_F(VskPanelFileTest, DockSettingsFromTheOptions) {
    struct Case {
        char const* mode;
        double size;
        int want_mode;
        double want_width;
    };
    // A size of 0 or below falls back to 5. The mode is compared with its case, so "Bottom" is not
    // "bottom" and ends at 3, just as "corners" does.
    Case const cases[] = {
        {"bottom", 7, 1, 7}, {"top", 5, 2, 5}, {"corners", 0, 3, 5}, {"Bottom", -2, 3, 5},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.mode);
        VskOptions o;
        o.instrument_dock_mode = c.mode;
        o.instrument_dock_size = c.size;
        // A file with only a comment is enough, since the dock options are applied on reaching the
        // end of the file, whatever was built.
        Read const r = read("# only a comment\n", o);
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.panel->dock_mode_, c.want_mode);
        EXPECT_EQ(r.panel->dock_width_, c.want_width);
    }
}

TEST_F(VskPanelFileTest, FaultsGiveTheirLineAndFalse) {
    // Long enough to show up any shortening of the name, both when it is read and when it is put
    // into the log line.
    std::string const long_name(400, 'n');
    struct Case {
        char const* name;
        std::string text;
        std::string line;
        int instruments;  // built before the fault
    };
    // Reading stops at the first fault, but what was built before it stays: the altimeter ahead of
    // the fuel block still counts as 1. An unreadable or short position is reported as missing,
    // and so is a model name that is absolute or contains a step upwards. A table fault needs only
    // unequal lengths, so args without vals is enough for the tachometer.
    Case const cases[] = {
        {"fuel tables differ", altimeter + "fuel {\n file = fuel.nyx\n pos = [0 0 0]\n args = [0 1 2]\n vals = [0 1]\n}\n",
         "VskInstrumentPanel error: Fuel table mismatch!", 1},
        {"no position", "compass {\n file = compass.nyx\n}\n", "VskInstrumentPanel error: Missing position for compass!", 0},
        {"no file", "airspeed {\n pos = [0 0 0]\n}\n", "VskInstrumentPanel error: Missing filename for airspeed indicator!",
         0},
        {"bad number in the position", "altimeter {\n file = altimeter.nyx\n pos = [0 x 0]\n}\n",
         "VskInstrumentPanel error: Missing position for altimeter!", 0},
        {"position of two numbers", "altimeter {\n file = altimeter.nyx\n pos = [0 0]\n}\n",
         "VskInstrumentPanel error: Missing position for altimeter!", 0},
        {"absolute model name", "altimeter {\n file = /etc/passwd\n pos = [0 0 0]\n}\n",
         "VskInstrumentPanel error: Missing filename for altimeter!", 0},
        {"model name climbing out", "g_meter {\n file = gauges/../../secret.nyx\n pos = [0 0 0]\n}\n",
         "VskInstrumentPanel error: Missing filename for g meter!", 0},
        {"tachometer tables differ", "tachometer {\n file = tachometer.nyx\n pos = [0 0 0]\n args = [0 1]\n}\n",
         "VskInstrumentPanel error: Tachometer table mismatch!", 0},
        {"yaw string without position", "yaw_string {\n file = yawstring.nyx\n}\n",
         "VskInstrumentPanel error: Missing position for yaw string!", 0},
        {"oil gauge without file", "oil_temp {\n pos = [0 0 0]\n}\n",
         "VskInstrumentPanel error: Missing filename for oil temp indicator!", 0},
        {"oil gauge on a model without its needle", "oil_temp {\n file = airspeed.nyx\n pos = [0 0 0]\n}\n",
         "VskInstrumentPanel error: Oil temp init failed!", 0},
        {"model that does not load", "altimeter {\n file = missing.nyx\n pos = [0 0 0]\n}\n",
         "VskInstrumentPanel error: Altimeter init failed!", 0},
        // A long name is kept whole, not cut to a fixed buffer.
        {"long model name", "altimeter {\n file = " + long_name + "\n pos = [0 0 0]\n}\n",
         "VskInstrument: Couldn't load visual model " + data_.path() + "/instruments/" + long_name, 0},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        VskOptions o;
        // A full read would turn this into dock mode 1. Finding 3 afterwards therefore proves that
        // the fault ended the reading early.
        o.instrument_dock_mode = "bottom";
        Read const r = read(c.text, o);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.logged(c.line)) << testing::PrintToString(r.log);
        EXPECT_EQ(r.instruments(), c.instruments);
        // The end of the file was not reached: the dock keeps its settings.
        EXPECT_EQ(r.panel->dock_mode_, 3);
    }
}

// The demo fleet's panels build on the generated gauges in both unit
// systems, one airspeed indicator and (gliders) one variometer each.
TEST_F(VskPanelFileTest, DemoPanelsBuild) {
    // Only the panel files come from the demo data; the models they name are looked up in the
    // fixture's generated directory, because Vsk::data_dir points there.
    std::string const demo = std::string(VT_TEST_DATA_DIR) + "/aircraft/";
    // The electric self-launcher adds its flight computer, radio and
    // drive display; the racing gliders their navigator and L-NAV with
    // its variometer; every glider has a yaw string, most a hand-held map;
    // the tug its tachometer and oil temperature.
    struct Fleet {
        char const* name;
        int instruments;
    } const fleet[] = {{"antares20e", 10}, {"antares18s", 11}, {"ls8", 8},   {"pawnee", 7},
                       {"stdcirrus", 7},   {"twin2", 8},       {"ventus2", 11}};
    for (Fleet const& f : fleet) {
        // The expected count is the same for both systems, so a variant skipped in one has to be
        // matched by its counterpart in the other.
        for (int units : {0, 1}) {
            SCOPED_TRACE(std::string(f.name) + (units ? " imperial" : " metric"));
            VskOptions o;
            o.units = units;
            Read const r = readPath(demo + f.name + "/panel.dat", o);
            EXPECT_TRUE(r.ok) << testing::PrintToString(r.log);
            EXPECT_EQ(r.instruments(), f.instruments);
        }
    }
}

TEST_F(VskPanelFileTest, MissingFileIsReported) {
    // This only forms a path inside the temporary directory; no file is written there.
    std::string const path = data_.file("no-such-panel.dat");
    Read const r = readPath(path);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.logged("VskInstrumentPanel: couldn't open panel config file " + path));
    EXPECT_EQ(r.instruments(), 0);
}

// An oil gauge whose block gives no limits spans its face: the engine's
// kelvin turn the generated needle to the dial's degrees Celsius (40 at
// -60 degrees, 120 at +60), pinned at both ends.
TEST_F(VskPanelFileTest, OilGaugeWithoutLimitsReadsItsFaceInCelsius) {
    Read const r = read("oil_temp {\n file = oiltemp.nyx\n pos = [0 0 0]\n}\n");
    ASSERT_TRUE(r.ok) << testing::PrintToString(r.log);
    auto* oil = dynamic_cast<VskOilTempGauge*>(r.first());
    // The needle is read directly below, so both the cast and the lookup of the needle must have
    // succeeded.
    ASSERT_TRUE(oil && oil->needle_);
    VskAircraft aircraft;
    auto engine = std::make_unique<VskCombustionEngine>();
    aircraft.engine_ = engine.get();
    vttest::FakeFlightView view;
    view.addAircraft(&aircraft);
    struct Case {
        double celsius;
        // The dial has 120 degrees for 80 degrees Celsius, or 1.5 per degree: 60 gives -60 + 20 *
        // 1.5 = -30, and 80 gives 0. The cases -10 and 150 lie off the scale and stay at its ends.
        double dial_deg;
    } const cases[] = {{-10, -60}, {40, -60}, {60, -30}, {80, 0}, {100, 30}, {120, 60}, {150, 60}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.celsius);
        // The engine holds kelvin, so 60 degrees Celsius goes in as 333.15.
        engine->oil_temperature_ = c.celsius + 273.15;
        oil->updateGfx(0.02, view);
        // The needle's value is an angle in radians, converted here to compare with the dial.
        EXPECT_NEAR(oil->needle_->getCurrentValue() * Amx::rad_to_deg, c.dial_deg, 1e-6);
    }
    // The unique_ptr owns the engine and, being declared later, is destroyed before the aircraft.
    // Clearing the pointer keeps the aircraft from holding a dangling one in its destructor. The
    // checks in the loop are EXPECTs, so a failure there does not skip this line.
    aircraft.engine_ = nullptr;
}

// Damaged copies of a panel file: bytes changed, lines cut, braces
// dropped. Whatever comes of it, reading ends without a crash.
TEST_F(VskPanelFileTest, DamagedFilesReadWithoutCrash) {
    // One text that holds many kinds of block with varied keys, so that edits at random places
    // reach the different readers.
    std::vector<std::string> samples = {
        "rotate = [0 10 0]\ntranslate = [0.5 0 -0.2]\n" + altimeter +
            "airspeed {\n file = airspeed.nyx\n pos = [0 0.1 0]\n args = [0 100 200]\n vals = [0 150 300]\n}\n"
            "g_meter\n{\n file = gmeter.nyx\n pos = [0 -0.1 0]\n min = -4\n max = 6\n}\n"
            "compass {\n file = compass.nyx\n pos = [0 0 0.2]\n size = 0.1\n rot_z = 15\n}\n"
            "fuel {\n file = fuel.nyx\n pos = [0 0 -0.2]\n}\n"
            "tachometer {\n file = tachometer.nyx\n pos = [0 0 0]\n args = [0 3500]\n vals = [-135 135]\n}\n"
            "oil_temp {\n file = oiltemp.nyx\n pos = [0 0.1 0]\n min_temp = 313\n max_temp = 393\n}\n"
            "yaw_string {\n file = yawstring.nyx\n pos = [0.6 0 -0.6]\n num_segs = 6\n rot_y = -50\n}\n"
            "pda {\n file = pda.nyx\n pos = [0 0 0]\n}\n"};
    std::string const demo = std::string(VT_TEST_DATA_DIR) + "/aircraft";
    for (char const* name : {"ls8", "pawnee"}) {
        std::string const text = vttest::readFile(demo + "/" + name + "/panel.dat");
        // An empty text would add nothing, since there is no character to edit and all its rounds
        // would read the same empty file.
        if (!text.empty()) samples.push_back(text);
    }
    // The fixed seed makes a failing round come up again when the test is rerun.
    std::mt19937 rng(68);
    // The characters that carry the format's structure, along with pieces of numbers and letters.
    // The draws below use sizeof noise - 1 to leave out the terminating null.
    char const noise[] = "{}[]=#\n 0.-e9xa";
    for (std::string const& sample : samples) {
        for (int round = 0; round < 60; ++round) {
            std::string text = sample;
            int const edits = 1 + static_cast<int>(rng() % 8);
            // An erase or a cut can empty the text, and the next edit would then take a remainder
            // by zero, so the loop stops early.
            for (int e = 0; e < edits && !text.empty(); ++e) {
                // The position always lies inside the text, so erase, insert and resize all accept
                // it. An erase that would run past the end just stops there.
                size_t const at = rng() % text.size();
                switch (rng() % 4) {
                    case 0: text[at] = noise[rng() % (sizeof noise - 1)]; break;
                    case 1: text.erase(at, 1 + rng() % 20); break;
                    // Inserts a run of 1 to 600 copies of one character, which yields very long
                    // words and numbers as well as deep rows of braces.
                    case 2: text.insert(at, std::string(1 + rng() % 600, noise[rng() % (sizeof noise - 1)])); break;
                    default: text.resize(at); break;
                }
            }
            VskOptions o;
            // Switching every second and every third round takes the reader through all four
            // pairings of these two options within the first four rounds.
            o.use_fbo = (round % 2) != 0;
            o.units = round % 3 == 0;
            // Damaged text may still be valid, so neither result is wrong and nothing is checked;
            // coming back from the call is the test.
            Read const r = read(text, o);
            (void)r;
        }
    }
}

}  // namespace
