// Wing panel: control mixing, coefficients with ground effect and sideslip
// drag, side force, flutter, stall buffet, airbrakes, structural failure
// and the wingpanel block.

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "AeroTestSupport.h"
#include "Amx.h"
#include "DigestBytes.h"
#include "KbxCfgFile.h"
#include "MD5.h"
#include "VskDigest.h"
#include "aero/VskPmAeroModel.h"
#include "aero/VskPmAirfoil.h"
#include "aero/VskPmWingPanel.h"

namespace {


// Section with CL = 0.2 + 5 alpha + 0.05 delta, CD 0.01, CM -0.05 (already
// finite-wing data: no correction is applied here).
void linearAirfoil(VskPmAirfoil& a) {
    // These two enter the induced drag, k CL^2 / (pi aspect_ratio), which the ground effect and
    // sideslip test recomputes.
    a.k_ = 1.0;
    a.aspect_ratio_ = 10.0;
    // Rows at deflections of 0 and 10 degrees make the lift depend on the deflection; the second
    // lies 0.05 * 10 = 0.5 higher. Two points at -pi and pi are enough for each row because the
    // curves are straight lines.
    for (double d : {0.0, 10.0}) {
        AmxTab1 cl, cd, cm;
        for (double x : {-Amx::pi, Amx::pi}) {
            cl.append(x, 0.2 + 5.0 * x + 0.05 * d);
            cd.append(x, 0.01);
            cm.append(x, -0.05);
        }
        a.cl_table_.append(d, cl);
        a.cd_table_.append(d, cd);
        a.cm_table_.append(d, cm);
    }
}

// Fixture with one panel of 2 m2 and 0.5 m chord on a test aircraft. A test sets speeds, controls
// or limits, calls step(), and reads the results the panel keeps in its members. The constructor
// turns off what would disturb the plain coefficients: a flutter speed of 0 disables flutter, and
// limits of 1000 g keep the panel whole. Tests of those effects set their own values.
class WingPanelTest : public aerotest::AeroAircraftTest {
protected:
    WingPanelTest() {
        linearAirfoil(foil_);
        panel_.editWingShape().airfoil = &foil_;
        panel_.editWingShape().area = 2.0;
        panel_.editShape().chord = 0.5;
        panel_.initPanelTransform();
        ac_->config_->v_flutter_ = 0.0;
        ac_->config_->g_max_ = 1000.0;
        ac_->config_->g_min_ = -1000.0;
        ac_->config_->wing_area_ = 10.0;
        // The stall buffet draws from random(), so a fixed seed makes each test start from the
        // same sequence.
        srandom(1);
    }
    // The order is fixed: calcLocalState finds the flow at the panel, and calcForces works from
    // that stored state. Only flutter and load filtering need the time step.
    void step(double dt = 0.02) {
        panel_.calcLocalState(*ac_, air_, nullptr);
        panel_.calcForces(dt, *ac_);
    }
    // Dynamic pressure for 30 m/s (900 = 30 squared) at the aircraft's present altitude. A test
    // that flies at another speed has to work out its own.
    double q() const { return 0.5 * air_.getDensity(ac_->alt_) * 900.0; }

    aerotest::ConstantWindAir air_;
    // Declared before panel_, which keeps a plain pointer to it, so the airfoil outlives the
    // panel.
    VskPmAirfoil foil_;
    VskPmWingPanel panel_;
};

TEST_F(WingPanelTest, ControlsMixIntoTheDeflection) {
    struct Case {
        char const* what;
        double dmax, dmin, neutral, ail_mix, ail_delta, diff_pos, diff_neg, elev_mix;
        double ailerons, elevator, trim, flaps;
        double delta;
    };
    // The ailerons share out aileron_delta in the ratio 1 : d, up 30 / (1 + d) and down 30 d / (1
    // + d). With d = 0.5 that is 20 and 10, with d = 1 it is 15 each way. d is diff_neg with flaps
    // in and diff_pos at full flap. Elevator and trim are added and held at 1 (0.8 + 0.5 acts as
    // 1), then scaled by the mix and half the range, with the sign reversed: -1 * 0.5 * 20 = -10.
    // The neutral angle is added and the limits come last, so -30 ends at -10.
    Case const cases[] = {
        {"no limits hold zero", 0, 0, 5, 1, 30, 1, 1, 1, 1, 1, 0, 0, 0},
        {"aileron up", 30, -30, 0, 1, 30, 1, 1, 0, 1, 0, 0, 0, 15},
        {"aileron down", 30, -30, 0, 1, 30, 1, 1, 0, -1, 0, 0, 0, -15},
        {"differential up", 30, -30, 0, 1, 30, 1, 0.5, 0, 1, 0, 0, 0, 20},
        {"differential down", 30, -30, 0, 1, 30, 1, 0.5, 0, -1, 0, 0, 0, -10},
        {"differential at full flap", 30, -30, 0, 1, 30, 1, 0.5, 0, 1, 0, 0, 1, 15},
        {"elevator with trim acts as 1", 20, -20, 0, 0, 0, 1, 1, 0.5, 0, 0.8, 0.5, 0, -10},
        {"elevator -15 held at the limit", 20, -10, 0, 0, 0, 1, 1, 1, 0, 1, 0, 0, -10},
        {"elevator the other way", 20, -10, 0, 0, 0, 1, 1, 1, 0, -1, 0, 0, 15},
        {"limited below", 20, -10, -30, 0, 0, 1, 1, 0, 0, 0, 0, 0, -10},
        // A differential of -1 divides by zero: the stick centred adds nothing,
        // deflected the surface goes to its limit.
        {"differential -1 centred", 30, -30, 2, 1, 30, -1, -1, 0, 0, 0, 0, 0, 2},
        {"differential -1 deflected", 30, -30, 2, 1, 30, -1, -1, 0, 1, 0, 0, 0, 30},
    };
    // Each case writes every field and control the table names, so nothing is carried over from
    // the case before.
    for (Case const& c : cases) {
        panel_.editWingShape().delta_max = c.dmax;
        panel_.editWingShape().delta_min = c.dmin;
        panel_.editWingShape().delta_neutral = c.neutral;
        panel_.editWingShape().aileron_mix = c.ail_mix;
        panel_.editWingShape().aileron_delta = c.ail_delta;
        panel_.editWingShape().diff_pos = c.diff_pos;
        panel_.editWingShape().diff_neg = c.diff_neg;
        panel_.editWingShape().elevator_mix = c.elev_mix;
        controls_->ailerons_ = c.ailerons;
        controls_->elevator_ = c.elevator;
        controls_->elevator_trim_ = c.trim;
        controls_->flaps_ = c.flaps;
        step();
        EXPECT_NEAR(panel_.delta_, c.delta, 1e-12) << c.what;
    }

    // Rudder, flap lever, airbrake and throttle shares of the half range.
    *controls_ = VskAircraftControls();
    // A new panel drops the mixes left by the last case, which would otherwise add to the shares
    // tested here.
    panel_ = VskPmWingPanel();
    panel_.editWingShape().airfoil = &foil_;
    panel_.editWingShape().delta_max = 10;
    panel_.editWingShape().delta_min = -10;
    panel_.editWingShape().rudder_mix = 0.5;
    panel_.editWingShape().flap_mix = 0.1;
    panel_.editWingShape().brake_mix = 0.2;
    panel_.editWingShape().throttle_mix = 0.3;
    controls_->rudder_ = 1.0;
    controls_->flaps_ = 0.5;
    controls_->airbrakes_ = 1.0;
    controls_->throttle_ = 0.5;
    step();
    // The shares add up to 0.5 + 0.05 + 0.2 + 0.15 = 0.9 of the half range of 10, which gives -9
    // degrees, inside the limits.
    EXPECT_NEAR(panel_.delta_, -10 * (0.5 + 0.5 * 0.1 + 0.2 + 0.5 * 0.3), 1e-12);

    // A flap table adds its entry for the panel's group and the detent.
    *controls_ = VskAircraftControls();
    panel_ = VskPmWingPanel();
    panel_.editWingShape().airfoil = &foil_;
    panel_.editWingShape().delta_max = 30;
    panel_.editWingShape().delta_min = -30;
    panel_.editWingShape().flap_group = 1;
    controls_->has_flap_table_ = true;
    // The first index is the group and the second the detent, both from zero: group 1 at detent 2
    // picks 12. The entry is added in degrees, not scaled by the range.
    controls_->flap_deflections_ = {{-5, 0, 5}, {-8, 2, 12}};
    controls_->flap_index_ = 2;
    step();
    EXPECT_EQ(panel_.delta_, 0.0);  // flap_pos not above flap_neg
    // The table counts only while flap_pos is above flap_neg, so this one change brings the entry
    // in.
    panel_.editWingShape().flap_pos = 1;
    step();
    EXPECT_EQ(panel_.delta_, 12.0);
}

TEST_F(WingPanelTest, LiftDragMomentAndTheirDirections) {
    // Body z points down, so a positive z speed is a positive angle of attack, here 2 degrees.
    // That gives cl = 0.2 + 5 * 0.0349 = 0.375.
    fly({30, 0, 30 * std::tan(2 * Amx::deg_to_rad)});
    // With the panel's point at x = -0.2 the arm from the centre of gravity is -0.2 - 0.1 = -0.3,
    // so a moment taken about the origin would fail.
    mass_->cg_ = AmxPoint3d(0.1, 0, 0);
    panel_.point_ = AmxPoint3d(-0.2, 3.0, 0.0);
    step();
    double const a = std::atan2(30 * std::tan(2 * Amx::deg_to_rad), 30.0);
    double const cl = 0.2 + 5.0 * a;
    // The pressure uses the whole speed in the x-z plane, not just the forward 30 m/s.
    double const qc = 0.5 * air_.getDensity(1000.0) * (900.0 + std::pow(30 * std::tan(2 * Amx::deg_to_rad), 2));
    EXPECT_NEAR(panel_.cl_, cl, 1e-12);
    EXPECT_NEAR(panel_.lift_, cl * qc * 2.0, 1e-9);
    EXPECT_NEAR(panel_.pitch_moment_, -0.05 * qc * 2.0 * 0.5, 1e-9);
    // Lift is normal to the flow and up, drag along it and back.
    AmxVector3d const flow = ac_->v_body_ * (1.0 / ac_->v_body_.length());
    EXPECT_NEAR(-panel_.force_.dot(flow), panel_.drag_, 1e-9);
    // The flow turned by a quarter: for level flow (1, 0, 0) this is (0, 0, -1), which is up with
    // z pointing down.
    AmxVector3d const up = AmxVector3d(flow.z, 0, -flow.x);
    EXPECT_NEAR(panel_.force_.dot(up), panel_.lift_, 1e-9);
    // Moment about the centre of gravity: the panel's own pitching moment
    // plus the arm of its force.
    AmxVector3d const r(-0.3, 3.0, 0.0);
    AmxVector3d const want = r.cross(panel_.force_) + AmxVector3d(0, panel_.pitch_moment_, 0);
    EXPECT_NEAR((panel_.moment_ - want).length(), 0.0, 1e-9);
    EXPECT_LT(panel_.moment_.x, 0.0);  // lift on the right wing rolls left
}

TEST_F(WingPanelTest, GroundEffectAndSideslipDrag) {
    step();
    // Induced drag at zero angle of attack, where cl is 0.2: 0.04 / (10 pi) = 0.00127. Ground
    // effect takes a share of it off the section's 0.01, and sideslip adds to it.
    double const cdi = 1.0 * 0.2 * 0.2 / (Amx::pi * 10.0);
    struct Case {
        double h, share;
    };
    // The share is 1 / h^2 held at 1: 2 m gives 0.25, 10 m gives 0.01, and 0.5 m would give 4 but
    // is capped. At 20 m the formula would still give 0.0025, so the expected zero shows that the
    // effect is cut off somewhere above 10 m.
    for (Case const c : {Case{0.5, 1.0}, Case{2.0, 0.25}, Case{10.0, 0.01}, Case{20.0, 0.0}, Case{500.0, 0.0}}) {
        fly({30, 0, 0}, {}, 100.0);
        ac_->search_triangle_.height_ = 100.0 - c.h;
        step();
        EXPECT_NEAR(panel_.ground_cdi_, c.share * cdi, 1e-12) << c.h;
        EXPECT_NEAR(panel_.cd_, 0.01 - c.share * cdi, 1e-12) << c.h;
    }
    // Flown without an altitude the aircraft is at 1000 m, far above the ground height left by the
    // loop, so only the sideslip term acts. At 30 degrees it adds 1 / cos(30 deg) - 1 = 0.155 of
    // the induced drag.
    fly({30 * std::cos(30 * Amx::deg_to_rad), 30 * std::sin(30 * Amx::deg_to_rad), 0});
    step();
    EXPECT_NEAR(panel_.beta_, 30 * Amx::deg_to_rad, 1e-12);
    EXPECT_NEAR(panel_.cd_, 0.01 + cdi * (1.0 / std::cos(30 * Amx::deg_to_rad) - 1.0), 1e-12);
}

TEST_F(WingPanelTest, SideForceOpposesTheSpanwiseFlow) {
    panel_.editWingShape().side_cd = 1.0;
    for (double v : {5.0, -5.0}) {
        fly({30, v, 0});
        step();
        // Only the spanwise 5 m/s counts for the side force, hence 25 and not the square of the
        // full speed.
        double const qs = 0.5 * air_.getDensity(1000.0) * 25.0;
        EXPECT_LT(panel_.force_.y * v, 0.0) << v;
        // Its size is side_cd q_s S (cross components of lift and drag
        // are small next to it here, so compare with the other side).
        EXPECT_GT(std::fabs(panel_.force_.y), 0.9 * qs * 2.0) << v;
    }
    fly({30, 5, 0});
    step();
    double const right = panel_.force_.y;
    fly({30, -5, 0});
    step();
    // Reversing the sideslip must reverse the force at equal size, which also catches a cross term
    // with the wrong symmetry.
    EXPECT_NEAR(right, -panel_.force_.y, 1e-9);
}

TEST_F(WingPanelTest, FlutterAboveTheFlutterSpeed) {
    struct Case {
        double v_ratio, added;  // lift added at a phase of 90 deg, in L
    };
    ac_->config_->v_flutter_ = 25.0;
    // The amplitude grows as 60 times the excess over the flutter speed, 0.1 giving 6, and stops
    // at 12 from a ratio of 1.2 on.
    for (Case const c : {Case{1.1, 6.0}, Case{1.2, 12.0}, Case{1.5, 12.0}}) {
        fly({25.0 * c.v_ratio, 0, 0});
        // The sine is 1 here, so the lift shows the full amplitude. The phase moves on by 30 rad/s
        // * 0.02 s = 0.6 only after the lift is worked out; in the other order the sine would be
        // about 0.83.
        panel_.buffet_phase_ = Amx::pi / 2;
        step(0.02);
        double const l0 = 0.2 * 0.5 * air_.getDensity(1000.0) * std::pow(25.0 * c.v_ratio, 2) * 2.0;
        EXPECT_NEAR(panel_.lift_, l0 * (1.0 + c.added), 1e-6 * l0) << c.v_ratio;
        EXPECT_NEAR(panel_.buffet_phase_, Amx::pi / 2 + 0.6, 1e-12);
    }
    // Negative lift gets the same relative oscillation, not twenty times.
    fly({30, 0, -30 * std::tan(10 * Amx::deg_to_rad)});
    panel_.buffet_phase_ = Amx::pi / 2;
    ac_->config_->v_flutter_ = 30.0 / 1.1;
    step();
    // Lift before flutter, from the stored coefficient and pressure and the area of 2. The ratio
    // to it may reach at most 1 + 12 = 13.
    double const base = panel_.cl_ * panel_.q_chord_ * 2.0;
    EXPECT_LT(base, 0.0);
    double const ratio = panel_.lift_ / base;
    EXPECT_GT(ratio, 1.0);
    EXPECT_LT(ratio, 13.0 + 1e-9);
    // Below the flutter speed nothing happens and the phase stays.
    ac_->config_->v_flutter_ = 50.0;
    fly({30, 0, 0});
    panel_.buffet_phase_ = 1.0;
    step();
    EXPECT_EQ(panel_.buffet_phase_, 1.0);
    EXPECT_NEAR(panel_.lift_, 0.2 * q() * 2.0, 1e-9);
}

TEST_F(WingPanelTest, StallBuffetIsBoundedAndRepeatsWithTheSeed) {
    // Well above the 13 degrees where buffeting starts; the speeds are split so that the total
    // stays at 30 m/s.
    double const a = 16.5 * Amx::deg_to_rad;
    fly({30 * std::cos(a), 0, 30 * std::sin(a)});
    std::vector<double> first;
    srandom(7);
    double lo = 1e9, hi = -1e9;
    for (int i = 0; i < 200; ++i) {
        step();
        // The panel's cl_ is free of buffet, so this is the steady lift and rel is the random
        // part, at most a fifth either way.
        double const l0 = panel_.cl_ * panel_.q_chord_ * 2.0;
        double const rel = panel_.lift_ / l0 - 1.0;
        lo = std::min(lo, rel);
        hi = std::max(hi, rel);
        first.push_back(panel_.lift_);
    }
    EXPECT_GE(lo, -0.2 - 1e-12);
    EXPECT_LE(hi, 0.2 + 1e-12);
    EXPECT_LT(lo, -0.15);  // it does vary over the whole band
    EXPECT_GT(hi, 0.15);
    // The same seed must give the same lifts exactly, hence the comparison without a tolerance. It
    // holds only while a step draws the same amount of random numbers in both runs and no earlier
    // step affects the lift.
    srandom(7);
    for (int i = 0; i < 200; ++i) {
        step();
        ASSERT_EQ(panel_.lift_, first[static_cast<size_t>(i)]) << i;
    }
    // Below 13 deg there is no buffet.
    fly({30 * std::cos(12 * Amx::deg_to_rad), 0, 30 * std::sin(12 * Amx::deg_to_rad)});
    step();
    EXPECT_NEAR(panel_.lift_, panel_.cl_ * panel_.q_chord_ * 2.0, 1e-9);
}

TEST_F(WingPanelTest, Airbrakes) {
    panel_.editWingShape().brake_on = 1;
    panel_.editWingShape().brake_surface = 0.3;
    panel_.editWingShape().brake_liftdest = 0.5;
    panel_.editWingShape().brake_cd = 1.2;
    controls_->airbrakes_ = 0.5;
    step();
    // Half-open brakes add half of surface times brake_cd: 0.02 + 0.3 * 1.2 * 0.5 = 0.2 times q.
    // The lift loses 0.5 * 0.5 = 0.25 of itself.
    EXPECT_NEAR(panel_.drag_, (0.01 * 2.0 + 0.3 * 1.2 * 0.5) * q(), 1e-9);
    EXPECT_NEAR(panel_.lift_, 0.2 * q() * 2.0 * 0.75, 1e-9);

    // A spoiler that replaces the panel's lift and drag: retracted, only
    // the pitching moment (and any side force) is left.
    panel_.editWingShape().brake_superp = 1;
    controls_->airbrakes_ = 0.0;
    step();
    EXPECT_EQ(panel_.lift_, 0.0);
    EXPECT_EQ(panel_.drag_, 0.0);
    EXPECT_NEAR(panel_.force_.length(), 0.0, 1e-12);
    EXPECT_NEAR(panel_.moment_.y, -0.05 * q() * 2.0 * 0.5, 1e-9);
}

TEST_F(WingPanelTest, BreaksAtTheLoadLimitsWithItsDependentPanels) {
    // The limits of 5.3 g and -2.65 g for 500 kg on 10 m2.
    mass_->total_mass_ = 500.0;
    // The limits turn into lift per area through weight over wing area: 5.3 * 500 * 9.81 / 10 =
    // 2599.7 N/m2, and half of that, 1299.8, downward. The loads below sit closely on either side
    // of both.
    ac_->config_->g_max_ = 5.3;
    ac_->config_->g_min_ = -2.65;
    panel_.load_filter_.tau_ = 0.0;  // filter passes the load through
    struct Case {
        double load;  // N/m2 of lift per area
        bool breaks;
    };
    for (Case const c : {Case{2599.0, false}, Case{2600.3, true}, Case{-1299.0, false}, Case{-1300.5, true}}) {
        // The flag stays set once a panel has broken, so each case has to clear it.
        panel_.broken_ = false;
        // Lift per area = cl q with cl set by the section's zero-lift term.
        double const cl = c.load / q();
        // A table with a single point returns the same cl at every angle and deflection, which
        // sets the load directly.
        foil_.cl_table_ = AmxTab2();
        AmxTab1 row;
        row.append(0.0, cl);
        foil_.cl_table_.append(0.0, row);
        step();
        EXPECT_NEAR(panel_.lift_ / panel_.wingShape().area, c.load, 1e-6);
        EXPECT_EQ(panel_.broken_, c.breaks) << c.load;
    }

    // Dependent panels break with it, by name; unknown names are skipped.
    ac_->messages_.clear();
    auto* model = new VskPmAeroModel;
    ac_->aero_model_ = model;
    auto* self = new VskPmWingPanel;
    *self = panel_;
    // The copy brings along the filter setting and the airfoil whose cl was left at -1300.5 N/m2,
    // beyond the lower limit. With the flag cleared, the next step breaks it again.
    self->broken_ = false;
    self->editShape().name = "left wing";
    self->editShape().gfx_node = "LW";
    self->editWingShape().dep_panels = {"nothing", "left aileron"};
    auto* dep = new VskPmWingPanel;
    dep->editShape().name = "left aileron";
    auto* other = new VskPmWingPanel;
    other->editShape().name = "right wing";
    model->addPanel(self);
    model->addPanel(dep);
    model->addPanel(other);
    self->calcLocalState(*ac_, air_, nullptr);
    self->calcForces(0.02, *ac_);
    EXPECT_TRUE(self->broken_);
    EXPECT_TRUE(dep->broken_);
    EXPECT_FALSE(other->broken_);
    // The unknown name leaves no message, and the dependent panel reports before the one that
    // pulled it along.
    ASSERT_EQ(ac_->messages_.size(), 2u);
    EXPECT_EQ(ac_->messages_[0], "Structural damage: left aileron");
    EXPECT_EQ(ac_->messages_[1], "Structural damage: left wing");
    EXPECT_NE(sim_.logText().find("VskPmWingPanel: break dep. panel = left aileron"), std::string::npos);

    // Broken: only the broken drag remains, without a pitching moment.
    self->editShape().broken_drag = 0.0;
    self->calcLocalState(*ac_, air_, nullptr);
    self->calcForces(0.02, *ac_);
    EXPECT_EQ(self->force_.length(), 0.0);
    EXPECT_EQ(self->moment_.length(), 0.0);
    self->editShape().broken_drag = 2.0;
    // No new calcLocalState is needed, since the flow has not changed. The broken panel's force is
    // its drag_ times broken_drag, straight back along the flow, so it has no z part here.
    self->calcForces(0.02, *ac_);
    EXPECT_NEAR(self->force_.x, -2.0 * self->drag_, 1e-9);
    EXPECT_NEAR(self->force_.z, 0.0, 1e-9);
}

TEST(WingPanelArrow, ShowsForcePerHalfArea) {
    VskPmWingPanel p;
    p.editWingShape().area = 4.0;
    p.force_ = AmxVector3d(0, 0, -100);
    AmxVector3d const v = p.arrowVector();
    // The force is divided by half the area: -100 / (4 / 2) = -50.
    EXPECT_EQ(v.z, -50.0);
}

class WingPanelBlockTest : public aerotest::AeroBlockTest<VskPmWingPanel> {
protected:
    WingPanelBlockTest() : AeroBlockTest("wingpanel") {}
};

TEST_F(WingPanelBlockTest, KeysPositionAndDigest) {
    auto* foil = new VskPmAirfoil;
    foil->name_ = "main";
    model_.addAirfoil(foil);
    // In this system x counts backwards from the reference and z is turned over: [ 1 2 3 ] becomes
    // 0.5 - 1 = -0.5, 2 and -3.
    model_.aero_coordinate_system_ = true;
    model_.ref_pos_ = AmxVector3d(0.5, 0, 0);
    VskPmWingPanel p;
    MD5 got;
    ASSERT_TRUE(read(p,
                     "name = inner\nairfoil = main\ngfx_node = WingL\ndep_panels = [ a b ]\narea = 2.5\n"
                     "position = [ 1 2 3 ]\nalpha = 2\ndihedral = -3\naileron_diff = 0.5\ndiff_pos = 0.8\n"
                     "brake_on = 1\npropwash = 0.3\nside_cd = 0.1\nwhatever = 1\n}\n",
                     got));
    EXPECT_EQ(p.shape().name, "inner");
    EXPECT_EQ(p.wingShape().airfoil, foil);
    EXPECT_EQ(p.shape().gfx_node, "WingL");
    ASSERT_EQ(p.wingShape().dep_panels.size(), 2u);
    EXPECT_EQ(p.wingShape().dep_panels[1], "b");
    EXPECT_EQ(p.wingShape().area, 2.5);
    EXPECT_EQ(p.point_.x, -0.5);
    EXPECT_EQ(p.point_.y, 2.0);
    EXPECT_EQ(p.point_.z, -3.0);
    EXPECT_NEAR(p.shape().incidence, 2 * Amx::deg_to_rad, 1e-15);
    EXPECT_NEAR(p.shape().dihedral, -3 * Amx::deg_to_rad, 1e-15);
    EXPECT_EQ(p.wingShape().diff_pos, 0.8);
    // aileron_diff sets both directions and the later diff_pos replaces just one, so 0.5 remains
    // here.
    EXPECT_EQ(p.wingShape().diff_neg, 0.5);
    EXPECT_EQ(p.wingShape().brake_on, 1);
    EXPECT_EQ(p.shape().slipstream_factor, 0.3);
    EXPECT_EQ(p.wingShape().side_cd, 0.1);
    // Neither chord nor brake_cd is in the block, so these are the defaults.
    EXPECT_EQ(p.shape().chord, 1.0);
    EXPECT_EQ(p.wingShape().brake_cd, 1.5);

    MD5 want;
    Vsk::digestText(want, "main");
    // The digest takes values in the order of the block and as written there: angles in degrees
    // and the position before conversion. The names of the panel, its node and its dependents stay
    // out, and so does the unknown key.
    for (double v : {2.5, 1.0, 2.0, 3.0, 2.0, -3.0, 0.5, 0.8}) Vsk::digestReal(want, v);
    Vsk::digestInt(want, 1);
    Vsk::digestReal(want, 0.3);
    Vsk::digestReal(want, 0.1);
    EXPECT_EQ(digesttest::finalHex(got), digesttest::finalHex(want));
}

TEST_F(WingPanelBlockTest, BrokenBlocksAreRefused) {
    auto* foil = new VskPmAirfoil;
    foil->name_ = "main";
    model_.addAirfoil(foil);
    struct Case {
        char const* what;
        std::string block;
        char const* message;
    };
    // The second case has no name key, so the message has to fall back on the default name. The
    // last one is well formed and fails only because a panel cannot do without an airfoil.
    Case const cases[] = {
        {"unknown airfoil", "name = tip\nairfoil = other\n}\n",
         "Error: couldn't find airfoil: 'other' for wing panel 'tip'"},
        {"unnamed", "airfoil = other\n}\n", "for wing panel '(wing panel)'"},
        {"position", "airfoil = main\nposition = [ 1 2 ]\n}\n",
         "PM aircraft config: syntax error in wing panel position value "},
        {"no end", "airfoil = main\n", "PM: Missing end bracket for a panel. "},
        {"no airfoil", "area = 2\n}\n", "has no airfoil"},
    };
    for (Case const& c : cases) {
        VskPmWingPanel p;
        MD5 md5;
        sim_.clearLog();
        EXPECT_FALSE(read(p, c.block, md5)) << c.what;
        EXPECT_NE(sim_.logText().find(c.message), std::string::npos) << c.what << ": " << sim_.logText();
    }
    // A key on the closing line is not taken.
    VskPmWingPanel p;
    MD5 md5;
    ASSERT_TRUE(read(p, "airfoil = main\narea = 3 }\n", md5));
    // The brace still closes the block and reading succeeds, but the area keeps its default of 1.
    EXPECT_EQ(p.wingShape().area, 1.0);
}

}  // namespace
