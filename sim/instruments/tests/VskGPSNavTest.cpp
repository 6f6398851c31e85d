// The GPS navigator: its updates, its target through tasks and pages, its
// buttons, what each page shows, the face read back, and damaged waypoint
// files.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "AmxGeo.h"
#include "GlassFixtures.h"
#include "LogCapture.h"
#include "NyxContext.h"
#include "NyxFont.h"
#include "NyxFontManager.h"
#include "VskDataDir.h"
#include "base/VskDigitalScreen.h"
#include "glass/VskGPSNav.h"
#include "glass/VskGPSNavPages.h"
#include "task/VskTask.h"

namespace {

using glasstest::Image;

// Alpha 11 km north, Bravo 7.6 km east, Charlie 1.1 km north of (47, 8).
char const* const waypoints =
    "* demo points\n"
    "1,47:06.00N,008:00.00E,500M,T,Alpha,North hill\n"
    "2,47:00.00N,008:06.00E,420M,T,Bravo,East field\n"
    "3,47:00.60N,008:00.00E,610M,T,Charlie,Near ridge\n";

class VskGPSNavTest : public glasstest::GlassTest {
protected:
    void SetUp() override {
        GlassTest::SetUp();
        makeData();
        scenery_.write("waypoints.dat", waypoints);
        view_.scenery_dir_ = scenery_.path();
        ASSERT_EQ(nav_points_.readWinPilot(scenery_.path() + "/waypoints.dat"), 3);
        aircraft_.lat_ = 47.0;
        aircraft_.lon_ = 8.0;
    }
    KbxRef<VskGPSNav> make() {
        KbxRef<VskGPSNav> n = new VskGPSNav(scene_.get());
        vttest::StderrCapture err;
        EXPECT_TRUE(n->initialize(model("gpsnav.nyx").c_str(), {0, 0, 0}, 0.08, 0.08, {-0.0005f, 0, -0.012f}, 0.048,
                                  0.048, &view_, view_.options_));
        return n;
    }
    static void press(VskGPSNav& n, char const* button) {
        NyxNode* node = n.findNode(button);
        ASSERT_NE(node, nullptr) << button;
        n.mouseClick(0, 0, 1, node);
    }
    // An update at (lat, lon) after the interval.
    void fixAt(VskGPSNav& n, double lat, double lon) {
        aircraft_.lat_ = lat;
        aircraft_.lon_ = lon;
        n.updateGfx(VskGPSNav::update_interval, view_);
    }
    static std::string at(std::vector<VskGlassText> const& texts, int x, int y) {
        for (auto const& t : texts)
            if (t.x == x && t.y == y) return t.text;
        return "(none)";
    }
    // A task of three points (Bravo, Alpha, Charlie) flown to point tp.
    VskTask* task(int tp) {
        auto* t = new VskTask;
        for (char const* name : {"Bravo", "Alpha", "Charlie"})
            for (auto const& wp : nav_points_) if (wp.name == name) t->tps_.emplace_back(wp);
        t->curr_tp_ = tp;
        t->finished_ = false;
        t->bearing_to_tp_ = 20;
        t->dist_to_tp_ = 12300;
        delete aircraft_.task_;
        aircraft_.task_ = t;
        return t;
    }
    void TearDown() override {
        delete aircraft_.task_;
        aircraft_.task_ = nullptr;
        GlassTest::TearDown();
    }

    vttest::TempDir scenery_;
    VskWayPointList nav_points_;
};

TEST_F(VskGPSNavTest, InitializeReadsTheSceneryWaypoints) {
    KbxRef<VskGPSNav> n = new VskGPSNav(scene_.get());
    EXPECT_EQ(n->name_, " GPS-NAV");
    {
        vttest::StderrCapture err;
        ASSERT_TRUE(n->initialize(model("gpsnav.nyx").c_str(), {0, 0, 0}, 0.08, 0.08, {0, 0, 0}, 0.048, 0.048,
                                  &view_, view_.options_));
        EXPECT_EQ(err.text(), "GPS-NAV: load visual\n");
    }
    ASSERT_EQ(n->waypoints_.size(), 3u);
    EXPECT_EQ(n->target_.name, "Alpha");
    EXPECT_EQ(n->prev_target_.name, "Alpha");
    ASSERT_EQ(n->pages_.size(), 6u);
    EXPECT_TRUE(dynamic_cast<VskGPSNavHome*>(n->pages_[0].get()));
    EXPECT_TRUE(dynamic_cast<VskGPSNavLastTP*>(n->pages_[1].get()));
    EXPECT_TRUE(dynamic_cast<VskGPSNavNextTP*>(n->pages_[2].get()));
    EXPECT_TRUE(dynamic_cast<VskGPSNavTPAlphaList*>(n->pages_[3].get()));
    EXPECT_TRUE(dynamic_cast<VskGPSNavTPDistList*>(n->pages_[4].get()));
    EXPECT_TRUE(dynamic_cast<VskGPSNavThermal*>(n->pages_[5].get()));
    EXPECT_EQ(n->screen_->res_x_, 128);
    EXPECT_FLOAT_EQ(n->screen_->background_[0], 0.6f);

    // No file, or a line that does not parse: no target; the points before
    // a damaged line are still listed.
    struct Case {
        char const* content;  // null: no file
        size_t listed;
    } const cases[] = {{nullptr, 0}, {"", 0}, {"1,47:06.00N,008:00.00E,500M,T,Alpha\n2,garbage\n", 1}};
    for (Case const& c : cases) {
        vttest::TempDir dir;
        if (c.content) dir.write("waypoints.dat", c.content);
        view_.scenery_dir_ = dir.path();
        KbxRef<VskGPSNav> m = make();
        EXPECT_EQ(m->waypoints_.size(), c.listed);
        EXPECT_EQ(m->target_.index, -1);
        EXPECT_EQ(m->target_.latitude, -999.0);
        EXPECT_EQ(m->target_.name, "");
        // The list pages list what was read.
        EXPECT_EQ(static_cast<VskGPSNavTPList*>(m->pages_[3].get())->list_.size(), c.listed);
    }
}

// 0.3-s frames update every second frame, the speed over the 0.6 s
// gathered; the first fix shows neither track nor speed.
TEST_F(VskGPSNavTest, UpdatesTwiceASecondWithTrackFromTheSecondFix) {
    KbxRef<VskGPSNav> n = make();
    auto* home = static_cast<VskGPSNavHome*>(n->pages_[0].get());
    n->updateGfx(0.0, view_);  // starts past the interval: updates at once
    EXPECT_EQ(n->fixes_, 1);
    EXPECT_FALSE(n->hasTrack());
    EXPECT_EQ(at(home->texts(view_), 70, 35), "(none)");
    home->mode_ = 1;
    EXPECT_EQ(at(home->texts(view_), 25, 35), "(none)");
    home->mode_ = 0;

    double const step = 0.001;  // degrees north a frame
    int updates = 0;
    for (int frame = 1; frame <= 8; ++frame) {
        double const before = n->lat_;
        aircraft_.lat_ += step;
        n->updateGfx(0.3, view_);
        bool const updated = n->lat_ != before;
        EXPECT_EQ(updated, frame % 2 == 0) << frame;
        if (!updated) continue;
        ++updates;
        double const d = Amx::greatCircleDistance(before * Amx::deg_to_rad, 8 * Amx::deg_to_rad,
                                                  n->lat_ * Amx::deg_to_rad, 8 * Amx::deg_to_rad);
        EXPECT_NEAR(n->ground_speed_, 3.6 * d / 0.6, 1e-6);
        EXPECT_NEAR(std::fmod(n->track_, 360.0), 0.0, 1e-6);
    }
    EXPECT_EQ(updates, 4);
    EXPECT_EQ(at(home->texts(view_), 70, 35), "000");
    home->mode_ = 1;
    EXPECT_EQ(at(home->texts(view_), 25, 35), std::to_string(static_cast<int>(n->ground_speed_)));

    // Two fixes at one place: a course of nothing reads 360.
    fixAt(*n, n->lat_, 8.0);
    EXPECT_EQ(n->track_, 360.0);
    home->mode_ = 0;
    EXPECT_EQ(at(home->texts(view_), 70, 35), "360");
}

// A task in progress takes the target back at every update; once it is
// finished its last point stays the target.
TEST_F(VskGPSNavTest, TaskTakesOverTheTarget) {
    KbxRef<VskGPSNav> n = make();
    VskTask* t = task(1);
    fixAt(*n, 47, 8);
    EXPECT_EQ(n->target_.name, "Alpha");
    EXPECT_EQ(n->target_bearing_, 20);
    EXPECT_NEAR(n->target_dist_, 12.3, 1e-12);

    // Bravo chosen on the list by name: the target until the next update.
    for (int i = 0; i < 3; ++i) press(*n, "right_button");
    ASSERT_EQ(n->curr_page_, 3);
    press(*n, "up_button");  // Alpha, Bravo, Charlie: index 1
    press(*n, "go_button");
    EXPECT_EQ(n->curr_page_, 0);
    EXPECT_EQ(n->target_.name, "Bravo");
    EXPECT_EQ(n->prev_target_.name, "Alpha");
    fixAt(*n, 47, 8);
    EXPECT_EQ(n->target_.name, "Alpha");
    EXPECT_EQ(n->prev_target_.name, "Bravo");
    fixAt(*n, 47, 8);
    EXPECT_EQ(n->prev_target_.name, "Alpha");

    t->finished_ = true;
    fixAt(*n, 47, 8);
    EXPECT_EQ(n->target_.name, "Alpha");
    EXPECT_NEAR(n->target_dist_, 11.11, 0.01);  // measured from the aircraft now
    EXPECT_NEAR(std::fmod(n->target_bearing_, 360.0), 0.0, 1e-6);
    press(*n, "left_button");
    press(*n, "left_button");
    ASSERT_EQ(n->curr_page_, 4);  // by distance, sorted on entering
    press(*n, "go_button");
    fixAt(*n, 47, 8);
    EXPECT_EQ(n->target_.name, "Charlie");
}

TEST_F(VskGPSNavTest, ButtonsChangeThePages) {
    KbxRef<VskGPSNav> n = make();
    struct Step {
        char const* button;
        int page;
    } const steps[] = {
        {"left_button", 5},  {"right_button", 0}, {"right_button", 1}, {"go_button", 0},    {"right_button", 1},
        {"right_button", 2}, {"right_button", 3}, {"onoff_button", 0}, {"up_button", 0},    {"down_button", 0},
        {"left_button", 5},  {"go_button", 0},    {"gpsnav face", 0},
    };
    for (Step const& s : steps) {
        press(*n, s.button);
        EXPECT_EQ(n->curr_page_, s.page) << s.button;
    }
    // Up and down on the home page cycle its three lines (one up and one
    // down above left it at 0).
    auto* home = static_cast<VskGPSNavHome*>(n->pages_[0].get());
    EXPECT_EQ(home->mode_, 0);
    int const modes[] = {2, 1, 0, 2};
    for (int m : modes) {
        press(*n, "down_button");
        EXPECT_EQ(home->mode_, m);
    }
    press(*n, "up_button");
    EXPECT_EQ(home->mode_, 0);
}

// A double click first takes the single step of its press, then 7 more;
// a double click elsewhere docks.
TEST_F(VskGPSNavTest, DoubleClickStepsSevenFurther) {
    // Ten points so that the steps do not wrap.
    std::string many;
    for (int i = 0; i < 10; ++i)
        many += std::to_string(i + 1) + ",47:0" + std::to_string(i) + ".00N,008:00.00E,500M,T,P" +
                std::to_string(i) + "\n";
    scenery_.write("waypoints.dat", many);
    KbxRef<VskGPSNav> n = make();
    for (int i = 0; i < 3; ++i) press(*n, "right_button");
    auto* list = static_cast<VskGPSNavTPList*>(n->currentPage());
    NyxNode* up = n->findNode("up_button");
    n->mouseClick(0, 0, 1, up);
    n->doubleClick(0, 0, 1, up);
    EXPECT_EQ(list->index_, 8);
    EXPECT_EQ(list->waypoint_.name, "P8");
    NyxNode* down = n->findNode("down_button");
    vttest::StderrCapture err;
    n->mouseClick(0, 0, 1, down);
    n->doubleClick(0, 0, 1, down);
    EXPECT_EQ(list->index_, 0);
    EXPECT_EQ(err.text(), "idx = 0 (10)\n");
    EXPECT_FALSE(n->docked_);
    n->doubleClick(0, 0, 1, n->findNode("gpsnav face"));
    EXPECT_TRUE(n->docked_);
    EXPECT_EQ(list->index_, 0);
}

// Steps of a list of three from index 1, and an empty list.
TEST_F(VskGPSNavTest, ListSteps) {
    KbxRef<VskGPSNav> n = make();
    auto* list = static_cast<VskGPSNavTPList*>(n->pages_[3].get());
    list->show();
    struct Case {
        void (VskGPSNavTPList::*step)();
        int index;
        char const* name;
    } const cases[] = {
        {&VskGPSNavTPList::downButtonDbl, 0, "Alpha"},  // 1 - 7 + 3 < 0: raised to 0
        {&VskGPSNavTPList::upButtonDbl, 2, "Charlie"},  // (1 + 7) mod 3
        {&VskGPSNavTPList::upButton, 2, "Charlie"},
        {&VskGPSNavTPList::downButton, 0, "Alpha"},
    };
    for (Case const& c : cases) {
        list->index_ = 1;
        vttest::StderrCapture err;
        (list->*c.step)();
        EXPECT_EQ(list->index_, c.index);
        EXPECT_EQ(list->waypoint_.name, c.name);
    }
    list->index_ = 0;
    list->downButton();
    EXPECT_EQ(list->index_, 2);
    list->upButton();
    EXPECT_EQ(list->index_, 0);

    view_.scenery_dir_ = "/nonexistent";
    KbxRef<VskGPSNav> empty = make();
    auto* none = static_cast<VskGPSNavTPList*>(empty->pages_[4].get());
    none->show();
    none->upButton();
    none->downButtonDbl();
    EXPECT_EQ(none->index_, 0);
    EXPECT_EQ(none->waypoint_.latitude, -999.0);
    EXPECT_EQ(at(none->texts(view_), 5, 85), "");
}

TEST_F(VskGPSNavTest, SteeringBars) {
    using Bars = std::vector<std::pair<float, float>>;
    struct Case {
        double bearing, track, d;
        Bars bars;
        bool arrow;
    } const cases[] = {
        {90, 80, 10, {{-2, 2}, {4, 10}}, false},  // 10 does not exceed 10
        {10, 350, 20, {{-2, 2}, {4, 10}, {12, 20}, {22, 32}}, false},
        {350, 10, -20, {{-2, 2}, {-4, -10}, {-12, -20}, {-22, -32}}, false},
        {80, 90, -10, {{-2, 2}, {-4, -10}}, false},
        {5, 0, 5, {{-2, 2}}, false},
        {45, 45, 0, {{-2, 2}}, false},
        {180, 0, 180, {{-2, 2}, {4, 10}, {12, 20}, {22, 32}, {34, 46}}, true},
        {0, 180, 180, {{-2, 2}, {4, 10}, {12, 20}, {22, 32}, {34, 46}}, true},  // -180 draws right
        {0, 334, 26, {{-2, 2}, {4, 10}, {12, 20}, {22, 32}, {34, 46}}, true},
        {360, 0, 0, {{-2, 2}}, false},
    };
    for (Case const& c : cases) {
        VskGPSNavSteering const s = VskGPSNavSteering::of(c.bearing, c.track);
        EXPECT_DOUBLE_EQ(s.d, c.d) << c.bearing << " " << c.track;
        EXPECT_EQ(s.bars, c.bars) << c.bearing << " " << c.track;
        EXPECT_EQ(s.arrow, c.arrow) << c.bearing << " " << c.track;
    }
}

TEST_F(VskGPSNavTest, HomePageLines) {
    KbxRef<VskGPSNav> n = make();
    auto* home = static_cast<VskGPSNavHome*>(n->pages_[0].get());
    struct Title {
        double km;
        int task_point;  // -1: no task
        char const* text;
        int x;
    } const titles[] = {
        {0.4, -1, "Arrival", 10},   {0.4, 2, "Arrival", 10},      {2.9, -1, "Close to", 10},
        {3.0, 2, "On Task TP: 3", 2}, {3.0, -1, "Navigate to", 10},
    };
    for (Title const& t : titles) {
        if (t.task_point >= 0) {
            task(t.task_point);
        } else {
            delete aircraft_.task_;
            aircraft_.task_ = nullptr;
        }
        n->target_dist_ = t.km;
        EXPECT_EQ(at(home->texts(view_), t.x, 110), t.text) << t.km;
    }
    delete aircraft_.task_;
    aircraft_.task_ = nullptr;
    n->target_bearing_ = 7.9;
    n->target_dist_ = 12.345;
    std::vector<VskGlassText> const nav = home->texts(view_);
    EXPECT_EQ(at(nav, 5, 85), "Alpha");
    EXPECT_EQ(at(nav, 25, 35), "007");
    EXPECT_EQ(at(nav, 30, 5), "12.3");

    home->mode_ = 1;
    EXPECT_EQ(at(home->texts(view_), 10, 110), "North hill");

    // Elevation in whole metres, or feet of them.
    home->mode_ = 2;
    EXPECT_EQ(at(home->texts(view_), 10, 110), "Elev 500");
    view_.options_.units = 1;
    EXPECT_EQ(at(home->texts(view_), 10, 110), "Elev 1640");
    n->target_.elevation = 500.9;
    EXPECT_EQ(at(home->texts(view_), 10, 110), "Elev 1640");
    EXPECT_EQ(at(home->texts(view_), 25, 35), "007");
}

TEST_F(VskGPSNavTest, WaypointPages) {
    KbxRef<VskGPSNav> n = make();
    // Previous target: shows it, go swaps the two.
    fixAt(*n, 47, 8);
    n->prev_target_ = nav_points_[1];
    auto* last = static_cast<VskGPSNavLastTP*>(n->pages_[1].get());
    std::vector<VskGlassText> const texts = last->texts(view_);
    EXPECT_EQ(at(texts, 10, 110), "Last Point");
    EXPECT_EQ(at(texts, 5, 85), "Bravo");
    EXPECT_EQ(at(texts, 25, 35), "089");  // east on a great circle: a little under 90
    EXPECT_EQ(at(texts, 30, 5), "7.6");
    EXPECT_TRUE(last->goButton());
    EXPECT_EQ(n->target_.name, "Bravo");
    EXPECT_EQ(n->prev_target_.name, "Alpha");

    // Current task point: none, the leg to the finish, a turnpoint.
    auto* next = static_cast<VskGPSNavNextTP*>(n->pages_[2].get());
    EXPECT_EQ(next->texts(view_), (std::vector<VskGlassText>{{"No Task", true, 10, 110}}));
    VskTask* t = task(2);
    EXPECT_EQ(next->texts(view_), (std::vector<VskGlassText>{{"Last Leg", true, 10, 110}}));
    t->curr_tp_ = 1;
    std::vector<VskGlassText> const tp = next->texts(view_);
    EXPECT_EQ(at(tp, 10, 110), "Task TP: 2");
    EXPECT_EQ(at(tp, 5, 85), "Alpha");
    EXPECT_EQ(tp.size(), 6u);
    t->finished_ = true;
    EXPECT_EQ(next->texts(view_), (std::vector<VskGlassText>{{"No Task", true, 10, 110}}));
    // Go takes the task point shown last.
    next->goButton();
    EXPECT_EQ(n->target_.name, "Alpha");
    EXPECT_EQ(n->prev_target_.name, "Bravo");
}

TEST_F(VskGPSNavTest, ThermalMarkAndSelect) {
    KbxRef<VskGPSNav> n = make();
    auto* th = static_cast<VskGPSNavThermal*>(n->pages_[5].get());
    EXPECT_EQ(at(th->texts(view_), 10, 110), "Mark this");
    // Selected before any mark: the empty thermal.
    th->mode_ = 1;
    EXPECT_EQ(at(th->texts(view_), 10, 85), "last Thermal");
    EXPECT_TRUE(th->goButton());
    EXPECT_EQ(n->target_.name, "Thermal");
    EXPECT_EQ(n->target_.latitude, -999.0);
    EXPECT_EQ(th->mode_, 0);

    fixAt(*n, 47.01, 8.02);
    press(*n, "left_button");
    press(*n, "go_button");  // mark
    EXPECT_EQ(n->curr_page_, 0);
    EXPECT_EQ(n->target_.name, "Thermal");
    EXPECT_EQ(n->target_.latitude, -999.0);  // marking leaves the target
    press(*n, "left_button");
    press(*n, "up_button");
    press(*n, "up_button");  // mode 2 selects as 1 does
    press(*n, "go_button");
    EXPECT_EQ(n->target_.latitude, 47.01);
    EXPECT_EQ(n->target_.longitude, 8.02);
    EXPECT_EQ(n->target_.name, "Thermal");
}

// The face read back: the bars on the side to turn to, the distance
// against the same text drawn by hand.
TEST_F(VskGPSNavTest, FaceReadBack) {
    KbxRef<VskGPSNav> n = make();
    task(1);  // bearing 20 and 12.3 km
    fixAt(*n, 47, 8);
    fixAt(*n, 47, 8);  // standing still: track 360, d = 20
    Image const right = glasstest::read(*n->screen_);
    EXPECT_GT(right.dark(64 + 23, 58, 64 + 31, 70), 80);
    EXPECT_GT(right.dark(61, 58, 67, 70), 30);
    EXPECT_EQ(right.dark(64 - 31, 58, 64 - 23, 70), 0);
    EXPECT_EQ(right.dark(64 + 35, 58, 64 + 45, 70), 0);

    aircraft_.task_->bearing_to_tp_ = 300;  // d = -60: the arrow on the left
    fixAt(*n, 47, 8);
    Image const left = glasstest::read(*n->screen_);
    EXPECT_GT(left.dark(64 - 45, 58, 64 - 35, 70), 80);
    EXPECT_EQ(left.dark(64 + 23, 58, 64 + 31, 70), 0);

    float const grey[4] = {0.6f, 0.6f, 0.6f, 1.0f};
    KbxRef<VskDigitalScreen> ref = referenceScreen(128, 128, grey);
    KbxRef<NyxFont> large = NyxFontManager::getFont(model("lnav.ttf"), 16, NyxFont::TEXTURE);
    for (char const* text : {"12.3", "12.4"}) {
        ASSERT_TRUE(ref->beginUpdate());
        NyxContext::getCurrent()->setColor(NyxColor4f(0, 0, 0, 1));
        NyxContext::getCurrent()->enableTexture(GL_TEXTURE_2D, 0);
        large->output(30, 5, text);
        NyxContext::getCurrent()->disableTexture(GL_TEXTURE_2D, 0);
        ref->endUpdate();
        Image const expected = glasstest::read(*ref);
        EXPECT_GT(expected.dark(28, 0, 80, 24), 20);
        EXPECT_EQ(left.same(expected, 28, 0, 80, 24), std::string(text) == "12.3") << text;
    }
    EXPECT_EQ(glErrors(), 0u);
}

// While the flight is held: a page changed shows at once, the target
// chosen is measured from the last fix, and no fix is taken, so the next
// one measures track and speed over the whole time since the last.
TEST_F(VskGPSNavTest, RefreshDrawsThePageWithoutAFix) {
    KbxRef<VskGPSNav> n = make();
    fixAt(*n, 47.0, 8.0);
    fixAt(*n, 47.001, 8.0);
    double const speed = n->ground_speed_;
    ASSERT_GT(speed, 0.0);
    Image const home = glasstest::read(*n->screen_);
    press(*n, "right_button");
    n->updateGfx(0.0, view_);
    EXPECT_TRUE(glasstest::read(*n->screen_).same(home, 0, 0, 128, 128)) << "not yet due";
    aircraft_.lat_ = 47.002;  // the state moved on; no fix sees it
    n->refresh(view_);
    Image const page = glasstest::read(*n->screen_);
    EXPECT_FALSE(page.same(home, 0, 0, 128, 128));
    EXPECT_DOUBLE_EQ(n->lat_, 47.001);
    EXPECT_DOUBLE_EQ(n->ground_speed_, speed);
    EXPECT_DOUBLE_EQ(n->elapsed_, 0.0);

    // Charlie chosen on the distance list: its distance from the last fix.
    for (int i = 0; i < 3; ++i) press(*n, "right_button");
    ASSERT_EQ(n->curr_page_, 4);
    press(*n, "go_button");
    ASSERT_EQ(n->target_.name, "Charlie");
    n->refresh(view_);
    double dist = 0, bearing = 0;
    n->target_.calcDistBearing(47.001, 8.0, dist, bearing);
    EXPECT_NEAR(n->target_dist_, dist / 1000.0, 1e-9);
    EXPECT_DOUBLE_EQ(n->lat_, 47.001);
}

// A font that does not load: one line, no fix taken; all is drawn once it is.
TEST_F(VskGPSNavTest, MissingFontLoggedOnce) {
    KbxRef<VskGPSNav> n = make();
    vttest::TempDir empty;
    Vsk::data_dir = empty.path();
    {
        LogCapture log(Kbx::LOG_ERROR);
        for (int i = 0; i < 10; ++i) fixAt(*n, 47 + i * 0.01, 8);
        std::vector<std::string> lines = log.texts();
        std::erase(lines, "");
        EXPECT_EQ(lines,
                  std::vector<std::string>{"VskGPSNav: couldn't open font " + empty.path() + "/instruments/lnav.ttf"});
    }
    EXPECT_EQ(n->fixes_, 0);
    EXPECT_EQ(glasstest::read(*n->screen_).dark(0, 0, 128, 128), 0);
    Vsk::data_dir = data_.path();
    n->updateGfx(0.01, view_);
    EXPECT_EQ(n->fixes_, 1);
    EXPECT_GT(glasstest::read(*n->screen_).dark(0, 0, 128, 128), 100);
}

TEST_F(VskGPSNavTest, Failures) {
    KbxRef<VskGPSNav> n = new VskGPSNav(scene_.get());
    vttest::StderrCapture err;
    EXPECT_FALSE(n->initialize(model("none.nyx").c_str(), {0, 0, 0}, 0.1, 0.1, {0, 0, 0}, 0.07, 0.07, &view_,
                               view_.options_));
    view_.options_.use_fbo = view_.options_.use_pbuffer = false;
    n = new VskGPSNav(scene_.get());
    EXPECT_FALSE(n->initialize(model("gpsnav.nyx").c_str(), {0, 0, 0}, 0.1, 0.1, {0, 0, 0}, 0.07, 0.07, &view_,
                               view_.options_));
    EXPECT_EQ(n->screen_.get(), nullptr);
    // Never initialised: frames and buttons do nothing.
    n->updateGfx(1.0, view_);
    n->mouseClick(0, 0, 1, n->findNode("right_button"));
    n->doubleClick(0, 0, 1, n->findNode("up_button"));
    EXPECT_EQ(n->fixes_, 0);
}

// Damaged waypoint files, then random buttons and fixes: nothing breaks
// and every number on the pages is a number or "---".
TEST_F(VskGPSNavTest, DamagedWaypointsFuzz) {
    std::mt19937 rng(7070);
    std::string const good = waypoints;
    char const* const buttons[] = {"left_button", "right_button", "up_button", "down_button", "go_button",
                                   "onoff_button"};
    for (int round = 0; round < 40; ++round) {
        std::string file = good;
        int const edits = 1 + static_cast<int>(rng() % 8);
        for (int e = 0; e < edits && !file.empty(); ++e) {
            size_t const at = rng() % file.size();
            switch (rng() % 4) {
                case 0: file[at] = static_cast<char>(rng() % 256); break;
                case 1: file.erase(at, rng() % 12); break;
                case 2: file.insert(at, 1 + rng() % 5, "0,N:.9-E\n\xff"[rng() % 11]); break;
                default: file.resize(at); break;
            }
        }
        scenery_.write("waypoints.dat", file);
        KbxRef<VskGPSNav> n = make();
        for (int i = 0; i < 30; ++i) {
            if (rng() % 2) {
                vttest::StderrCapture err;
                NyxNode* node = n->findNode(buttons[rng() % 6]);
                if (rng() % 3)
                    n->mouseClick(0, 0, 1, node);
                else
                    n->doubleClick(0, 0, 1, node);
            } else {
                fixAt(*n, -90.0 + (rng() % 1801) / 10.0, -180.0 + (rng() % 3601) / 10.0);
            }
            ASSERT_GE(n->curr_page_, 0);
            ASSERT_LT(n->curr_page_, 6);
            for (VskGlassText const& t : n->currentPage()->texts(view_))
                EXPECT_EQ(t.text.find("nan"), std::string::npos) << t.text;
        }
    }
}

}  // namespace
