/*
 * Moves a free camera in one of two ways, chosen in update by animating_. In manual flight the
 * mouse handlers merely set the turn rate, pitch and speed setting, and update integrates them
 * into position and attitude. On a path, started by flyTo, followPath computes position and view
 * direction from the curve and overwrites the same fields. Both ways end by rebuilding the two
 * rotations, and manual flight takes its direction of travel from the body rotation left by the
 * step before.
 */
#include "cameras/VskFreeFlightCam.h"

#include <algorithm>
#include <cmath>

#include "Amx.h"
#include "KbxLogger.h"
#include "TzxGeo.h"
#include "TzxGroundQuery.h"
#include "TzxTools.h"
#include "cameras/VskGreatCircle.h"

namespace {

// The local north, east and down axes at the point, earth-centred.
struct LocalAxes {
    AmxVector3d north, east, down;
};

// Treats the earth as a sphere, so down points at its centre. At latitude 0, longitude 0, north is
// (0, 0, 1), east (0, 1, 0) and down (-1, 0, 0).
LocalAxes localAxes(double lat, double lon) {
    double const p = lat * Amx::deg_to_rad, l = lon * Amx::deg_to_rad;
    double const sp = std::sin(p), cp = std::cos(p), sl = std::sin(l), cl = std::cos(l);
    return {AmxVector3d(-sp * cl, -sp * sl, cp), AmxVector3d(-sl, cl, 0.0), AmxVector3d(-cp * cl, -cp * sl, -sp)};
}

}  // namespace

VskFreeFlightCam::VskFreeFlightCam() { setMode(CAM_FREE_FLIGHT); }

void VskFreeFlightCam::mousePress(int buttons, double x, double y) {
    buttons_ = buttons;
    press_x_ = x;
    last_y_ = y;
}

void VskFreeFlightCam::mouseMove(double x, double y) {
    // The left button wins when both are held. The turn rate follows the whole offset from the
    // press, so a pointer held a quarter window to the right keeps turning at 0.25 * 2 * 90 = 45
    // degrees per second. Pitch and speed add up the motion since the last event, hence the
    // updates of last_y_.
    if (buttons_ & 1) {
        turn_rate_ = (x - press_x_) * 2.0 * 90.0;
        pitch_ += (y - last_y_) * 2.0 * 90.0;
        last_y_ = y;
    } else if (buttons_ & 4) {
        speed_setting_ += (last_y_ - y) * 2.0 * 0.5;
        last_y_ = y;
        speed_setting_ = std::clamp(speed_setting_, -1.0, 1.0);
    }
}

void VskFreeFlightCam::mouseRelease() {
    // The roll follows the turn rate, so the next manual step levels the camera too.
    turn_rate_ = 0.0;
    buttons_ = 0;
}

void VskFreeFlightCam::stop() {
    speed_setting_ = 0.0;
    animating_ = false;
}

double VskFreeFlightCam::elevation(double lat, double lon, double resolution) const {
    if (!terrain_) return 0.0;
    double const e = terrain_->calcElevation(lat, lon, resolution);
    return e == TzxGroundQuery::no_data ? 0.0 : e;
}

void VskFreeFlightCam::update(double dt) {
    if (animating_) {
        followPath(dt);
        return;
    }
    double const s = speed_setting_, h = alt_;
    // Below zero altitude the square root further down would get a negative ratio, so the speed
    // depends on the setting alone.
    if (h < 0.0) {
        speed_ = 1000.0 * s;
    } else {
        // Faster the higher it flies: at least 1000 m/s at full setting.
        speed_ = 0.1 * Tzx::earth_radius * s * std::sqrt(h / (h + 2.0 * Tzx::earth_radius));
        if (std::abs(1000.0 * s) > std::abs(speed_)) speed_ = 1000.0 * s;
    }
    // The first row of the body rotation is the forward axis in north, east and down parts.
    double const vn = static_cast<float>(local_to_body_(0, 0) * speed_);
    double const ve = static_cast<float>(local_to_body_(0, 1) * speed_);
    double const vd = static_cast<float>(local_to_body_(0, 2) * speed_);
    double const r = Tzx::earth_radius + alt_;
    double const c = std::cos(lat_ * Amx::deg_to_rad);
    // Meridians draw together towards the poles: at latitude 60 the cosine is 0.5, and the same
    // eastward speed changes the longitude twice as fast as at the equator.
    if (c != 0.0) lon_ += ve / (c * r) * dt * Amx::rad_to_deg;
    lat_ += vn / r * dt * Amx::rad_to_deg;
    alt_ -= vd * dt;
    heading_ += turn_rate_ * dt;
    // One degree of bank per degree per second: 45 gives 45, while 80 is held at max_roll_, 60 by
    // default.
    roll_ = std::clamp(turn_rate_, -max_roll_, max_roll_);
    ground_elevation_ = elevation(lat_, lon_, 0.0);
    updateEarthToLocal();
    updateLocalToBody();
}

void VskFreeFlightCam::updateLocalToBody() {
    double const r = roll_ * Amx::deg_to_rad, p = pitch_ * Amx::deg_to_rad, h = heading_ * Amx::deg_to_rad;
    double const cr = std::cos(r), sr = std::sin(r), cp = std::cos(p), sp = std::sin(p);
    double const ch = std::cos(h), sh = std::sin(h);
    // R1(r) R2(p) R3(h) written out, by rows.
    double* m = local_to_body_.m_;
    m[0] = cp * ch, m[4] = cp * sh, m[8] = -sp, m[12] = 0.0;
    m[1] = sr * sp * ch - cr * sh, m[5] = sr * sp * sh + cr * ch, m[9] = sr * cp, m[13] = 0.0;
    m[2] = cr * sp * ch + sr * sh, m[6] = cr * sp * sh - sr * ch, m[10] = cr * cp, m[14] = 0.0;
    m[3] = 0.0, m[7] = 0.0, m[11] = 0.0, m[15] = 1.0;
    local_to_body_.flags_ = AmxTransform3d::ROTATION;
}

void VskFreeFlightCam::updateEarthToLocal() {
    LocalAxes const a = localAxes(lat_, lon_);
    double* m = earth_to_local_.m_;
    m[0] = a.north.x, m[4] = a.north.y, m[8] = a.north.z, m[12] = 0.0;
    m[1] = a.east.x, m[5] = a.east.y, m[9] = a.east.z, m[13] = 0.0;
    m[2] = a.down.x, m[6] = a.down.y, m[10] = a.down.z, m[14] = 0.0;
    m[3] = 0.0, m[7] = 0.0, m[11] = 0.0, m[15] = 1.0;
    earth_to_local_.flags_ = AmxTransform3d::ROTATION;
}

// The test is written as a negation so that a time that is no number is refused too, before any
// field has changed.
bool VskFreeFlightCam::flyTo(double lat, double lon, double alt, double heading, double pitch, double seconds) {
    // The path's position is its time over its duration.
    if (!(seconds > 0.0) || !std::isfinite(seconds)) {
        Kbx::log.logPrintf(Kbx::LOG_WARNING, "Free camera: flight of %g s refused, its time must be positive",
                           seconds);
        return false;
    }
    path_end_ = TzxTools::geoToXYZ(lat, lon, alt);
    LocalAxes const end = localAxes(lat, lon);
    double const d = heading * Amx::deg_to_rad, e = pitch * Amx::deg_to_rad;
    // A unit vector along the arriving view: heading 90 and pitch -30 give 0.87 east and 0.5 down.
    AmxVector3d const arrival =
        end.north * (std::cos(e) * std::cos(d)) + end.east * (std::cos(e) * std::sin(d)) - end.down * std::sin(e);
    path_start_ = TzxTools::geoToXYZ(lat_, lon_, alt_);
    LocalAxes const start = localAxes(lat_, lon_);
    double const h = heading_ * Amx::deg_to_rad;
    AmxVector3d const departure = start.north * std::cos(h) + start.east * std::sin(h);

    // The tangent lengths set how widely the curve swings out: points 100 km apart get 80 km.
    double const length = 0.8 * (path_end_ - path_start_).length();
    end_tangent_ = arrival * length;
    // A target under the ground: leave almost straight towards it.
    double const g = elevation(lat, lon, 50.0);
    double l0 = length;
    // Neither g nor alt changes in here, so once entered the loop halves until the length is 1 m
    // or less; 80000 m takes 17 rounds.
    while (g > alt && l0 > 1.0) {
        l0 /= 2.0;
        Kbx::log.logPrintf(Kbx::LOG_DEBUG, "elev = %g, norm = %g", g, l0);
    }
    start_tangent_ = departure * l0;
    auto line = [](char const* name, double x, double y, double z) {
        Kbx::log.logPrintf(Kbx::LOG_DEBUG, "%s = [%g %g %g]", name, x, y, z);
    };
    line("P0", path_start_.x, path_start_.y, path_start_.z);
    line("T0", start_tangent_.x, start_tangent_.y, start_tangent_.z);
    line("P1", path_end_.x, path_end_.y, path_end_.z);
    line("T1", end_tangent_.x, end_tangent_.y, end_tangent_.z);
    path_time_ = 0.0;
    path_duration_ = seconds;
    animating_ = true;
    return true;
}

void VskFreeFlightCam::followPath(double dt) {
    // The last step usually overshoots; cutting the time back makes the camera land exactly on the
    // end point: 20.1 of 20 s becomes 20.
    if (path_time_ > path_duration_) path_time_ = path_duration_;
    double const s = path_time_ / path_duration_, s2 = s * s, s3 = s2 * s;
    AmxVector3d const chord = path_end_ - path_start_;
    // The weights give the start point at s = 0 and the end point at s = 1. Halfway they are 0.5
    // for the chord, 0.125 for the start tangent and -0.125 for the end tangent.
    AmxPoint3d const p = path_start_ + chord * (-2.0 * s3 + 3.0 * s2) + start_tangent_ * (s3 - 2.0 * s2 + s) +
                         end_tangent_ * (s3 - s2);
    // The derivative by s; only its direction matters, so it is not divided by the duration. At s
    // = 1 just the end tangent is left.
    AmxVector3d const t =
        start_tangent_ * (3.0 * s2 - 4.0 * s + 1.0) + chord * (6.0 * s - 6.0 * s2) + end_tangent_ * (3.0 * s2 - 2.0 * s);

    double const r = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    alt_ = r - Tzx::earth_radius;
    lat_ = 90.0 - std::acos(p.z / r) * Amx::rad_to_deg;
    lon_ = std::atan2(p.y, p.x) * Amx::rad_to_deg;
    // The view along the path in the local frame where the camera now is,
    // so that the end shows exactly the heading and pitch asked for.
    LocalAxes const a = localAxes(lat_, lon_);
    double const tl = t.length();
    // A zero tangent has no direction, as when the path ends where it starts; heading and pitch
    // then stay as they were.
    if (tl > 0.0) {
        heading_ = std::atan2(t.dot(a.east), t.dot(a.north)) * Amx::rad_to_deg;
        // Rounding can push the quotient slightly past 1, where asin would return no number.
        pitch_ = std::asin(std::clamp(-t.dot(a.down) / tl, -1.0, 1.0)) * Amx::rad_to_deg;
        if (pitch_ > 0.0) pitch_ = 0.0;  // never looks up on a path
    }
    // The time advances after the position is computed, so the first call shows the start, and the
    // path ends only once its end point has been set.
    if (path_time_ >= path_duration_)
        animating_ = false;
    else
        path_time_ += dt;
    updateEarthToLocal();
    updateLocalToBody();
}

void VskFreeFlightCam::flyToNextWaypoint() {
    int const n = static_cast<int>(task_.tps_.size());
    if (n <= 0) return;
    // A copied task may point past its last task point.
    int const index = ((task_.curr_tp_ % n) + n) % n;
    VskTaskPoint const& tp = task_.tps_[static_cast<std::size_t>(index)];
    double lat, lon;
    // For angle1 = 90 the camera goes 2000 m west of the task point and arrives looking east, back
    // towards it.
    VskGreatCircle::destination(tp.latitude * Amx::deg_to_rad, tp.longitude * Amx::deg_to_rad,
                                (tp.angle1 + 180.0) * Amx::deg_to_rad, VskGreatCircle::metresToArc(2000.0), lat, lon);
    lat *= Amx::rad_to_deg;
    lon *= Amx::rad_to_deg;
    // From 1000 m up, a view 30 degrees down meets level ground about 1730 m ahead, a little short
    // of the task point.
    flyTo(lat, lon, elevation(lat, lon, 50.0) + 1000.0, tp.angle1, -30.0, 20.0);
    task_.curr_tp_ = (index + 1) % n;
}
