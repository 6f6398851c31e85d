/*
 * Splits the blade into equal radial strips, steps each strip on its own and adds up their forces.
 * initialize has to run first, because timeStep works on the elements it created. The totals are
 * refreshed on each step, while the coefficients and the efficiency derived from them change only
 * when they can be computed.
 */
#include "engines/VskPropeller.h"

#include <cmath>
#include <cstdio>

#include "Amx.h"

VskPropeller::~VskPropeller() { elements_.clear(); }

void VskPropeller::initialize(int count, double pitch, double diameter, double chord, double cd0, int blades) {
    std::fputs("Propeller: Initializing \n", stderr);
    diameter_ = diameter;
    blades_ = blades;
    // The inner quarter of the radius carries no elements. With a diameter of 2 and 5 elements,
    // the strips run from 0.25 to 1, each 0.15 wide, with centres at 0.325, 0.475 and so on to
    // 0.925.
    double const r_tip = diameter / 2.0;
    double const r_hub = r_tip / 4.0;
    if (count > 0) {
        double const dr = (r_tip - r_hub) / count;
        elements_.reserve(elements_.size() + static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            VskPropElement e;
            double const r = r_hub + dr * (i + 0.5);
            // The angle falls towards the tip: a pitch of 2 gives about 44.4 degrees at r = 0.325
            // and 19.0 degrees at r = 0.925.
            double const theta = std::atan(pitch / (Amx::twopi * r));
            std::fprintf(stderr, "Blade %d Pitch = %g local = %g\n", i + 1, pitch * Amx::rad_to_deg,
                         theta * Amx::rad_to_deg);
            e.radius_ = r;
            e.width_ = dr;
            e.tip_radius_ = r_tip;
            e.hub_radius_ = r_hub;
            e.pitch_angle_ = theta;
            e.chord_ = chord;
            e.cd0_ = cd0;
            e.blades_ = blades;
            elements_.push_back(e);
        }
    }
    std::fputs("Propeller: Done \n", stderr);
}

void VskPropeller::timeStep(double dt, double v, double omega, double rho, double dtheta) {
    double t = 0.0, q = 0.0;
    for (VskPropElement& e : elements_) {
        e.timeStep(dt, v, omega, rho, dtheta);
        t += e.thrust_;
        q += e.torque_;
    }
    thrust_ = t;
    torque_ = q;

    // Without rotation, air or size the coefficients keep their last values.
    double const n = omega / Amx::twopi;
    double const d = diameter_;
    // Written as negated comparisons so that a NaN density or diameter also stops here, before the
    // divisions.
    if (n == 0.0 || !(rho > 0.0) || !(d > 0.0)) return;
    thrust_coefficient_ = t / (rho * n * n * d * d * d * d);
    torque_coefficient_ = q / (rho * n * n * d * d * d * d * d);
    advance_ratio_ = v / (n * d);
    // This reduces to thrust * v / (torque * omega): 1000 N at 50 m/s against 500 N m at 250 rad/s
    // gives 0.4. Zero torque yields infinity or NaN, and both fail the range test that follows.
    double eta = thrust_coefficient_ / torque_coefficient_ * advance_ratio_ / Amx::twopi;
    // Windmilling (or no torque at all) is reported as 1.
    if (!(eta >= 0.0 && eta <= 1.0)) eta = 1.0;
    efficiency_ = eta;
}

void VskPropeller::reset() {
    std::fputs("Resetting propeller... \n", stderr);
    for (VskPropElement& e : elements_)
        e.reset();
}
