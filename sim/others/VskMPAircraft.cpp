/*
 * Keeps a peer's aircraft moving between network fixes. newFix takes over a fix's accelerations
 * and divides the gap between the extrapolated fix and the present state into equal corrections,
 * which updatePos adds one by one while it integrates. The two meet in smooth_steps_, the
 * correction members and the state itself. The first fix goes through initFix instead, which
 * writes the state directly. timeStep runs updatePos first, so that engine, label and track work
 * from the new position.
 */
#include "VskMPAircraft.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Amx.h"
#include "TzxGroundQuery.h"
#include "VskAircraftControls.h"
#include "VskAtmosphere.h"
#include "VskConstants.h"
#include "VskFixCheck.h"
#include "VskFlightContext.h"
#include "VskRemoteFlex.h"
#include "VskSimClock.h"
#include "engines/VskEngineModel.h"
#include "hooks/VskGeoNodeHook.h"
#include "hooks/VskLabelHook.h"
#include "hooks/VskRibbonHook.h"
#include "hooks/VskTowHook.h"
#include "hooks/VskVisualHook.h"

namespace {

bool finite(std::initializer_list<double> values) {
    for (double v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

// The negated comparison also fails for NaN, so the speeds, rates and accelerations that plausible
// passes here need no separate finite check.
bool within(std::initializer_list<double> values, double limit) {
    for (double v : values)
        if (!(std::fabs(v) <= limit)) return false;
    return true;
}

// Finite, on the globe, and moving no faster than a flown aircraft may: a
// finite but absurd speed would dead-reckon the peer off the globe.
bool plausible(VskMPAircraft::MPFix const& f) {
    return VskFixCheck::onGlobe(f.latitude_, f.longitude_, f.altitude_) &&
           finite({f.time_, f.roll_, f.pitch_, f.heading_, f.ailerons_, f.elevator_, f.rudder_, f.flaps_,
                   f.throttle_, f.airbrakes_}) &&
           within({f.v_north_, f.v_east_, f.v_down_}, VskAircraftState::max_velocity) &&
           within({f.rate_p_, f.rate_q_, f.rate_r_}, VskAircraftState::max_rate) &&
           within({f.acc_north_, f.acc_east_, f.acc_down_}, VskMPAircraft::max_accel) &&
           within({f.acc_p_, f.acc_q_, f.acc_r_}, VskMPAircraft::max_angular_accel);
}

// Attitude quaternion of heading, pitch and roll (radians).
AmxQuaternion eulerQuat(double roll, double pitch, double heading) {
    // Built from half angles, in x, y, z, w order. Heading 90 degrees with wings and nose level
    // gives (0, 0, 0.707, 0.707).
    double const cf = std::cos(0.5 * roll), sf = std::sin(0.5 * roll);
    double const ct = std::cos(0.5 * pitch), st = std::sin(0.5 * pitch);
    double const cp = std::cos(0.5 * heading), sp = std::sin(0.5 * heading);
    return AmxQuaternion(sf * ct * cp - cf * st * sp, cf * st * cp + sf * ct * sp, cf * ct * sp - sf * st * cp,
                         cf * ct * cp + sf * st * sp);
}

// Rate of the quaternion q under body rates w (rad/s).
AmxQuaternion quatRate(AmxQuaternion const& q, AmxVector3d const& w) {
    // Half the product of q and the body rates. The result is perpendicular to q, so a finite step
    // along it lengthens q slightly; the callers normalise afterwards for that reason.
    return AmxQuaternion(0.5 * (w.x * q.w - w.y * q.z + w.z * q.y), 0.5 * (w.x * q.z + w.y * q.w - w.z * q.x),
                         0.5 * (w.y * q.x - w.x * q.y + w.z * q.w), -0.5 * (w.x * q.x + w.y * q.y + w.z * q.z));
}

void normalise(AmxQuaternion& q) {
    double const n = q.length();
    // A quaternion of almost no length has no direction to keep and stays as it is, which avoids
    // dividing by nearly zero.
    if (n >= 1e-9) q /= n;
}

double dot(AmxQuaternion const& a, AmxQuaternion const& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

double clamp(double v, double lo, double hi) { return std::min(hi, std::max(lo, v)); }

}  // namespace

VskMPAircraft::VskMPAircraft() = default;

// Reads the same members that initFix fills, with x, y, z of the earth-frame vectors as north,
// east, down.
VskMPAircraft::MPFix VskMPAircraft::motionOf(VskAircraft const& a, double time) {
    MPFix f;
    f.time_ = time;
    f.latitude_ = a.lat_;
    f.longitude_ = a.lon_;
    f.altitude_ = a.alt_;
    f.roll_ = a.roll_;
    f.pitch_ = a.pitch_;
    f.heading_ = a.heading_;
    f.v_north_ = a.v_ned_.x;
    f.v_east_ = a.v_ned_.y;
    f.v_down_ = a.v_ned_.z;
    f.rate_p_ = a.omega_.x;
    f.rate_q_ = a.omega_.y;
    f.rate_r_ = a.omega_.z;
    f.acc_north_ = a.accel_ned_.x;
    f.acc_east_ = a.accel_ned_.y;
    f.acc_down_ = a.accel_ned_.z;
    f.acc_p_ = a.omega_dot_.x;
    f.acc_q_ = a.omega_dot_.y;
    f.acc_r_ = a.omega_dot_.z;
    return f;
}

VskMPAircraft::~VskMPAircraft() = default;

void VskMPAircraft::newFix(MPFix const& fix) {
    if (!plausible(fix)) {
        ++dropped_fixes_;
        return;
    }
    // A negative time marks that no fix has been taken, so there is no state yet to blend from.
    if (last_fix_.time_ < 0.0) {
        initFix(fix);
        return;
    }

    // The fix as it would be now on the peer's clock.
    double lat = fix.latitude_, lon = fix.longitude_, alt = fix.altitude_;
    AmxQuaternion q = eulerQuat(fix.roll_, fix.pitch_, fix.heading_);
    AmxVector3d v(fix.v_north_, fix.v_east_, fix.v_down_);
    AmxVector3d w(fix.rate_p_, fix.rate_q_, fix.rate_r_);
    AmxVector3d const a(fix.acc_north_, fix.acc_east_, fix.acc_down_);
    AmxVector3d const wa(fix.acc_p_, fix.acc_q_, fix.acc_r_);
    double lon_rate = 0.0;
    // curr_time_ is read here, not set: it must already run on the peer's clock. A fix 0.09 s old
    // takes 4 steps of 0.02 s and stays less than one step behind; the cap of 100 steps ends the
    // extrapolation after 2 s.
    double t = fix.time_ + step;
    for (int i = 0; i < max_extrapolation_steps && curr_time_ > t; ++i, t += step) {
        v += step * a;
        w += step * wa;
        double const re = Vsk::earth_radius + alt;
        double const c = std::cos(lat * Amx::deg_to_rad);
        // At a pole the cosine is the divisor, so a zero keeps the longitude rate of the step
        // before.
        if (c != 0.0) lon_rate = v.y / (re * c);
        lat += v.x / re * step * Amx::rad_to_deg;
        lon += lon_rate * step * Amx::rad_to_deg;
        alt -= v.z * step;
        q += step * quatRate(q, w);
        normalise(q);
    }

    double const height = alt_ - search_triangle_.height_;
    // Near the ground the error is worked off in fewer steps. An altitude 10 m off moves by 0.5 m
    // per step below blend_height and by 0.2 m above it.
    int const n = height < blend_height ? blend_steps_low : blend_steps;
    smooth_steps_ = n;
    // Measured from the present state and overwriting the old corrections: a blend still under way
    // is replaced, and its unfinished rest is contained in the new difference.
    pos_corr_.set((lat - lat_) / n, (lon - lon_) / n, (alt - alt_) / n);
    // q and -q are one attitude: blend toward the one nearer the present, or
    // the blend would turn the long way round (or not at all).
    if (dot(q, quat_) < 0.0) q *= -1.0;
    quat_corr_ = (q - quat_) / static_cast<double>(n);
    vel_corr_ = (v - v_ned_) / static_cast<double>(n);
    rate_corr_ = (w - omega_) / static_cast<double>(n);
    // The accelerations are not blended. updatePos integrates them from its next call until
    // another fix replaces them.
    accel_ned_ = a;
    omega_dot_ = wa;

    applyControls(fix, false);
    last_fix_ = fix;
}

void VskMPAircraft::initFix(MPFix const& fix) {
    setPosition(fix.latitude_, fix.longitude_, fix.altitude_);
    updateEarthToLocal(lat_, lon_);
    // The attitude must be in place before local_to_body_ and quat_ are used below for the body
    // velocity and the quaternion rate.
    setRotations(fix.heading_, fix.pitch_, fix.roll_);
    v_ned_.set(fix.v_north_, fix.v_east_, fix.v_down_);
    v_body_ = local_to_body_ * v_ned_;
    v_abs2_ = v_body_.length2();
    v_abs_ = std::sqrt(v_abs2_);
    accel_ned_.set(fix.acc_north_, fix.acc_east_, fix.acc_down_);
    accel_body_ = local_to_body_ * accel_ned_;
    omega_.set(fix.rate_p_, fix.rate_q_, fix.rate_r_);
    omega_dot_.set(fix.acc_p_, fix.acc_q_, fix.acc_r_);
    // The trapezoids start from the fix's own rates, not from rest.
    double const re = Vsk::earth_radius + alt_;
    double const c = std::cos(lat_ * Amx::deg_to_rad);
    // Latitude and longitude rates are in rad/s, the altitude rate in m/s; down speed counts
    // against altitude, hence the minus sign.
    pos_rate_prev_.set(v_ned_.x / re, c != 0.0 ? v_ned_.y / (re * c) : 0.0, -v_ned_.z);
    quat_dot_prev_ = quatRate(quat_, omega_);
    smooth_steps_ = 0;
    applyControls(fix, true);
    last_fix_ = fix;
}

void VskMPAircraft::applyControls(MPFix const& fix, bool at_once) {
    if (!controls_) return;
    VskAircraftControls& c = *controls_;
    c.ailerons_ = clamp(fix.ailerons_, -1.0, 1.0);
    c.elevator_ = clamp(fix.elevator_, -1.0, 1.0);
    c.rudder_ = clamp(fix.rudder_, -1.0, 1.0);
    c.pedals_ = c.rudder_;
    c.airbrakes_ = clamp(fix.airbrakes_, 0.0, 1.0);
    // The last fifth of the airbrake travel works the wheel brake: airbrakes at 0.9 give (0.9 -
    // 0.8) * 5 = 0.5.
    if (c.wheelbrakes_on_airbrakes_)
        c.wheel_brake_ = c.airbrakes_ >= 0.8 ? std::min(1.0, (c.airbrakes_ - 0.8) * 5.0) : 0.0;
    c.setFlaps(fix.flaps_);
    c.throttle_ = clamp(fix.throttle_, 0.0, 1.0);

    bool const gear = fix.gear_down_ != 0;
    // Fixes repeat the gear state, so the motion is started on a change alone; otherwise each fix
    // would start the animation again.
    if (gear != c.gear_down_) {
        gear_.setRetracted(!gear);
        c.gear_down_ = gear;
        if (ext_visual_) ext_visual_->startGearMotion(gear);
        if (int_visual_) int_visual_->startGearMotion(gear);
    }
    bool const canopy = fix.canopy_open_ != 0;
    if (canopy != c.canopy_open_) {
        c.canopy_open_ = canopy;
        if (!canopy) {
            if (ext_visual_) ext_visual_->closeCanopy();
            if (int_visual_) int_visual_->closeCanopy();
        }
    }
    bool const water = fix.water_open_ != 0;
    // Acts when the flag and the number of open valves disagree. The first fix sets the valves
    // outright, since the peer may have opened them long before; later changes go through
    // openWater and closeWater.
    if (water && c.open_water_valves_ == 0) {
        if (at_once)
            c.setWater(c.water_valves_);
        else
            c.openWater();
    } else if (!water && c.open_water_valves_ > 0) {
        if (at_once)
            c.setWater(0);
        else
            c.closeWater();
    }
    if (tow_hook_) tow_hook_->attached_ = fix.hooked_ != 0;
}

void VskMPAircraft::updatePos(double dt, VskFlightContext const& context) {
    curr_time_ += dt;
    if (curr_time_ > 86400.0) curr_time_ -= 86400.0;

    // Decided once, so velocity, position and attitude all take their correction in the same
    // steps.
    bool const blending = smooth_steps_ > 0;
    v_ned_ += dt * accel_ned_;
    omega_ += dt * omega_dot_;
    // Corrections are per call and not scaled by dt: after smooth_steps_ calls the whole
    // difference has been added, however long the steps were.
    if (blending) {
        v_ned_ += vel_corr_;
        omega_ += rate_corr_;
    }
    // A long gap between fixes must not accelerate the peer without end.
    for (int i = 0; i < 3; ++i) {
        v_ned_[i] = std::clamp(v_ned_[i], -max_velocity, max_velocity);
        omega_[i] = std::clamp(omega_[i], -max_rate, max_rate);
    }

    double const re = Vsk::earth_radius + alt_;
    double const c = std::cos(lat_ * Amx::deg_to_rad);
    AmxVector3d rate(v_ned_.x / re, c != 0.0 ? v_ned_.y / (re * c) : pos_rate_prev_.y, -v_ned_.z);
    double const h = 0.5 * dt;
    // Trapezoidal rule: the mean of the previous and the present rate, times dt. The position
    // corrections are added after the rates are stored and so never enter pos_rate_prev_.
    lat_ += h * (rate.x + pos_rate_prev_.x) * Amx::rad_to_deg;
    lon_ += h * (rate.y + pos_rate_prev_.y) * Amx::rad_to_deg;
    alt_ += h * (rate.z + pos_rate_prev_.z);
    pos_rate_ = rate;
    pos_rate_prev_ = rate;
    if (blending) {
        lat_ += pos_corr_.x;
        lon_ += pos_corr_.y;
        alt_ += pos_corr_.z;
    }

    quat_dot_ = quatRate(quat_, omega_);
    quat_ += h * (quat_dot_ + quat_dot_prev_);
    quat_dot_prev_ = quat_dot_;
    // Added before normalising, because a straight blend between two attitudes leaves the unit
    // length.
    if (blending) quat_ += quat_corr_;
    normalise(quat_);

    updateAfterMotion(dt, context.atmosphere(), context.terrain());
    accel_body_ = local_to_body_ * accel_ned_;
    // Runs on below zero between fixes, where it means no blending, until newFix sets it again.
    --smooth_steps_;
}

void VskMPAircraft::timeStep(double dt, VskFlightContext const& context) {
    if (active_) updatePos(dt, context);
    if (engine_) engine_->timeStep(dt, *this, context.atmosphere());
    if (geo_node_) geo_node_->place(lat_, lon_, alt_ + 1.0);
    if (label_) label_->update(dt / Vsk::time_scale, *this);

    fix_timer_ += dt;
    // The timer restarts from zero, so track samples lie fix_interval_ apart plus what the last
    // step ran over.
    if (fix_timer_ > fix_interval_) {
        fix_timer_ = 0.0;
        VskFix f;
        // The track is stamped with simulation time in seconds, not with the peer's clock; the
        // ribbon's 600 s window below uses the same time base.
        f.time = static_cast<float>(Vsk::sim_time / 1000.0);
        f.latitude = lat_;
        f.longitude = lon_;
        f.altitude = alt_;
        fixes_.push_back(f);
    }
    if (ribbon_) {
        double const now = Vsk::sim_time / 1000.0;
        ribbon_->update(static_cast<float>(now - 600.0), static_cast<float>(now));
    }
    VskRemoteFlex::step(*this, dt);
}

double VskMPAircraft::secondsSinceFix() const {
    if (last_fix_.time_ < 0.0) return std::numeric_limits<double>::infinity();
    double const d = curr_time_ - last_fix_.time_;
    // A difference below minus half a day means the clock passed midnight: a fix at 86390 and a
    // clock at 5 give -86385, hence 15 s. A small negative value stays, for a fix slightly ahead
    // of the clock.
    return d < -43200.0 ? d + 86400.0 : d;
}
