/*
 * Advances a battery-driven propeller on a folding pylon by one time step and turns the result
 * into a force and a moment. Each step takes the local airflow first, then asks the pylon sequence
 * for a phase, which decides whether the motor drives the shaft, the propeller is braked and
 * parked, or only the pylon moves. Shaft speed and blade angle are shared with the pylon code,
 * which changes them while parking. Drag, force and moment are formed after the phase work, and
 * the pylon positions are published last.
 */
#include "engines/VskElectricEngine.h"

#include <cmath>

#include "Amx.h"
#include "KbxCfgFile.h"
#include "VskAircraft.h"
#include "VskAtmosphere.h"
#include "VskDigest.h"

namespace {

constexpr double taper = 5.235987755982989;  // rad/s, 50 rpm below the limit

}  // namespace

VskElectricEngine::VskElectricEngine()
    : VskPropEngine({"Electric engine", "num_blades", false}),
      pylon_extension_(pylon_.extension_),
      pylon_door_a_(pylon_.door_a_),
      pylon_door_b_(pylon_.door_b_),
      pot_extend_(pylon_.pot_extend_) {
    rated_power_ = 42000.0;
    // Replaces the time constant of 1.0 that the VskEngineModel constructor has already set.
    slipstream_filter_.tau_ = 0.2;
    torque_filter_.tau_ = 1.0;
}

VskElectricEngine::~VskElectricEngine() = default;

// The drive's own keys. Values the model divides by or scales with are
// checked; a bad one keeps the default, with a warning.
void VskElectricEngine::readKey(KbxCfgFile& cfg, char* line, MD5& md5) {
    // The first matching key ends the chain. Each value goes into the digest before it is checked,
    // so even a rejected one changes the digest.
    double x = 0.0;
    if (cfg.getRealVal(line, "power", x)) {
        Vsk::digestReal(md5, x);
        positive(x, rated_power_, "power");
    } else if (cfg.getRealVal(line, "torque", x)) {
        Vsk::digestReal(md5, x);
        nonNegative(x, max_torque_, "torque");
    } else if (cfg.getRealVal(line, "capacity", x)) {
        Vsk::digestReal(md5, x);
        positive(x, capacity_, "capacity");
    } else if (cfg.getRealVal(line, "engine_friction", x)) {
        Vsk::digestReal(md5, x);
        nonNegative(x, friction_, "engine_friction");
    } else if (cfg.getRealVal(line, "engine_inertia", x)) {
        Vsk::digestReal(md5, x);
        positive(x, inertia_, "engine_inertia");
    } else if (cfg.getRealVal(line, "engine_efficiency", x)) {
        Vsk::digestReal(md5, x);
        positive(x, motor_efficiency_, "engine_efficiency");
    } else if (cfg.getRealVal(line, "engine_rpm_max", x)) {
        Vsk::digestReal(md5, x);
        // The file gives rpm, the model uses rad/s: 1700 rpm becomes 178.02, the default.
        positive(x * Amx::twopi / 60.0, max_omega_, "engine_rpm_max");
    } else if (cfg.getRealVal(line, "pot_extend", x)) {
        Vsk::digestReal(md5, x);
        if (std::isfinite(x)) pot_extend_ = x;
    } else if (cfg.getRealVal(line, "pot_idle", x)) {
        Vsk::digestReal(md5, x);
        // The demand divides by 1 - pot_idle.
        inRange(std::isfinite(x) && x < 1.0, x, pot_idle_, "pot_idle");
    }
}

// Has to follow the reading of the keys: with a capacity of 6000 Wh and the default 12000 Wh still
// in energy_, the charge would come out near 2 instead of 1.
void VskElectricEngine::completeSetUp() { energy_ = capacity_; }

void VskElectricEngine::timeStep(double dt, VskAircraft const& aircraft, VskAtmosphere const& atmosphere) {
    calcLocalState(aircraft, atmosphere);
    force_.set(0.0, 0.0, 0.0);
    moment_.set(0.0, 0.0, 0.0);
    prop_thrust_ = drag_ = 0.0;
    double const rho = atmosphere.getDensity(aircraft.alt_);
    double const throttle = aircraft.throttle();
    double const v = v_local_.x;
    double& w = prop_omega_;
    // Caps the shaft integration at half a second per step; the pylon, the filters and the battery
    // still use the full dt.
    double const d = std::fmin(0.5, dt);

    switch (pylon_.step(dt, throttle, *this)) {
    case VskEnginePylon::Phase::SpinDown: {
        // Taken before the braking, so a step that brakes through zero still counts as forward and
        // park() begins its backward turn only on the next one.
        bool const forward = w > 0.0;
        if (forward) {
            // Braked by a fixed 30 N m, the propeller and the friction.
            propeller_.timeStep(dt, v, w, rho, 0.0);
            motor_torque_ = -30.0 - propeller_.torque_ - w * friction_;
            w += d * motor_torque_ / inertia_;
            if (w > 2.0 * max_omega_) w = 2.0 * max_omega_;
            prop_angle_ += d * w;
            if (prop_angle_ > Amx::twopi) prop_angle_ -= Amx::twopi;
            prop_thrust_ = propeller_.thrust_;
        }
        // motor_torque_ held the braking sum above; from here it reads zero like the other motor
        // outputs. Clearing torque_command_ makes a restart ramp up from nothing.
        power_ = motor_torque_ = torque_command_ = prop_efficiency_ = 0.0;
        if (pylon_.park(dt, forward, *this)) {
            propeller_.reset();
            torque_filter_.value_ = 0.0;
        }
        break;
    }
    case VskEnginePylon::Phase::Running: {
        parking_ = false;
        pylon_.closeDoorsWhileRunning(dt);
        double const u = throttle > pot_idle_ ? (throttle - pot_idle_) / (1.0 - pot_idle_) : 0.0;
        propeller_.timeStep(dt, v, w, rho, 0.0);
        double const q = propeller_.torque_, t = propeller_.thrust_;

        // The command rises by a third of the maximum per second at most
        // and falls at once.
        double const requested = energy_ > 0.0 ? u * max_torque_ : 0.0;
        // From rest, full torque takes 3 s; at 220 N m a 20 ms step adds at most 1.47 N m. An
        // empty battery makes the request zero, so the command drops at once.
        torque_command_ = std::fmin(torque_command_ + dt * max_torque_ / 3.0, requested);
        double tau = torque_command_;
        // Fades the torque linearly to zero at the speed limit: with the default 178.02 rad/s it
        // starts at 172.79, and half is left at 175.41.
        if (w > max_omega_ - taper) tau *= std::fmax(0.0, 1.0 - (w - (max_omega_ - taper)) / taper);
        tau = torque_filter_.eval(tau, dt);
        motor_torque_ = tau;
        power_ = tau * w / motor_efficiency_;

        w += d * (tau - q - w * friction_) / inertia_;
        if (w > 2.0 * max_omega_) w = 2.0 * max_omega_;
        prop_angle_ += d * w;
        if (prop_angle_ > Amx::twopi) prop_angle_ -= Amx::twopi;
        prop_thrust_ = t;

        // Battery; it only drains.
        if (energy_ > 0.0) {
            // Watts times hours: 36 kW for 0.1 s takes 1 Wh.
            energy_ -= dt / 3600.0 * power_;
            if (energy_ < 0.0) energy_ = 0.0;
            charge_ = energy_ / capacity_;
        } else {
            power_ = 0.0;
        }
        double const v0 = full_voltage_ - (full_voltage_ - empty_voltage_) * (1.0 - charge_);
        // The load costs 28 V at rated power. Half charged, the default pack has 259 V at rest and
        // 245 V at half the rated power.
        voltage_ = v0 - 28.0 * power_ / rated_power_;
        current_ = voltage_ > 0.0 ? power_ / voltage_ : 0.0;
        if (!(power_ > 0.0)) voltage_ = v0;
        cell_voltage_ = cells_ > 0 ? voltage_ / cells_ : 0.0;

        updateSlipstream(t, rho, disc_area_, dt);
        prop_efficiency_ = propeller_.efficiency_;
        break;
    }
    case VskEnginePylon::Phase::Moving:
        break;
    }

    // Direct drive: the motor's shaft is the propeller's.
    omega_ = prop_omega_;
    // Also applies while the pylon is moving, in proportion to its extension: half raised, half
    // the drag.
    drag_ = cd_ * ref_area_ * 0.5 * rho * speed2_ * pylon_.extension_;
    force_.set(prop_thrust_ - drag_, 0.0, 0.0);
    AmxPoint3d const cg = aircraft.cg();
    moment_ = (point_ - cg).cross(force_);
    pylon_.publish(*this);
}
