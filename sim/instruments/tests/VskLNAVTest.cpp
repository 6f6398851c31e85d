// The variometer flight computer: when it redraws, its buttons and pages,
// the flight timer, the home page's readings, the G-meter, the face read
// back, and its links made by the panel file.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "GlassFixtures.h"
#include "LogCapture.h"
#include "NyxContext.h"
#include "NyxFont.h"
#include "NyxFontManager.h"
#include "VskDataDir.h"
#include "VskSimClock.h"
#include "base/VskDigitalScreen.h"
#include "gauges/VskVariometer.h"
#include "glass/VskGPSNav.h"
#include "glass/VskLNAV.h"
#include "panel/VskInstrumentPanel.h"
#include "task/VskTask.h"

namespace {

using glasstest::Image;

// Runs the flight computer by hand, with the simulation clock and the aircraft's values set
// directly. A test either goes in through updateGfx() and the mouse calls, which pass time and
// buttons on to the page chosen by mode_, or calls a page's update() itself and compares the texts
// and positions it returns. One test reads the finished screen back as an image, and the last one
// builds the instrument from panel text to check its links. Clock, aircraft, view options and data
// directory are shared state, so the clock is saved and restored and a task given to the aircraft
// is freed afterwards.
class VskLNAVTest : public glasstest::GlassTest {
protected:
    void SetUp() override {
        GlassTest::SetUp();
        makeData();
        saved_time_ = Vsk::sim_time;
        // The clock counts milliseconds: 36000000 / 3600000 = 10 hours.
        Vsk::sim_time = 36000000;  // 10:00
    }
    void TearDown() override {
        Vsk::sim_time = saved_time_;
        // Tests hand the aircraft a task made with new and do not free it themselves. Deleting
        // null is harmless for those that set none, and clearing the pointer keeps the base
        // teardown from seeing a freed task.
        delete aircraft_.task_;
        aircraft_.task_ = nullptr;
        GlassTest::TearDown();
    }
    KbxRef<VskLNAV> make() {
        KbxRef<VskLNAV> l = new VskLNAV(scene_.get());
        // Catches the line that loading prints to stderr. The check after it is an EXPECT because
        // ASSERT cannot be used in a function that returns a value.
        vttest::StderrCapture err;
        EXPECT_TRUE(l->initialize(model("lnav.nyx").c_str(), {0, 0, 0}, 0.08, 0.08, {-0.0005f, 0, -0.012f}, 0.048,
                                  0.048, view_.options_));
        return l;
    }
    // Only the press. The page changes come with the release, so a whole push of a button is
    // click() followed by release().
    static void click(VskLNAV& l, char const* button) { l.mouseClick(0, 0, 1, l.findNode(button)); }
    static void release(VskLNAV& l, char const* button) { l.mouseRelease(0, 0, 1, l.findNode(button)); }
    // Finds a text by its exact position. The "(none)" result lets a test assert that a place is
    // empty and makes a mismatch readable.
    static std::string at(std::vector<VskGlassText> const& texts, int x, int y) {
        for (auto const& t : texts)
            if (t.x == x && t.y == y) return t.text;
        return "(none)";
    }
    // The cast is unchecked and relies on the home page being the first of the modes, which the
    // Construction test verifies.
    VskLNAVHome& home(VskLNAV& l) { return static_cast<VskLNAVHome&>(*l.modes_[0]); }
    std::uint32_t saved_time_ = 0;
};

TEST_F(VskLNAVTest, Construction) {
    KbxRef<VskLNAV> l = new VskLNAV(scene_.get());
    EXPECT_EQ(l->name_, " L-NAV");
    vttest::StderrCapture err;
    ASSERT_TRUE(l->initialize(model("lnav.nyx").c_str(), {0, 0, 0}, 0.08, 0.08, {0, 0, 0}, 0.048, 0.048,
                              view_.options_));
    EXPECT_EQ(err.text(), "L-NAV: load visual\n");
    ASSERT_EQ(l->modes_.size(), 3u);
    EXPECT_TRUE(dynamic_cast<VskLNAVHome*>(l->modes_[0].get()));
    EXPECT_TRUE(dynamic_cast<VskLNAVVarioScale*>(l->modes_[1].get()));
    EXPECT_TRUE(dynamic_cast<VskLNAVGMeter*>(l->modes_[2].get()));
    EXPECT_EQ(l->screen_->res_x_, 128);

    KbxRef<VskLNAV> bad = new VskLNAV(scene_.get());
    EXPECT_FALSE(bad->initialize(model("none.nyx").c_str(), {0, 0, 0}, 0.08, 0.08, {0, 0, 0}, 0.048, 0.048,
                                 view_.options_));
    // A good model is not enough: initialize() must also fail when the screen may not use a frame
    // buffer.
    view_.options_.use_fbo = false;
    bad = new VskLNAV(scene_.get());
    EXPECT_FALSE(bad->initialize(model("lnav.nyx").c_str(), {0, 0, 0}, 0.08, 0.08, {0, 0, 0}, 0.048, 0.048,
                                 view_.options_));
    // An instrument that failed to initialize must still survive a frame and a button release
    // while its screen is null.
    bad->updateGfx(1.0, view_);
    release(*bad, "right_button");
    EXPECT_EQ(bad->screen_.get(), nullptr);
}

// 0.5 s after a redraw nothing; 0.3 s later a redraw that hands the page
// the 0.8 s gathered (the go button's hold time adds it up).
TEST_F(VskLNAVTest, RedrawsAfterThreeQuartersOfASecond) {
    KbxRef<VskLNAV> l = make();
    // The first update draws at once although no time has passed, which starts the count for the
    // steps below from zero.
    l->updateGfx(0.0, view_);
    EXPECT_EQ(l->refresh_time_, 0.0);
    click(*l, "go_button");
    // 0.5 s is short of the three quarters, so the page is not updated and its hold time stays 0
    // although the button is down.
    l->updateGfx(0.5, view_);
    EXPECT_EQ(home(*l).go_held_, 0.0);
    l->updateGfx(0.3, view_);
    EXPECT_NEAR(home(*l).go_held_, 0.8, 1e-12);
    // The count restarts at zero; the 0.05 s beyond the three quarters is not carried over, having
    // already been handed to the page.
    EXPECT_EQ(l->refresh_time_, 0.0);
}

TEST_F(VskLNAVTest, ButtonsChangeThePages) {
    KbxRef<VskLNAV> l = make();
    // From page 0, left wraps round to 2 and releasing go returns home; right then runs 1, 2 and
    // back to 0. The two presses change nothing, nor do the up button and the face itself while
    // the home page shows.
    struct Step {
        bool click;
        char const* button;
        int mode;
    } const steps[] = {
        {false, "left_button", 2},  {true, "go_button", 2},     {false, "go_button", 0},
        {true, "right_button", 0},  {false, "right_button", 1}, {false, "right_button", 2},
        {false, "right_button", 0}, {false, "up_button", 0},    {false, "lnav face", 0},
    };
    for (Step const& s : steps) {
        if (s.click)
            click(*l, s.button);
        else
            release(*l, s.button);
        EXPECT_EQ(l->mode_, s.mode) << s.button;
    }
}

TEST_F(VskLNAVTest, VarioScaleSteps) {
    KbxRef<VskLNAV> l = make();
    auto& page = static_cast<VskLNAVVarioScale&>(*l->modes_[1]);
    // Without a variometer the buttons change nothing.
    page.upButtonRel();
    EXPECT_EQ(page.vario_scale_, 1.0f);
    // The constructor is enough here, since the page just writes the variometer's scale and no
    // needle is drawn.
    l->vario_ = new VskVariometer(scene_.get());
    struct Step {
        bool up;
        float scale;
        char const* text;
    } const steps[] = {{true, 2, "Scale: x2"},    {true, 2, "Scale: x2"},    {false, 1, "Scale: x1"},
                       {false, 0.5, "Scale: x.5"}, {false, 0.5, "Scale: x.5"}, {true, 1, "Scale: x1"}};
    // Button releases go to the page being shown, so the scale page has to be current.
    l->mode_ = 1;
    // The scale moves through 0.5, 1 and 2 and stops at either end: a second up at 2 stays there,
    // as does a second down at 0.5. Page and variometer must agree after each step.
    for (Step const& s : steps) {
        release(*l, s.up ? "up_button" : "down_button");
        EXPECT_EQ(page.vario_scale_, s.scale);
        EXPECT_EQ(l->vario_->scale_, s.scale);
        EXPECT_EQ(page.update(0.8, view_), (std::vector<VskGlassText>{{s.text, true, 10, 20}}));
    }
}

// Starts above 10 m/s, stops below 8; a redraw reads the clock.
TEST_F(VskLNAVTest, FlightTimer) {
    KbxRef<VskLNAV> l = make();
    VskLNAVHome& h = home(*l);
    struct Step {
        double speed;
        int seconds;  // the clock moves on this much first
        bool running;
        double timer;
    } const steps[] = {
        {9.5, 10, false, 0},  {10.5, 10, true, 0}, {8.5, 100, true, 100}, {12, 3700, true, 3800},
        {7.9, 10, false, 3810}, {9.9, 50, false, 3810}, {10.1, 5, true, 0},
    };
    // Between 8 and 10 m/s the timer keeps its state: 8.5 leaves it running, 9.9 leaves it
    // stopped. The redraw that stops it still counts its own 10 s, 3800 + 10 = 3810, and that
    // total stays on show until the next start sets it to 0.
    for (Step const& s : steps) {
        Vsk::sim_time += static_cast<std::uint32_t>(s.seconds * 1000);
        aircraft_.v_abs_ = s.speed;
        h.update(0.8, view_);
        EXPECT_EQ(h.timer_running_, s.running) << s.speed;
        EXPECT_DOUBLE_EQ(h.timer_, s.timer) << s.speed;
    }
    // Held: "Timer" and hh:mm:ss.
    h.timer_start_ = Vsk::sim_time / 1000.0 - 3723;
    // The last step left the timer running, so it now reads 3723 s = 1 h 2 min 3 s. The 0.8 s of
    // holding is too short to restart it.
    h.goButtonClk();
    std::vector<VskGlassText> const held = h.update(0.8, view_);
    EXPECT_EQ(held, (std::vector<VskGlassText>{{"Timer", true, 30, 80}, {"01:02:03", true, 20, 60}}));
}

// Go held over 3 s without a task restarts the timer at every redraw; with
// a task it shows the task time.
TEST_F(VskLNAVTest, GoHeldRestartsTheTimer) {
    KbxRef<VskLNAV> l = make();
    VskLNAVHome& h = home(*l);
    aircraft_.v_abs_ = 30;
    h.update(0.8, view_);
    Vsk::sim_time += 600000;
    h.goButtonClk();
    double const held[] = {0.8, 1.6, 2.4, 3.2, 4.0};
    // The limit of 3 s is first passed at 3.2. Up to then the timer runs on from 600 s; at 3.2 and
    // again at 4.0 it is set to 0.
    for (double total : held) {
        Vsk::sim_time += 800;
        h.update(0.8, view_);
        EXPECT_DOUBLE_EQ(h.go_held_, total);
        EXPECT_EQ(h.timer_ == 0.0, total > 3.0) << total;
    }
    h.goButtonRel();
    // Counted from the last restart, at the 4.0 s redraw. Had only the one at 3.2 s counted, the
    // timer would read 2.8.
    Vsk::sim_time += 2000;
    h.update(0.8, view_);
    EXPECT_DOUBLE_EQ(h.timer_, 2.0);

    auto* task = new VskTask;
    task->finished_ = false;
    task->task_time_ = 4000.5;
    aircraft_.task_ = task;
    h.goButtonClk();
    // 4000.5 s is 1 h 6 min 40.5 s, with the fraction cut. Although 5 s is over the limit, the
    // hold time stays 0, so the flight timer is not restarted while a task is running.
    EXPECT_EQ(h.update(5.0, view_), (std::vector<VskGlassText>{{"Task time", true, 20, 80}, {"01:06:40", true, 20, 60}}));
    EXPECT_EQ(h.go_held_, 0.0);
}

TEST_F(VskLNAVTest, HomeReadings) {
    KbxRef<VskLNAV> l = make();
    VskLNAVHome& h = home(*l);
    aircraft_.alt_ = 1000.9;
    aircraft_.updraft_ = 1.25;
    aircraft_.te_average_ = -0.5;
    // Without a navigator: no distance, no wind along the course.
    std::vector<VskGlassText> t = h.update(0.8, view_);
    // The altitude is cut to whole metres, not rounded, and 1.25 m/s comes out as 1.2 with one
    // decimal.
    EXPECT_EQ(at(t, 50, 32), "1000");
    EXPECT_EQ(at(t, 30, 62), "Dist");
    // The label stays when there is no navigator; just the number is left out.
    EXPECT_EQ(at(t, 60, 60), "(none)");
    EXPECT_EQ(at(t, 6, 6), "TW 0.0 A");
    EXPECT_EQ(at(t, 30, 90), "1.2");
    EXPECT_EQ(at(t, 70, 90), "-0.5");

    KbxRef<VskGPSNav> nav = new VskGPSNav(scene_.get());
    nav->target_dist_ = 12.34;
    nav->target_bearing_ = 90;  // east
    l->gps_nav_ = nav;
    struct Case {
        double north, east;  // air velocity, m/s
        int units;
        char const* wind;
        char const* alt;
    } const cases[] = {
        {0, -5, 0, "HW 18.0 A", "1000"},    // 5 m/s from ahead
        {0, 5, 0, "TW 18.0 A", "1000"},
        {5, 0, 0, "TW 0.0 A", "1000"},      // across the course
        {0, -5, 1, "HW 9.7 A", "3280"},     // knots and feet
    };
    // The wind is the air's motion taken along the bearing to the target. Bound east, air moving
    // west at 5 m/s is a head wind of 5 * 3.6 = 18.0 km/h or 9.7 knots; a zero component is
    // labelled TW.
    for (Case const& c : cases) {
        view_.atmosphere_.wind_ = AmxVector3d(c.north, c.east, 0);
        view_.options_.units = c.units;
        t = h.update(0.8, view_);
        EXPECT_EQ(at(t, 6, 6), c.wind) << c.north << " " << c.east;
        // The metres are cut before they are converted: 1000 m gives 3280 ft, whereas 1000.9 m
        // would give 3283.
        EXPECT_EQ(at(t, 50, 32), c.alt);
        // The distance reads the same in both unit settings.
        EXPECT_EQ(at(t, 60, 60), "12.3");
    }
    EXPECT_EQ(at(t, 30, 90), "2.4");  // 1.25 m/s in knots
}

TEST_F(VskLNAVTest, GMeterRunningMeanAndExtremes) {
    KbxRef<VskLNAV> l = make();
    auto& g = static_cast<VskLNAVGMeter&>(*l->modes_[2]);
    // A single step of 6 g moves the mean of ten by 0.5.
    g.addSample(6.0);
    // The window starts filled with 1 g, so the mean is (9 * 1 + 6) / 10 = 1.5. The extremes
    // follow this mean and not the single samples, hence a maximum of 1.5 and not 6.
    EXPECT_DOUBLE_EQ(g.current_g_, 1.5);
    EXPECT_DOUBLE_EQ(g.max_g_, 1.5);
    // Nine samples push out the remaining 1 g values but not yet the 6: (6 - 9) / 10 = -0.3.
    for (int i = 0; i < 9; ++i) g.addSample(-1.0);
    EXPECT_DOUBLE_EQ(g.current_g_, -0.3);
    EXPECT_DOUBLE_EQ(g.min_g_, -0.3);
    g.addSample(-1.0);  // the 6 g leaves the window
    EXPECT_DOUBLE_EQ(g.current_g_, -1.0);
    EXPECT_EQ(g.update(0.8, view_), (std::vector<VskGlassText>{{"-1.0", true, 30, 90},
                                                               {"1.5", true, 70, 90},
                                                               {"-1.0", true, 70, 40},
                                                               {"G-Meter", true, 10, 20}}));
    l->mode_ = 2;
    // Up resets the minimum and down the maximum, each to 1 g and without touching the other.
    release(*l, "up_button");
    EXPECT_EQ(g.min_g_, 1.0);
    EXPECT_DOUBLE_EQ(g.max_g_, 1.5);
    release(*l, "down_button");
    EXPECT_EQ(g.max_g_, 1.0);
    // Every page sees the physics steps, shown or not: level flight is 1 g.
    l->mode_ = 0;
    // Ten steps replace the whole window of -1 g samples; after nine the mean would still be (9 -
    // 1) / 10 = 0.8.
    for (int i = 0; i < 10; ++i) l->eomIter(0.02, aircraft_);
    EXPECT_DOUBLE_EQ(g.current_g_, 1.0);
}

// The altitude read back against the same text drawn by hand; a missing
// font is logged once.
TEST_F(VskLNAVTest, FaceReadBack) {
    KbxRef<VskLNAV> l = make();
    aircraft_.alt_ = 1234;
    l->updateGfx(0.0, view_);
    Image const shown = glasstest::read(*l->screen_);
    float const grey[4] = {0.6f, 0.6f, 0.6f, 1.0f};
    // Size and background have to match the instrument's own screen, because the two images are
    // compared pixel by pixel.
    KbxRef<VskDigitalScreen> ref = referenceScreen(128, 128, grey);
    KbxRef<NyxFont> large = NyxFontManager::getFont(model("lnav.ttf"), 16, NyxFont::TEXTURE);
    // The second text is the counter-check: one different digit must make the comparison fail.
    for (char const* text : {"1234", "1235"}) {
        ASSERT_TRUE(ref->beginUpdate());
        NyxContext::getCurrent()->setColor(NyxColor4f(0, 0, 0, 1));
        NyxContext::getCurrent()->enableTexture(GL_TEXTURE_2D, 0);
        large->output(50, 32, text);
        NyxContext::getCurrent()->disableTexture(GL_TEXTURE_2D, 0);
        ref->endUpdate();
        Image const expected = glasstest::read(*ref);
        // Makes sure the reference really holds text, so that two blank areas cannot count as a
        // match.
        EXPECT_GT(expected.dark(48, 28, 100, 48), 20);
        EXPECT_EQ(shown.same(expected, 48, 28, 100, 48), std::string(text) == "1234") << text;
    }

    KbxRef<VskLNAV> m = make();
    vttest::TempDir empty;
    Vsk::data_dir = empty.path();
    {
        LogCapture log(Kbx::LOG_ERROR);
        // Each update passes 1 s, more than the redraw interval, so the font is wanted again and
        // again; still one message is expected.
        for (int i = 0; i < 10; ++i) m->updateGfx(1.0, view_);
        std::vector<std::string> lines = log.texts();
        std::erase(lines, "");
        EXPECT_EQ(lines,
                  std::vector<std::string>{"VskLNAV: couldn't open font " + empty.path() + "/instruments/lnav.ttf"});
    }
    Vsk::data_dir = data_.path();
    // No time passes here, yet the text must appear: the updates without a font may not have used
    // up the redraw that was due, nor ruled out a later try.
    m->updateGfx(0.0, view_);
    EXPECT_GT(glasstest::read(*m->screen_).dark(0, 0, 128, 128), 100);
    EXPECT_EQ(glErrors(), 0u);
}

// The blocks become the panel's children 0 to 3 in this order. The variometers stand on either
// side of the flight computer to show which of them it takes.
char const* const nav_panel = R"(
lnav_vario {
   file = variometer.nyx
   pos = [ 0.875 -0.1 -0.56 ]
   width = 0.07
   height = 0.07
   args = [ -5 5 ]
   vals = [ -150 150 ]
}
gps-nav {
   file = gpsnav.nyx
   pos = [ 0.875 0.1 -0.46 ]
   width = 0.08
   height = 0.08
   screen_pos = [ -0.0005 0 -0.012 ]
   screen_width = 0.048
   screen_height = 0.048
}
lnav {
   file = lnav.nyx
   pos = [ 0.875 -0.1 -0.44 ]
   width = 0.08
   height = 0.08
   screen_pos = [ -0.0005 0 -0.012 ]
   screen_width = 0.048
   screen_height = 0.048
}
lnav_vario {
   file = variometer.nyx
   pos = [ 0.875 0.2 -0.56 ]
   width = 0.07
   height = 0.07
   args = [ -5 5 ]
   vals = [ -150 150 ]
}
)";

// The panel links the flight computer to the later variometer of its own
// and to the navigator; a flight computer alone stays unlinked.
TEST_F(VskLNAVTest, PanelLinks) {
    ASSERT_TRUE(insttest::writeGauges(data_.path() + "/instruments"));
    auto read = [&](std::string const& text) {
        KbxRef<VskInstrumentPanel> panel = new VskInstrumentPanel(scene_.get());
        panel->flight_ = &view_;
        vttest::StderrCapture err;
        EXPECT_TRUE(panel->initialize(data_.write("panel.dat", text).c_str(), nullptr, view_.options_));
        return panel;
    };
    KbxRef<VskInstrumentPanel> panel = read(nav_panel);
    auto const& c = panel->getChildren();
    ASSERT_EQ(c.size(), 4u);
    auto* lnav = dynamic_cast<VskLNAV*>(c[2].get());
    ASSERT_NE(lnav, nullptr);
    EXPECT_EQ(lnav->vario_.get(), dynamic_cast<VskVariometer*>(c[3].get()));
    EXPECT_EQ(lnav->gps_nav_.get(), dynamic_cast<VskGPSNav*>(c[1].get()));
    // The comparison above would also hold if both sides were null.
    EXPECT_NE(lnav->gps_nav_.get(), nullptr);

    std::string const alone = std::string(nav_panel).substr(std::string(nav_panel).find("lnav {"));
    // The search for "lnav {" skips the "lnav_vario {" blocks, and cutting at the next
    // "lnav_vario" leaves the flight computer's block alone.
    std::string const only = alone.substr(0, alone.find("lnav_vario"));
    // Replaces the first panel, so c and the old lnav pointer must not be used from here on.
    panel = read(only);
    ASSERT_EQ(panel->getChildren().size(), 1u);
    lnav = dynamic_cast<VskLNAV*>(panel->getChildren()[0].get());
    ASSERT_NE(lnav, nullptr);
    EXPECT_EQ(lnav->vario_.get(), nullptr);
    EXPECT_EQ(lnav->gps_nav_.get(), nullptr);
}

}  // namespace
