// Wing auto-panel layout: strips cut at stations, control boundaries and
// spoiler ends, their geometry and settings, the mirror half, and the
// checks of the wing block.

#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "AeroTestSupport.h"
#include "Amx.h"
#include "MD5.h"
#include "aero/VskPmAeroModel.h"
#include "aero/VskPmWingPanel.h"

namespace {


// Builds wings from small configuration texts and compares the panels that the aero model makes of
// them with figures worked out by hand. The fixture writes one airfoil, load() puts the caller's
// lines behind a base wing of three stations and reads the text into a new model, and panel() and
// areas() look into that model's panel list. With mirroring on, the list runs from the root
// outward, the right panel of a strip at an even index and its left twin right after it, and the
// tests rely on that order. sim_ gathers the log, which is searched for notes and errors.
class WingLayoutTest : public ::testing::Test {
protected:
    WingLayoutTest() : data_(dir_.path()) {
        dir_.write("airfoils/s.cl", "1\n0 2\n-0.5 -3\n0.5 3\n");
        dir_.write("airfoils/s.cd", "1\n0 2\n-0.5 0.01\n0.5 0.01\n");
        dir_.write("airfoils/s.cm", "1\n0 2\n-0.5 0\n0.5 0\n");
    }
    // The wing of stations y = 0, 5, 8 with chords 1.0, 0.8, 0.4, plus
    // whatever lines are given.
    bool load(std::string const& extra, std::string const& dihedral = "0 0 0") {
        // A new model for each call lets a test load twice without adding to the first wing's
        // panels. Pointers taken from panel() belong to the earlier model and must not be kept
        // across a call.
        model_ = std::make_unique<VskPmAeroModel>();
        // The extra lines come after the base keys, so a key repeated there replaces the base
        // value: geom_y = [ 0 4 8 ] moves the stations. They must end with a newline to keep the
        // closing brace on its own line.
        std::string const text = "airfoil {\n name = s\n profile = s\n k = 1\n aspectratio = 20\n}\n"
                                 "wing {\n name = main\n geom_y = [ 0 5 8 ]\n geom_x = [ 0 0 0 ]\n"
                                 " geom_chord = [ 1.0 0.8 0.4 ]\n geom_dihedral = [ " +
                                 dihedral + " ]\n geom_alpha = [ 0 0 0 ]\n geom_airfoil = [ s s s ]\n" + extra + "}\n";
        std::string const path = dir_.write("aero.dat", text);
        MD5 md5;
        return model_->load(path.c_str(), md5);
    }
    // The cast is unchecked and holds because the files loaded here define wing panels and no
    // other kind. at() throws on a missing index instead of reading past the list.
    VskPmWingPanel* panel(size_t i) const { return static_cast<VskPmWingPanel*>(model_->panels_.at(i)); }
    // Inner and outer span of a right panel from its area and chords is not
    // stored; the strips are told apart by their area.
    std::vector<double> areas() const {
        std::vector<double> a;
        for (VskPmAeroPanel* p : model_->panels_) a.push_back(static_cast<VskPmWingPanel*>(p)->wingShape().area);
        return a;
    }

    vttest::FakeSimulation sim_;
    // The order of these members matters: data_ is built from the path of dir_, so dir_ has to
    // come first. On destruction model_ goes first, while the directory and the simulation still
    // exist.
    vttest::TempDir dir_;
    aerotest::ScopedDataDir data_;
    std::unique_ptr<VskPmAeroModel> model_;
};

TEST_F(WingLayoutTest, StationsOnlyGiveTwoStripsPerHalf) {
    ASSERT_TRUE(load(""));
    ASSERT_EQ(model_->panels_.size(), 4u);
    // The outer chord over the sum of both chords, 0.8 / (1.0 + 0.8) = 0.444, sets how far out the
    // panel's point lies: 5 * 0.444 = 2.222 m on the inner strip.
    double const r = 0.8 / 1.8;
    VskPmWingPanel* right = panel(0);
    VskPmWingPanel* left = panel(1);
    // A strip is a trapezoid: (1.0 + 0.8) / 2 * 5 = 4.5, and its chord is the mean, 0.9. The outer
    // strip gives (0.8 + 0.4) / 2 * 3 = 1.8.
    EXPECT_NEAR(right->wingShape().area, 4.5, 1e-12);
    EXPECT_NEAR(right->shape().chord, 0.9, 1e-12);
    EXPECT_NEAR(right->point_.y, 5 * r, 1e-12);
    EXPECT_NEAR(right->point_.x, -0.25 * (1.0 + r * 0.2), 1e-12);
    EXPECT_NEAR(right->point_.x, -0.2722, 1e-4);
    EXPECT_EQ(left->point_.y, -right->point_.y);
    EXPECT_EQ(left->point_.x, right->point_.x);
    EXPECT_NEAR(panel(2)->wingShape().area, 1.8, 1e-12);
    EXPECT_GT(panel(2)->point_.y, 5.0);
    EXPECT_LT(panel(3)->point_.y, -5.0);
    EXPECT_EQ(right->shape().name, "(aero panel)");
    EXPECT_EQ(right->wingShape().airfoil, model_->findAirfoil("s"));
    EXPECT_EQ(right->load_filter_.tau_, 1.0);
    EXPECT_EQ(right->wingShape().brake_on, 0);

    double area = 0, span = 0;
    for (double a : areas()) area += a;
    span = 16.0;
    // Both halves count: 2 * (4.5 + 1.8) = 12.6, and 16 * 16 / 12.6 = 20.317. The log is searched
    // for 20.31 only, so further digits may follow.
    EXPECT_NEAR(area, 12.6, 1e-12);
    EXPECT_NEAR(span * span / area, 20.317, 1e-3);
    std::string const log = sim_.logText();
    EXPECT_NE(log.find("    Aspect ratio = 20.31"), std::string::npos) << log;
    EXPECT_NE(log.find("Number of panels = 4"), std::string::npos);
    EXPECT_NE(log.find("            Span = 16 m"), std::string::npos);
}

TEST_F(WingLayoutTest, ControlBoundariesSplitStripsAndCarryTheirSegmentValues) {
    // Two boundaries enclose one segment, hence a single value in each of the other ctrl_ arrays.
    // The outer boundary falls on the station at 5, which is what produces the strip of no width.
    ASSERT_TRUE(load(" ctrl_y = [ 2 5 ]\n ctrl_delta_max = [ 20 ]\n ctrl_delta_min = [ -10 ]\n"
                     " ctrl_aileron_mix = [ 1 ]\n ctrl_aileron_delta = [ 30 ]\n ctrl_rudder_mix = [ 0.5 ]\n"
                     " ctrl_flap_ctrl = [ 2 ]\n ctrl_diff = [ 0.7 ]\n ctrl_diff_pos = [ 0.9 ]\n"));
    // 0-2 without controls, 2-5 with them, 5-5 skipped, 5-8 without.
    ASSERT_EQ(model_->panels_.size(), 6u);
    // The chord at the cut is interpolated between the stations: 1.0 - 0.2 * 2 / 5 = 0.92 at y =
    // 2.
    EXPECT_NEAR(panel(0)->wingShape().area, (1.0 + 0.92) * 2 / 2, 1e-12);
    EXPECT_EQ(panel(0)->wingShape().delta_max, 0.0);
    VskPmWingPanel* right = panel(2);
    VskPmWingPanel* left = panel(3);
    EXPECT_NEAR(right->wingShape().area, (0.92 + 0.8) * 3 / 2, 1e-12);
    EXPECT_EQ(right->wingShape().delta_max, 20.0);
    EXPECT_EQ(right->wingShape().delta_min, -10.0);
    EXPECT_EQ(right->wingShape().aileron_delta, 30.0);
    EXPECT_EQ(right->wingShape().flap_group, 2);
    EXPECT_EQ(right->wingShape().diff_pos, 0.9);  // the later line wins
    EXPECT_EQ(right->wingShape().diff_neg, 0.0);
    // Antisymmetric: aileron mix negated on the right, rudder on the left.
    EXPECT_EQ(right->wingShape().aileron_mix, -1.0);
    EXPECT_EQ(left->wingShape().aileron_mix, 1.0);
    EXPECT_EQ(right->wingShape().rudder_mix, 0.5);
    EXPECT_EQ(left->wingShape().rudder_mix, -0.5);
    // Control values end with their segment; the strip outside the last boundary is back at zero
    // travel.
    EXPECT_EQ(panel(4)->wingShape().delta_max, 0.0);
    EXPECT_NE(sim_.logText().find("Panel has zero area, will be ignored. "), std::string::npos);
}

TEST_F(WingLayoutTest, SpoilerGetsItsOwnStrip) {
    ASSERT_TRUE(load(" spoiler_y_inner = 2\n spoiler_y_outer = 4\n spoiler_height = 0.1\n"
                     " spoiler_liftdest = 0.3\n spoiler_cd = 1.2\n"));
    // 0-2, 2-4 (spoiler), 4-5, 5-8, each mirrored.
    ASSERT_EQ(model_->panels_.size(), 8u);
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(panel(i)->wingShape().brake_on, (i == 2 || i == 3) ? 1 : 0) << i;
    // Spoiler height times the strip's span: 0.1 * (4 - 2) = 0.2.
    EXPECT_NEAR(panel(2)->wingShape().brake_surface, 0.2, 1e-12);
    EXPECT_EQ(panel(2)->wingShape().brake_height, 0.1);
    EXPECT_EQ(panel(2)->wingShape().brake_liftdest, 0.3);
    EXPECT_EQ(panel(2)->wingShape().brake_cd, 1.2);
    EXPECT_EQ(panel(2)->wingShape().brake_superp, 0);
    double area = 0;
    for (double a : areas()) area += a;
    // The chord runs linearly between stations, so additional cuts leave the total area as it was
    // without a spoiler.
    EXPECT_NEAR(area, 12.6, 1e-12);

    // A spoiler from the root starts without a zero-width strip.
    ASSERT_TRUE(load(" spoiler_y_inner = 0\n spoiler_y_outer = 3\n spoiler_height = 0.1\n"));
    ASSERT_EQ(model_->panels_.size(), 6u);
    EXPECT_EQ(panel(0)->wingShape().brake_on, 1);
    EXPECT_EQ(sim_.logText().find("zero area"), std::string::npos);
}

TEST_F(WingLayoutTest, DihedralRaisesTheOuterSegmentAndMirrorCanBeOff) {
    ASSERT_TRUE(load(" geom_y = [ 0 4 8 ]\n", "5 0 0"));
    ASSERT_EQ(model_->panels_.size(), 4u);
    // Body z points down, so the right half gets the negative angle and the left half the positive
    // one to make both rise.
    EXPECT_NEAR(panel(0)->shape().dihedral, -5 * Amx::deg_to_rad, 1e-15);
    EXPECT_NEAR(panel(1)->shape().dihedral, 5 * Amx::deg_to_rad, 1e-15);
    // A station's dihedral acts on the strip outboard of it. The 5 degrees at the root lift the
    // station at 4 by 4 * tan(5 deg) = 0.350, and the outer strip, with 0 degrees, stays level at
    // that height.
    EXPECT_NEAR(panel(2)->point_.z, -4 * std::tan(5 * Amx::deg_to_rad), 1e-12);
    EXPECT_NEAR(panel(2)->point_.z, -0.350, 1e-3);
    EXPECT_EQ(panel(3)->point_.z, panel(2)->point_.z);
    EXPECT_LT(panel(0)->point_.z, 0.0);
    // The right half's span axis rises outward, the left half's too.
    AmxVector3d const right = panel(0)->shape().panel_to_body.transform(AmxVector3d(0, 1, 0));
    AmxVector3d const left = panel(1)->shape().panel_to_body.transform(AmxVector3d(0, -1, 0));
    EXPECT_LT(right.z, 0.0);
    EXPECT_LT(left.z, 0.0);

    // A mirror line that also holds the closing brace does not end the
    // block; the next brace does.
    ASSERT_TRUE(load(" mirror = false }\n position = [ 1 0 0.5 ]\n"));
    // Without the mirror half the indices no longer alternate: 0 and 1 are the inner and outer
    // strips of the right side.
    ASSERT_EQ(model_->panels_.size(), 2u);
    EXPECT_GT(panel(0)->point_.y, 0.0);
    EXPECT_GT(panel(1)->point_.y, 5.0);
    EXPECT_NEAR(panel(0)->point_.x, 1.0 - 0.25 * (1.0 + 0.8 / 1.8 * 0.2), 1e-12);
    EXPECT_EQ(panel(0)->point_.z, 0.5);
    EXPECT_NE(sim_.logText().find("Number of panels = 2"), std::string::npos);
}

TEST_F(WingLayoutTest, InconsistentWingsAreRefused) {
    struct Case {
        char const* what;
        std::string extra;
        char const* message;
    };
    // The one-station case replaces all six arrays so that their lengths agree and only the
    // station count is at fault. The 0 5 5 case shows that equal stations are refused as well as
    // falling ones.
    Case const cases[] = {
        {"chords", " geom_chord = [ 1 1 ]\n", "Error: chord array has not same number of elements as y position array"},
        {"airfoils", " geom_airfoil = [ s ]\n", "Error: airfoil array has not same number of elements as y position array"},
        {"spoiler", " spoiler_y_inner = 4\n spoiler_y_outer = 2\n", "Error: spoiler definition, spoiler_y_outer < spoiler_y_inner"},
        {"one station",
         " geom_y = [ 0 ]\n geom_x = [ 0 ]\n geom_chord = [ 1 ]\n geom_dihedral = [ 0 ]\n geom_alpha = [ 0 ]\n"
         " geom_airfoil = [ s ]\n",
         "needs at least two stations"},
        {"descending", " geom_y = [ 0 5 5 ]\n", "geom_y must ascend"},
        {"unknown airfoil", " geom_airfoil = [ s x s ]\n", "couldn't find airfoil: 'x'"},
    };
    for (Case const& c : cases) {
        // Without this a message from the previous case could satisfy the search below.
        sim_.clearLog();
        EXPECT_FALSE(load(c.extra)) << c.what;
        EXPECT_NE(sim_.logText().find(c.message), std::string::npos) << c.what << ": " << sim_.logText();
    }
    // A short position keeps the offset, with a note on standard error.
    vttest::StderrCapture err;
    EXPECT_TRUE(load(" position = [ 1 2 ]\n"));
    EXPECT_NE(err.text().find("Wing posititon syntax error"), std::string::npos);
    // A file ending inside the block drops the wing and still succeeds.
    model_ = std::make_unique<VskPmAeroModel>();
    MD5 md5;
    std::string const path = dir_.write("cut.dat", "wing {\n geom_y = [ 0 5 ]\n");
    EXPECT_TRUE(model_->load(path.c_str(), md5));
    EXPECT_TRUE(model_->panels_.empty());
}

}  // namespace
