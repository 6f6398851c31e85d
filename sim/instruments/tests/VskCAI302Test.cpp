// The flight computer: its needle's target and motion, what its face says
// and when it is drawn, read back from the screen on the software renderer,
// and what it does without a face or without its fonts.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Amx.h"
#include "GlassFixtures.h"
#include "VskDataDir.h"
#include "LogCapture.h"
#include "NyxContext.h"
#include "NyxFont.h"
#include "NyxFontManager.h"
#include "VskAircraftConfig.h"
#include "VskAircraftControls.h"
#include "base/VskDigitalScreen.h"
#include "glass/VskCAI302.h"
#include "mass/VskAircraftMass.h"

namespace {

using glasstest::Image;

double turnAboutX(NyxTransform const* t) {
    AmxTransform3f const& m = t->getTransMatrix();
    return std::atan2(m(2, 1), m(1, 1));
}

float const face_colour[4] = {0.71f, 0.69f, 0.57f, 1.0f};

class VskCAI302Test : public glasstest::GlassTest {
protected:
    void SetUp() override {
        GlassTest::SetUp();
        makeData();
        aircraft_.controls_ = new VskAircraftControls;
    }
    KbxRef<VskCAI302> make(std::vector<double> const& args = {-5, 5}, std::vector<double> const& vals = {-180, 180}) {
        KbxRef<VskCAI302> c = new VskCAI302(scene_.get());
        EXPECT_TRUE(c->initialize(model("cai302.nyx").c_str(), {0, 0, 0}, 0.08, 0.08, args, vals, -5, 5,
                                  {-0.001f, 0, 0}, 0.04, 0.04, view_.options_));
        return c;
    }
};

TEST_F(VskCAI302Test, NeedleTargetByModeAndUnits) {
    KbxRef<VskCAI302> c = make();
    EXPECT_EQ(c->name_, "CAI302");
    struct Case {
        double te, netto;
        bool speed_command;
        int units;
        double target;
    } const cases[] = {
        {2.0, 0.5, false, 0, 2.0},
        {-1.0, 2.0, true, 0, 1.4},
        {2.0, 0.0, false, 1, 3.8877},
        {9.0, 0.0, false, 0, 5.0},
        {-9.0, 0.0, false, 0, -5.0},
        {2.0, 3.0, false, 1, 3.8877},  // knots, then held: 3.89 is inside
        {4.0, 0.0, false, 1, 5.0},     // 7.8 kt held to the dial
    };
    for (Case const& k : cases) {
        SCOPED_TRACE(k.te);
        EXPECT_NEAR(c->needleTarget(k.te, k.netto, k.speed_command, k.units), k.target, 1e-4);
    }
}

// 2 m/s on a dial of 36 degrees a unit: 72 degrees, reached with the
// needle's limited acceleration and speed, and held exactly.
TEST_F(VskCAI302Test, NeedleMovesWithInertiaAndRestsOnItsAngle) {
    KbxRef<VskCAI302> c = make();
    aircraft_.te_vario_ = 2.0;
    double const dt = 0.02;
    double last = 0, last_speed = 0;
    int frames_to_arrive = -1;
    for (int i = 0; i < 200; ++i) {
        c->updateGfx(dt, view_);
        double const speed = (c->needle_value_ - last) / dt;
        // A step may carry one step's acceleration past the speed limit.
        EXPECT_LE(std::fabs(speed), 15.0 + 30.0 * dt + 1e-9) << i;
        // Until it arrives, where it stops at once.
        if (c->needle_value_ != 2.0) {
            EXPECT_LE(std::fabs(speed - last_speed) / dt, 30.0 + 1e-6) << i;
        }
        if (frames_to_arrive < 0 && c->needle_value_ == 2.0) frames_to_arrive = i;
        last = c->needle_value_;
        last_speed = speed;
    }
    // Not in one jump: at 15 units/s the needle needs 0.13 s at least.
    EXPECT_GE(frames_to_arrive, 6);
    EXPECT_EQ(c->needle_value_, 2.0);
    EXPECT_NEAR(turnAboutX(c->needle_) * Amx::rad_to_deg, 72.0, 1e-4);
}

TEST_F(VskCAI302Test, FaceTexts) {
    struct Case {
        double alt;
        int units;
        double average, change, maccready, s;
        char const *altitude, *unit, *avg, *mc;
        int trend, command;
    } const cases[] = {
        {1000, 1, 1.0, 0.0, 1.0, 0.0, "  3280", "ft", "  1.0", "  1.0", 0, 0},
        {1000, 0, 1.0, 0.0, 1.0, 0.0, "  1000", "m", "  1.0", "  1.0", 0, 0},
        {-12.7, 0, -2.0, 0.0, 1.3, 0.0, "   -12", "m", " -2.0", "  1.3", 0, 0},
        {0, 0, 0, 0.02, 0, 0, "     0", "m", "  0.0", "  0.0", 1, 0},
        {0, 0, 0, 0.01, 0, 0, "     0", "m", "  0.0", "  0.0", 0, 0},
        {0, 0, 0, 1.01 - 1.0, 0, 0, "     0", "m", "  0.0", "  0.0", 0, 0},
        {0, 0, 0, -0.02, 0, 0, "     0", "m", "  0.0", "  0.0", -1, 0},
        {0, 0, 0, -0.01, 0, -1.0, "     0", "m", "  0.0", "  0.0", 0, 0},
        {0, 0, 0, 0, 0, 1.0, "     0", "m", "  0.0", "  0.0", 0, 0},
        {0, 0, 0, 0, 0, 1.5, "     0", "m", "  0.0", "  0.0", 0, -1},
        {0, 0, 0, 0, 0, -1.5, "     0", "m", "  0.0", "  0.0", 0, 1},
        // Imperial: the average and MacCready stay in m/s.
        {3000, 1, 2.5, 0, 1.5, 0, "  9842", "ft", "  2.5", "  1.5", 0, 0},
    };
    for (Case const& k : cases) {
        SCOPED_TRACE(k.altitude);
        VskCAI302::Face const f = VskCAI302::face(k.alt, k.units, k.average, k.change, k.maccready, k.s);
        EXPECT_EQ(f.altitude, k.altitude);
        EXPECT_EQ(f.unit, k.unit);
        EXPECT_EQ(f.average, k.avg);
        EXPECT_EQ(f.maccready, k.mc);
        EXPECT_EQ(f.trend, k.trend);
        EXPECT_EQ(f.command, k.command);
    }
}

// The altitude line of the face against the same texts drawn by hand: the
// face shows "  3280" and "ft" for 1000 m in imperial units.
TEST_F(VskCAI302Test, FaceShowsTheAltitudeInItsUnit) {
    view_.options_.units = 1;
    aircraft_.alt_ = 1000;
    KbxRef<VskCAI302> c = make();
    c->updateGfx(0.1, view_);
    Image const face = glasstest::read(*c->screen_);

    KbxRef<VskDigitalScreen> ref = referenceScreen(128, 128, face_colour);
    KbxRef<NyxFont> digits = NyxFontManager::getFont(model("digital.ttf"), 26, NyxFont::TEXTURE);
    KbxRef<NyxFont> labels = NyxFontManager::getFont(model("sserif.ttf"), 12, NyxFont::TEXTURE);
    auto draw = [&](char const* altitude, char const* unit) {
        ASSERT_TRUE(ref->beginUpdate());
        NyxContext::getCurrent()->setColor(NyxColor4f(0, 0, 0, 1));
        NyxContext::getCurrent()->enableTexture(GL_TEXTURE_2D, 0);
        digits->output(20, 80, altitude);
        labels->output(95, 80, unit);
        NyxContext::getCurrent()->disableTexture(GL_TEXTURE_2D, 0);
        ref->endUpdate();
    };
    // Right of the vertical "ALt" and below the upper arrow's place.
    int const x0 = 30, y0 = 74, x1 = 128, y1 = 104;
    draw("  3280", "ft");
    Image const expected = glasstest::read(*ref);
    EXPECT_GT(expected.dark(x0, y0, x1, y1), 100);
    EXPECT_TRUE(face.same(expected, x0, y0, x1, y1));
    for (auto const& other : {std::pair{"  3281", "ft"}, std::pair{"  1000", "m"}, std::pair{"  3280", "m"}}) {
        draw(other.first, other.second);
        EXPECT_FALSE(face.same(glasstest::read(*ref), x0, y0, x1, y1)) << other.first << other.second;
    }
    EXPECT_EQ(glErrors(), 0u);
}

// Shapes: the trend arrows and the speed-command arrows where they belong.
TEST_F(VskCAI302Test, ArrowsOnTheFace) {
    KbxRef<VskCAI302> c = make();
    struct Case {
        double average;
        bool up, down;
    } const cases[] = {{0.02, true, false}, {0.025, false, false}, {-0.5, false, true}};
    for (Case const& k : cases) {
        SCOPED_TRACE(k.average);
        aircraft_.te_average_ = k.average;
        c->updateGfx(1.0, view_);
        Image const f = glasstest::read(*c->screen_);
        EXPECT_EQ(f.dark(40, 41, 45, 45) > 10, k.up);
        EXPECT_EQ(f.dark(40, 12, 45, 16) > 10, k.down);
    }
    // Without the aircraft's polar there is no speed to fly: no arrow.
    Image const f = glasstest::read(*c->screen_);
    EXPECT_EQ(f.dark(60, 106, 68, 118), 0);
    EXPECT_EQ(f.dark(60, 4, 68, 16), 0);
}

// The speed-command arrows hold the inertial speed against the speed to
// fly as a true speed: 101.12 km/h of the default polar in still air is
// 114.4 km/h true at 2500 m (sqrt(rho / rho0) = 0.8839) and 154.4 km/h at
// 8000 m (0.6551), so flown there the command is satisfied, and 101 km/h
// at 2500 m is too slow.
TEST_F(VskCAI302Test, SpeedCommandTakesTheTrueSpeedToFly) {
    auto* mass = new VskAircraftMass;
    mass->total_mass_ = mass->structure_mass_ = 300.0;
    aircraft_.mass_model_ = mass;
    aircraft_.config_->updateSTFparameters(aircraft_);
    ASSERT_NEAR(aircraft_.calcVSTF(), 101.12, 0.01);
    KbxRef<VskCAI302> c = make();
    struct Case {
        double alt, kmh;
        bool upper, lower;  // too fast, too slow
    } const cases[] = {
        {2500.0, 101.12 / 0.8839, false, false}, {2500.0, 101.12, false, true},  {2500.0, 126.0, true, false},
        {0.0, 101.12, false, false},             {0.0, 114.4, true, false},      {8000.0, 101.12 / 0.6551, false, false},
    };
    for (Case const& k : cases) {
        SCOPED_TRACE(testing::Message() << k.alt << " m, " << k.kmh << " km/h");
        aircraft_.alt_ = k.alt;
        aircraft_.v_abs_ = k.kmh / 3.6;
        c->updateGfx(1.0, view_);
        Image const f = glasstest::read(*c->screen_);
        EXPECT_EQ(f.dark(60, 106, 68, 118) > 10, k.upper);
        EXPECT_EQ(f.dark(60, 4, 68, 16) > 10, k.lower);
    }
}

// Frames of 0.1 s: the face changes on the first frame and then every
// sixth, though the average changes every frame; the needle every frame.
TEST_F(VskCAI302Test, FaceRedrawnEverySixthFrameOfATenthOfASecond) {
    KbxRef<VskCAI302> c = make();
    Image last = glasstest::read(*c->screen_);
    std::vector<int> redrawn;
    double angle = turnAboutX(c->needle_);
    for (int i = 0; i < 20; ++i) {
        aircraft_.te_average_ = 0.1 * (i + 1);
        aircraft_.te_vario_ = 0.1 * (i + 1);
        c->updateGfx(0.1, view_);
        Image const now = glasstest::read(*c->screen_);
        if (!now.same(last, 0, 0, 128, 128)) redrawn.push_back(i);
        last = now;
        EXPECT_NE(turnAboutX(c->needle_), angle) << i;
        angle = turnAboutX(c->needle_);
    }
    EXPECT_EQ(redrawn, (std::vector<int>{0, 6, 12, 18}));
}

TEST_F(VskCAI302Test, WithoutOffscreenScreensOnlyTheNeedle) {
    view_.options_.use_fbo = view_.options_.use_pbuffer = false;
    KbxRef<VskCAI302> c = make();
    EXPECT_EQ(c->screen_.get(), nullptr);
    for (auto const& child : c->getChildren()) EXPECT_EQ(dynamic_cast<VskDigitalScreen*>(child.get()), nullptr);
    aircraft_.te_vario_ = 1.0;
    LogCapture log(Kbx::LOG_WARNING);
    for (int i = 0; i < 10; ++i) c->updateGfx(0.1, view_);
    EXPECT_GT(c->needle_value_, 0.9);
    EXPECT_TRUE(log.texts().empty() || log.texts() == std::vector<std::string>{""});
}

// A font that is not there is reported once; the face comes as soon as
// the font is there, and the needle works meanwhile.
TEST_F(VskCAI302Test, MissingFontLoggedOnceThenRetriedQuietly) {
    vttest::TempDir empty;
    Vsk::data_dir = empty.path();
    KbxRef<VskCAI302> c = make();  // models from the first directory
    aircraft_.te_vario_ = 1.0;
    {
        LogCapture log(Kbx::LOG_ERROR);
        for (int i = 0; i < 30; ++i) c->updateGfx(0.1, view_);
        std::vector<std::string> lines = log.texts();
        std::erase(lines, "");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], "VskCAI302: couldn't open font " + empty.path() + "/instruments/sserif.ttf");
    }
    EXPECT_GT(c->needle_value_, 0.9);
    EXPECT_EQ(glasstest::read(*c->screen_).dark(0, 0, 128, 128), 0);
    Vsk::data_dir = data_.path();
    c->updateGfx(0.01, view_);
    EXPECT_GT(glasstest::read(*c->screen_).dark(0, 0, 128, 128), 100);
}

TEST_F(VskCAI302Test, RefusesATableOfFewerThanTwoRowsAndAModelWithoutNeedle) {
    KbxRef<VskCAI302> c = new VskCAI302(scene_.get());
    EXPECT_FALSE(c->initialize(model("cai302.nyx").c_str(), {0, 0, 0}, 0.08, 0.08, {0}, {0}, -5, 5, {0, 0, 0}, 0.04,
                               0.04, view_.options_));
    EXPECT_TRUE(c->getChildren().empty());
    c = new VskCAI302(scene_.get());
    LogCapture log(Kbx::LOG_ERROR);
    EXPECT_FALSE(c->initialize(model("radio.nyx").c_str(), {0, 0, 0}, 0.08, 0.08, {-5, 5}, {-1, 1}, -5, 5, {0, 0, 0},
                               0.04, 0.04, view_.options_));
    EXPECT_EQ(log.texts()[0], "VskCAI302 error: couldn't find needle!");
}

}  // namespace
