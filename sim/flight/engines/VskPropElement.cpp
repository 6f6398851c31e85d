#include "engines/VskPropElement.h"

#include <cmath>
#include <cstdio>

#include "Amx.h"

VskPropElement::VskPropElement()
    : axial_induction_(-9999999.0),
      swirl_induction_(0.0),
      width_(1.0),
      radius_(0.75),
      tip_radius_(1.0),
      hub_radius_(0.25),
      chord_(0.1),
      pitch_angle_(20.0 * Amx::deg_to_rad),
      thrust_per_length_(0.0),
      torque_per_length_(0.0),
      cd0_(0.006),
      blades_(2),
      thrust_(0.0),
      torque_(0.0) {
    reset();
}

void VskPropElement::reset() {
    axial_induction_ = -9999999.0;
    swirl_induction_ = 0.0;
    thrust_per_length_ = torque_per_length_ = 0.0;
    thrust_ = torque_ = 0.0;
    std::fputs("Prop reset \n", stderr);
}

void VskPropElement::timeStep(double, double v, double omega, double rho, double dtheta) {
    double& a = axial_induction_;
    double& a2 = swirl_induction_;
    double const r = radius_;
    // The momentum balance is taken at 5 m/s at least.
    double const u = std::fabs(v) >= 5.0 ? v : 5.0;

    passes_ = 0;
    bool moved = true;
    while (moved && passes_ < max_passes) {
        ++passes_;
        double const a_start = a, a2_start = a2;

        // The induced axial velocity scales with the momentum speed U: the
        // same as V (1 + a) from 5 m/s up, and still real at a standstill,
        // where V (1 + a) would leave the disk without inflow and let the
        // blades make thrust no momentum balance allows.
        double const va = v + u * a;
        double const vt = omega * r * (1.0 - a2);
        double const phi = std::atan2(va, vt);

        double const cl_lin = 6.2 * (pitch_angle_ - phi + dtheta);
        double const cd = 0.01 * cl_lin * cl_lin - 0.003 * cl_lin + cd0_;
        double cl;
        if (cl_lin > 1.3)
            cl = std::fmax(0.1, 1.0 - (cl_lin - 1.3));
        else if (cl_lin > 1.0)
            cl = 1.0;
        else
            cl = std::fmax(-0.2, cl_lin);

        double const k = blades_ * 0.5 * rho * (vt * vt + va * va) * chord_;
        double const sp = std::sin(phi), cp = std::cos(phi);
        thrust_per_length_ = (cp * cl - sp * cd) * k;
        torque_per_length_ = k * r * (sp * cl + cd * cp);

        // Targets of the momentum balance. With a at or below -1 the air
        // would flow backwards through the disk, where the balance has no
        // meaning: the target is then no induction, which leads the factor
        // out of there (a reset starts it at -5). A target that cannot be
        // formed (no air) leaves its factor where it is.
        double b = 0.0;
        if (1.0 + a > 0.0) {
            double const den = 4.0 * Amx::pi * r * rho * u * u * (1.0 + a);
            b = den != 0.0 ? thrust_per_length_ / den : a;
        }
        double at = 0.02;
        if (std::fabs(omega) > Amx::deg_to_rad) {
            double const den = 4.0 * Amx::pi * r * r * rho * u * (1.0 + a) * omega;
            at = den != 0.0 ? torque_per_length_ / den : a2;
        }
        if (!std::isfinite(b)) b = a;
        if (!std::isfinite(at)) at = a2;

        a2 = 0.5 * (at + a2);
        a = 0.5 * (b + a);
        a = std::fmax(-5.0, std::fmin(5.0, a));
        a2 = std::fmax(-1.0, std::fmin(1.0, a2));

        moved = std::fabs(a - a_start) > pass_tolerance || std::fabs(a2 - a2_start) > pass_tolerance;
    }
    thrust_ = thrust_per_length_ * width_;
    torque_ = torque_per_length_ * width_;
}
