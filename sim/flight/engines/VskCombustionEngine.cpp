/*
 * Simulates a piston engine that drives a propeller through a gear. readKey() collects the
 * settings, and completeSetUp() must follow it, since it derives fuel flow and displacement from
 * the final power and speed. Each timeStep() goes from fuel and charger to manifold pressure,
 * burnt fuel, power and crankshaft torque, then runs the propeller and integrates the crankshaft
 * speed omega_. That speed, the boost, the fuel reserve and the filters carry over from step to
 * step.
 */
#include "engines/VskCombustionEngine.h"

#include <cmath>
#include <cstdio>

#include "Amx.h"
#include "KbxCfgFile.h"
#include "KbxLogger.h"
#include "VskAircraft.h"
#include "VskAircraftControls.h"
#include "VskAtmosphere.h"
#include "VskDigest.h"

namespace {

constexpr double kelvin = 273.15;
constexpr double run_limit = 6.283185307179585;      // rad/s, 60 rpm
constexpr double stop_limit = 2.0943951023931953;    // rad/s, 20 rpm
constexpr double pitch_step = 0.04908738521234052;   // rad, pi / 64

}  // namespace

// The literals repeat the formulas of completeSetUp() for a default of 175239.5 W at 282.74 rad/s,
// which is 2700 rpm. The two places must be changed together.
VskCombustionEngine::VskCombustionEngine()
    : VskPropEngine({"Combustion engine", "prop_blades", true}),
      rated_fuel_flow_(7.62e-8 * 175239.5),
      fuel_coefficient_(rated_fuel_flow_ * 1.375 * 1.1 / 282.7433388230814),
      displacement_(2.0 * 175239.5 * 1.6387064e-5 / 745.7) {
    slipstream_filter_.tau_ = 0.2;
    torque_filter_.tau_ = 0.5;
    oil_filter_.tau_ = 600.0;
    oil_filter_.value_ = oil_temperature_;
}

VskCombustionEngine::~VskCombustionEngine() = default;

// The piston engine's own keys. Values the model divides by or scales with
// must be finite and positive; otherwise the default stays, with a warning.
void VskCombustionEngine::readKey(KbxCfgFile& cfg, char* line, MD5& md5) {
    double x = 0.0;
    bool b = false;
    if (cfg.getRealVal(line, "power", x)) {
        Vsk::digestReal(md5, x);
        positive(x, max_power_, "power");
    } else if (cfg.getRealVal(line, "rpm", x)) {
        Vsk::digestReal(md5, x);
        positive(x * Amx::twopi / 60.0, rated_omega_, "rpm");
        std::fprintf(stderr, "ENGINE: Read rpm %g omega ref \n", rated_omega_);
    } else if (cfg.getRealVal(line, "rpm_max", x)) {
        Vsk::digestReal(md5, x);
        double const w = max_omega_;
        positive(x * Amx::twopi / 60.0, max_omega_, "rpm_max");
        max_omega_given_ = max_omega_given_ || max_omega_ != w;
    } else if (cfg.getRealVal(line, "turbo", x)) {
        Vsk::digestReal(md5, x);
        finite(x, turbo_, "turbo");
    } else if (cfg.getRealVal(line, "max_manifold_pressure", x)) {
        Vsk::digestReal(md5, x);
        max_manifold_pressure_ = x;
    } else if (cfg.getBoolVal(line, "supercharge", b)) {
        Vsk::digestBool(md5, b);
        supercharge_ = b;
    } else if (cfg.getRealVal(line, "prop_gear_ratio", x)) {
        Vsk::digestReal(md5, x);
        positive(x, gear_ratio_, "prop_gear_ratio");
    } else if (cfg.getRealVal(line, "inertia", x)) {
        Vsk::digestReal(md5, x);
        positive(x, inertia_, "inertia");
    } else if (cfg.getBoolVal(line, "has_turbo", b)) {
        Vsk::digestBool(md5, b);
        has_turbo_ = b;
    } else if (cfg.getBoolVal(line, "has_constant_speed", b)) {
        Vsk::digestBool(md5, b);
        has_constant_speed_ = b;
    } else if (cfg.getBoolVal(line, "has_variable_pitch", b)) {
        Vsk::digestBool(md5, b);
        has_variable_pitch_ = b;
    } else if (cfg.getBoolVal(line, "debug", b)) {
        debug_ = b;
    }
}

void VskCombustionEngine::completeSetUp() {
    // Without a speed limit in the file the crankshaft may reach twice the
    // rated speed.
    if (!max_omega_given_) max_omega_ = rated_omega_;

    running_ = false;
    boost_pressure_ = 0.0;
    oil_temperature_ = 293.15;
    // The filter must restart from the same temperature, or the first step would drift from its
    // old value.
    oil_filter_.value_ = oil_temperature_;
    rated_fuel_flow_ = 7.62e-8 * max_power_;
    fuel_coefficient_ = rated_fuel_flow_ * 1.375 * 1.1 / rated_omega_;
    displacement_ = 2.0 * max_power_ * 1.6387064e-5 / 745.7;
    Kbx::log.logPrintf(Kbx::LOG_DEBUG, "Combustion engine: displacement %g", displacement_);
}

void VskCombustionEngine::timeStep(double dt, VskAircraft const& aircraft, VskAtmosphere const& atmosphere) {
    calcLocalState(aircraft, atmosphere);
    force_.set(0.0, 0.0, 0.0);
    moment_.set(0.0, 0.0, 0.0);
    engine_torque_ = prop_thrust_ = drag_ = 0.0;

    double const rho = atmosphere.getDensity(aircraft.alt_);
    double const t_amb = atmosphere.getTemperature(aircraft.alt_);
    double const p_amb = atmosphere.getPressure(aircraft.alt_);

    static VskAircraftControls const no_controls;
    VskAircraftControls const& c = aircraft.controls_ ? *aircraft.controls_ : no_controls;
    double const throttle = c.throttle_;
    double const p_r = max_power_, w_r = rated_omega_;
    // A reference, so every change to w below changes the engine's stored speed at once.
    double& w = omega_;

    // Fuel between the tanks and the engine: refilled while the tanks hold
    // more, used up at the last step's flow otherwise.
    double const tank_fuel = aircraft.fuelMass();
    if (tank_fuel > fuel_reserve_) {
        fuel_reserve_ = reserve_fill;
    } else {
        fuel_reserve_ -= fuel_flow_ * dt;
        if (fuel_reserve_ < 0.0) fuel_reserve_ = 0.0;
    }

    // Ignition alone does not start the engine: the crankshaft must already turn faster than 60
    // rpm, which is the starter's job.
    bool const can_run = c.magnetos_ > 0 && c.ignition_ && c.main_switch_ && fuel_reserve_ > 0.0 && w > run_limit;
    running_ = can_run;

    // Charger.
    double const t = c.turbo_lever_ * (turbo_ - 1.0);
    double const r = std::fmax(0.0, w / w_r);
    // The charger's curve is 0 at standstill and about 1 at rated speed (1.7952 * 0.5562 =
    // 0.9985). With turbo_ 1.5 and the lever at 1, the target there is about 1.5.
    double const k = 1.795206541 * std::pow(0.55620178, r) * std::pow(r, 1.246708471);
    boost_target_ = k * t + 1.0;
    if (supercharge_) {
        boost_ = boost_target_;
    } else if (running_) {
        boost_target_ = 1.0 + (boost_target_ - 1.0) * 0.25;
    }

    // Manifold and charge density.
    manifold_pressure_ = p_amb * boost_;
    if (running_) {
        // A closed throttle still passes a little pressure: with turbo_ 1, idle is 0.092, so 9.2
        // percent remains, rising linearly to all of it at full throttle.
        double const idle = 0.1 - 0.008 * turbo_;
        manifold_pressure_ *= idle + (1.0 - idle) * throttle;
    }
    boost_pressure_ = manifold_pressure_ - p_amb;
    double const rho_m = p_amb > 0.0 ? rho * manifold_pressure_ / p_amb : 0.0;

    // Fuel metered, and what the air lets burn.
    fuel_flow_ = throttle * c.mixture_ * std::fmin(w, w_r) * fuel_coefficient_;
    double const f = fuel_flow_;
    double const f_air = rho_m / reference_density_ * rated_fuel_flow_ * r;
    double g = 0.0;
    if (f_air > 0.0) {
        // Lean mixtures burn all the fuel, rich ones only what the air allows, with a linear blend
        // between. At lambda 0.8 the blend gives 0.8 + 0.2 * 0.175 * 4 / 3 = 0.847 of f_air. Full
        // throttle and mixture at rated speed and reference density give lambda 1.375 * 1.1 =
        // 1.51, hence exactly the rated flow.
        double const lambda = f / f_air;
        if (lambda < 0.625)
            g = f;
        else if (lambda > 1.375)
            g = f_air;
        else
            g = f + (f_air - f) * (lambda - 0.625) * 4.0 / 3.0;
    }
    if (!running_) g = 0.0;
    if (c.magnetos_ <= 2) g *= 0.9;
    power_ = g * p_r / rated_fuel_flow_;

    // Crankshaft torque.
    double tau = (w == 0.0 || c.decompression_) ? 0.0 : power_ / w;
    if (c.starter_ && !running_) tau += 0.15 * p_r / w_r;
    // Internal drag is 8 percent of rated torque up to half the rated speed, then fades to nothing
    // at rated speed; at three quarters it is 4 percent. The starter's 15 percent therefore leaves
    // 7 percent to spin up the engine.
    if (w > 0.0 && w < w_r) tau += std::fmin(1.0, 2.0 - 2.0 * w / w_r) * (-0.08 * p_r / w_r);
    double const brake = c.prop_brake_;
    if (brake > 0.0) tau += -2.5 * brake * w;
    // Coming after the starter and brake terms, this overrides them and holds the crankshaft
    // still.
    if (c.prop_stop_ && w < stop_limit) {
        tau = 0.0;
        w = 0.0;
    }

    // Gauges and charger lag.
    double const den = (0.5 * rho_m * displacement_ * w + fuel_flow_) * 1300.0;
    double const d_t = den > 0.0 ? 1.0 / (std::pow(compression_ratio_, 0.4) - 1.0) * 1.1 * power_ / den : 0.0;
    gas_temperature_ = std::fmax(t_amb, d_t);
    double const oil_target = running_ ? 363.0 + 30.0 * power_ / p_r : t_amb + kelvin;
    oil_temperature_ = oil_filter_.eval(oil_target, dt);
    double const kb = 2.3 / boost_lag_ * dt;
    // An implicit step, so the boost approaches its target without overshooting at any dt; kb = 1
    // goes halfway. A supercharged engine already sits on its target and is left unchanged.
    boost_ = (kb * boost_target_ + boost_) / (kb + 1.0);
    if (prop_angle_ > Amx::twopi) prop_angle_ -= Amx::twopi;

    double const tau_f = torque_filter_.eval(tau, dt);
    prop_omega_ = w / gear_ratio_;

    double const v = v_local_.x;
    propeller_.timeStep(dt, v, prop_omega_, rho, c.prop_pitch_lever_ != 0.0 ? pitch_step : 0.0);
    double const q = propeller_.torque_;
    double const thrust = propeller_.thrust_;
    prop_torque_ = q;
    // The gear divides the propeller's torque on its way to the crankshaft: at ratio 2, 1000 Nm at
    // the propeller loads the engine with 500.
    engine_torque_ = tau_f - q / gear_ratio_;

    // Long frames advance the rotation by at most half a second, which limits the jump in speed;
    // the filters and the propeller still get the full dt.
    double const d = std::fmin(0.5, dt);
    w += d * engine_torque_ / inertia_;
    if (w < 0.0) w = 0.0;
    if (w > 2.0 * max_omega_) w = 2.0 * max_omega_;
    prop_angle_ += d * prop_omega_;
    if (prop_angle_ > Amx::twopi) prop_angle_ -= Amx::twopi;

    prop_thrust_ = thrust;
    updateSlipstream(thrust, rho, disc_area_, dt);
    prop_efficiency_ = propeller_.efficiency_;

    drag_ = cd_ * ref_area_ * 0.5 * rho * speed2_;
    force_.set(thrust - drag_, 0.0, 0.0);
    AmxPoint3d const cg = aircraft.cg();
    // The offset of the engine from the centre of gravity turns thrust into a moment, and the
    // propeller's torque is added about the x axis.
    moment_ = (point_ - cg).cross(force_) + AmxVector3d(q, 0.0, 0.0);
}
