/*
 * Estimates the wind from position fixes taken while circling. In a steady turn the ground
 * velocities lie on a circle whose centre is the drift of the air, so insertFix collects them over
 * a full turn and fitCircleCentre finds that centre. Each result is averaged into newest_, and
 * timeStep fades current_, which eval returns, from the previous estimate to the new one.
 * insertFix needs its fixes in order of time.
 */
#include "VskWindCalculator.h"

#include <cmath>

#include "Amx.h"
#include "KbxLogger.h"

namespace {

constexpr double earth_radius = 6378000.0;  // m
constexpr double max_gap = 13.0;            // s
constexpr double blend_time = 20.0;         // s
// The share of one turn in the estimate; the other three quarters come from earlier turns.
constexpr double weight = 0.25;
constexpr double turn_rate_limit = 2.0 * Amx::deg_to_rad;  // rad/s

}  // namespace

VskWindCalculator::VskWindCalculator() {
    // An impossible position marks that no fix has arrived yet; insertFix tests for exactly these
    // values.
    first_fix_.latitude = -9999.0;
    first_fix_.longitude = -9999.0;
    turn_rate_filter_.tau_ = 10.0;
}

// Drops an unfinished turn. Velocities from part of a circle would not cancel the aircraft's own
// motion, and their average would pass for wind.
void VskWindCalculator::resetTurn() {
    turn_seconds_ = turn_angle_ = north_sum_ = east_sum_ = 0.0;
    segments_ = 0;
    turn_velocities_.clear();
}

// On false, north and east are left untouched, so the caller's starting values stand. Velocities
// (30,5), (10,25), (-10,5) and (10,-15) have the mean (10,5); all third-order sums are zero, so a
// and b are zero and the centre is (10,5).
bool VskWindCalculator::fitCircleCentre(std::vector<AmxVector3d> const& points, double& north, double& east) {
    std::size_t const n = points.size();
    if (n < 3) return false;
    double mx = 0.0, my = 0.0;
    for (AmxVector3d const& p : points) {
        mx += p[0];
        my += p[1];
    }
    mx /= static_cast<double>(n);
    my /= static_cast<double>(n);
    // The algebraic fit on the centred points: the centre (a, b) solves
    // [suu suv; suv svv] (a, b) = ((suuu + suvv) / 2, (svvv + svuu) / 2).
    double suu = 0.0, svv = 0.0, suv = 0.0, suuu = 0.0, svvv = 0.0, suvv = 0.0, svuu = 0.0;
    for (AmxVector3d const& p : points) {
        double const u = p[0] - mx, v = p[1] - my;
        suu += u * u;
        svv += v * v;
        suv += u * v;
        suuu += u * u * u;
        svvv += v * v * v;
        suvv += u * v * v;
        svuu += v * u * u;
    }
    double const det = suu * svv - suv * suv;
    // Points on a line (or on one spot) have no circle.
    if (!(det > 1e-9 * (suu + svv) * (suu + svv)) || !(suu + svv > 0.0)) return false;
    double const ru = 0.5 * (suuu + suvv), rv = 0.5 * (svvv + svuu);
    double const a = (ru * svv - rv * suv) / det;
    double const b = (rv * suu - ru * suv) / det;
    if (!std::isfinite(a) || !std::isfinite(b)) return false;
    north = mx + a;
    east = my + b;
    return true;
}

void VskWindCalculator::insertFix(VskFix fix) {
    double const t = fix.time;
    double const lat = fix.latitude * Amx::deg_to_rad;
    double const lon = fix.longitude * Amx::deg_to_rad;
    if (first_fix_.latitude == -9999.0 && first_fix_.longitude == -9999.0) {
        first_fix_ = fix;
        prev_time_ = t;
        prev_lat_ = lat;
        prev_lon_ = lon;
        prev_alt_ = fix.altitude;
        return;
    }

    double dt = t - prev_time_;
    // From 86395 s to 5 s the difference is -86390, which becomes 10 s. A repeated time stamp
    // becomes a full day and is dropped by the gap test below, so dt is never zero in the
    // divisions.
    if (t <= prev_time_) dt += 86400.0;  // the day wrapped
    if (dt > max_gap) {
        Kbx::log.logPrintf(Kbx::LOG_DEBUG, "WindCalc: Log interval %f s (> 10s), skipping", dt);
        prev_time_ = t;
        prev_lat_ = lat;
        prev_lon_ = lon;
        prev_alt_ = fix.altitude;
        return;
    }

    // Ground velocity in m/s from the change of position; the cosine accounts for the meridians
    // closing up away from the equator.
    double const north = earth_radius * std::sin(lat - prev_lat_) / dt;
    double const east = earth_radius * std::sin(lon - prev_lon_) * std::cos(prev_lat_) / dt;
    double const track = std::atan2(east, north);
    double change = track - prev_track_;
    // Takes the short way round: from 175 to -175 degrees is -350, which becomes a right turn of
    // 10.
    if (change > Amx::pi) change -= 2.0 * Amx::pi;
    else if (change < -Amx::pi) change += 2.0 * Amx::pi;

    double const rate = turn_rate_filter_.eval(change / dt, dt);
    // The limit is 2 degrees per second on the filtered rate, so a circle that takes longer than
    // 180 s counts as straight flight.
    if (rate > turn_rate_limit) {
        if (!right_) Kbx::log.logPrintf(Kbx::LOG_DEBUG, "WindCalc: turning right");
        right_ = true;
        left_ = false;
    } else if (rate < -turn_rate_limit) {
        if (!left_) Kbx::log.logPrintf(Kbx::LOG_DEBUG, "WindCalc: turning left");
        left_ = true;
        right_ = false;
    } else {
        if (right_ || left_) Kbx::log.logPrintf(Kbx::LOG_DEBUG, "WindCalc: flying straight");
        right_ = left_ = false;
        resetTurn();
    }

    if (right_ || left_) {
        turn_angle_ += std::fabs(change);
        ++segments_;
        north_sum_ += north;
        east_sum_ += east;
        turn_velocities_.emplace_back(north, east, 0.0);
        turn_seconds_ += dt;
        if (turn_angle_ > 2.0 * Amx::pi) {
            turn_angle_ -= 2.0 * Amx::pi;  // the excess counts toward the next turn
            // The plain average serves as the fallback when the fit fails. Over a full, evenly
            // sampled circle the airspeed cancels out and the drift remains.
            double drift_n = north_sum_ / segments_;
            double drift_e = east_sum_ / segments_;
            fitCircleCentre(turn_velocities_, drift_n, drift_e);
            Kbx::log.logPrintf(Kbx::LOG_DEBUG, "WindCalc: one turn done in %f seconds, wind %f,%f dir %f str %f from %d fixes",
                               turn_seconds_, drift_n, drift_e, std::atan2(drift_e, drift_n) * Amx::rad_to_deg,
                               std::hypot(drift_n, drift_e), segments_);
            for (int i = 0; i < 3; ++i) previous_[i] = newest_[i];
            // Smooths over turns: starting from 0, turns that each measure 8 m/s give 2, then 3.5,
            // then 4.625.
            newest_[0] = (1.0 - weight) * newest_[0] + weight * drift_n;
            newest_[1] = (1.0 - weight) * newest_[1] + weight * drift_e;
            Kbx::log.logPrintf(Kbx::LOG_DEBUG, "WindCalc: new wind is %f,%f dir %f str %f", newest_[0], newest_[1],
                               std::atan2(current_[1], current_[0]) * Amx::rad_to_deg,
                               std::hypot(current_[0], current_[1]));
            north_sum_ = east_sum_ = turn_seconds_ = 0.0;
            segments_ = 0;
            turn_velocities_.clear();
            // Restarts the fade in timeStep from the estimate just saved in previous_.
            blend_timer_ = 0.0;
        }
    }

    prev_time_ = t;
    prev_lat_ = lat;
    prev_lon_ = lon;
    prev_alt_ = fix.altitude;
    prev_track_ = track;
}

void VskWindCalculator::timeStep(double dt) {
    // The new estimate's share grows evenly over 20 s: a quarter after 5 s, and all of it from 20
    // s on.
    double const b = blend_timer_ < blend_time ? blend_timer_ / blend_time : 1.0;
    current_[0] = b * newest_[0] + (1.0 - b) * previous_[0];
    current_[1] = b * newest_[1] + (1.0 - b) * previous_[1];
    blend_timer_ += dt;
}

// The position is ignored: the same wind is returned for every place and altitude.
AmxVector3d VskWindCalculator::eval(double /*lat*/, double /*lon*/, double /*alt*/) const {
    return AmxVector3d(current_[0], current_[1], current_[2]);
}
