#include "SteadyFlight.h"

#include <cmath>
#include <utility>

#include "Amx.h"
#include "AmxVector.h"
#include "TzxGeo.h"
#include "VskAircraft.h"
#include "VskAircraftConfig.h"
#include "VskAircraftControls.h"
#include "VskAtmosphere.h"
#include "VskConstants.h"
#include "aero/VskAeroModel.h"
#include "engines/VskEngineModel.h"
#include "mass/VskAircraftMass.h"

namespace vttest {

namespace {

// Places the aircraft in straight flight with angle of attack a, path angle
// g and trim d, and returns the force along and across the path and the
// pitching moment that do not balance.
// A stateful engine (propeller speed, filters) is stepped for this long at
// each evaluation, so that it is settled at the trimmed airspeed.
constexpr int engine_settle_steps = 25;
// Steps the engine runs on its own when started: 30 s.
constexpr int engine_start_steps = 1500;

struct Imbalance {
    double r[4];  // along, across, pitch, roll
};

// The engine's force and moment as last settled; the derivative
// evaluations reuse them, so the engine's own state adds no noise.
struct EngineLoad {
    bool settle = true;
    AmxVector3d force, moment;
};

Imbalance imbalance(VskAircraft& ac, VskAtmosphere const& air, double tas, double eas, double alt, double lat,
                    double lon, double const x[4], EngineLoad& engine) {
    double const a = x[0], g = x[1];
    ac.setPosition(lat, lon, alt);
    ac.updateEarthToLocal(lat, lon);
    ac.setRotations(0.0, a + g, 0.0);
    ac.setVelocity(tas);
    AmxVector3d const v_body(tas * std::cos(a), 0.0, tas * std::sin(a));
    ac.setVelocity(v_body);
    ac.setV(v_body);
    ac.v_abs2_ = tas * tas;
    ac.setVWind(v_body);
    ac.setVEAS(eas);
    ac.alpha_ = a;
    ac.beta_ = 0.0;
    ac.controls_->elevator_trim_ = x[2];
    ac.controls_->ailerons_ = x[3];

    ac.aero_model_->timeStep(0.02, ac, air);
    AmxVector3d force = ac.aero_model_->force_;
    AmxVector3d moment = ac.aero_model_->moment_;
    if (ac.engine_) {
        if (engine.settle) {
            for (int i = 0; i < engine_settle_steps; ++i)
                ac.engine_->timeStep(0.02, ac, air);
            engine.force = ac.engine_->force_;
            engine.moment = ac.engine_->moment_;
        }
        force += engine.force;
        moment += engine.moment;
    }
    // Weight in body axes: the local down vector turned into the body.
    AmxVector3d const weight = ac.local_to_body_ * AmxVector3d(0.0, 0.0, ac.mass_model_->total_mass_ * Vsk::gravity_accel);
    force += weight;
    // Along and across the flight path (the path lies at -a from body x).
    double const along = force.x * std::cos(a) + force.z * std::sin(a);
    double const across = -force.x * std::sin(a) + force.z * std::cos(a);
    return Imbalance{{along, across, moment.y, moment.x}};
}

}  // namespace

bool trimStraightFlight(VskAircraft& ac, VskFlightContext const& context, double eas, double alt, double lat,
                        double lon, TrimPoint& trim) {
    if (!ac.mass_model_ || !ac.controls_ || !ac.aero_model_ || !(eas > 0.0)) return false;
    VskAtmosphere const& air = context.atmosphere();
    // The mass model's totals, centre of gravity and inertia.
    ac.mass_model_->timeStep(0.0, ac, air);
    ac.config_->updateSTFparameters(ac);

    double const sigma = air.getDensity(alt) / sea_level_density;
    double const tas = eas / std::sqrt(sigma);
    double x[4] = {0.05, -0.03, 0.0, 0.0};  // alpha, gamma, elevator trim, ailerons
    double const step[4] = {1e-5, 1e-5, 1e-5, 1e-5};
    double const scale = ac.mass_model_->total_mass_ * Vsk::gravity_accel;
    auto small = [&](Imbalance const& r) {
        for (double v : r.r)
            if (!(std::fabs(v) < 1e-6 * scale)) return false;
        return true;
    };
    EngineLoad engine;
    Imbalance r = imbalance(ac, air, tas, eas, alt, lat, lon, x, engine);
    for (int iter = 0; iter < 60 && !small(r); ++iter) {
        engine.settle = false;
        // Newton step on the finite-difference Jacobian, by Gaussian
        // elimination with partial pivoting.
        double m[4][5];
        for (int k = 0; k < 4; ++k) {
            double y[4] = {x[0], x[1], x[2], x[3]};
            y[k] += step[k];
            Imbalance const rk = imbalance(ac, air, tas, eas, alt, lat, lon, y, engine);
            for (int i = 0; i < 4; ++i)
                m[i][k] = (rk.r[i] - r.r[i]) / step[k];
        }
        for (int i = 0; i < 4; ++i)
            m[i][4] = -r.r[i];
        for (int c = 0; c < 4; ++c) {
            int p = c;
            for (int i = c + 1; i < 4; ++i)
                if (std::fabs(m[i][c]) > std::fabs(m[p][c])) p = i;
            if (!(std::fabs(m[p][c]) > 0.0)) return false;
            for (int k = 0; k < 5; ++k)
                std::swap(m[c][k], m[p][k]);
            for (int i = c + 1; i < 4; ++i) {
                double const f = m[i][c] / m[c][c];
                for (int k = c; k < 5; ++k)
                    m[i][k] -= f * m[c][k];
            }
        }
        double dx[4];
        for (int i = 3; i >= 0; --i) {
            double v = m[i][4];
            for (int k = i + 1; k < 4; ++k)
                v -= m[i][k] * dx[k];
            dx[i] = v / m[i][i];
        }
        // Damped steps keep the search inside the models' linear range.
        double const limit[4] = {0.05, 0.05, 0.2, 0.2};
        for (int k = 0; k < 4; ++k)
            x[k] += std::fmax(-limit[k], std::fmin(limit[k], dx[k]));
        engine.settle = true;
        r = imbalance(ac, air, tas, eas, alt, lat, lon, x, engine);
    }
    trim.eas = eas;
    trim.alt = alt;
    trim.alpha = x[0];
    trim.gamma = x[1];
    trim.elevator_trim = x[2];
    trim.ailerons = x[3];
    trim.residual = 0.0;
    for (double v : r.r)
        trim.residual = std::fmax(trim.residual, std::fabs(v));
    if (!std::isfinite(trim.residual)) return false;
    if (!(trim.residual < 1e-3 * scale)) return false;

    // Start from rest in the accelerations: the balance holds.
    ac.setAccel(AmxVector3d(0.0, 0.0, 0.0));
    ac.accel_ned_.set(0.0, 0.0, 0.0);
    ac.accel_ned_prev_.set(0.0, 0.0, 0.0);
    ac.omega_.set(0.0, 0.0, 0.0);
    return true;
}

FlightRecord flyHandsOff(VskAircraft& ac, VskFlightContext const& context, double seconds) {
    FlightRecord rec;
    VskAtmosphere const& air = context.atmosphere();
    double const dt = 1.0 / Vsk::eom_cycle;
    int const steps = static_cast<int>(std::lround(seconds * Vsk::eom_cycle));
    double const alt0 = ac.alt_;
    double const lat0 = ac.lat_, lon0 = ac.lon_;
    double const alpha0 = ac.alpha_;
    double eas_sum = 0.0, tas_sum = 0.0, alt_sum = 0.0;
    // The roll is neutral in most models: a wing leveller on the ailerons
    // keeps a small torque imbalance from turning the flight into a spiral.
    double const ailerons = ac.controls_ ? ac.controls_->ailerons_ : 0.0;
    for (int i = 0; i < steps; ++i) {
        if (ac.controls_)
            ac.controls_->ailerons_ =
                std::fmax(-1.0, std::fmin(1.0, ailerons - 2.0 * ac.roll_ - 0.5 * ac.omega_.x));
        ac.timeStep(dt, context);
        double const sigma = air.getDensity(ac.alt_) / sea_level_density;
        eas_sum += ac.tas_ * std::sqrt(sigma);
        tas_sum += ac.tas_;
        alt_sum += ac.alt_;
        rec.max_alpha_change = std::fmax(rec.max_alpha_change, std::fabs(ac.alpha_ - alpha0));
    }
    if (steps <= 0) return rec;
    rec.seconds = steps * dt;
    rec.mean_eas = eas_sum / steps;
    rec.mean_tas = tas_sum / steps;
    rec.mean_alt = alt_sum / steps;
    double const lost = alt0 - ac.alt_;
    rec.sink = lost / rec.seconds;
    rec.sink_sea_level = rec.sink * std::sqrt(air.getDensity(rec.mean_alt) / sea_level_density);
    // Distance over ground along the great circle on the sphere.
    double const r = Vsk::earth_radius;
    double const dlat = (ac.lat_ - lat0) * Amx::deg_to_rad;
    double const dlon = (ac.lon_ - lon0) * Amx::deg_to_rad * std::cos(lat0 * Amx::deg_to_rad);
    double const dist = r * std::sqrt(dlat * dlat + dlon * dlon);
    rec.glide_ratio = lost > 0.0 ? dist / lost : 0.0;
    return rec;
}

}  // namespace vttest

namespace vttest {

void startEngine(VskAircraft& ac, VskFlightContext const& context) {
    if (!ac.engine_ || !ac.controls_) return;
    VskAircraftControls& c = *ac.controls_;
    c.main_switch_ = true;
    c.ignition_ = true;
    c.magnetos_ = 3;
    c.engine_extend_ = true;
    // Turning as the starter leaves it.
    if (ac.engine_->omega_ < 100.0) ac.engine_->omega_ = 100.0;
    // Doors, pylon and the motor's torque ramp take their time.
    for (int i = 0; i < engine_start_steps; ++i)
        ac.engine_->timeStep(0.02, ac, context.atmosphere());
}

}  // namespace vttest
