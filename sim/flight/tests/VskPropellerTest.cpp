#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "Amx.h"
#include "TestSupport.h"
#include "engines/VskPropeller.h"

namespace {

constexpr double sea_level_rho = 1.225;
constexpr double prop_omega = 2400.0 * Amx::twopi / 60.0;

// A two-blade propeller of 2 m with five elements; the pitch as the engines
// pass it (the configured number of degrees, taken as radians).
VskPropeller makeProp(double pitch_deg) {
    VskPropeller p;
    vttest::StderrCapture quiet;
    p.initialize(5, pitch_deg * Amx::deg_to_rad, 2.0, 0.2, 0.005, 2);
    return p;
}

// Steps at advance ratio j until the solution settles.
void settle(VskPropeller& p, double j, int steps = 40) {
    double const v = j * prop_omega / Amx::twopi * p.diameter_;
    for (int i = 0; i < steps; ++i)
        p.timeStep(0.02, v, prop_omega, sea_level_rho, 0.0);
}

// Ideal (actuator-disk) efficiency at the thrust coefficient and advance
// ratio: 2 / (1 + sqrt(1 + 8 CT / (pi J^2))).
double froudeEfficiency(double ct, double j) { return 2.0 / (1.0 + std::sqrt(1.0 + 8.0 * ct / (Amx::pi * j * j))); }

TEST(VskPropellerTest, BuildsElementsFromHubQuarterToTip) {
    vttest::StderrCapture err;
    VskPropeller p;
    p.initialize(5, 85.0 * Amx::deg_to_rad, 2.0, 0.2, 0.005, 3);
    ASSERT_EQ(p.elements_.size(), 5u);
    double const radii[] = {0.325, 0.475, 0.625, 0.775, 0.925};
    for (int i = 0; i < 5; ++i) {
        VskPropElement const& e = p.elements_[i];
        EXPECT_NEAR(e.radius_, radii[i], 1e-12);
        EXPECT_NEAR(e.width_, 0.15, 1e-12);
        EXPECT_NEAR(e.hub_radius_, 0.25, 1e-12);
        EXPECT_NEAR(e.pitch_angle_, std::atan(85.0 * Amx::deg_to_rad / (Amx::twopi * radii[i])), 1e-12);
        EXPECT_EQ(e.blades_, 3);
        EXPECT_DOUBLE_EQ(e.axial_induction_, -9999999.0);
    }
    EXPECT_NE(err.text().find("Blade 1 Pitch = 85 local = "), std::string::npos) << err.text();
    EXPECT_NE(err.text().find("Propeller: Done \n"), std::string::npos);
    VskPropeller none;
    none.initialize(0, 1.0, 2.0, 0.2, 0.005, 2);
    EXPECT_TRUE(none.elements_.empty());
}

// Over the working range the induction settles within the pass limit and the
// results agree with momentum theory and with the measured shape of propeller
// charts: efficiency peaking in the 0.8s near J 0.7..1, thrust coefficient
// falling with J and turning negative past the peak.
TEST(VskPropellerTest, ChartMatchesPropellerDataAndMomentumLimit) {
    VskPropeller p = makeProp(98.0);  // P/D about 0.86, 20 degrees at 0.75 R
    double best_eta = 0.0, best_j = 0.0, prev_ct = 1.0, zero_j = -1.0;
    for (double j = 0.3; j <= 1.41; j += 0.05) {
        settle(p, j, 3);
        for (VskPropElement const& e : p.elements_)
            EXPECT_LT(e.passes_, VskPropElement::max_passes) << "J " << j;
        settle(p, j);
        double const ct = p.thrust_coefficient_, eta = p.efficiency_;
        EXPECT_NEAR(p.advance_ratio_, j, 1e-9);
        EXPECT_TRUE(std::isfinite(ct) && std::isfinite(p.torque_coefficient_) && std::isfinite(eta));
        EXPECT_LT(ct, prev_ct) << "J " << j;
        prev_ct = ct;
        if (ct > 0.0) {
            EXPECT_LE(eta, froudeEfficiency(ct, j)) << "J " << j;
            if (eta > best_eta) {
                best_eta = eta;
                best_j = j;
            }
        } else if (zero_j < 0.0) {
            zero_j = j;
        }
    }
    EXPECT_GT(best_eta, 0.78);
    EXPECT_LT(best_eta, 0.92);
    EXPECT_GE(best_j, 0.6);
    EXPECT_LE(best_j, 1.0);
    EXPECT_GT(zero_j, best_j);
    EXPECT_LT(zero_j, 1.3);
}

// From a standstill up to flying speed, whatever the pitch, the propeller
// never beats momentum theory: static thrust within the ideal figure of merit
// T^1.5 / (P sqrt(2 rho A)) <= 1, efficiency below the actuator-disk value,
// and, for moderate pitch, the thrust coefficient highest at rest as
// propeller charts show (steep blades stall at rest and gain thrust with J).
TEST(VskPropellerTest, LowAdvanceRatiosStayWithinMomentumTheory) {
    double const area = Amx::pi;  // 2 m diameter
    for (double pitch : {60.0, 85.0, 120.0}) {
        VskPropeller p = makeProp(pitch);
        settle(p, 0.0);
        for (VskPropElement const& e : p.elements_)
            EXPECT_LT(e.passes_, VskPropElement::max_passes) << pitch;
        double const power = p.torque_ * prop_omega;
        ASSERT_GT(p.thrust_, 0.0) << pitch;
        double const merit = std::pow(p.thrust_, 1.5) / (power * std::sqrt(2.0 * sea_level_rho * area));
        EXPECT_LE(merit, 1.0) << pitch;
        EXPECT_GT(merit, 0.2) << pitch;
        double const n = prop_omega / Amx::twopi;
        double const ct0 = p.thrust_ / (sea_level_rho * n * n * 16.0);
        for (double j : {0.005, 0.02, 0.05, 0.1, 0.2, 0.3}) {
            settle(p, j);
            double const ct = p.thrust_coefficient_;
            if (pitch <= 85.0) {
                EXPECT_LT(ct, ct0 * 1.05) << pitch << " J " << j;
            }
            EXPECT_LE(p.efficiency_, froudeEfficiency(ct, j)) << pitch << " J " << j;
        }
    }
}

TEST(VskPropellerTest, SettlesFromResetWithinThePassLimit) {
    VskPropeller p = makeProp(85.0);
    double last_t = 0.0;
    for (int step = 0; step < 5; ++step) {
        settle(p, 0.5, 1);
        last_t = p.thrust_;
    }
    for (VskPropElement const& e : p.elements_)
        EXPECT_LT(e.passes_, VskPropElement::max_passes);
    settle(p, 0.5, 1);
    EXPECT_NEAR(p.thrust_, last_t, 1e-3 * std::fabs(last_t));
    {
        vttest::StderrCapture err;
        p.reset();
        EXPECT_EQ(err.text().rfind("Resetting propeller... \n", 0), 0u);
    }
    for (VskPropElement const& e : p.elements_) {
        EXPECT_DOUBLE_EQ(e.axial_induction_, -9999999.0);
        EXPECT_EQ(e.thrust_, 0.0);
    }
    // The first pass after a reset clamps the factor to the bound.
    VskPropElement e = p.elements_[2];
    e.timeStep(0.02, 30.0, prop_omega, sea_level_rho, 0.0);
    EXPECT_GE(e.axial_induction_, -5.0);
    EXPECT_LE(e.axial_induction_, 5.0);
}

// One step from the reset state against figures worked out apart from the
// code, from the element's formulas (the momentum balance at U = max(|V|,
// 5 m/s), relaxation by halves, the factor clamps and the pass limits), by
// this python3 script (Python floats are doubles):
//
//   from math import atan, atan2, sin, cos, pi, fabs
//   pitch = 85*pi/180; D = 2.0; chord = 0.2; cd0 = 0.005; B = 2; n_el = 5
//   v = 30.0; omega = 2400*2*pi/60; rho = 1.225
//   rt = D/2; rh = rt/4; dr = (rt-rh)/n_el; T = Q = 0.0
//   for i in range(n_el):
//       r = rh + dr*(i+0.5); th = atan(pitch/(2*pi*r))
//       a, a2 = -9999999.0, 0.0            # as a reset leaves them
//       u = v if fabs(v) >= 5 else 5.0
//       passes = 0
//       while True:
//           passes += 1; a0, a20 = a, a2
//           va = v + u*a; vt = omega*r*(1-a2); phi = atan2(va, vt)
//           cll = 6.2*(th - phi)
//           cd = 0.01*cll*cll - 0.003*cll + cd0
//           cl = max(0.1, 1-(cll-1.3)) if cll > 1.3 else (1.0 if cll > 1.0 else max(-0.2, cll))
//           k = B*0.5*rho*(vt*vt+va*va)*chord
//           tp = (cos(phi)*cl - sin(phi)*cd)*k; qp = k*r*(sin(phi)*cl + cd*cos(phi))
//           b = tp/(4*pi*r*rho*u*u*(1+a)) if 1+a > 0 else 0.0
//           at = qp/(4*pi*r*r*rho*u*(1+a)*omega)
//           a2 = 0.5*(at+a2); a = 0.5*(b+a)
//           a = max(-5.0, min(5.0, a)); a2 = max(-1.0, min(1.0, a2))
//           if not (fabs(a-a0) > 0.01 or fabs(a2-a20) > 0.01) or passes == 10: break
//       print(i, passes, repr(a), repr(a2), repr(tp*dr), repr(qp*dr)); T += tp*dr; Q += qp*dr
//   n = omega/(2*pi); ct = T/(rho*n*n*D**4); cq = Q/(rho*n*n*D**5); J = v/(n*D)
//   print(T, Q, ct, cq, J, ct/cq*J/(2*pi))
//
// A fresh propeller and one reset after other steps must both give them,
// and the reset must leave every element in the state the script starts
// from.
TEST(VskPropellerTest, StepFromResetMatchesTheWorkedFigures) {
    struct Element {
        int passes;
        double a, a2, thrust, torque;
    };
    Element const want[] = {
        {10, 0.2644901333193177, 0.017011147807499037, 258.5248945863985, 39.80599278413634},
        {9, 0.3292230844554726, 0.01756268159748623, 440.03968782802565, 73.52266064310055},
        {9, 0.3396933461818282, 0.014780627286237512, 599.3219651912556, 101.64440030723264},
        {9, 0.34575559846701653, 0.012719736891708331, 759.001854648203, 130.49896795179473},
        {8, 0.34393490132553595, 0.014631773960633341, 898.5587581884461, 157.3605693319667},
    };
    auto check = [&](VskPropeller const& p, char const* what) {
        SCOPED_TRACE(what);
        ASSERT_EQ(p.elements_.size(), 5u);
        for (int i = 0; i < 5; ++i) {
            VskPropElement const& e = p.elements_[i];
            EXPECT_EQ(e.passes_, want[i].passes) << i;
            EXPECT_NEAR(e.axial_induction_, want[i].a, 1e-12) << i;
            EXPECT_NEAR(e.swirl_induction_, want[i].a2, 1e-12) << i;
            EXPECT_NEAR(e.thrust_, want[i].thrust, 1e-9) << i;
            EXPECT_NEAR(e.torque_, want[i].torque, 1e-10) << i;
        }
        EXPECT_NEAR(p.thrust_, 2955.447160442329, 1e-9);
        EXPECT_NEAR(p.torque_, 502.83259101823097, 1e-10);
        EXPECT_NEAR(p.thrust_coefficient_, 0.09424257526920692, 1e-14);
        EXPECT_NEAR(p.torque_coefficient_, 0.008017101259857, 1e-15);
        EXPECT_NEAR(p.advance_ratio_, 0.375, 1e-14);
        EXPECT_NEAR(p.efficiency_, 0.7015864221511574, 1e-13);
    };
    VskPropeller p = makeProp(85.0);
    p.timeStep(0.02, 30.0, prop_omega, sea_level_rho, 0.0);
    check(p, "fresh");

    for (int i = 0; i < 7; ++i)
        p.timeStep(0.02, 10.0 + 5.0 * i, 0.6 * prop_omega, sea_level_rho, 0.04);
    {
        vttest::StderrCapture quiet;
        p.reset();
    }
    // The reset state itself: the swirl left over would not show in the
    // step below, whose first passes drive the swirl factor to its clamp.
    for (VskPropElement const& e : p.elements_) {
        EXPECT_EQ(e.axial_induction_, -9999999.0);
        EXPECT_EQ(e.swirl_induction_, 0.0);
        EXPECT_EQ(e.thrust_per_length_, 0.0);
        EXPECT_EQ(e.torque_per_length_, 0.0);
        EXPECT_EQ(e.thrust_, 0.0);
        EXPECT_EQ(e.torque_, 0.0);
    }
    p.timeStep(0.02, 30.0, prop_omega, sea_level_rho, 0.0);
    check(p, "after a reset");
}

TEST(VskPropellerTest, DegenerateInflowsStayFinite) {
    struct Case {
        char const* what;
        double v, omega, rho;
        bool coefficients;  // whether the coefficients are refreshed
    };
    Case const cases[] = {
        {"standing still", 0.0, 0.0, sea_level_rho, false},
        {"static thrust", 0.0, prop_omega, sea_level_rho, true},
        {"no rotation", 30.0, 0.0, sea_level_rho, false},
        {"barely turning", 30.0, 0.01, sea_level_rho, true},
        {"no air", 30.0, prop_omega, 0.0, false},
        {"reverse flow", -20.0, prop_omega, sea_level_rho, true},
    };
    for (Case const& c : cases) {
        VskPropeller p = makeProp(85.0);
        settle(p, 0.6);
        double const ct = p.thrust_coefficient_, eta = p.efficiency_;
        for (int i = 0; i < 20; ++i)
            p.timeStep(0.02, c.v, c.omega, c.rho, 0.0);
        EXPECT_TRUE(std::isfinite(p.thrust_) && std::isfinite(p.torque_)) << c.what;
        EXPECT_TRUE(std::isfinite(p.thrust_coefficient_) && std::isfinite(p.efficiency_)) << c.what;
        for (VskPropElement const& e : p.elements_)
            EXPECT_TRUE(std::isfinite(e.axial_induction_) && std::isfinite(e.swirl_induction_)) << c.what;
        if (!c.coefficients) {
            EXPECT_EQ(p.thrust_coefficient_, ct) << c.what;
            EXPECT_EQ(p.efficiency_, eta) << c.what;
        }
        EXPECT_GE(p.efficiency_, 0.0) << c.what;
        EXPECT_LE(p.efficiency_, 1.0) << c.what;
    }
    // Without rotation the blades still feel the axial flow.
    VskPropeller still = makeProp(85.0);
    settle(still, 0.6);
    still.timeStep(0.02, 30.0, 0.0, sea_level_rho, 0.0);
    EXPECT_NE(still.thrust_, 0.0);
    // Barely turning, the swirl target is 0.02.
    vttest::StderrCapture quiet;
    VskPropElement e;
    e.axial_induction_ = 0.0;
    e.timeStep(0.02, 0.0, 0.001, sea_level_rho, 0.0);
    EXPECT_NEAR(e.swirl_induction_, 0.02, 0.01);
}

TEST(VskPropellerTest, WindmillingReportsFullEfficiencyAndExtraPitchAddsThrust) {
    VskPropeller p = makeProp(85.0);
    settle(p, 1.3);
    EXPECT_LT(p.thrust_, 0.0);
    EXPECT_DOUBLE_EQ(p.efficiency_, 1.0);
    VskPropeller a = makeProp(85.0), b = makeProp(85.0);
    double const v = 0.5 * prop_omega / Amx::twopi * 2.0;
    for (int i = 0; i < 40; ++i) {
        a.timeStep(0.02, v, prop_omega, sea_level_rho, 0.0);
        b.timeStep(0.02, v, prop_omega, sea_level_rho, 0.04908738521234052);
    }
    EXPECT_GT(b.thrust_, a.thrust_);
    EXPECT_GT(b.torque_, a.torque_);
}

}  // namespace
