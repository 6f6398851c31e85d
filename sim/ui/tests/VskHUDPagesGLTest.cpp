// The HUD's pages and indicators drawn on llvmpipe and read back: the
// deviation bars, the final glide without a number, the pilot's tab, the
// wind arrow and glider symbol, the control markers, the piston-engine
// switches, "TALK", which pages each mode and camera shows, and the layer
// over the moving map.

#include <GL/gl.h>

#include <array>
#include <cstdlib>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FakeFlightView.h"
#include "GLTestSupport.h"
#include "NyxContext.h"
#include "NyxFontManager.h"
#include "VskAircraft.h"
#include "VskAircraftConfig.h"
#include "VskAircraftControls.h"
#include "VskDataDir.h"
#include "VskScriptAircraft.h"
#include "VskSimClock.h"
#include "cameras/VskFreeFlightCam.h"
#include "engines/VskCombustionEngine.h"
#include "mass/VskAircraftMass.h"
#include "hud/VskHUD.h"
#include "hud/VskTextMessage.h"
#include "task/VskTask.h"

namespace {

using Pixel = std::array<uint8_t, 4>;

class PagesView : public vttest::FakeFlightView {
public:
    bool voiceTransmitting() const override { return talking_; }
    bool stfVisible() const override { return stf_; }
    bool startGateOpen() const override { return gate_open_; }
    int startGateTime() const override { return gate_time_; }
    VskFreeFlightCam const* freeFlightCamera() const override { return free_cam_; }
    VskFreeFlightCam const* free_cam_ = nullptr;
    bool talking_ = false;
    bool stf_ = true;
    bool gate_open_ = true;
    int gate_time_ = 0;
};

class VskHUDPagesGLTest : public vttest::GLContextTest {
protected:
    static constexpr int W = width, H = height;

    void SetUp() override {
        vttest::GLContextTest::SetUp();
        Vsk::data_dir = VT_TEST_DATA_DIR;
        view_.options_.screen_width = W;
        view_.options_.screen_height = H;
        hud_.emplace();
        ASSERT_TRUE(hud_->initialize(view_.options_));
        aircraft_.controls_ = new VskAircraftControls;
        aircraft_.alt_ = 1000.0;
        view_.addAircraft(&aircraft_);
        glClearColor(0, 0, 0, 1);
    }
    void TearDown() override {
        hud_.reset();  // its fonts go while the context is current
        NyxFontManager::cleanup();
        Vsk::data_dir.clear();
        Vsk::sim_time = 0;
        vttest::GLContextTest::TearDown();
    }
    // One page or indicator drawn into the enabled overlay.
    template <typename F>
    void draw(F&& page) {
        glClear(GL_COLOR_BUFFER_BIT);
        hud_->enable();
        page();
        hud_->disable();
        glFinish();
    }
    void frame() {
        draw([&] { hud_->redraw(view_); });
    }
    static bool black(Pixel const& p) { return p[0] == 0 && p[1] == 0 && p[2] == 0; }
    static int lit(int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += black(readPixel(x, y)) ? 0 : 1;
        return n;
    }
    // A task flown to its second point, at the bearing and distance given.
    // The aircraft owns it.
    VskTask& giveTask(double bearing, double dist) {
        if (!aircraft_.task_) aircraft_.task_ = new VskTask;
        VskTask& task = *aircraft_.task_;
        task.tps_.resize(3);
        task.tps_[1].name = "Turn";
        task.tps_[1].elevation = 200.0;
        task.curr_tp_ = 1;
        task.bearing_to_tp_ = bearing;
        task.dist_to_tp_ = dist;
        return task;
    }

    NyxContext context_;
    std::optional<VskHUD> hud_;
    PagesView view_;
    VskAircraft aircraft_;
};

TEST_F(VskHUDPagesGLTest, NavigationBarLiesOnTheTargetsSide) {
    aircraft_.v_ned_ = AmxVector3d(20.0, 0.0, 0.0);  // track 0
    int const xc = W / 2, row = H - 45;
    struct Case {
        double bearing;
        std::vector<int> on, off;  // pixel offsets from the centre
    } const cases[] = {
        {30.0, {1, 5, 11, 15, 21, 25, 31, 35, 39}, {-8, 12, 13, 22, 23, 32, 33, 41}},
        {330.0, {-5, -15, -39}, {8, -13, -14, -41}},
        {90.0, {5, 45, 79}, {-8, 81}},
        {3.0, {-1, 0, 1}, {-5, 5}},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.bearing);
        giveTask(c.bearing, 12000.0);
        draw([&] { hud_->drawNavInfo(view_); });
        for (int dx : c.on) EXPECT_FALSE(black(readPixel(xc + dx, row))) << dx;
        for (int dx : c.off) EXPECT_TRUE(black(readPixel(xc + dx, row))) << dx;
    }
    // Green near the centre, toward red at full deviation.
    giveTask(90.0, 12000.0);
    draw([&] { hud_->drawNavInfo(view_); });
    Pixel const near = readPixel(xc + 6, row), far = readPixel(xc + 78, row);
    EXPECT_GT(near[1], near[0]);
    EXPECT_GT(far[0], far[1]);
    EXPECT_EQ(glErrors(), 0u);
}

TEST_F(VskHUDPagesGLTest, NavigationLineNeedsATarget) {
    draw([&] { hud_->drawNavInfo(view_); });
    EXPECT_EQ(lit(0, H - 100, W, H), 0) << "no task, no waypoint";
    // A finished task shows its status and time, but no bar.
    giveTask(30.0, 12000.0).finished_ = true;
    draw([&] { hud_->drawNavInfo(view_); });
    EXPECT_GT(lit(0, H - 40, W, H), 20);
    EXPECT_EQ(lit(W / 2 + 4, H - 50, W / 2 + 40, H - 40), 0);
}

TEST_F(VskHUDPagesGLTest, SpeedToFlyBarAndFinalGlide) {
    // The default polar: speed to fly 1 km/h; flying 20 km/h faster and a bit.
    double const v = aircraft_.calcTrueVSTF(view_.atmosphere());
    aircraft_.v_abs_ = (v + 20.5) / 3.6;
    int const yc = H / 2, x = 15;
    draw([&] { hud_->drawSTF(view_); });
    for (int dy : {0, 5, 11, 15, 21, 25, 31}) EXPECT_FALSE(black(readPixel(x, yc + dy))) << dy;
    for (int dy : {-6, 12, 13, 22, 23, 34}) EXPECT_TRUE(black(readPixel(x, yc + dy))) << dy;
    EXPECT_GT(lit(26, yc - 6, 60, yc + 10), 0) << "the MacCready setting";
    EXPECT_EQ(lit(26, yc - 30, 120, yc - 10), 0) << "no target, no height";

    giveTask(0.0, 10000.0);
    draw([&] { hud_->drawSTF(view_); });
    EXPECT_GT(lit(26, yc - 30, 120, yc - 10), 0) << "the final-glide height";
    // A polar that gives neither speed nor sink: no height rather than "nan".
    aircraft_.config_->mass_polar_b_ = 0.0;
    aircraft_.config_->mass_polar_c_ = 0.0;
    ASSERT_EQ(aircraft_.calcVAvgMc(), 0.0);
    ASSERT_EQ(aircraft_.calcVSinkMc(), 0.0);
    draw([&] { hud_->drawSTF(view_); });
    EXPECT_EQ(lit(26, yc - 30, 120, yc - 10), 0);
    EXPECT_GT(lit(26, yc - 6, 60, yc + 10), 0);
}

// The bar holds the speed over ground against the speed to fly as a true
// speed: the default polar's 101.12 km/h in still air is 114.4 km/h true at
// 2500 m (sqrt(rho / rho0) = 0.8839). Flown there the bar stays empty;
// 101 km/h there is too slow.
TEST_F(VskHUDPagesGLTest, SpeedToFlyBarTakesTheTrueSpeedToFly) {
    auto* mass = new VskAircraftMass;
    mass->total_mass_ = mass->structure_mass_ = 300.0;
    aircraft_.mass_model_ = mass;
    aircraft_.config_->updateSTFparameters(aircraft_);
    ASSERT_NEAR(aircraft_.calcVSTF(), 101.12, 0.01);
    int const yc = H / 2, x = 15;
    // Lit pixels of the bar's column above and below the centre tick.
    auto bar = [&](double alt, double kmh) {
        aircraft_.alt_ = alt;
        aircraft_.v_abs_ = kmh / 3.6;
        draw([&] { hud_->drawSTF(view_); });
        return std::pair{lit(x, yc + 4, x + 1, yc + 84), lit(x, yc - 84, x + 1, yc - 4)};
    };
    EXPECT_EQ(bar(2500.0, 114.4), std::pair(0, 0));
    EXPECT_EQ(bar(0.0, 101.12), std::pair(0, 0));
    auto const slow = bar(2500.0, 101.12);
    EXPECT_EQ(slow.first, 0);
    EXPECT_GT(slow.second, 10);  // 13 km/h slow: about 21 px
    auto const fast = bar(2500.0, 134.4);
    EXPECT_GT(fast.first, 20);  // 20 km/h fast: 32 px
    EXPECT_EQ(fast.second, 0);
}

TEST_F(VskHUDPagesGLTest, InfoBarTabFitsTheLabel) {
    aircraft_.pilot_name_ = "Jane Doe";
    auto tabEnd = [&] {
        draw([&] { hud_->drawInfoBar(view_); });
        int last = -1;
        for (int x = 0; x < W; ++x)
            if (readPixel(x, 33)[2] > 60) last = x;
        return last;
    };
    auto labelWidth = [&](std::string const& s) {
        int w = 0, h = 0;
        hud_->msg_font_->getWidthHeight(s, w, h);
        return w;
    };
    struct Case {
        char const* comp_id;
        char const* label;
    } const cases[] = {{"", "Jane Doe"}, {"XY", "XY - Jane Doe"}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        aircraft_.comp_id_ = c.comp_id;
        // The tab: the label's width, 10 px either side, and its border.
        EXPECT_NEAR(tabEnd(), labelWidth(c.label) + 20 + 20 - 1, 1);
        Pixel const bar = readPixel(W / 2, 3);
        EXPECT_GT(bar[2], 100);
        EXPECT_LT(bar[0], 30);
    }
}

TEST_F(VskHUDPagesGLTest, WindArrowSitsOnTheRingWhereTheWindComesFrom) {
    int const cx = W - 55, cy = 150;
    // Yellowish: the ring is redder, the glider symbol grey.
    auto arrow = [](Pixel const& p) { return p[0] > 60 && std::abs(p[0] - p[1]) < 20 && p[2] < p[0] * 3 / 4; };
    // Calm: 30 px below the centre, tip up.
    draw([&] { hud_->drawWindIndicator(view_, -1.0f, -1.0f); });
    EXPECT_TRUE(arrow(readPixel(cx, cy - 26))) << "near the base";
    EXPECT_TRUE(arrow(readPixel(cx + 3, cy - 28))) << "wide at the base";
    EXPECT_TRUE(arrow(readPixel(cx, cy - 21))) << "at the tip";
    EXPECT_TRUE(black(readPixel(cx + 3, cy - 21))) << "narrow at the tip";
    EXPECT_GT(readPixel(cx, cy - 32)[0], readPixel(cx, cy - 32)[1] + 30) << "the ring beyond";
    EXPECT_FALSE(arrow(readPixel(cx, cy + 26)));

    // A replay's wind from the north: at the top, whatever the aircraft does.
    VskScriptAircraft replay;
    replay.wind_ = AmxVector3d(-5.0, 0.0, 0.0);
    replay.v_ned_ = AmxVector3d(0.0, 20.0, 0.0);  // track 90
    view_.viewed_ = &replay;
    view_.curr_cam_ = &view_.spot_cam_;
    draw([&] { hud_->drawWindIndicator(view_, -1.0f, -1.0f); });
    EXPECT_TRUE(arrow(readPixel(cx - 3, cy + 27)));
    EXPECT_FALSE(arrow(readPixel(cx - 3, cy - 27)));
    // Outside the cockpit the symbol turns with the track: wings along y.
    EXPECT_FALSE(black(readPixel(cx + 1, cy - 19)));
    EXPECT_TRUE(black(readPixel(cx - 19, cy + 1)));

    // In the cockpit flying east the north wind comes from the left, and
    // the symbol stays upright.
    view_.curr_cam_ = &view_.cockpit_cam_;
    draw([&] { hud_->drawWindIndicator(view_, -1.0f, -1.0f); });
    EXPECT_TRUE(arrow(readPixel(cx - 27, cy + 3)));
    EXPECT_FALSE(arrow(readPixel(cx - 3, cy + 27)));
    EXPECT_FALSE(black(readPixel(cx - 19, cy + 1)));
    EXPECT_TRUE(black(readPixel(cx + 1, cy - 19)));
    view_.viewed_ = &aircraft_;

    // Mode 2 moves it down to 90 px.
    draw([&] { hud_->drawWindIndicator(view_, -1.0f, 90.0f); });
    EXPECT_TRUE(arrow(readPixel(cx, 90 - 26)));
    EXPECT_EQ(glErrors(), 0u);
}

TEST_F(VskHUDPagesGLTest, StickMarkerFollowsStickAndTrim) {
    Pixel const white{255, 255, 255, 255};
    VskAircraftControls& c = *aircraft_.controls_;
    draw([&] { hud_->drawCtrlIndicator(view_); });
    EXPECT_EQ(readPixel(W - 50, 50), white) << "centred";
    EXPECT_EQ(readPixel(W - 50, 15), white) << "pedals centred";

    c.elevator_ = 0.8;
    c.elevator_trim_ = 0.5;
    c.ailerons_ = -1.0;
    c.rudder_ = 1.0;
    draw([&] { hud_->drawCtrlIndicator(view_); });
    EXPECT_TRUE(black(readPixel(W - 50, 50)));
    EXPECT_EQ(readPixel(W - 80, 20), white) << "bottom left corner of the box";
    EXPECT_EQ(readPixel(W - 79, 21), white);
    EXPECT_NE(readPixel(W - 77, 23), white);
    EXPECT_EQ(readPixel(W - 20, 15), white) << "pedals right";
}

TEST_F(VskHUDPagesGLTest, GliderWithoutEngineShowsOnlyBoxPedalsAndTwoScales) {
    // Lines on pixel edges: either pixel beside them.
    auto red = [](int x, int y, bool vertical) {
        for (int d : {-1, 0}) {
            Pixel const p = vertical ? readPixel(x + d, y) : readPixel(x, y + d);
            if (p[0] > 80 && p[1] < 10 && p[2] < 10) return true;
        }
        return false;
    };
    aircraft_.controls_->airbrakes_ = 0.5;
    draw([&] { hud_->drawCtrlIndicator(view_); });
    EXPECT_TRUE(red(W - 80, 60, true)) << "stick box";
    EXPECT_TRUE(red(W - 60, 15, false)) << "pedal line";
    EXPECT_TRUE(red(W - 90, 70, true)) << "flap scale";
    EXPECT_GT(readPixel(W - 85, 50)[2], 200) << "airbrake half out";
    EXPECT_FALSE(red(W - 95, 60, true)) << "no throttle scale";
    EXPECT_EQ(lit(0, 0, W - 110, H), 0) << "no engine texts";

    // A piston engine adds its scales and switches.
    aircraft_.engine_ = new VskCombustionEngine;
    draw([&] { hud_->drawCtrlIndicator(view_); });
    for (int x : {W - 95, W - 100, W - 105}) EXPECT_TRUE(red(x, 60, true)) << x;
    EXPECT_GT(lit(0, 20, W - 110, 85), 100);
}

TEST_F(VskHUDPagesGLTest, MagnetosReadInTheirColour) {
    aircraft_.engine_ = new VskCombustionEngine;
    // The magneto line's own rows, left of the scales.
    auto colours = [&](int magnetos) {
        aircraft_.controls_->magnetos_ = magnetos;
        draw([&] { hud_->drawCtrlIndicator(view_); });
        int yellow = 0, red = 0;
        for (int y = 34; y < 41; ++y)
            for (int x = W - 195; x < W - 110; ++x) {
                Pixel const p = readPixel(x, y);
                if (p[0] > 60 && p[1] > 60) ++yellow;
                if (p[0] > 60 && p[1] == 0) ++red;
            }
        return std::pair{yellow, red};
    };
    auto const both = colours(3), two = colours(2), off = colours(0);
    EXPECT_GT(both.first, 20);
    EXPECT_EQ(both.second, 0);
    EXPECT_EQ(two.first, 0);
    EXPECT_GT(two.second, 20);
    EXPECT_EQ(off.first, 0);
    EXPECT_GT(off.second, 20);
    EXPECT_NE(two, off) << "the text differs too";
}

TEST_F(VskHUDPagesGLTest, TalkShowsWhileTheVoiceIsSent) {
    auto yellow = [&] {
        draw([&] { hud_->drawCtrlIndicator(view_); });
        int n = 0;
        for (int y = 18; y < 40; ++y)
            for (int x = W - 158; x < W - 100; ++x) {
                Pixel const p = readPixel(x, y);
                n += p[0] > 60 && p[1] > 60 && p[2] < 10 ? 1 : 0;
            }
        return n;
    };
    EXPECT_EQ(yellow(), 0);
    view_.talking_ = true;
    EXPECT_GT(yellow(), 30);
}

TEST_F(VskHUDPagesGLTest, ModesAndCamerasChooseThePages) {
    giveTask(30.0, 12000.0);
    aircraft_.v_ned_ = AmxVector3d(20.0, 0.0, 0.0);
    VskFreeFlightCam free_cam;
    free_cam.lat_ = -33.5;
    free_cam.lon_ = 0.0;
    view_.free_cam_ = &free_cam;
    auto bottomBlue = [&] { return readPixel(W / 2, 3)[2] > 100; };
    auto windRing = [&](int y) {
        Pixel const p = readPixel(W - 55, y - 33);
        return p[0] > p[2] + 20;
    };
    struct Case {
        int mode;
        VskCamera* cam;
        bool flight_data, nav, bar, ring150, ring90, ctrl;
    } const cases[] = {
        {1, &view_.spot_cam_, true, true, false, true, false, true},
        {2, &view_.spot_cam_, false, false, true, false, true, false},
        {2, &view_.cockpit_cam_, false, true, true, false, true, false},
        {0, &view_.spot_cam_, false, false, false, false, false, false},
        {1, &free_cam, false, false, true, false, false, false},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " camera " << c.cam->mode_);
        hud_->hud_mode_ = c.mode;
        view_.curr_cam_ = c.cam;
        frame();
        EXPECT_EQ(lit(0, H - 14, 80, H) > 0, c.flight_data) << "altitude line";
        EXPECT_EQ(!black(readPixel(W / 2 + 8, H - 45)), c.nav) << "navigation bar";
        EXPECT_EQ(bottomBlue(), c.bar);
        EXPECT_EQ(windRing(150), c.ring150);
        EXPECT_EQ(windRing(90), c.ring90);
        EXPECT_EQ(readPixel(W - 50, 50) == (Pixel{255, 255, 255, 255}), c.ctrl) << "stick marker";
    }
    // The overview in mode 2: only a replay's date and time, none here.
    hud_->hud_mode_ = 2;
    VskCamera overview;
    overview.mode_ = VskCamera::CAM_OVERVIEW;
    view_.curr_cam_ = &overview;
    frame();
    EXPECT_EQ(lit(0, 0, W, H), 0);
    view_.curr_cam_ = &view_.cockpit_cam_;
    EXPECT_EQ(glErrors(), 0u);
}

TEST_F(VskHUDPagesGLTest, ReplaysShowTheirTimeTopRight) {
    VskScriptAircraft replay;
    replay.curr_time_ = 36000.0;
    auto corner = [&] { return lit(W - 120, H - 24, W, H); };
    draw([&] { hud_->drawDateTime(view_); });
    EXPECT_EQ(corner(), 0) << "a flown aircraft";
    view_.viewed_ = &replay;
    draw([&] { hud_->drawDateTime(view_); });
    EXPECT_GT(corner(), 200);
    view_.viewed_ = &aircraft_;
}

TEST_F(VskHUDPagesGLTest, OverTheMapOnlyTheReplayTimeAndTheFrontMessage) {
    VskScriptAircraft replay;
    replay.curr_time_ = 36000.0;
    auto corner = [&] { return lit(W - 120, H - 24, W, H); };
    auto centre = [&] { return lit(W / 2 - 40, H / 2 - 10, W / 2 + 40, H / 2 + 10); };
    auto map = [&] { draw([&] { hud_->redrawMapMode(view_); }); };
    // No page of any mode, not even the flight data of mode 1.
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        hud_->hud_mode_ = mode;
        map();
        EXPECT_EQ(lit(0, 0, W, H), 0);
        view_.viewed_ = &replay;
        map();
        EXPECT_GT(corner(), 200);
        EXPECT_EQ(lit(0, H - 60, 60, H), 0) << "flight data";
        EXPECT_EQ(lit(0, 0, W, 40), 0) << "info bar";
        view_.viewed_ = &aircraft_;
    }
    hud_->addMessage("Aircraft shadows fixed", 1.0, 0);
    map();
    EXPECT_GT(centre(), 100);
    EXPECT_EQ(corner(), 0);
    EXPECT_EQ(glErrors(), 0u);
}

// The front message is drawn with the pages, its box before their text,
// unless a page text reaches into the box: then the box still hides it.
// The MacCready setting (green) sits left of the centre, on the message's
// rows; only a box as wide as the screen reaches it.
TEST_F(VskHUDPagesGLTest, MessageBoxHidesThePageTextItReaches) {
    hud_->hud_mode_ = 1;
    view_.curr_cam_ = &view_.spot_cam_;
    int const yc = H / 2;
    auto green = [&] {
        int n = 0;
        for (int y = yc - 8; y < yc + 12; ++y)
            for (int x = 24; x < 62; ++x) {
                Pixel const p = readPixel(x, y);
                n += p[1] > p[0] + 40 && p[1] > p[2] + 40;
            }
        return n;
    };
    frame();
    int const alone = green();
    ASSERT_GT(alone, 10) << "the setting without a message";
    KbxRef<VskTextMessage> const m = hud_->createMessage("Wide", 0.0, 10);
    hud_->addMessage(m.get());
    struct Case {
        int width;
        bool covers;
    } const cases[] = {{60, false}, {W - 20, true}};
    for (auto const& c : cases) {
        SCOPED_TRACE(c.width);
        m->width_ = c.width;
        frame();
        EXPECT_GT(readPixel(W / 2, yc + 12)[2], 100) << "the box";
        if (c.covers)
            EXPECT_EQ(green(), 0);
        else
            EXPECT_EQ(green(), alone);
    }
    EXPECT_EQ(glErrors(), 0u);
}

}  // namespace
