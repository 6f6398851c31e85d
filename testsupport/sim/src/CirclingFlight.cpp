/*
 * Flies an aircraft at a held bank and equivalent airspeed and measures the circle it draws over
 * the ground. In each step flyCircles runs the optional callback, then the control law, then the
 * aircraft's time step, so the controls are set before the step that is flown with them. The
 * control law carries its integrators, bank target and last speed from call to call, so one hold
 * object goes with one continuous flight. Turn centres estimated along the way are averaged, and
 * the radius is measured from that average after the loop.
 */
#include "CirclingFlight.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Amx.h"
#include "VskAircraft.h"
#include "VskAircraftControls.h"
#include "VskAtmosphere.h"
#include "VskConstants.h"
#include "VskFlightContext.h"
#include "SteadyFlight.h"

namespace vttest {

namespace {

double clamp1(double v) { return std::clamp(v, -1.0, 1.0); }

// True airspeed times the root of the density ratio: 30 m/s at 0.81 of sea level density gives 27
// m/s.
double easOf(VskAircraft const& ac, VskAtmosphere const& air) {
    return ac.tas_ * std::sqrt(air.getDensity(ac.alt_) / sea_level_density);
}

// Turn rate over the ground (rad/s, positive to the right) from the
// horizontal velocity and acceleration.
double groundTurnRate(VskAircraft const& ac) {
    double const vn = ac.v_ned_.x, ve = ac.v_ned_.y;
    double const v2 = vn * vn + ve * ve;
    // Near standstill the division would blow up. The negated test also catches NaN, and
    // turnCentre takes the 0 as no turn.
    if (!(v2 > 1.0)) return 0.0;
    // Cross product of velocity and acceleration over speed squared: 30 m/s north with 3 m/s2 east
    // gives 90 / 900 = 0.1 rad/s.
    return (vn * ac.accel_ned_.y - ve * ac.accel_ned_.x) / v2;
}

}  // namespace

void BankSpeedHold::apply(VskAircraft& ac, VskFlightContext const& context, double dt) {
    if (!ac.controls_) return;
    VskAircraftControls& c = *ac.controls_;
    // The first call takes over the present control positions and roll, so the hold starts without
    // a jump, and the first speed rate is zero.
    if (!started_) {
        started_ = true;
        aileron_base_ = c.ailerons_;
        elevator_base_ = c.elevator_;
        rudder_base_ = c.rudder_;
        target_bank_ = ac.roll_;
        last_eas_ = easOf(ac, context.atmosphere());
    }
    double const step = roll_in_rate * dt;
    // The target moves by at most one step and lands exactly on the wanted bank. std::clamp needs
    // a step that is not negative, so dt must not be negative either.
    target_bank_ += std::clamp(bank_ - target_bank_, -step, step);
    double const bank_error = target_bank_ - ac.roll_;
    // Clamping the stored integral, and not just the output, keeps it from winding up while the
    // control is at its stop.
    aileron_base_ = clamp1(aileron_base_ + bank_integral * bank_error * dt);
    c.ailerons_ = clamp1(aileron_base_ + bank_gain * bank_error - roll_damping * ac.omega_.x);

    double const eas = easOf(ac, context.atmosphere());
    // Speed is held with the elevator alone; the hold sets no throttle.
    double const speed_error = eas - eas_;
    double const speed_rate = dt > 0.0 ? (eas - last_eas_) / dt : 0.0;
    last_eas_ = eas;
    elevator_base_ = clamp1(elevator_base_ + speed_integral * speed_error * dt);
    // The pitch rate of a level turn at this bank is no disturbance.
    double const cos_bank = std::cos(ac.roll_);
    // This is g * sin^2 / (V * cos), the body pitch rate of a level turn: about 0.23 rad/s at 45
    // degrees and 30 m/s. The guards avoid dividing by a vanishing speed or cosine.
    double const turn_pitch_rate =
        ac.tas_ > 1.0 && cos_bank > 0.1 ? Vsk::gravity_accel * (1.0 - cos_bank * cos_bank) / (ac.tas_ * cos_bank) : 0.0;
    c.elevator_ = clamp1(elevator_base_ + speed_gain * speed_error + speed_rate_gain * speed_rate -
                         pitch_damping * (ac.omega_.y - turn_pitch_rate));

    rudder_base_ = clamp1(rudder_base_ + slip_integral * ac.beta_ * dt);
    c.rudder_ = clamp1(rudder_base_ + slip_gain * ac.beta_);
    c.pedals_ = c.rudder_;
}

CircleRecord flyCircles(VskAircraft& ac, VskFlightContext const& context, BankSpeedHold& hold, double seconds,
                        std::function<void(double)> const& each_step) {
    CircleRecord rec;
    VskAtmosphere const& air = context.atmosphere();
    double const dt = 1.0 / Vsk::eom_cycle;
    int const steps = static_cast<int>(std::lround(seconds * Vsk::eom_cycle));
    // Returns the default record before the callback or the aircraft is touched; the means below
    // divide by steps.
    if (steps <= 0) return rec;
    double const alt0 = ac.alt_;
    double eas = 0.0, tas = 0.0, alt = 0.0, bank = 0.0, updraft = 0.0;
    double clat = 0.0, clon = 0.0, radius = 0.0;
    int centres = 0;
    std::vector<double> track_lat, track_lon;
    track_lat.reserve(steps);
    track_lon.reserve(steps);
    for (int i = 0; i < steps; ++i) {
        if (each_step) each_step(dt);
        hold.apply(ac, context, dt);
        ac.timeStep(dt, context);
        double const e = easOf(ac, air);
        eas += e;
        tas += ac.tas_;
        alt += ac.alt_;
        bank += ac.roll_;
        updraft += ac.updraft_;
        // The worst errors count from the first step, so a flight that begins off the held bank or
        // speed shows its entry here.
        rec.max_bank_error = std::max(rec.max_bank_error, std::fabs(ac.roll_ - hold.bank()));
        rec.max_eas_error = std::max(rec.max_eas_error, std::fabs(e - hold.eas()));
        double lat = 0.0, lon = 0.0;
        // Steps that hardly turn yield no centre, so centres are counted apart from steps.
        if (turnCentre(ac, lat, lon)) {
            clat += lat;
            clon += lon;
            ++centres;
        }
        track_lat.push_back(ac.lat_);
        track_lon.push_back(ac.lon_);
    }
    rec.seconds = steps * dt;
    rec.mean_eas = eas / steps;
    rec.mean_tas = tas / steps;
    rec.mean_alt = alt / steps;
    rec.mean_bank = bank / steps;
    rec.mean_updraft = updraft / steps;
    rec.climb = (ac.alt_ - alt0) / rec.seconds;
    // Without a centre the means stay valid, while centre and radius keep their defaults.
    if (centres == 0) return rec;
    rec.centre_lat = clat / centres;
    rec.centre_lon = clon / centres;
    // Distances from the centre on the local tangent plane.
    double const k = Amx::deg_to_rad * Vsk::earth_radius;
    double const cos_lat = std::cos(rec.centre_lat * Amx::deg_to_rad);
    std::vector<double> dist(track_lat.size());
    for (std::size_t i = 0; i < track_lat.size(); ++i) {
        double const dn = (track_lat[i] - rec.centre_lat) * k;
        double const de = (track_lon[i] - rec.centre_lon) * k * cos_lat;
        dist[i] = std::sqrt(dn * dn + de * de);
        radius += dist[i];
    }
    // The mean radius must be known before the largest deviation from it, hence the stored
    // distances and the second pass.
    rec.radius = radius / static_cast<double>(dist.size());
    for (double d : dist)
        rec.max_radius_error = std::max(rec.max_radius_error, std::fabs(d - rec.radius));
    return rec;
}

bool turnCentre(VskAircraft const& ac, double& lat, double& lon) {
    double const w = groundTurnRate(ac);
    // Slower turns put the centre too far away to be useful; lat and lon are then left untouched.
    if (!(std::fabs(w) > 1e-3)) return false;
    // The centre lies across the track on the side the aircraft turns to.
    double const dn = -ac.v_ned_.y / w;
    double const de = ac.v_ned_.x / w;
    double const k = Amx::deg_to_rad * Vsk::earth_radius;
    lat = ac.lat_ + dn / k;
    lon = ac.lon_ + de / (k * std::cos(ac.lat_ * Amx::deg_to_rad));
    return true;
}

}  // namespace vttest
