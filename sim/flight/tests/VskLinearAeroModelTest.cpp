// Linear aerodynamic model: reading the derivatives, the coefficients of a
// step, and a free glide of an aircraft flown by it.

#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "AeroTestSupport.h"
#include "Amx.h"
#include "FakeFlightModule.h"
#include "aero/VskLinearAeroModel.h"

namespace {


// The base fixture brings the aircraft and its controls. This class adds a scratch directory for
// aero.dat, still or constant air and the model under test, which is stepped directly and not
// through the aircraft.
class LinearModelTest : public aerotest::AeroAircraftTest {
protected:
    bool load(std::string const& text) {
        std::string const path = dir_.write("aero.dat", text);
        return model_.load(path.c_str());
    }
    // Velocity and angles are set to agree: for any alpha and beta the vector has length 30, so
    // q() holds for each step taken through here.
    void stepAt(double alpha, double beta = 0.0, AmxVector3d const& omega = AmxVector3d()) {
        double const v = 30.0;
        ac_->v_air_ = AmxVector3d(v * std::cos(alpha) * std::cos(beta), v * std::sin(beta),
                                  v * std::sin(alpha) * std::cos(beta));
        ac_->alpha_ = alpha;
        ac_->beta_ = beta;
        ac_->omega_ = omega;
        ac_->alt_ = 1000.0;
        model_.timeStep(0.02, *ac_, air_);
    }
    // Dynamic pressure times wing area, for the 30 m/s (900 is its square) and the 1000 m that
    // stepAt sets. It must change with them.
    double q() const { return 0.5 * air_.getDensity(1000.0) * 900.0 * model_.wing_area_; }

    vttest::TempDir dir_;
    aerotest::ConstantWindAir air_;
    VskLinearAeroModel model_;
};

TEST_F(LinearModelTest, ReadingTurnsFileValuesIntoStepCoefficients) {
    ASSERT_TRUE(load("wing_span = 15\nwing_area = 12\n"));
    // Span squared over area: 225 / 12 = 18.75. The mean chord is area over span, 12 / 15 = 0.8.
    EXPECT_DOUBLE_EQ(model_.aspect_ratio_, 18.75);
    EXPECT_DOUBLE_EQ(model_.mean_chord_, 0.8);
    // The lift slope is 2 pi AR / (AR + 2), so it stays below the 2 pi of an endless wing.
    EXPECT_NEAR(model_.c_lift_a_, 2 * Amx::pi * 18.75 / 20.75, 1e-12);
    EXPECT_NEAR(model_.c_lift_a_, 5.678, 1e-3);
    EXPECT_NEAR(model_.c_drag_i_, 0.02207, 1e-5);
    // Damping scaled by half the chord given (the default) and half the span.
    EXPECT_NEAR(model_.pitch_damping_, -12.4 * 17.0 / 24.0, 1e-12);
    // Half the span is 7.5. The pitch damping above keeps a half chord of 17/24 although
    // mean_chord_ has become 0.8, so it does not follow from area and span.
    EXPECT_NEAR(model_.roll_damping_, -0.47 * 7.5, 1e-12);
    EXPECT_NEAR(model_.yaw_damping_, -0.099 * 7.5, 1e-12);
    // Control derivatives per unit of input.
    EXPECT_NEAR(model_.c_lift_elev_, -0.34 * 28 * Amx::deg_to_rad, 1e-12);
    // A derivative per radian times the largest deflection: 0.178 * 20 degrees gives about 0.0621
    // at full aileron.
    EXPECT_NEAR(model_.c_roll_, 0.178 * 20 * Amx::deg_to_rad, 1e-12);
    EXPECT_NEAR(model_.c_yaw_rudder_, 0.1657 * 16 * Amx::deg_to_rad, 1e-12);

    // A chord of 2 halves to 1 and leaves the pitch damping at -12.4. Of the uneven aileron limits
    // -10 and 15 the 15 counts. A negative span is reported and replaced by 1, but the load still
    // succeeds.
    VskLinearAeroModel m;
    std::string const path = dir_.write("b.dat", "mean_chord = 2\nc_lift_a = 99\naileron_limits = [ -10 15 ]\nwing_span = -3\n");
    vttest::StderrCapture err;
    ASSERT_TRUE(m.load(path.c_str()));
    EXPECT_NE(err.text().find("linear aero.dat: illegal wing span definition"), std::string::npos);
    EXPECT_EQ(m.wing_span_, 1.0);
    EXPECT_NEAR(m.pitch_damping_, -12.4, 1e-12);
    EXPECT_NEAR(m.c_roll_, 0.178 * 15 * Amx::deg_to_rad, 1e-12);
    EXPECT_LT(m.c_lift_a_, 2 * Amx::pi);  // always from the aspect ratio
}

TEST_F(LinearModelTest, BrokenFilesFail) {
    {
        // Three values where two limits belong fail the whole load, unlike the illegal span above.
        // The block ends this capture before the next one starts.
        vttest::StderrCapture err;
        EXPECT_FALSE(load("aileron_limits = [ -10 10 20 ]\n"));
        EXPECT_NE(err.text().find("linear aero.dat: syntax error in aileron limits values"), std::string::npos);
    }
    vttest::StderrCapture err;
    EXPECT_FALSE(model_.load(dir_.file("none.dat").c_str()));
    EXPECT_NE(err.text().find("couldn't open config file"), std::string::npos);
}

TEST_F(LinearModelTest, ForcesAndMomentsOfAStep) {
    ASSERT_TRUE(load("wing_span = 15\nwing_area = 12\n"));
    // At rest: nothing.
    ac_->v_air_ = AmxVector3d(0.01, 0, 0.01);
    // A force left over from before must be overwritten with zero, not just left alone.
    model_.force_ = AmxVector3d(1, 1, 1);
    model_.timeStep(0.02, *ac_, air_);
    EXPECT_EQ(model_.force_.length(), 0.0);
    EXPECT_EQ(model_.moment_.length(), 0.0);

    // Zero angles: drag along -x, lift along -z.
    stepAt(0.0);
    double const cl = 0.41, cd = 0.08 + model_.c_drag_i_ * cl * cl;
    EXPECT_NEAR(model_.force_.x, -cd * q(), 1e-9);
    EXPECT_NEAR(model_.force_.y, 0.0, 1e-12);
    EXPECT_NEAR(model_.force_.z, -cl * q(), 1e-9);
    EXPECT_NEAR(model_.moment_.y, 0.02 * q() * 0.8, 1e-9);

    // Lift normal to the flow at an angle of attack; capped at 2.
    stepAt(5 * Amx::deg_to_rad);
    // Body axes have x forward and z down, so at a positive angle of attack the velocity points
    // forward and down. The two unit vectors are square to each other and split the force into
    // drag and lift.
    AmxVector3d const flow(std::cos(5 * Amx::deg_to_rad), 0, std::sin(5 * Amx::deg_to_rad));
    AmxVector3d const up(std::sin(5 * Amx::deg_to_rad), 0, -std::cos(5 * Amx::deg_to_rad));
    double const cl5 = 0.41 + model_.c_lift_a_ * 5 * Amx::deg_to_rad;
    EXPECT_NEAR(model_.force_.dot(up), cl5 * q(), 1e-9);
    EXPECT_NEAR(-model_.force_.dot(flow), (0.08 + model_.c_drag_i_ * cl5 * cl5) * q(), 1e-9);
    stepAt(40 * Amx::deg_to_rad);
    // Uncapped, the lift coefficient would be 0.41 + 5.678 * 0.698, about 4.4. The induced drag
    // uses the capped value, 2 squared.
    EXPECT_NEAR(-model_.force_.dot(AmxVector3d(std::cos(40 * Amx::deg_to_rad), 0, std::sin(40 * Amx::deg_to_rad))),
                (0.08 + model_.c_drag_i_ * 4.0) * q(), 1e-9);

    // Elevator with trim acts as full input; ailerons and rudder.
    controls_->elevator_ = 0.8;
    controls_->elevator_trim_ = 0.5;
    stepAt(0.0);
    // 0.8 + 0.5 is limited to 1, so the whole elevator derivative is added once.
    double const cl_e = 0.41 + model_.c_lift_elev_;
    EXPECT_NEAR(-model_.force_.z, cl_e * q(), 1e-9);
    controls_->elevator_ = controls_->elevator_trim_ = 0.0;
    controls_->ailerons_ = 0.5;
    controls_->flaps_ = 1.0;
    controls_->airbrakes_ = 1.0;
    stepAt(0.0, 0.0, AmxVector3d(0.3, 0, 0));
    // The rate enters as omega / v, the half span being in roll_damping_ already: 0.0311 from the
    // ailerons against -0.0353 from damping.
    EXPECT_NEAR(model_.moment_.x, (model_.c_roll_ * 0.5 + model_.roll_damping_ * 0.3 / 30) * q() * 15, 1e-9);
    EXPECT_NEAR(-model_.force_.x, (cd + 0.2) * q(), 1e-9);
    controls_->ailerons_ = 0.0;
    controls_->rudder_ = 0.5;
    stepAt(0.0, 3 * Amx::deg_to_rad);
    double const cn = 0.165 * 3 * Amx::deg_to_rad + model_.c_yaw_rudder_ * 0.5;
    EXPECT_NEAR(model_.moment_.z, cn * q() * 15, 1e-9);
    EXPECT_LT(model_.c_side_beta_ * 3 * Amx::deg_to_rad, 0.0);  // side force against sideslip
}

// An aircraft flown by the default derivatives settles into a steady
// glide: trimmed where the pitching moment vanishes, gliding at the lift
// to drag ratio of that angle of attack.
TEST_F(LinearModelTest, DefaultAircraftGlidesSteadily) {
    vttest::FakeFlightModule module(sim_);
    auto* model = new VskLinearAeroModel;
    std::string const path = dir_.write("lin.dat", "wing_span = 15\nwing_area = 12\n");
    ASSERT_TRUE(model->load(path.c_str()));
    ac_->aero_model_ = model;
    mass_->total_mass_ = 350.0;
    mass_->inertia_.set(1500.0, 800.0, 2200.0);
    ac_->setPosition(47.0, 8.0, 1500.0);
    ac_->setRotations(0.0, 0.0, 0.0);
    ac_->setVelocity(30.0);
    // One minute to let the first swings die out, then ten seconds over which the sink is
    // averaged.
    for (int i = 0; i < 50 * 60; ++i) ac_->timeStep(0.02, module);
    double const alt0 = ac_->alt_;
    double const tas0 = ac_->tas_;
    for (int i = 0; i < 50 * 10; ++i) ac_->timeStep(0.02, module);
    double const sink = (alt0 - ac_->alt_) / 10.0;
    EXPECT_NEAR(ac_->tas_, tas0, 0.5);  // steady
    EXPECT_GT(sink, 0.3);
    double const a_trim = 0.02 / 0.8;  // c_pitch_0 + c_pitch_a alpha = 0
    // The 0.8 in a_trim is the size of the pitching moment slope, not the mean chord of the same
    // value. The angle is 0.025 rad, about 1.4 degrees.
    EXPECT_NEAR(ac_->alpha_, a_trim, 0.005);
    double const cl = 0.41 + model->c_lift_a_ * ac_->alpha_;
    double const cd = 0.08 + model->c_drag_i_ * cl * cl;
    // Horizontal speed over sink, the horizontal part found by Pythagoras from the airspeed. At
    // the trim angle cl / cd is about 0.55 / 0.087, or 6.4.
    double const glide = std::sqrt(ac_->tas_ * ac_->tas_ - sink * sink) / sink;
    EXPECT_NEAR(glide, cl / cd, 0.05 * cl / cd);
    EXPECT_LT(std::fabs(ac_->roll_), 1 * Amx::deg_to_rad);
    EXPECT_LT(std::fabs(ac_->omega_.y), 0.01);
}

}  // namespace
