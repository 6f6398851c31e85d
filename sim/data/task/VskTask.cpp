#include "task/VskTask.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "KbxLogger.h"

namespace {

// Interpolation steps between two fixes when looking for a zone crossing.
constexpr int crossing_steps = 20;

// Minimum distance achieved for a speed to be shown, metres.
constexpr double min_speed_dist = 5000.0;

void pointBetween(VskFix const& a, VskFix const& b, int k, double& lat, double& lon, double& alt) {
    double const f = static_cast<double>(k) / crossing_steps;
    lat = a.latitude + (b.latitude - a.latitude) * f;
    lon = a.longitude + (b.longitude - a.longitude) * f;
    alt = a.altitude + (b.altitude - a.altitude) * f;
}

double timeBetween(VskFix const& a, VskFix const& b, int k) {
    return a.time + static_cast<double>(k) / crossing_steps * (static_cast<double>(b.time) - a.time);
}

// Time of the last step before the first one inside the zone, going from a to b.
double findEnterTime(VskTaskPoint const& tp, VskFix const& a, VskFix const& b) {
    for (int k = 0; k <= crossing_steps; ++k) {
        double lat, lon, alt;
        pointBetween(a, b, k, lat, lon, alt);
        if (tp.isInside(lat, lon, alt)) return k == 0 ? a.time : timeBetween(a, b, k - 1);
    }
    return b.time;
}

// Time of the last step before the first one outside the zone, going from a to b.
double findExitTime(VskTaskPoint const& tp, VskFix const& a, VskFix const& b) {
    double t = b.time;
    for (int k = 0; k <= crossing_steps; ++k) {
        double lat, lon, alt;
        pointBetween(a, b, k, lat, lon, alt);
        if (!tp.isInside(lat, lon, alt)) {
            std::fprintf(stderr, "exit index = %d\n", k);
            t = k == 0 ? a.time : timeBetween(a, b, k - 1);
            break;
        }
    }
    std::fprintf(stderr, "Found exit time: %g\n", t);
    return t;
}

double distBetween(VskWayPoint const& from, VskWayPoint const& to) {
    return to.calcDist(from.latitude, from.longitude);
}

// Wraps an angle in degrees into [0, 360).
double wrap360(double a) {
    a = std::fmod(a, 360.0);
    return a < 0.0 ? a + 360.0 : a;
}

// A fix behind a start line: on the side the task does not go on from.
bool behindLine(VskTaskPoint const& line, VskFix const& fix) {
    double dist = 0.0, bearing = 0.0;
    line.calcDistBearing(fix.latitude, fix.longitude, dist, bearing);
    double const from_start = wrap360(bearing + 180.0);
    double const side = wrap360(line.angle1 - from_start);
    return side > 90.0 && side < 270.0;
}

// The fix from zone_fix up to i (exclusive) that makes the longest way from
// prev over it to next: where a large turnpoint zone counts as reached.
int longestWayFix(std::vector<VskFix> const& fixes, int zone_fix, int i, VskWayPoint const& prev,
                  VskWayPoint const& next) {
    int const num_fixes = static_cast<int>(fixes.size());
    int best = zone_fix >= 0 && zone_fix < num_fixes ? zone_fix : i - 1;
    double best_dist = -1.0;
    for (int k = std::max(zone_fix, 0); k < i; ++k) {
        double const d =
            prev.calcDist(fixes[k].latitude, fixes[k].longitude) + next.calcDist(fixes[k].latitude, fixes[k].longitude);
        if (d > best_dist) {
            best_dist = d;
            best = k;
        }
    }
    return best;
}

}  // namespace

VskTask::VskTask() { clear(); }

void VskTask::clear() {
    tps_.clear();
    total_dist_ = -1.0;
    start_at_gate_time_ = false;
    resetScores();
    last_fix_time_ = std::numeric_limits<double>::max();
    speed_ = 0.0;
    // last_zone_, zone_fix_ and the achieved points are left as they are: the
    // first recalc restarts the scoring (last_fix_time_ lies after any now).
}

void VskTask::initTaskCalculations() {
    resetScores();
    last_fix_time_ = 0.0;
    last_zone_ = -1;
    zone_fix_ = -1;
    speed_ = -1.0;
    achieved_pts_.clear();
}

void VskTask::resetScores() {
    start_time_ = 0.0;
    task_time_ = 0.0;
    stats_time_ = 0.0;
    end_time_ = 0.0;
    dist_achieved_ = 0.0;
    completed_legs_ = 0.0;
    leg_dist_ = 0.0;
    leg_bearing_ = 0.0;
    dist_to_tp_ = 0.0;
    bearing_to_tp_ = 0.0;
    in_start_zone_ = false;
    finished_ = false;
    outlanded_ = false;
    curr_tp_ = 0;
    next_fix_ = 0;
}

void VskTask::recalc(double now, std::vector<VskFix> const& fixes, int gateOpenTime) {
    // A task needs a start and a finish.
    if (tps_.size() < 2 || fixes.empty()) return;
    // The clock went back (a rewound replay), or the track is not the one
    // scored so far.
    if (last_fix_time_ > now || next_fix_ >= static_cast<int>(fixes.size()) || curr_tp_ > lastTp())
        initTaskCalculations();
    if (!scoreFixes(now, fixes, gateOpenTime)) return;
    scorePosition(now, fixes[next_fix_]);
}

int VskTask::lastTp() const { return static_cast<int>(tps_.size()) - 1; }

VskWayPoint const& VskTask::lastAchieved() const { return achieved_pts_.empty() ? tps_[0] : achieved_pts_.back(); }

void VskTask::updateSpeed() {
    if (dist_achieved_ > min_speed_dist && task_time_ > 0.0) speed_ = dist_achieved_ / task_time_ * 3.6;
}

bool VskTask::scoreFixes(double now, std::vector<VskFix> const& fixes, int gateOpenTime) {
    int const num_fixes = static_cast<int>(fixes.size());
    for (int i = next_fix_; i < num_fixes; ++i) {
        VskFix const& fix = fixes[i];
        if ((i > 0 && fix.time < fixes[i - 1].time) || fix.time < last_fix_time_) continue;
        if (fix.time > now) return i > 0;
        next_fix_ = i;
        last_fix_time_ = fix.time;
        if (fix.flags & VskFix::IGNORE) continue;
        if (!scoreFix(fixes, i, gateOpenTime)) break;
    }
    return true;
}

// One examined fix: landed or under motor, in the start zone, in the current
// task point's zone, or outside them.
bool VskTask::scoreFix(std::vector<VskFix> const& fixes, int i, int gateOpenTime) {
    VskFix const& fix = fixes[i];
    if (fix.flags & (VskFix::ON_GROUND | VskFix::MOTOR)) {
        if (curr_tp_ != 0 && !in_start_zone_) outland(fix);
        return true;
    }
    if ((curr_tp_ == 0 || curr_tp_ == 1) && tps_[0].isInside(fix.latitude, fix.longitude, fix.altitude)) {
        armStart(fix, i, gateOpenTime);
        return true;
    }
    if (tps_[curr_tp_].isInside(fix.latitude, fix.longitude, fix.altitude)) return enterZone(fixes, i);
    leaveZone(fixes, i, gateOpenTime);
    return true;
}

void VskTask::outland(VskFix const& fix) {
    // The distance flown up to this fix, also when the whole track is scored
    // in one call.
    double const d = distBetween(lastAchieved(), tps_[curr_tp_]);
    dist_achieved_ = std::max(0.0, completed_legs_ + d - tps_[curr_tp_].calcDist(fix.latitude, fix.longitude));
    Kbx::logDebug() << "Outlanded: curr dist = " << dist_achieved_ << ", t = " << fix.time << Kbx::endl;
    outlanded_ = true;
    task_time_ = fix.time - start_time_;
    updateSpeed();
    in_start_zone_ = false;
    curr_tp_ = 0;
    last_zone_ = -1;
    end_time_ = fix.time;
}

// In the start zone: once the gate is open, armed to start on leaving it.
void VskTask::armStart(VskFix const& fix, int i, int gateOpenTime) {
    // Whole seconds, compared as a double: a cast to an integer is undefined
    // for a corrupt time beyond its range.
    if (std::trunc(static_cast<double>(fix.time)) >= gateOpenTime) {
        dist_achieved_ = 0.0;
        completed_legs_ = 0.0;
        outlanded_ = false;
        leg_dist_ = 0.0;
        last_zone_ = 0;
        curr_tp_ = 1;
        zone_fix_ = i;
        in_start_zone_ = true;
        speed_ = -1.0;
        if (!start_at_gate_time_) task_time_ = 0.0;
    }
}

// In the current task point's zone: the finish ends the task, a turnpoint
// counts as reached.
bool VskTask::enterZone(std::vector<VskFix> const& fixes, int i) {
    int const j = curr_tp_;
    VskFix const& fix = fixes[i];
    if (j == lastTp()) {
        end_time_ = i > 0 ? findEnterTime(tps_[j], fixes[i - 1], fix) : fix.time;
        finished_ = true;
        return false;
    }
    if (last_zone_ < j) {
        last_zone_ = j;
        curr_tp_ = j + 1;
    }
    zone_fix_ = i;
    return true;
}

// Outside the zones: leaving the zone entered last scores its turnpoint or
// starts the task.
void VskTask::leaveZone(std::vector<VskFix> const& fixes, int i, int gateOpenTime) {
    if (last_zone_ < 0) return;
    if (last_zone_ > 0) {
        achieveTurnpoint(fixes, i);
    } else if (!leaveStartZone(fixes, i, gateOpenTime)) {
        return;
    }
    last_zone_ = -1;
}

void VskTask::achieveTurnpoint(std::vector<VskFix> const& fixes, int i) {
    int const l = last_zone_;
    VskWayPoint const& prev = lastAchieved();
    VskWayPoint achieved;
    if (tps_[l].radius > 501.0 && l < lastTp()) {
        VskFix const& best = fixes[longestWayFix(fixes, zone_fix_, i, prev, tps_[l + 1])];
        achieved.latitude = best.latitude;
        achieved.longitude = best.longitude;
    } else {
        achieved = tps_[l];
    }
    completed_legs_ += distBetween(prev, achieved);
    achieved_pts_.push_back(std::move(achieved));
}

bool VskTask::leaveStartZone(std::vector<VskFix> const& fixes, int i, int gateOpenTime) {
    VskTaskPoint const& start = tps_[0];
    VskFix const& fix = fixes[i];
    if (start.oz == VskTaskPoint::LINE && behindLine(start, fix)) {
        // Left backwards across the line's back side.
        curr_tp_ = 0;
        return false;
    }
    start_time_ = start_at_gate_time_ ? gateOpenTime : (i > 0 ? findExitTime(start, fixes[i - 1], fix) : fix.time);
    in_start_zone_ = false;
    achieved_pts_.assign(1, start);
    std::fprintf(stderr, "Started: t = %g curr_tp = %d\n", start_time_, curr_tp_);
    end_time_ = 0.0;
    return true;
}

void VskTask::scorePosition(double now, VskFix const& pos) {
    tps_[curr_tp_].calcDistBearing(pos.latitude, pos.longitude, dist_to_tp_, bearing_to_tp_);
    if (curr_tp_ == 0 || in_start_zone_) return;

    double const d = distBetween(lastAchieved(), tps_[curr_tp_]);
    if (finished_) {
        dist_achieved_ = completed_legs_ + d;
        task_time_ = end_time_ - start_time_;
    } else {
        if (dist_to_tp_ < 0.0) dist_to_tp_ = 0.0;
        leg_dist_ = d;
        dist_achieved_ = std::max(0.0, completed_legs_ + d - dist_to_tp_);
        task_time_ = now - start_time_;
    }
    updateSpeed();
}

void VskTask::calcTotalDist() {
    total_dist_ = 0.0;
    for (std::size_t i = 1; i < tps_.size(); ++i) total_dist_ += distBetween(tps_[i - 1], tps_[i]);
}

void VskTask::nextTP() {
    if (curr_tp_ + 1 >= static_cast<int>(tps_.size())) return;
    completed_legs_ += leg_dist_;
    ++curr_tp_;
    VskTaskPoint const& prev = tps_[curr_tp_ - 1];
    tps_[curr_tp_].calcDistBearing(prev.latitude, prev.longitude, leg_dist_, leg_bearing_);
}

void VskTask::updateStats(double lat, double lon) {
    if (finished_ || curr_tp_ <= 0 || curr_tp_ >= static_cast<int>(tps_.size())) return;
    double const to_tp = std::max(0.0, tps_[curr_tp_].calcDist(lat, lon));
    dist_achieved_ = std::max(0.0, completed_legs_ + leg_dist_ - to_tp);
    speed_ = dist_achieved_ > min_speed_dist && task_time_ > 0.0 ? dist_achieved_ / task_time_ * 3.6 : -1.0;
    stats_time_ = task_time_;
}

void VskTask::forceTPFix(std::vector<VskFix>& fixes) {
    if (fixes.empty() || curr_tp_ < 0 || curr_tp_ >= static_cast<int>(tps_.size())) return;
    VskTaskPoint const& tp = tps_[curr_tp_];

    int nearest = -1;
    double best = 99999999.0;
    for (std::size_t k = 0; k < fixes.size(); ++k) {
        double const d = tp.calcDist(fixes[k].latitude, fixes[k].longitude);
        if (d < best) {
            best = d;
            nearest = static_cast<int>(k);
        }
    }
    if (nearest < 0) return;
    VskFix const& near = fixes[nearest];
    if (tp.isInside(near.latitude, near.longitude, near.altitude)) {
        std::fprintf(stderr, "forceTPFix: We have a valid fix inside the TP\n");
        return;
    }
    if (nearest == static_cast<int>(fixes.size()) - 1) {
        std::fprintf(stderr, "forceTPFix: Still closing in on wp! - wait a bit...\n");
        return;
    }

    VskFix added;
    added.latitude = tp.latitude;
    added.longitude = tp.longitude;
    added.flags = 0;
    int at = 0;
    if (nearest == 0) {
        added.time = near.time - 10.0f;
        added.altitude = near.altitude;
        at = 0;
    } else {
        VskFix const& prev = fixes[nearest - 1];
        VskFix const& next = fixes[nearest + 1];
        VskFix const& other = next.time - near.time > near.time - prev.time ? next : prev;
        added.time = (near.time + other.time) * 0.5f;
        added.altitude = (near.altitude + other.altitude) * 0.5;
        at = &other == &next ? nearest + 1 : nearest;
    }
    fixes.insert(fixes.begin() + at, added);
}

std::string VskTask::genDescStr() const {
    std::string desc;
    for (std::size_t i = 0; i < tps_.size(); ++i) {
        if (i > 0) desc += " - ";
        desc += tps_[i].name;
    }
    return desc;
}
