/*
 * Replays the aircraft's recent path as the eye's own path. updatePos appends frames to
 * key_frames_ after physics steps; update then trims that history, picks or blends the state at
 * the lagged time and copies it into the position and attitude fields. The two rotations are built
 * from those fields, and last come the distance check and the pan offset, which need the
 * earth-centred point and the fresh body rotation. The search in the history relies on frame times
 * that never decrease, so dt must not be negative.
 */
#include "cameras/VskChaseCam.h"

#include <algorithm>
#include <cmath>

#include "Amx.h"
#include "TzxTools.h"
#include "VskAircraftState.h"
#include "VskSimClock.h"

VskChaseCam::VskChaseCam() { setMode(CAM_CHASE); }

// The eye's position and attitude are kept, since update falls back on them while the history is
// empty.
void VskChaseCam::reset() {
    time_ = 0.0;
    lag_ = 1.0;
    key_frames_.clear();
}

void VskChaseCam::updatePos(double dt, double lat, double lon, double alt, double roll, double pitch, double heading) {
    time_ += dt;
    key_frames_.push_back(
        {time_, lat, lon, alt, static_cast<float>(roll), static_cast<float>(pitch), static_cast<float>(heading)});
}

void VskChaseCam::update(double, VskAircraftState const& aircraft) {
    KeyFrame sel;
    if (!key_frames_.empty()) {
        sel = key_frames_.front();
    } else if (lat_ != unplaced) {
        // Nothing recorded since the reset (entered while paused, or the
        // viewed aircraft just changed): the eye stays where it was.
        sel = {time_, lat_, lon_, alt_, static_cast<float>(roll_), static_cast<float>(pitch_),
               static_cast<float>(heading_)};
    } else {
        // Never placed: the aircraft as it is.
        sel = {time_,
               aircraft.lat_,
               aircraft.lon_,
               aircraft.alt_,
               static_cast<float>(aircraft.roll_ * Amx::rad_to_deg),
               static_cast<float>(aircraft.pitch_ * Amx::rad_to_deg),
               static_cast<float>(aircraft.heading_ * Amx::rad_to_deg)};
    }
    // At time scale 4 a lag of 1 s becomes 0.25 s of recorded time. A scale of zero must not reach
    // the division, so the plain lag is used then.
    double const lag = Vsk::time_scale > 0.0 ? lag_ / Vsk::time_scale : lag_;
    double const target = time_ - lag;
    // Times only grow: drop every frame older than the pair around the
    // target in one erase (at time scale 64 a frame brings thousands).
    if (key_frames_.size() > 2) {
        // Finds the first frame at or after the target and keeps the one before it as the new
        // front. With times 1 to 6 and target 3.5 it finds 4, drops 1 and 2, and leaves 3 and 4 as
        // the first pair. The search stops at the last frame, so at least two remain.
        auto const second = std::partition_point(key_frames_.begin() + 1, key_frames_.end() - 1,
                                                 [target](KeyFrame const& k) { return k.time < target; });
        key_frames_.erase(key_frames_.begin(), second - 1);
    }
    while (key_frames_.size() > 2) {
        KeyFrame const& first = key_frames_[0];
        KeyFrame const& second = key_frames_[1];
        if (second.time < target) {
            key_frames_.pop_front();
            continue;
        }
        // The history does not reach back to the target yet, as just after a reset: the eye waits
        // at the oldest point until a full lag has been recorded.
        if (first.time >= target) {
            sel = first;
        } else if (target >= second.time) {
            sel = second;
        } else {
            // Here first.time < target < second.time, so the divisor is above zero; times 3 and 4
            // with target 3.5 give u = 0.5.
            double const u = (target - first.time) / (second.time - first.time);
            auto mix = [u](double a, double b) { return (1.0 - u) * a + u * b; };
            // Heading, roll and longitude the short way round: between 359
            // and 1 degrees lies 0, not 180.
            auto mixAngle = [u](double a, double b) { return a + u * std::remainder(b - a, 360.0); };
            sel = {target,
                   mix(first.lat, second.lat),
                   mixAngle(first.lon, second.lon),
                   mix(first.alt, second.alt),
                   static_cast<float>(mixAngle(first.roll, second.roll)),
                   static_cast<float>(mix(first.pitch, second.pitch)),
                   static_cast<float>(mixAngle(first.heading, second.heading))};
        }
        break;
    }

    lat_ = sel.lat;
    lon_ = sel.lon;
    alt_ = sel.alt;
    heading_ = sel.heading;
    pitch_ = sel.pitch;
    roll_ = sel.roll;
    // This also sets ecef_pos_, which the distance below is measured from.
    updateEarthToLocal();
    updateLocalToBody();

    AmxPoint3d const now = TzxTools::geoToXYZ(aircraft.lat_, aircraft.lon_, aircraft.alt_);
    double const d =
        std::sqrt((now.x - ecef_pos_.x) * (now.x - ecef_pos_.x) + (now.y - ecef_pos_.y) * (now.y - ecef_pos_.y) +
                  (now.z - ecef_pos_.z) * (now.z - ecef_pos_.z));
    // The aircraft's lead over the lagged point counts towards the eye's distance. With a lead of
    // 3 m and distance_ 0 the sum is below 7, so distance_ is raised to 4 and keeps that value in
    // later frames.
    double length = d + distance_;
    if (length < min_distance) {
        distance_ = min_distance - d;
        updateDistMatrix();
        length = min_distance;
    }

    // The scene is shifted, not the eye: moving it left and down puts the eye to the right and
    // above. Halving and thirding the angles softens the effect: at a length of 100 m, a pan of 90
    // degrees right shifts by 100 sin 45 = 70.7 m, and 90 degrees up by 100 sin 30 = 50 m.
    AmxTransform3d offset;
    offset.setTranslate(0.0, -length * std::sin(pan_hor_ * Amx::deg_to_rad / 2.0),
                        length * std::sin(pan_vert_ * Amx::deg_to_rad / 3.0));
    local_to_body_.setMult(offset, local_to_body_);
}

void VskChaseCam::updateEarthToLocal() {
    AmxPoint3d const p = TzxTools::geoToXYZ(lat_, lon_, alt_);
    ecef_pos_.set(p.x, p.y, p.z);
    double const phi = lat_ * Amx::deg_to_rad, lam = lon_ * Amx::deg_to_rad;
    double const sp = std::sin(phi), cp = std::cos(phi), sl = std::sin(lam), cl = std::cos(lam);
    double* m = earth_to_local_.m_;
    m[0] = -sp * cl, m[4] = -sp * sl, m[8] = cp, m[12] = 0.0;
    m[1] = -sl, m[5] = cl, m[9] = 0.0, m[13] = 0.0;
    m[2] = -cp * cl, m[6] = -cp * sl, m[10] = -sp, m[14] = 0.0;
    m[3] = 0.0, m[7] = 0.0, m[11] = 0.0, m[15] = 1.0;
    earth_to_local_.flags_ = AmxTransform3d::ROTATION;
}

// Each element is written anew, which discards the pan offset that update multiplied in during the
// previous frame; otherwise the offsets would add up.
void VskChaseCam::updateLocalToBody() {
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
