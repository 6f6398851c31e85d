// The electric drive's display: the readings it takes from the engine, the
// texts it shows and when, its buttons' traces.

#include <gtest/gtest.h>

#include <string>

#include "GlassFixtures.h"
#include "VskDataDir.h"
#include "LogCapture.h"
#include "NyxContext.h"
#include "NyxFont.h"
#include "NyxFontManager.h"
#include "base/VskDigitalScreen.h"
#include "engines/VskCombustionEngine.h"
#include "engines/VskElectricEngine.h"
#include "glass/VskEDCS.h"

namespace {

using glasstest::Image;

// Checks an electric drive's display at two levels: the texts it would show, and the pixels it
// draws. Engine readings enter through eomIter, or a test sets the display's fields directly;
// items() then gives each text with its position. updateGfx draws to the screen only when enough
// time has gathered, so tests that need a picture pass a long frame first and then read the screen
// back as an image. The fixture's make() supplies a display already initialised from the test
// data.
class VskEDCSTest : public glasstest::GlassTest {
protected:
    void SetUp() override {
        GlassTest::SetUp();
        makeData();
    }
    KbxRef<VskEDCS> make() {
        KbxRef<VskEDCS> e = new VskEDCS(scene_.get());
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_TRUE(e->initialize(model("edcs.nyx").c_str(), {0, 0, 0}, 0.1, 0.1, {-0.001f, -0.01f, -0.01f}, 0.07,
                                  0.07, view_.options_));
        return e;
    }
    std::string text(VskEDCS const& e, int x, int y) {
        for (auto const& item : e.items())
            if (item.x == x && item.y == y) return item.text;
        // Differs from an empty text, so a missing item is not taken for a blank one.
        return "(none)";
    }
};

TEST_F(VskEDCSTest, ReadingsOfTheElectricEngine) {
    KbxRef<VskEDCS> e = make();
    EXPECT_EQ(e->name_, " EDCS");
    auto* engine = new VskElectricEngine;
    aircraft_.engine_ = engine;
    engine->power_ = 42000;
    engine->charge_ = 0.87;
    // In radians per second: 178 * 60 / (2 * pi) = 1699.8, shown as 1700 rpm.
    engine->prop_omega_ = 178;
    engine->current_ = 151.4;
    engine->voltage_ = 270.2;
    engine->cell_voltage_ = 270.2 / 72;
    e->eomIter(0.02, aircraft_);
    struct Case {
        int x, y;
        char const* text;
    } const cases[] = {
        {80, 100, "42.0 kW"}, {180, 100, " 87 %"}, {80, 5, "1700 rpm"}, {80, 50, "151 A"}, {180, 5, "3.75 V"},
        {5, 101, "270"},      {5, 229, " 60"},     {5, 197, " 55"},      {5, 165, " 21"},   {5, 133, " 18"},
        {5, 69, " 14"},       {5, 37, "EXT"},      {5, 5, "RET"},
    };
    for (Case const& c : cases) EXPECT_EQ(text(*e, c.x, c.y), c.text) << c.x << "," << c.y;
    // The table has 13 rows, so this rules out further texts at places it does not list.
    EXPECT_EQ(e->items().size(), 13u);
}

// A glider without an electric drive shows what the display was built with.
TEST_F(VskEDCSTest, WithoutElectricDriveTheConstructionValues) {
    KbxRef<VskEDCS> e = make();
    for (VskEngineModel* engine : {static_cast<VskEngineModel*>(nullptr),
                                   static_cast<VskEngineModel*>(new VskCombustionEngine)}) {
        // The display reads the engine through the aircraft, so the old one is deleted only as its
        // replacement is put in; deleting null does nothing.
        delete aircraft_.engine_;
        aircraft_.engine_ = engine;
        // A power the display must not pick up: 0.0 kW is still expected below.
        if (engine) engine->power_ = 30000;
        for (int i = 0; i < 100; ++i) e->eomIter(0.02, aircraft_);
        EXPECT_EQ(text(*e, 80, 100), "0.0 kW");
        EXPECT_EQ(text(*e, 180, 100), "100 %");
        EXPECT_EQ(text(*e, 80, 5), "   0 rpm");
        EXPECT_EQ(text(*e, 180, 5), "4.02 V");
        EXPECT_EQ(text(*e, 5, 101), "288");
    }
}

// The power line against the same text drawn by hand.
TEST_F(VskEDCSTest, ScreenShowsThePower) {
    KbxRef<VskEDCS> e = make();
    e->power_ = 42000;
    e->updateGfx(2.0, view_);
    Image const shown = glasstest::read(*e->screen_);
    float const white[4] = {1, 1, 1, 1};
    KbxRef<VskDigitalScreen> ref = referenceScreen(256, 256, white);
    KbxRef<NyxFont> large = NyxFontManager::getFont(model("lnav.ttf"), 25, NyxFont::POLYGON);
    // The second text is the counter-check: one digit differs, so the comparison has to fail,
    // which proves it can see such a change.
    for (char const* text : {"42.0 kW", "42.1 kW"}) {
        ASSERT_TRUE(ref->beginUpdate());
        NyxContext::getCurrent()->setColor(NyxColor4f(0, 0, 0, 1));
        large->output(80, 100, text);
        ref->endUpdate();
        Image const expected = glasstest::read(*ref);
        // Makes sure the compared area holds ink, as two blank areas would also be equal.
        EXPECT_GT(expected.dark(75, 95, 178, 130), 100);
        // The area ends at x = 178, short of the charge text that starts at 180.
        EXPECT_EQ(shown.same(expected, 75, 95, 178, 130), std::string(text) == "42.0 kW") << text;
    }
    EXPECT_EQ(glErrors(), 0u);
}

// Drawn once the interval has run out, not before; a long frame draws
// once and starts the interval afresh.
TEST_F(VskEDCSTest, RedrawnAfterTheInterval) {
    KbxRef<VskEDCS> e = make();
    struct Frame {
        // 1.0 s is too short and 1.0 + 0.2 draws. After the 2.0 s frame another 1.0 s does not
        // draw, so the excess is dropped and not carried over; 1.0 + 0.13 then does.
        double dt;
        bool drawn;
    } const frames[] = {{1.0, false}, {0.2, true}, {2.0, true}, {1.0, false}, {0.13, true}, {0.5, false}};
    int step = 0;
    Image last = glasstest::read(*e->screen_);
    for (Frame const& f : frames) {
        e->power_ = 1000.0 * ++step;  // every drawing shows something new
        e->updateGfx(f.dt, view_);
        Image const now = glasstest::read(*e->screen_);
        EXPECT_EQ(!now.same(last, 0, 0, 256, 256), f.drawn) << step;
        last = now;
    }
}

TEST_F(VskEDCSTest, ButtonsLeaveATraceOnly) {
    KbxRef<VskEDCS> e = make();
    // Draws once, so there is a picture to compare with and the interval starts afresh.
    e->updateGfx(2.0, view_);
    Image const before = glasstest::read(*e->screen_);
    for (char const* button : {"charge button", "mode button", "plus button", "minus button", "enter button"}) {
        NyxNode* node = e->findNode(button);
        ASSERT_NE(node, nullptr) << button;
        // Made anew for each button, so the text holds that button's two lines alone.
        vttest::StderrCapture err;
        e->mouseClick(0, 0, 1, node);
        e->mouseRelease(0, 0, 1, node);
        EXPECT_EQ(err.text(), std::string("EDCS: ") + button + " clicked\nEDCS: " + button + " released\n");
    }
    vttest::StderrCapture err;
    // The face, the screen and no node at all are not buttons and leave no trace.
    e->mouseClick(0, 0, 1, e->findNode("edcs face"));
    e->mouseRelease(0, 0, 1, e->screen_.get());
    e->mouseClick(0, 0, 1, nullptr);
    EXPECT_EQ(err.text(), "");
    // 0.1 s is short of the interval, so an unchanged image shows that the clicks did not bring a
    // drawing forward.
    e->updateGfx(0.1, view_);
    EXPECT_TRUE(glasstest::read(*e->screen_).same(before, 0, 0, 256, 256));
}

TEST_F(VskEDCSTest, Failures) {
    KbxRef<VskEDCS> e = new VskEDCS(scene_.get());
    EXPECT_FALSE(e->initialize(model("none.nyx").c_str(), {0, 0, 0}, 0.1, 0.1, {0, 0, 0}, 0.07, 0.07,
                               view_.options_));
    // With both kinds of off-screen target turned off no screen can be made, and initialize fails
    // even though the model is there.
    view_.options_.use_fbo = view_.options_.use_pbuffer = false;
    e = new VskEDCS(scene_.get());
    EXPECT_FALSE(e->initialize(model("edcs.nyx").c_str(), {0, 0, 0}, 0.1, 0.1, {0, 0, 0}, 0.07, 0.07,
                               view_.options_));
    EXPECT_EQ(e->screen_.get(), nullptr);
    // One of the two is enough for make() to succeed again.
    view_.options_.use_fbo = true;

    // A font that is not there: one line, then quiet; drawn once it is.
    e = make();
    vttest::TempDir empty;
    // Changed after make(), since the font is looked up when drawing and not at initialisation.
    Vsk::data_dir = empty.path();
    LogCapture log(Kbx::LOG_ERROR);
    // Each frame is long enough to be due, so each is a chance to log the failure again.
    for (int i = 0; i < 10; ++i) e->updateGfx(2.0, view_);
    std::vector<std::string> lines = log.texts();
    std::erase(lines, "");
    EXPECT_EQ(lines, std::vector<std::string>{"VskEDCS: couldn't open font " + empty.path() + "/instruments/lnav.ttf"});
    EXPECT_EQ(glasstest::read(*e->screen_).dark(0, 0, 256, 256), 0);
    Vsk::data_dir = data_.path();
    // Far shorter than the interval, yet it draws: the failed attempts did not restart the
    // interval, so the drawing is still due.
    e->updateGfx(0.01, view_);
    EXPECT_GT(glasstest::read(*e->screen_).dark(0, 0, 256, 256), 100);
}

}  // namespace
