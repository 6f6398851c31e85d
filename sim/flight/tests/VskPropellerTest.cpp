#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "Amx.h"
#include "TestSupport.h"
#include "engines/VskPropeller.h"

namespace {

constexpr double kRho = 1.225;
constexpr double kOmega = 2400.0 * Amx::twopi / 60.0;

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
    double const v = j * kOmega / Amx::twopi * p.diameter_;
    for (int i = 0; i < steps; ++i)
        p.timeStep(0.02, v, kOmega, kRho, 0.0);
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
        double const power = p.torque_ * kOmega;
        ASSERT_GT(p.thrust_, 0.0) << pitch;
        double const merit = std::pow(p.thrust_, 1.5) / (power * std::sqrt(2.0 * kRho * area));
        EXPECT_LE(merit, 1.0) << pitch;
        EXPECT_GT(merit, 0.2) << pitch;
        double const n = kOmega / Amx::twopi;
        double const ct0 = p.thrust_ / (kRho * n * n * 16.0);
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
    e.timeStep(0.02, 30.0, kOmega, kRho, 0.0);
    EXPECT_GE(e.axial_induction_, -5.0);
    EXPECT_LE(e.axial_induction_, 5.0);
}

TEST(VskPropellerTest, DegenerateInflowsStayFinite) {
    struct Case {
        char const* what;
        double v, omega, rho;
        bool coefficients;  // whether the coefficients are refreshed
    };
    Case const cases[] = {
        {"standing still", 0.0, 0.0, kRho, false},
        {"static thrust", 0.0, kOmega, kRho, true},
        {"no rotation", 30.0, 0.0, kRho, false},
        {"barely turning", 30.0, 0.01, kRho, true},
        {"no air", 30.0, kOmega, 0.0, false},
        {"reverse flow", -20.0, kOmega, kRho, true},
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
    still.timeStep(0.02, 30.0, 0.0, kRho, 0.0);
    EXPECT_NE(still.thrust_, 0.0);
    // Barely turning, the swirl target is 0.02.
    vttest::StderrCapture quiet;
    VskPropElement e;
    e.axial_induction_ = 0.0;
    e.timeStep(0.02, 0.0, 0.001, kRho, 0.0);
    EXPECT_NEAR(e.swirl_induction_, 0.02, 0.01);
}

TEST(VskPropellerTest, WindmillingReportsFullEfficiencyAndExtraPitchAddsThrust) {
    VskPropeller p = makeProp(85.0);
    settle(p, 1.3);
    EXPECT_LT(p.thrust_, 0.0);
    EXPECT_DOUBLE_EQ(p.efficiency_, 1.0);
    VskPropeller a = makeProp(85.0), b = makeProp(85.0);
    double const v = 0.5 * kOmega / Amx::twopi * 2.0;
    for (int i = 0; i < 40; ++i) {
        a.timeStep(0.02, v, kOmega, kRho, 0.0);
        b.timeStep(0.02, v, kOmega, kRho, 0.04908738521234052);
    }
    EXPECT_GT(b.thrust_, a.thrust_);
    EXPECT_GT(b.torque_, a.torque_);
}

}  // namespace
