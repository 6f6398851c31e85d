// Panel base: the local flow of one panel from the aircraft's motion, the
// wind at the panel, the slipstream and the panel's orientation.

#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "AeroTestSupport.h"
#include "Amx.h"
#include "aero/VskPmAeroPanel.h"
#include "engines/VskEngineModel.h"

namespace {

// Checks the flow a panel sees, with a subclass whose force step is empty so that only the flow
// code is at work. The fixture tests set the aircraft's motion, edit the panel's shape, rebuild
// its axes with initPanelTransform() and then call calcLocalState() through run(), which leaves
// velocity, angles, pressures and height in the panel's fields. The AeroPanelAngles tests need no
// aircraft: they write v_local_ and speed_ themselves and call calcAlphaBeta(), comparing with
// libm.
class BarePanel : public VskPmAeroPanel {
public:
    void calcForces(double, VskAircraft&) override {}
};

// An engine whose step and setup do nothing, so the slipstream_ a test assigns stays as set.
class Slipstream : public VskEngineModel {
public:
    void timeStep(double, VskAircraft const&, VskAtmosphere const&) override {}
    bool initialize(char const*, VskAircraft&) override { return true; }
};

class AeroPanelTest : public aerotest::AeroAircraftTest {
protected:
    // Without an engine the panel gets no slipstream. The panel's axes must be up to date before
    // this call.
    void run(BarePanel& p, VskEngineModel const* engine = nullptr) { p.calcLocalState(*ac_, air_, engine); }
    aerotest::ConstantWindAir air_;
};

TEST_F(AeroPanelTest, FlowOfAPanelFromMotionRotationAndOrientation) {
    struct Case {
        char const* what;
        AmxVector3d v_body, omega;
        AmxPoint3d point;
        double incidence;
        AmxVector3d v_local;
        double alpha, beta;
    };
    // The flow is the body velocity plus omega x r: yawing at 0.1 rad/s, a point 5 m to the right
    // moves at 30 - 0.1 * 5 = 29.5 m/s. Below a minimum flow the angles are held at zero: u = 0.08
    // gives u^2 = 0.0064, so alpha is 0 although atan2(1, 0.08) is about 1.49.
    Case const cases[] = {
        {"straight", {30, 0, 0}, {}, {}, 0.0, {30, 0, 0}, 0.0, 0.0},
        {"descending flow", {30, 0, 3}, {}, {}, 0.0, {30, 0, 3}, std::atan2(3.0, 30.0), 0.0},
        {"incidence", {30, 0, 0}, {}, {}, 0.05, {30 * std::cos(0.05), 0, 30 * std::sin(0.05)}, 0.05, 0.0},
        {"yawing, right wing", {30, 0, 0}, {0, 0, 0.1}, {0, 5, 0}, 0.0, {29.5, 0, 0}, 0.0, 0.0},
        {"sideslip", {30, 4, 0}, {}, {}, 0.0, {30, 4, 0}, 0.0, std::asin(4.0 / std::sqrt(916.0))},
        {"too slow for sideslip", {0, 0.05, 0}, {}, {}, 0.0, {0, 0.05, 0}, 0.0, 0.0},
        {"too slow for alpha", {0.08, 0, 1}, {}, {}, 0.0, {0.08, 0, 1}, 0.0, std::asin(0.0)},
        {"flow from behind", {-10, 0, 1}, {}, {}, 0.0, {-10, 0, 1}, std::atan2(1.0, -10.0), 0.0},
    };
    for (Case const& c : cases) {
        fly(c.v_body, c.omega);
        BarePanel p;
        p.point_ = c.point;
        p.editShape().incidence = c.incidence;
        // The axes are derived from the shape's angles, so an edited incidence acts only after
        // this call.
        p.initPanelTransform();
        run(p);
        EXPECT_NEAR(p.v_local_.x, c.v_local.x, 1e-9) << c.what;
        EXPECT_NEAR(p.v_local_.y, c.v_local.y, 1e-9) << c.what;
        EXPECT_NEAR(p.v_local_.z, c.v_local.z, 1e-9) << c.what;
        EXPECT_NEAR(p.alpha_, c.alpha, 1e-12) << c.what;
        EXPECT_NEAR(p.beta_, c.beta, 1e-12) << c.what;
        EXPECT_NEAR(p.speed_, c.v_local.length(), 1e-9) << c.what;
        EXPECT_EQ(p.rates_.z, c.omega.z);
        // Wind x points along the panel's motion through the air.
        if (p.speed_ > 1.0 && p.v_local_.x * p.v_local_.x >= 0.007) {
            // Where alpha is held at zero the wind axes cannot follow the flow, so those cases are
            // left out. The dot product over the speed is the cosine between wind x and the flow,
            // 1 when they line up.
            AmxVector3d const wx = p.windToPanel(AmxVector3d(1, 0, 0));
            EXPECT_NEAR(wx.dot(p.v_local_) / p.speed_, 1.0, 1e-9) << c.what;
        }
    }
}

TEST_F(AeroPanelTest, PressuresReynoldsNumberAndHeight) {
    fly({30, 4, 3}, {}, 1000.0);
    ac_->search_triangle_.height_ = 250.0;
    BarePanel p;
    p.editShape().chord = 0.8;
    p.initPanelTransform();
    run(p);
    double const rho = air_.getDensity(1000.0);
    // The chord pressure takes u and w only, 30^2 + 3^2; the 4 m/s along the span goes into
    // q_span_ alone, while the Reynolds number uses the whole speed.
    EXPECT_NEAR(p.q_chord_, 0.5 * rho * (900 + 9), 1e-9);
    EXPECT_NEAR(p.q_span_, 0.5 * rho * 16, 1e-9);
    EXPECT_NEAR(p.reynolds_, rho * p.speed_ * 0.8 / air_.getViscosity(1000.0), 1e-3);
    EXPECT_GT(p.reynolds_, 1e6);
    EXPECT_NEAR(p.height_agl_, 750.0, 1e-9);

    fly({30, 0, 0}, {}, 100.0);
    ac_->search_triangle_.height_ = 120.0;
    run(p);
    // At 100 m over ground at 120 m the difference is -20 m, which is held at 0.
    EXPECT_EQ(p.height_agl_, 0.0);
}

TEST_F(AeroPanelTest, WindAndSlipstreamAtThePanel) {
    BarePanel p;
    p.initPanelTransform();
    // The flow is the aircraft's velocity less the wind: 30 - (-10) = 40 m/s. With z down, a wind
    // of -2 is an updraft and adds +2 to w.
    air_.wind_ = AmxVector3d(-10.0, 0.0, 0.0);  // air moving south: a headwind
    run(p);
    EXPECT_NEAR(p.v_local_.x, 40.0, 1e-9);
    air_.wind_ = AmxVector3d(0.0, 0.0, -2.0);  // rising air: flow from below
    run(p);
    EXPECT_NEAR(p.v_local_.z, 2.0, 1e-9);
    EXPECT_GT(p.alpha_, 0.0);
    EXPECT_GT(air_.queries_, 0);

    air_.wind_ = AmxVector3d();
    Slipstream engine;
    engine.slipstream_ = AmxVector3d(-10.0, 0.0, 0.0);
    struct Case {
        double factor;
        VskEngineModel const* engine;
        double u;
    };
    // The factor scales the slipstream before it is subtracted: 30 - 0.5 * (-10) = 35 m/s. A
    // negative factor switches it off rather than reversing it, which would give 25.
    for (Case const c :
         {Case{0.5, &engine, 35.0}, Case{0.5, nullptr, 30.0}, Case{-0.5, &engine, 30.0}, Case{0.0, &engine, 30.0}}) {
        p.editShape().slipstream_factor = c.factor;
        run(p, c.engine);
        EXPECT_NEAR(p.v_local_.x, c.u, 1e-9) << c.factor;
    }
}

TEST_F(AeroPanelTest, PanelAxesFollowSweepIncidenceAndDihedral) {
    BarePanel p;
    p.initPanelTransform();
    // In a 4x4 matrix stored as 16 numbers, indices 0, 5, 10 and 15 are the diagonal, so a panel
    // without angles must have the exact identity.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(p.shape().body_to_panel.m_[i], (i % 5 == 0) ? 1.0 : 0.0);
    EXPECT_EQ(p.shape().body_to_panel.flags_, 0xFF);

    // Right half with negative dihedral: its span axis rises outward.
    p.editShape().dihedral = -5 * Amx::deg_to_rad;
    p.initPanelTransform();
    // Body z points down, so the expected z of -sin(5 deg), about -0.087, means the span axis
    // rises.
    AmxVector3d const span = p.shape().panel_to_body.transform(AmxVector3d(0, 1, 0));
    EXPECT_NEAR(span.y, std::cos(5 * Amx::deg_to_rad), 1e-12);
    EXPECT_NEAR(span.z, -std::sin(5 * Amx::deg_to_rad), 1e-12);

    // Any orientation gives a rotation whose transpose is its inverse.
    p.editShape().incidence = 0.1;
    p.editShape().sweep = 0.2;
    p.editShape().dihedral = 0.3;
    p.initPanelTransform();
    AmxVector3d const v(1.0, -2.0, 0.5);
    AmxVector3d const back = p.shape().panel_to_body.transform(p.shape().body_to_panel.transform(v));
    EXPECT_NEAR((back - v).length(), 0.0, 1e-12);
    EXPECT_NEAR(p.shape().body_to_panel.transform(v).length(), v.length(), 1e-12);
}

// The angle of attack from the flow is libm's atan2 to within rounding, in
// every quadrant, near the reduction boundaries and at the extremes.
TEST(AeroPanelAngles, AngleOfAttackIsTheFlowsAtan2) {
    // calcAlphaBeta() reads speed_ as well as v_local_, so both must be set together. The 0.3 m/s
    // along the span must not enter alpha.
    BarePanel p;
    auto check = [&](double u, double w) {
        p.v_local_ = AmxVector3d(u, 0.3, w);
        p.speed_ = p.v_local_.length();
        p.calcAlphaBeta();
        double const want = std::atan2(w, u);
        // A comparison with NaN fails even when both sides are NaN, so that case is checked apart.
        if (std::isnan(want)) {
            EXPECT_TRUE(std::isnan(p.alpha_)) << u << ", " << w;
            return;
        }
        // The allowance is about two rounding steps of 1.0, absolute for angles below 1 rad and
        // relative above.
        EXPECT_NEAR(p.alpha_, want, 4.5e-16 * std::fmax(1.0, std::fabs(want))) << u << ", " << w;
    };
    std::mt19937 gen(3);
    std::uniform_real_distribution<double> angle(-Amx::pi, Amx::pi), speed(0.1, 120.0);
    for (int i = 0; i < 200000; ++i) {
        double const a = angle(gen), v = speed(gen);
        if (std::fabs(v * std::cos(a)) < 0.1) continue;  // u^2 below the floor: no angle
        check(v * std::cos(a), v * std::sin(a));
    }
    // nextafter gives the neighbouring double, so a boundary and the value just past it are both
    // tried; tan(3 pi / 8) is about 2.414.
    double const t38 = std::tan(3.0 * Amx::pi / 8.0);
    for (double r : {0.0, -0.0, 1e-300, 0.66, std::nextafter(0.66, 1.0), 1.0, t38, std::nextafter(t38, 10.0), 1e8,
                     1e300, -0.66, -1.0, -t38, -1e300})
        for (double u : {30.0, -30.0}) check(u, u * r);
    check(1.0, 0.0);
    // The sign of a zero w picks the side behind the panel: +0.0 gives pi and -0.0 gives -pi.
    check(-1.0, 0.0);
    check(-1.0, -0.0);
    check(30.0, std::numeric_limits<double>::infinity());
    check(-30.0, -std::numeric_limits<double>::infinity());
    check(std::nan(""), 1.0);
}

// The sideslip from the flow is libm's asin to within rounding: on both
// sides of the small-angle series' edge, signed zeros, a flow along the
// span and one that is not a number.
TEST(AeroPanelAngles, SideslipIsTheFlowsAsin) {
    BarePanel p;
    auto check = [&](double s) {
        // At unit speed the panel's sine is s itself.
        p.v_local_ = AmxVector3d(std::sqrt(std::fmax(0.0, 1.0 - s * s)), s, 0.0);
        p.speed_ = 1.0;
        p.calcAlphaBeta();
        double const want = std::asin(s);
        if (std::isnan(want)) {
            EXPECT_TRUE(std::isnan(p.beta_)) << s;
            return;
        }
        // The allowance is purely relative, so a zero sine demands an exact zero. As -0.0 equals
        // 0.0, the sign needs its own check.
        EXPECT_NEAR(p.beta_, want, 2.3e-16 * std::fabs(want)) << s;
        EXPECT_EQ(std::signbit(p.beta_), std::signbit(want)) << s;
    };
    std::mt19937 gen(4);
    std::uniform_real_distribution<double> small(-0.06, 0.06), any(-1.0, 1.0);
    // Odd turns draw from +-0.06, close around the series' edge at 0.05; even turns cover the
    // whole range of the sine.
    for (int i = 0; i < 200000; ++i) check(i % 2 ? small(gen) : any(gen));
    for (double s : {0.0, -0.0, 1e-300, -1e-300, 1e-8, 0.05, std::nextafter(0.05, 0.0), -0.05,
                     std::nextafter(-0.05, 0.0), 1.0, -1.0})
        check(s);
    check(std::nan(""));
}

}  // namespace
