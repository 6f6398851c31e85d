/*
 * Stores a recorded track and tells where the aircraft was between two of its fixes. addPosFix
 * fills two lists: pos_fixes_ for the playback, and fixes_, the track, which may get extra points.
 * findPosIndex picks the interval for a time, and circleInterpolatePos blends two arcs across it
 * in earth-centred coordinates. Fixes must be added in time order, because nothing sorts them and
 * the search walks from neighbour to neighbour.
 */
#include "VskPlaybackAircraft.h"

#include <algorithm>
#include <cmath>

#include "Amx.h"
#include "AmxTools.h"
#include "VskConstants.h"
#include "VskFixCheck.h"

namespace {

// Point at fraction s of the arc from the origin to q2 on the circle through
// a, the origin and b; the straight segment when there is no circle.
AmxVector3d arcPoint(AmxPoint3d const& a, AmxPoint3d const& b, AmxVector3d const& q2, double s) {
    AmxPoint3d centre;
    if (!AmxTools::calcCircleCenter(a, AmxPoint3d(), b, centre)) return s * q2;
    AmxVector3d const m(centre.x, centre.y, centre.z);
    // u and w are the radii from the centre to the origin and to q2, and n is the axis of the turn
    // between them. The angle from acos is at most pi, so the arc taken is the shorter way round.
    AmxVector3d const u = -m;
    AmxVector3d const w = q2 - m;
    AmxVector3d n = u.cross(w);
    double const nl = n.length();
    double const uw = u.length() * w.length();
    // Parallel radii span no plane and give no axis, so the straight segment serves.
    if (!(nl > 0.0) || !(uw > 0.0)) return s * q2;
    n /= nl;
    // Rounding can push the cosine a hair past 1.
    double const theta = std::acos(std::clamp(u.dot(w) / uw, -1.0, 1.0));
    double const a_s = s * theta;
    double const c = std::cos(a_s), sn = std::sin(a_s);
    // Rotates u about n by the share s of the angle: s = 0 returns the origin, s = 1 returns q2.
    return m + u * c + n.cross(u) * sn + n * (n.dot(u) * (1.0 - c));
}

}  // namespace

VskPlaybackAircraft::VskPlaybackAircraft() = default;

VskPlaybackAircraft::~VskPlaybackAircraft() = default;

double VskPlaybackAircraft::getMinTime() const { return pos_fixes_.empty() ? 0.0 : pos_fixes_.front().time_; }

double VskPlaybackAircraft::getMaxTime() const { return pos_fixes_.empty() ? 0.0 : pos_fixes_.back().time_; }

int VskPlaybackAircraft::findPosIndex(double t, int start) const {
    int const n = static_cast<int>(pos_fixes_.size());
    if (n == 0) return -1;
    int const last = std::max(0, n - 2);
    // Walks from the old index, which is short while time moves in small steps. With fixes at 0,
    // 4, 8 and 12 s, t = 5 gives 1, t = 8 gives 2, and t = 20 stops at 2.
    int i = std::clamp(start, 0, last);
    while (i < last && t >= pos_fixes_[static_cast<std::size_t>(i + 1)].time_) ++i;
    while (i > 0 && t < pos_fixes_[static_cast<std::size_t>(i)].time_) --i;
    return i;
}

bool VskPlaybackAircraft::getCurrPosFix(PosFix& fix) {
    findCurrPosFix();
    // Index 0 is refused because it also stands for a time before the first fix.
    if (pos_index_ <= 0 || pos_index_ >= static_cast<int>(pos_fixes_.size())) return false;
    fix = pos_fixes_[static_cast<std::size_t>(pos_index_)];
    return true;
}

bool VskPlaybackAircraft::addPosFix(PosFix const& fix) {
    if (!VskFixCheck::onGlobe(fix.latitude_, fix.longitude_, fix.altitude_) || !std::isfinite(fix.time_)) {
        ++dropped_fixes_;
        return false;
    }
    pos_fixes_.push_back(fix);
    auto sample = [this](double t, double lat, double lon, double alt) {
        VskFix f;
        f.time = static_cast<float>(t);
        f.latitude = lat;
        f.longitude = lon;
        f.altitude = alt;
        fixes_.push_back(f);
    };
    if (samples_per_fix_ < 2) {
        sample(fix.time_, fix.latitude_, fix.longitude_, fix.altitude_);
        return true;
    }
    std::size_t const n = pos_fixes_.size();
    // An interval needs a neighbour on both sides for its two circles, so f1 to f2 is filled in
    // when f3 arrives.
    if (n < 4) return true;
    PosFix const& f0 = pos_fixes_[n - 4];
    PosFix const& f1 = pos_fixes_[n - 3];
    PosFix const& f2 = pos_fixes_[n - 2];
    PosFix const& f3 = pos_fixes_[n - 1];
    double const span = static_cast<double>(f2.time_) - f1.time_;
    if (span > 1e-9 && span <= max_filled_gap) {
        // With 5 samples between fixes at 100 and 104 s, the loop adds points at 100.8, 101.6,
        // 102.4 and 103.2; f2 itself follows below, even when the gap was not filled.
        int const samples = std::min(samples_per_fix_, max_samples_per_fix);
        for (int k = 1; k < samples; ++k) {
            double const t = f1.time_ + k * span / samples;
            AmxVector3d geo, ecef;
            if (circleInterpolatePos(t, f0, f1, f2, f3, geo, ecef)) sample(t, geo.x, geo.y, geo.z);
        }
    }
    sample(f2.time_, f2.latitude_, f2.longitude_, f2.altitude_);
    return true;
}

AmxVector3d VskPlaybackAircraft::toEcef(double lat, double lon, double alt) {
    // Treats the earth as a sphere; toGeo inverts the same model.
    double const r = Vsk::earth_radius + alt;
    double const la = lat * Amx::deg_to_rad, lo = lon * Amx::deg_to_rad;
    return AmxVector3d(r * std::cos(la) * std::cos(lo), r * std::cos(la) * std::sin(lo), r * std::sin(la));
}

AmxVector3d VskPlaybackAircraft::toGeo(AmxVector3d const& p) {
    double const r = p.length();
    // The centre of the earth has no latitude; 0 avoids dividing by a zero radius.
    double const lat = r > 0.0 ? 90.0 - std::acos(std::clamp(p.z / r, -1.0, 1.0)) * Amx::rad_to_deg : 0.0;
    return AmxVector3d(lat, std::atan2(p.y, p.x) * Amx::rad_to_deg, r - Vsk::earth_radius);
}

bool VskPlaybackAircraft::circleInterpolatePos(double t, PosFix const& f0, PosFix const& f1, PosFix const& f2,
                                               PosFix const& f3, AmxVector3d& geo, AmxVector3d& ecef) {
    double const span = static_cast<double>(f2.time_) - f1.time_;
    // The negated test refuses equal, reversed and NaN times alike.
    if (!(span >= 1e-9)) return false;
    double const s = (t - f1.time_) / span;
    if (!(s >= 0.0 && s <= 1.0)) return false;
    // Positions are taken relative to f1, because arcPoint expects its arc to start at the origin.
    AmxVector3d const e1 = toEcef(f1.latitude_, f1.longitude_, f1.altitude_);
    AmxVector3d const q0 = toEcef(f0.latitude_, f0.longitude_, f0.altitude_) - e1;
    AmxVector3d const q2 = toEcef(f2.latitude_, f2.longitude_, f2.altitude_) - e1;
    AmxVector3d const q3 = toEcef(f3.latitude_, f3.longitude_, f3.altitude_) - e1;
    AmxVector3d const p1 = arcPoint(AmxPoint3d(q0.x, q0.y, q0.z), AmxPoint3d(q2.x, q2.y, q2.z), q2, s);
    AmxVector3d const p2 = arcPoint(AmxPoint3d(q2.x, q2.y, q2.z), AmxPoint3d(q3.x, q3.y, q3.z), q2, s);
    // The weight moves from the first circle to the second. At f2 the path follows the circle
    // through f1, f2 and f3, with which the next interval begins, so the direction does not kink
    // at a fix.
    ecef = (1.0 - s) * p1 + s * p2 + e1;
    geo = toGeo(ecef);
    return true;
}

bool VskPlaybackAircraft::circleInterpolatePos(double t, AmxVector3d& geo, AmxVector3d& ecef) const {
    // Starts at pos_index_ but leaves it alone, so looking ahead or back in time does not disturb
    // the playback.
    int const i = findPosIndex(t, pos_index_);
    if (i < 1 || i + 2 >= static_cast<int>(pos_fixes_.size())) return false;
    auto const at = [this](int k) -> PosFix const& { return pos_fixes_[static_cast<std::size_t>(k)]; };
    return circleInterpolatePos(t, at(i - 1), at(i), at(i + 1), at(i + 2), geo, ecef);
}

int VskPlaybackAircraft::findTowRelease(double drop) const {
    // Stays true once set: the tow may later be slower than 70 km/h without stopping the search.
    bool airborne = false;
    double highest = -9999.0;
    for (std::size_t i = 1; i < pos_fixes_.size(); ++i) {
        PosFix const& p = pos_fixes_[i - 1];
        PosFix const& f = pos_fixes_[i];
        if (!airborne) {
            double const dt = static_cast<double>(f.time_) - p.time_;
            // Two fixes of one time say nothing about speed.
            if (!(dt > 0.0)) continue;
            double const r = Vsk::earth_radius + p.altitude_;
            double const north = std::sin((f.latitude_ - p.latitude_) * Amx::deg_to_rad) * r;
            double const east = std::sin((f.longitude_ - p.longitude_) * Amx::deg_to_rad) *
                                std::cos(p.latitude_ * Amx::deg_to_rad) * r;
            double const up = static_cast<double>(f.altitude_) - p.altitude_;
            if (std::sqrt(north * north + east * east + up * up) / dt > 70.0 * Vsk::kmh2ms) airborne = true;
            else continue;
        }
        // Counts from take-off speed on. With drop 20 and a highest altitude of 600 m, a fix at
        // 579 m is the release, one at 580 m is not.
        highest = std::max(highest, static_cast<double>(f.altitude_));
        if (f.altitude_ < highest - drop) return static_cast<int>(i);
    }
    return 0;
}
