/*
 * Launches a glider by cable: each step turns the stretch between winch and glider into a filtered
 * tension, sets it on the winch hook and weighs it against the drum torque to find how fast cable
 * is wound in. cable_length_ closes the loop, being shortened at the end of one step and compared
 * with the distance in the next. After release the same step flies the cable's free end, while
 * updateMP moves a network peer's cable without forces. The winch's position must be set before
 * initialize, which places the cable end from it.
 */
#include "launch/VskWinch.h"

#include <cmath>
#include <cstdio>

#include "Amx.h"
#include "VskAircraft.h"
#include "VskAircraftConfig.h"
#include "VskConstants.h"
#include "VskOptions.h"
#include "hooks/VskCableVisualHook.h"
#include "hooks/VskTowHook.h"
#include "launch/VskCableShape.h"

namespace {

double constexpr free_end_mass = 10.0;       // kg, parachute and fittings
double constexpr free_end_drag = 3.0;        // N s2/m2
double constexpr pull_in_torque = 750.0;     // N m
double constexpr free_cable_break = 999999.9;  // N: a free cable cannot break
double constexpr release_angle = 87.0 * Amx::deg_to_rad;

AmxVector3d between(AmxPoint3d const& from, AmxPoint3d const& to) {
    return AmxVector3d(to.x - from.x, to.y - from.y, to.z - from.z);
}

AmxVector3d unit(AmxVector3d const& v) {
    double const l = v.length();
    return l > 0.0 ? v / l : AmxVector3d(0.0, 0.0, 0.0);
}

bool hookOn(VskTowHook const* h) { return h && h->attached_; }

}  // namespace

VskWinch::VskWinch() {
    force_filter_.tau_ = 0.05;
    speed_control_.kp_ = 150.0;
    speed_control_.ti_ = 0.5;
    speed_control_.td_ = 0.5;
    speed_control_.u_min_ = 0.0;
    speed_control_.u_max_ = 4000.0;
}

VskWinch::~VskWinch() { delete visual_; }

void VskWinch::setPosition(double lat, double lon, double alt) {
    lat_ = lat;
    lon_ = lon;
    alt_ = alt;
    // Treats the earth as a sphere, as setGeocentricPos does, so that each undoes the other.
    double const r = Vsk::earth_radius + alt;
    double const la = lat * Amx::deg_to_rad, lo = lon * Amx::deg_to_rad;
    winch_pos_ = AmxPoint3d(r * std::cos(la) * std::cos(lo), r * std::cos(la) * std::sin(lo), r * std::sin(la));
}

void VskWinch::setGeocentricPos(AmxPoint3d const& p) {
    winch_pos_ = p;
    double const r = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    alt_ = r - Vsk::earth_radius;
    lat_ = r > 0.0 ? 90.0 - std::acos(p.z / r) * Amx::rad_to_deg : 0.0;
    lon_ = std::atan2(p.y, p.x) * Amx::rad_to_deg;
}

AmxPoint3d VskWinch::hookPoint(VskAircraft const& aircraft) const {
    return hookPointEcef(aircraft, aircraft.config_->winch_hook_pos_);
}

void VskWinch::initialize(double length, VskAircraft const& glider, VskOptions const& o) {
    cable_length_ = length;
    // With an option of 1500 m, a 1000 m cable may run out to 1200 m, while a 1600 m one gets 1500
    // m, which the first timeStep raises if the hook is farther away than that.
    max_length_ = length > o.winch_cable_max_length ? o.winch_cable_max_length : length + 200.0;
    metric_weight_ = o.winch_cable_metric_weight;
    break_force_ = o.winch_cable_max_force;
    segments_ = o.winch_cable_segments > 0 ? o.winch_cable_segments : 1;
    stiffness_ = o.winch_cable_spring_coeff;
    damping_ = o.winch_cable_damping_coeff;
    force_filter_.tau_ = o.winch_cable_filter_time;
    parachute_length_ = o.winch_parachute_length;
    points_.resize(static_cast<size_t>(segments_) + 1);

    AmxPoint3d const ph = hookPoint(glider);
    AmxVector3d const e = unit(between(winch_pos_, ph));
    end_pos_ = ph - e * parachute_length_;
    cable_dir_ = -e;
}

void VskWinch::incTargetSpeed(double dv) {
    target_speed_ = std::fmin(target_speed_ + dv, 250.0);
    std::fprintf(stderr, "Winch: Increasing speed to %f\n", target_speed_ * Vsk::ms2kmh);
}

void VskWinch::decTargetSpeed(double dv) {
    // dv is added as it stands, so only a negative value slows the winch, and not below 10 m/s.
    target_speed_ = std::fmax(target_speed_ + dv, 10.0);
    std::fprintf(stderr, "Winch: Decreasing speed to %f\n", target_speed_ * Vsk::ms2kmh);
}

AmxVector3d VskWinch::down() const {
    AmxVector3d const o(origin_.x, origin_.y, origin_.z);
    // The rendering origin stands for the local vertical once updateGfx has stored one; without it
    // the winch's own position serves.
    if (o.length() > 0.0) return -unit(o);
    return -unit(AmxVector3d(winch_pos_.x, winch_pos_.y, winch_pos_.z));
}

void VskWinch::timeStep(double dt, VskAircraft& glider) {
    if (!glider.winch_hook_) {
        std::fprintf(stderr, "%s:%u: failed assertion `%s'\n", "VskWinch", 308u, "glider.winchHook()");
        return;
    }
    VskTowHook& hook = *glider.winch_hook_;
    AmxPoint3d const ph = hookPoint(glider);
    AmxVector3d const u = unit(glider.earth_to_body_.transform(between(ph, winch_pos_)));

    double len = 0.0;
    AmxVector3d e;
    if (hook.attached_) {
        AmxVector3d const d = between(winch_pos_, ph);
        len = d.length();
        e = unit(d);
        end_pos_ = ph - e * parachute_length_;
        // Kept up to date while attached, so that a released end flies on with the glider's last
        // velocity.
        end_velocity_ = glider.body_to_earth_.transform(glider.v_body_);
    } else {
        cable_released_ = true;
        AmxVector3d const d = between(winch_pos_, end_pos_);
        len = d.length();
        e = unit(d);
    }
    cable_dir_ = -e;
    double stretch = len - cable_length_;

    double f = 0.0;
    if (first_step_) {
        // The first step takes the real distance as the cable's length, so it starts without
        // stretch, and replaces any earlier target speed with the glider's configured one.
        cable_length_ = len;
        if (cable_length_ > max_length_) max_length_ = cable_length_ + 200.0;
        target_speed_ = glider.config_->winch_speed_;
        first_step_ = false;
        stretch = 0.0;
        prev_stretch_ = 0.0;
    } else if (stretch > 0.0) {
        f = stretch * stiffness_;
        double const rate = (stretch - prev_stretch_) / dt;
        if (rate > 0.0) f += rate * damping_;
        prev_stretch_ = stretch;
    } else {
        prev_stretch_ = 0.0;
    }
    double const fs = force_filter_.eval(f, dt);
    tension_ = fs;

    if (fs > break_force_) {
        broken_ = true;
        running_ = false;
        hook.attached_ = false;
        std::fputs("Winch: Force too high, cable broke \n", stderr);
    }
    if (cable_length_ > max_length_) {
        broken_ = true;
        running_ = false;
        hook.attached_ = false;
        std::fputs("Winch: Cable length exceeded, cable released \n", stderr);
    }
    // The angle runs from the glider's x axis toward its z axis: a cable along (0.05, 0, 0.99)
    // stands at 87.1 degrees and is let go, one along (0.1, 0, 0.99) at 84.2 degrees holds.
    if (hook.attached_ && std::atan2(u.z, u.x) > release_angle) {
        hook.attached_ = false;
        std::fputs("Winch: Towhook automatic release \n", stderr);
    }
    if (cable_length_ < 2.0) {
        running_ = false;
        std::fputs("Winch: Done. \n", stderr);
    }

    cable_mass_ = metric_weight_ * cable_length_;
    AmxVector3d const n = down();
    // The glider carries half the cable's weight besides the tension: 1000 m at 0.1 kg/m adds 50
    // kg, about 490 N downward.
    applyHookForce(glider, hook,
                   u * fs + glider.earth_to_body_.transform(n) * (0.5 * cable_mass_ * Vsk::gravity_accel));

    if (!reeling_) {
        // Takes up slack at a rim speed of 1 km/h, whatever the drum's radius, until the cable is
        // stretched by more than half a metre.
        drum_omega_ = (1.0 / 3.6) / drum_radius_;
        if (stretch > 0.5) reeling_ = true;
    } else if (!control_armed_) {
        // One step passes at the take-up speed before the controller sets the torque.
        control_armed_ = true;
    } else if (hook.attached_) {
        drum_torque_ = speed_control_.eval(0.0, glider.tas_ - target_speed_, 0.0, dt);
        drum_power_ = drum_torque_ * drum_omega_;
        if (drum_power_ > drum_max_power_) {
            drum_power_ = drum_max_power_;
            // Above the power limit, torque falls as the drum speeds up: 200 kW at 100 rad/s would
            // leave 2000 N m.
            drum_torque_ = drum_max_power_ / drum_omega_;
        }
        drum_omega_ += (drum_torque_ - fs * drum_radius_) * dt / drum_inertia_;
    } else {
        // initialize puts the limit from the options back.
        break_force_ = free_cable_break;
        double const m = cable_mass_ + free_end_mass;
        AmxVector3d const& v = end_velocity_;
        // Drag grows with the square of the speed, and the pull acts along -e, toward the winch.
        // The acceleration must be complete before end_velocity_ changes, because v refers to it;
        // the position then uses the new velocity.
        AmxVector3d const a = (v * (-free_end_drag * v.length()) + n * (cable_mass_ * Vsk::gravity_accel) - e * f) / m;
        end_velocity_ += a * dt;
        end_pos_ = end_pos_ + end_velocity_ * dt;
        drum_torque_ = pull_in_torque;
        drum_omega_ += (pull_in_torque - fs * drum_radius_) * dt / drum_inertia_;
    }
    // Comes last, so the next step sees the shorter cable as added stretch. A negative drum speed
    // pays cable out, which is how the length limit can be reached.
    cable_length_ -= drum_omega_ * drum_radius_ * dt;
}

void VskWinch::updateMP(VskAircraft const& peer, double now) {
    // A negative time means no update yet, which makes the first interval zero.
    if (last_update_time_ < 0.0) last_update_time_ = now;
    double const h = now - last_update_time_;
    last_update_time_ = now;

    bool const attached = hookOn(peer.winch_hook_) || hookOn(peer.tow_hook_);
    // The cable stays hidden until the peer is first seen on a hook, and stays shown after it lets
    // go.
    if (!mp_visible_ && !attached) return;
    mp_visible_ = true;

    if (attached) {
        AmxPoint3d const ph = hookPointEcef(peer, peer.config_->winch_hook_pos_);
        AmxVector3d const delta = between(winch_pos_, ph);
        double const d = delta.length();
        if (d > 0.0) {
            end_pos_ = ph - delta * (parachute_length_ / d);
            cable_dir_ = -delta / d;
        }
        cable_length_ = d;
        if (d < 2.0) running_ = false;
        return;
    }
    AmxVector3d const n = down();
    AmxVector3d const delta = between(winch_pos_, end_pos_);
    double const d = delta.length();
    AmxVector3d const toward = d > 0.0 ? -delta / d : AmxVector3d(0.0, 0.0, 0.0);
    double const c = n.dot(toward);
    // c is negative once the free end is below the winch's level, and the fall stops there.
    if (c < 0.0) {
        running_ = false;
        return;
    }
    if (!cable_released_) {
        // Chosen once, at release, and steeper than the straight way to the winch: from 45 degrees
        // above it, c = 0.71 tilts the path to about 63 degrees below the horizontal, flown at a
        // steady 20 m/s.
        end_velocity_ = unit(n * std::fabs(c) + toward) * 20.0;
        cable_released_ = true;
    }
    end_pos_ = end_pos_ + end_velocity_ * h;
    cable_dir_ = toward;
    cable_length_ = d;
    if (d < 2.0) running_ = false;
}

void VskWinch::updateGfx(AmxPoint3d const& origin) {
    // Stored before down() is called below, which reads it.
    origin_ = origin;
    AmxPoint3d const a(end_pos_.x - origin.x, end_pos_.y - origin.y, end_pos_.z - origin.z);
    AmxPoint3d const b(winch_pos_.x - origin.x, winch_pos_.y - origin.y, winch_pos_.z - origin.z);
    AmxVector3d const up = unit(AmxVector3d(end_pos_.x, end_pos_.y, end_pos_.z));
    if (points_.size() < static_cast<size_t>(segments_) + 1) points_.resize(static_cast<size_t>(segments_) + 1);
    point_count_ = buildCableShape(a, b, cable_length_ + 0.2, up, segments_, points_);
    if (visual_) {
        visual_->updateLine(points_, point_count_);
        visual_->updateEnd(a, cable_dir_, down(), parachuteOpen());
    }
}

void VskWinchLaunch::update(double dt, VskWinch& winch, VskAircraft& glider) {
    // The wing holder is stepped before the winch starts as well.
    if (started_) winch.timeStep(dt, glider);
    holder_.update(dt, glider);
}
