#pragma once
// A competition task (start, turnpoints, finish) and its scoring from an
// aircraft's recorded fixes: start after the gate opened, achieved turnpoints,
// finish or outlanding, distance, time and average speed.

#include <string>
#include <vector>

#include "task/VskFix.h"
#include "task/VskTaskPoint.h"
#include "task/VskWayPoint.h"

class VskTask {
public:
    VskTask();

    // Removes all task points and resets the scoring.
    void clear();
    // Restarts the scoring with the same task points.
    void initTaskCalculations();

    // Advances the scoring over the fixes up to the time now (seconds of the
    // day). gateOpenTime: start gate opening, whole seconds of the day. A now
    // earlier than the last examined fix (a rewound replay) restarts the
    // scoring from the first fix.
    void recalc(double now, std::vector<VskFix> const& fixes, int gateOpenTime);

    // total_dist_ = sum of the leg lengths.
    void calcTotalDist();
    // Moves on to the next task point by hand (not past the finish).
    void nextTP();
    // Distance achieved and speed as seen from (lat, lon) in degrees.
    void updateStats(double lat, double lon);
    // Inserts a fix at the current task point when no fix lies in its zone.
    void forceTPFix(std::vector<VskFix>& fixes);
    // Names of the task points joined by " - ".
    std::string genDescStr() const;

    std::vector<VskTaskPoint> tps_;  // start first, finish last
    double total_dist_;      // metres; negative until calcTotalDist
    double leg_dist_;        // last achieved point to the current task point
    double leg_bearing_;     // degrees, set by nextTP
    double dist_to_tp_;      // aircraft to the current task point, metres
    double bearing_to_tp_;   // degrees
    double dist_achieved_;   // task distance flown so far, metres
    double completed_legs_;  // sum of the completed legs, metres
    int curr_tp_;            // task point flown to; 0 before the start
    int last_zone_ = -1;     // zone entered last and not yet left, -1 none
    int zone_fix_ = -1;      // fix index at the last zone entry
    int next_fix_;           // next fix to examine
    bool in_start_zone_;     // armed in the start zone, not yet started
    bool finished_;
    bool outlanded_;         // landed or used the motor after the start
    double task_time_;       // seconds since the start
    double stats_time_;      // task_time_ at the last updateStats
    double start_time_;      // seconds of the day
    double last_fix_time_;
    double speed_;           // km/h, -1 while not known
    bool start_at_gate_time_;  // regatta start: the start time is the gate time
    std::vector<VskWayPoint> achieved_pts_;  // the start, then one per turnpoint

private:
    // Distances, times and progress back to those before a start; what
    // differs between clear and initTaskCalculations is set by them.
    void resetScores();

    // The steps of recalc. scoreFixes is false when not even the first fix
    // is due; scoreFix and enterZone are false once the task is finished;
    // leaveStartZone is false when the start line was left backwards.
    bool scoreFixes(double now, std::vector<VskFix> const& fixes, int gateOpenTime);
    bool scoreFix(std::vector<VskFix> const& fixes, int i, int gateOpenTime);
    void outland(VskFix const& fix);
    void armStart(VskFix const& fix, int i, int gateOpenTime);
    bool enterZone(std::vector<VskFix> const& fixes, int i);
    void leaveZone(std::vector<VskFix> const& fixes, int i, int gateOpenTime);
    void achieveTurnpoint(std::vector<VskFix> const& fixes, int i);
    bool leaveStartZone(std::vector<VskFix> const& fixes, int i, int gateOpenTime);
    // Distance to the current task point, task distance, time and speed at pos.
    void scorePosition(double now, VskFix const& pos);
    // speed_ once the task distance is long enough to tell.
    void updateSpeed();
    // The last achieved point, or the start before any.
    VskWayPoint const& lastAchieved() const;
    int lastTp() const;

    double end_time_;  // finish or outlanding time
};
