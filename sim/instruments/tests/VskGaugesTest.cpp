// The needle gauges on the generated gauge models: what each shows for a
// state of the viewed aircraft, the mouse, and the models and tables they
// refuse.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Amx.h"
#include "FakeFlightView.h"
#include "InstrumentFixtures.h"
#include "NyxLinearControl.h"
#include "NyxScene.h"
#include "VskAircraft.h"
#include "gauges/VskAirspeedInd.h"
#include "gauges/VskAltimeter.h"
#include "gauges/VskAttitudeIndicator.h"
#include "gauges/VskCompass.h"
#include "VskConstants.h"
#include "gauges/VskFuelGauge.h"
#include "gauges/VskGMeter.h"
#include "mass/VskAircraftMass.h"

namespace {

// The turn about x of a needle's matrix, radians.
double turnAboutX(NyxTransform const* t) {
    // For a turn by a about x the matrix holds sin a at (2, 1) and cos a at (1, 1), so atan2 gives
    // a with its sign, but only between minus and plus half a turn. The translation column plays
    // no part.
    AmxTransform3f const& m = t->getTransMatrix();
    return std::atan2(m(2, 1), m(1, 1));
}

// The view is given the address of aircraft_, so a test sets plain fields on aircraft_ and the
// gauge reads them through view_ at the next updateGfx. scene_ is declared first and so outlives
// the other members; the gauges are locals of the tests and let go of it earlier.
class VskGaugesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running, so no test goes on without its
        // model files.
        ASSERT_TRUE(insttest::writeGauges(dir_.path()));
        view_.addAircraft(&aircraft_);
    }
    std::string model(char const* name) const { return dir_.file(name); }

    NyxScene scene_;
    vttest::TempDir dir_;
    VskAircraft aircraft_;
    vttest::FakeFlightView view_;
    AmxPoint3f const pos_{0, 0, 0};
};

TEST_F(VskGaugesTest, AirspeedLessThePitotErrorThroughTheTable) {
    KbxRef<VskAirspeedInd> asi = new VskAirspeedInd(&scene_);
    // The table turns the needle 1.8 degrees for each km/h: 89.856 km/h gives 161.74 degrees. The
    // last two arguments are the ends of the dial.
    ASSERT_TRUE(asi->initialize(model("airspeed.nyx").c_str(), pos_, 0.08, 0.08, {0, 100}, {0, 180}, 0, 250));
    EXPECT_EQ(asi->name_, "Airspeed Transform");
    // 25 m/s is 90 km/h; at an angle of attack of 0.2 rad the pitot error takes off 0.144 km/h.
    EXPECT_NEAR(VskAirspeedInd::indicatedSpeed(25, 0.2, 0, 0), 89.856, 5e-4);
    aircraft_.eas_ = 25;
    aircraft_.alpha_ = 0.2;
    asi->updateGfx(0.02, view_);
    EXPECT_NEAR(turnAboutX(asi->needle_) * Amx::rad_to_deg, 161.74, 0.01);

    // Beyond the dial's end the needle stops at the table's value for it.
    KbxRef<VskAirspeedInd> wide = new VskAirspeedInd(&scene_);
    // The table runs on to 300 while the dial ends at 250, so the two limits can be told apart. At
    // 0.6 degrees for each km/h a speed of 300 would give 180 degrees, but held to 250 it gives
    // 150.
    ASSERT_TRUE(wide->initialize(model("airspeed.nyx").c_str(), pos_, 1, 1, {0, 300}, {0, 180}, 0, 250));
    aircraft_.eas_ = 300 / 3.6;
    aircraft_.alpha_ = 0;
    wide->updateGfx(0.02, view_);
    EXPECT_NEAR(turnAboutX(wide->needle_) * Amx::rad_to_deg, 150.0, 1e-3);
    // Knots in imperial units.
    EXPECT_NEAR(VskAirspeedInd::indicatedSpeed(10, 0, 0, 1), 19.438, 1e-3);
}

TEST_F(VskGaugesTest, GaugeTablesOfFewerThanTwoRowsAreRefused) {
    // No rows, one row, columns of unequal length, and the smallest table accepted. Two rows are
    // the least that give a slope to interpolate on.
    struct Case {
        std::vector<double> args, vals;
        bool ok;
    } const cases[] = {{{}, {}, false}, {{50}, {90}, false}, {{0, 100}, {0}, false}, {{0, 100}, {0, 180}, true}};
    for (Case const& c : cases) {
        KbxRef<VskAirspeedInd> asi = new VskAirspeedInd(&scene_);
        KbxRef<VskGMeter> g = new VskGMeter(&scene_);
        // One capture spans both initialize calls, since err is searched for the messages of both
        // gauges. It has to be ended in each pass before the next one starts.
        testing::internal::CaptureStderr();
        EXPECT_EQ(asi->initialize(model("airspeed.nyx").c_str(), pos_, 1, 1, c.args, c.vals, 0, 250), c.ok);
        EXPECT_EQ(g->initialize(model("gmeter.nyx").c_str(), pos_, 1, 1, c.args, c.vals, -5, 5), c.ok);
        std::string const err = testing::internal::GetCapturedStderr();
        if (!c.ok) {
            EXPECT_NE(err.find("VskAirspeedInd error: table"), std::string::npos) << err;
            EXPECT_NE(err.find("VskGMeter error: table"), std::string::npos) << err;
            // Refused before anything is loaded or looked up.
            EXPECT_TRUE(asi->getChildren().empty());
            EXPECT_EQ(asi->needle_, nullptr);
        }
    }
}

TEST_F(VskGaugesTest, AltimeterNeedles) {
    KbxRef<VskAltimeter> alt = new VskAltimeter(&scene_);
    ASSERT_TRUE(alt->initialize(model("altimeter.nyx").c_str(), pos_, 0.08, 0.08));
    // Asserted because the loop below dereferences this needle.
    ASSERT_NE(alt->ten_thousand_needle_, nullptr);
    struct Case {
        double alt;
        int units;
        // Wanted turns in radians, where 0.6283185 is a tenth of a turn. The needles go round once
        // in 1000, 10000 and 100000 units: 1234 m puts the hundreds needle at 2.34 tenths, or
        // 1.4703. Below zero they turn backwards, and -50.5 is cut towards zero to -50, half a
        // tenth back.
        double hundred, thousand, ten_thousand;
    } const cases[] = {
        {1234.9, 0, 1.4703, 0.7753, 0.0775},
        {1234.9, 1, 0.48 * 0.6283185, 4.048 * 0.6283185, 0.4048 * 0.6283185},  // 4048 ft
        {-50.5, 0, -0.3142, -0.0314, -0.0031},
    };
    for (Case const& c : cases) {
        aircraft_.alt_ = c.alt;
        // The units are read from the view's options at each update, so one gauge can be switched
        // between metres and feet without a new initialize.
        view_.options_.units = c.units;
        alt->updateGfx(0.02, view_);
        // atan2 folds turns beyond half a circle: compare sines and cosines.
        for (auto [needle, want] :
             {std::pair{alt->hundred_needle_, c.hundred}, std::pair{alt->thousand_needle_, c.thousand},
              std::pair{alt->ten_thousand_needle_, c.ten_thousand}}) {
            double const got = turnAboutX(needle);
            EXPECT_NEAR(std::sin(got), std::sin(want), 2e-4) << c.alt << " " << c.units;
            EXPECT_NEAR(std::cos(got), std::cos(want), 2e-4) << c.alt << " " << c.units;
        }
    }
    // The altitude is cut to whole metres before it is converted, then cut again to whole feet:
    // 1234.9 becomes 1234 m, then 4048.56 ft, then 4048. Converting first would give 4051.
    EXPECT_EQ(VskAltimeter::indicated(1234.9, 1), 4048);
}

TEST_F(VskGaugesTest, AltimeterDragsMoveThePressureSetting) {
    KbxRef<VskAltimeter> alt = new VskAltimeter(&scene_);
    ASSERT_TRUE(alt->initialize(model("altimeter.nyx").c_str(), pos_, 1, 1));
    aircraft_.alt_ = 1234.9;
    testing::internal::CaptureStderr();
    // The click comes before the drags as it would from a real mouse, with the same needle as the
    // picked node, and leaves the pointer at x = 100.
    alt->mouseClick(100, 50, 1, alt->hundred_needle_);
    std::string const err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Altimeter clicked! (hundred needle)\n");
    // Ten drags, each one pixel to the right of the last, add up to an offset of 50, or 5 for a
    // pixel.
    for (int x = 101; x <= 110; ++x) alt->mouseDrag(x, 50, alt->hundred_needle_);
    EXPECT_DOUBLE_EQ(alt->pressure_offset_, 50.0);
    // The offset is taken off the altitude before the cut to whole metres: 1234.9 - 50 = 1184.9,
    // shown as 1184.
    alt->updateGfx(0.02, view_);
    // 1184 m: the hundreds needle at 1.84 tenths of a turn.
    EXPECT_NEAR(turnAboutX(alt->hundred_needle_), 1.84 * 0.6283185, 1e-4);
}

TEST_F(VskGaugesTest, AttitudeCardFollowsClampedPitchAndTurnsAgainstRoll) {
    KbxRef<VskAttitudeIndicator> ai = new VskAttitudeIndicator(&scene_);
    ASSERT_TRUE(ai->initialize(model("attitude.nyx").c_str(), pos_, 0.08, 0.08));
    // Pitch and roll are set together, so the test also shows that each moves its own transform:
    // pitch only slides the card, roll only turns it.
    aircraft_.pitch_ = 45 * Amx::deg_to_rad;
    aircraft_.roll_ = 10 * Amx::deg_to_rad;
    ai->updateGfx(0.02, view_);
    AmxTransform3f const& p = ai->pitch_transform_->getTransMatrix();
    // The card's shift is along z, the upward axis of the face. The zero shifts in x and y and the
    // 1 at (1, 1) show that pitch neither moves it sideways nor turns it.
    EXPECT_NEAR(p(2, 3), 0.15708, 1e-5);
    EXPECT_FLOAT_EQ(p(0, 3), 0);
    EXPECT_FLOAT_EQ(p(1, 3), 0);
    EXPECT_FLOAT_EQ(p(1, 1), 1);
    // The turn is the negative of the roll, which keeps the card level with the horizon while the
    // case rolls with the aircraft.
    EXPECT_NEAR(turnAboutX(ai->roll_transform_) * Amx::rad_to_deg, -10.0, 1e-4);
}

TEST_F(VskGaugesTest, CompassRingTurnsAgainstTheHeadingAboutZ) {
    KbxRef<VskCompass> compass = new VskCompass(&scene_);
    ASSERT_TRUE(compass->initialize(model("compass.nyx").c_str(), pos_, 0.06));
    // The heading is in degrees, unlike pitch and roll, which the aircraft keeps in radians.
    aircraft_.heading_deg_ = 90;
    compass->updateGfx(0.02, view_);
    AmxTransform3f const& m = compass->ring_->getTransMatrix();
    // A turn by -90 degrees about z: cos is 0 at (0, 0), sin is -1 at (1, 0) and its negative is 1
    // at (0, 1). A ring turning with the heading would swap the two signs.
    EXPECT_NEAR(m(0, 0), 0, 1e-6);
    EXPECT_NEAR(m(1, 0), -1, 1e-6);
    EXPECT_NEAR(m(0, 1), 1, 1e-6);
    EXPECT_FLOAT_EQ(m(2, 2), 1);
}

TEST_F(VskGaugesTest, FuelFractionHeldToTheDial) {
    // The fraction is fuel over capacity, held to 0 and 1: 50 of 40 shows full and -1 of 40 empty.
    // A capacity of zero or less shows empty too, where a plain division would give infinity, a
    // wrong sign or, for 0 / 0, no number.
    struct Case {
        double fuel, capacity, fraction;
    } const cases[] = {{20, 40, 0.5}, {50, 40, 1.0}, {-1, 40, 0.0}, {10, 0, 0.0}, {10, -5, 0.0}, {0, 0, 0.0}};
    KbxRef<VskFuelGauge> fuel = new VskFuelGauge(&scene_);
    ASSERT_TRUE(fuel->initialize(model("fuel.nyx").c_str(), pos_, 0.05, 0.05));
    auto* ctl = dynamic_cast<NyxLinearControl*>(fuel->needle_ctl_);
    ASSERT_NE(ctl, nullptr);
    aircraft_.mass_model_ = new VskAircraftMass;
    for (Case const& c : cases) {
        aircraft_.mass_model_->fuel_mass_ = c.fuel;
        aircraft_.mass_model_->fuel_capacity_ = c.capacity;
        fuel->updateGfx(0.02, view_);
        // The value is taken relative to the control's own range, so the check holds whatever
        // limits the model file gives the needle.
        double const shown = (ctl->getCurrentValue() - ctl->getMinValue()) / (ctl->getMaxValue() - ctl->getMinValue());
        EXPECT_NEAR(shown, c.fraction, 1e-9) << c.fuel << " / " << c.capacity;
        // A value that is no number would spread into the matrix and spoil the drawing, so the
        // matrix is checked as well as the value.
        EXPECT_TRUE(std::isfinite(ctl->getTransMatrix()(1, 1)));
    }
}

TEST_F(VskGaugesTest, GMeterLagsAndKeepsItsExtremesUntilClicked) {
    KbxRef<VskGMeter> g = new VskGMeter(&scene_);
    ASSERT_TRUE(g->initialize(model("gmeter.nyx").c_str(), pos_, 1, 1, {-4, 8}, {-150, 150}, -5, 5));
    // Both extremes start at 1 g, the load of steady flight, not at 0, which would show as a push
    // that never took place.
    EXPECT_DOUBLE_EQ(g->min_seen_, 1.0);
    EXPECT_DOUBLE_EQ(g->max_seen_, 1.0);
    auto* mass = new VskAircraftMass;
    // The mass and its inverse are separate fields and are set here by hand, so they must be kept
    // in step.
    mass->total_mass_ = 400;
    mass->inv_mass_ = 1.0 / 400;
    aircraft_.mass_model_ = mass;
    // The same line as the table: 300 degrees over 12 g is 25 degrees for each g, starting from
    // -150 at -4 g. So 1 g lies at -25 degrees, 1.5 g at -12.5 and 2 g at 0.
    auto angleOf = [](double load) { return (-150 + 25 * (load + 4)) * Amx::deg_to_rad; };
    // A pull is a force along negative z, and the load is that force divided by the weight. Zero
    // force would be a load of 0 g, not 1.
    aircraft_.force_sum_ = AmxVector3d(0, 0, -2.0 * 400 * Vsk::gravity_accel);  // a steady 2 g pull
    // The current needle lags by 0.5 s; the maximum needle has the peak at once.
    double reached = -1;
    // At most one second of frames, ended at the first one where the lagged value is halfway from
    // 1 to 2 g. If that never happens, reached stays at -1 and the check after the loop fails.
    for (int i = 1; i <= 50 && reached < 0; ++i) {
        g->updateGfx(0.02, view_);
        if (g->filter_.value_ >= 1.5) reached = 0.02 * i;
        EXPECT_NEAR(turnAboutX(g->max_needle_), angleOf(2.0), 1e-5) << i;
    }
    // A first-order lag of 0.5 s covers half of a step in 0.5 * ln 2 = 0.347 s, so the frame at
    // 0.36 s or 0.34 s may pass too, but no other.
    EXPECT_NEAR(reached, 0.35, 0.011);
    EXPECT_NEAR(turnAboutX(g->curr_needle_), angleOf(g->filter_.value_), 1e-5);
    EXPECT_DOUBLE_EQ(g->max_seen_, 2.0);

    testing::internal::CaptureStderr();
    g->mouseClick(0, 0, 1, g->curr_needle_);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "G-Meter clicked! (curr_needle) -> reset \n ");
    EXPECT_DOUBLE_EQ(g->min_seen_, 1.0);
    EXPECT_DOUBLE_EQ(g->max_seen_, 1.0);
    EXPECT_NEAR(turnAboutX(g->max_needle_), angleOf(2.0), 1e-5);  // stays until passed
    // 1.5 g lies below the old peak of 2 g and above the reset value of 1 g, so the needle can
    // only come down to it if the click really cleared the peak.
    aircraft_.force_sum_ = AmxVector3d(0, 0, -1.5 * 400 * Vsk::gravity_accel);
    g->updateGfx(0.02, view_);
    EXPECT_DOUBLE_EQ(g->max_seen_, 1.5);
    EXPECT_NEAR(turnAboutX(g->max_needle_), angleOf(1.5), 1e-5);
    // Never below 1 g: the minimum needle stays where the model rests it.
    EXPECT_NEAR(turnAboutX(g->min_needle_), -25 * Amx::deg_to_rad, 1e-6);

    // Without a player's aircraft there is nothing to show.
    vttest::FakeFlightView empty;
    double const before = g->filter_.value_;
    // The update must leave the lag alone as well as the needles, or the needle would jump when an
    // aircraft comes back into view.
    g->updateGfx(0.02, empty);
    EXPECT_DOUBLE_EQ(g->filter_.value_, before);
}

// A pull of one second peaking at 5.85 g, then a push to -2.3 g, flown in
// physics steps of 0.02 s and drawn every 0.04 s: the lag lets about 4 g
// through to the current needle, the extreme needles hold the peaks.
TEST_F(VskGaugesTest, GMeterExtremesCatchTheStepsPeaks) {
    KbxRef<VskGMeter> g = new VskGMeter(&scene_);
    // The dial has the same ends as the table here, -4 and 8, so that both peaks lie on it and are
    // not cut.
    ASSERT_TRUE(g->initialize(model("gmeter.nyx").c_str(), pos_, 1, 1, {-4, 8}, {-150, 150}, -4, 8));
    auto* mass = new VskAircraftMass;
    mass->total_mass_ = 400;
    mass->inv_mass_ = 1.0 / 400;
    aircraft_.mass_model_ = mass;
    // The pull peaks at 0.5 s, which is step 25, and the push at 2.3 s, step 115. Both steps are
    // odd and no frame is drawn after them, so only eomIter can see the exact peaks.
    auto load = [](double t) {
        if (t < 1.0) return 1.0 + 4.85 * std::sin(Amx::pi * t);
        if (t > 2.0 && t < 2.6) return 1.0 - 3.3 * std::sin(Amx::pi * (t - 2.0) / 0.6);
        return 1.0;
    };
    double curr_peak = 0.0;
    for (int step = 1; step <= 200; ++step) {
        // The force is set before eomIter, which takes the load from the aircraft as it stands
        // after the step.
        aircraft_.force_sum_ = AmxVector3d(0, 0, -load(0.02 * step) * 400 * Vsk::gravity_accel);
        g->eomIter(0.02, aircraft_);
        // A frame after every second step, with the last step's load.
        if (step % 2 == 0) {
            g->updateGfx(0.04, view_);
            curr_peak = std::max(curr_peak, g->filter_.value_);
        }
    }
    // The tolerance is tight on purpose: the nearest frames, after steps 24 and 26, see only about
    // 5.84 g and would not pass.
    EXPECT_NEAR(g->max_seen_, 5.85, 1e-9);
    EXPECT_NEAR(g->min_seen_, -2.3, 1e-9);
    auto angleOf = [](double x) { return (-150 + 25 * (x + 4)) * Amx::deg_to_rad; };
    EXPECT_NEAR(turnAboutX(g->max_needle_), angleOf(5.85), 1e-5);
    EXPECT_NEAR(turnAboutX(g->min_needle_), angleOf(-2.3), 1e-5);
    EXPECT_LT(curr_peak, 4.3);
    EXPECT_GT(curr_peak, 3.8);
    // Beyond the dial the extremes stop at its ends; a step whose load is
    // no number is passed over.
    aircraft_.force_sum_ = AmxVector3d(0, 0, -12.0 * 400 * Vsk::gravity_accel);
    g->eomIter(0.02, aircraft_);
    aircraft_.force_sum_ = AmxVector3d(0, 0, std::nan(""));
    g->eomIter(0.02, aircraft_);
    // The force is still no number when this frame is drawn, so the update has to keep it out of
    // the lag as well. Once in there it would stay for good, as each value is built on the one
    // before.
    g->updateGfx(0.04, view_);
    // The stored extreme itself is cut to the dial, not just the needle's angle: 12 g is kept as
    // 8.
    EXPECT_DOUBLE_EQ(g->max_seen_, 8.0);
    EXPECT_TRUE(std::isfinite(g->filter_.value_));
    EXPECT_NEAR(turnAboutX(g->max_needle_), angleOf(8.0), 1e-5);
}

TEST_F(VskGaugesTest, MissingNeedlesFailWithTheirMessage) {
    // Every model lacks the others' nodes.
    struct Case {
        char const* file;
        char const* message;
    } const cases[] = {
        {"altimeter.nyx", "VskAirspeedInd error: couldn't find needle!\n"},
        {"airspeed.nyx", "VskAltimeter error: couldn't find hundred needle!\n"},
        {"airspeed.nyx", "VskAttitudeIndicator error: couldn't find pitch transform!\n"},
        {"airspeed.nyx", "VskCompass error: couldn't find compass ring!\n"},
        {"airspeed.nyx", "VskFuelGauge error: couldn't find needle!\n"},
        {"airspeed.nyx", "VskGMeter error: couldn't find curval needle!\n"},
    };
    // The order must match both cases and the switch below, as one index serves all three.
    KbxRef<VskInstrument> gauges[] = {new VskAirspeedInd(&scene_),       new VskAltimeter(&scene_),
                                      new VskAttitudeIndicator(&scene_), new VskCompass(&scene_),
                                      new VskFuelGauge(&scene_),         new VskGMeter(&scene_)};
    for (int i = 0; i < 6; ++i) {
        // Kept in a named string because f points into it for the whole pass.
        std::string const path = model(cases[i].file);
        char const* f = path.c_str();
        testing::internal::CaptureStderr();
        // Starts as true so that an index without a case fails the check below.
        bool ok = true;
        switch (i) {
        case 0:
            // The cast is needed because each gauge has an initialize with its own arguments. The
            // table is a valid one of two rows, so that only the missing needle can cause the
            // refusal.
            ok = static_cast<VskAirspeedInd*>(gauges[i].get())->initialize(f, pos_, 1, 1, {0, 1}, {0, 1}, 0, 1);
            break;
        case 1:
            ok = static_cast<VskAltimeter*>(gauges[i].get())->initialize(f, pos_, 1, 1);
            break;
        case 2:
            ok = static_cast<VskAttitudeIndicator*>(gauges[i].get())->initialize(f, pos_, 1, 1);
            break;
        case 3:
            ok = static_cast<VskCompass*>(gauges[i].get())->initialize(f, pos_, 1);
            break;
        case 4:
            ok = static_cast<VskFuelGauge*>(gauges[i].get())->initialize(f, pos_, 1, 1);
            break;
        case 5:
            ok = static_cast<VskGMeter*>(gauges[i].get())->initialize(f, pos_, 1, 1, {0, 1}, {0, 1}, 0, 1);
            break;
        }
        EXPECT_FALSE(ok) << cases[i].message;
        // Compared whole, not searched: the gauge stops at the first missing node and writes
        // nothing more.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), cases[i].message);
    }
    // A model that does not load: the base's message only, on the log.
    KbxRef<VskCompass> compass = new VskCompass(&scene_);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(compass->initialize(dir_.file("absent.nyx").c_str(), pos_, 1));
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("VskCompass"), std::string::npos);
}

}  // namespace
