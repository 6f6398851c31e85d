#pragma once
// Wind at a replayed glider from the drift of its circles. In a steady turn
// the ground velocity of each fix interval is the wind plus the chord of the
// circle flown through the air, whose length is the same for every interval:
// the velocities lie on a circle round the wind. Each completed turn of the
// track gives the centre of that circle as one sample of an exponential
// average (the mean velocity of the turn when the fit fails); the wind in
// use glides from the previous estimate to the new one over 20 s. The mean
// alone is off by a large share of the airspeed when a turn takes only a
// few fixes, as at one fix every 4 s.

#include <vector>

#include "AmxVector.h"
#include "control/VskFilter.h"
#include "task/VskFix.h"

class VskWindCalculator {
public:
    VskWindCalculator();

    // Time, latitude and longitude of the fix are used.
    void insertFix(VskFix fix);
    // Advances the blend by dt seconds.
    void timeStep(double dt);
    // The wind in use (north, east, down; m/s, where the air moves to); the
    // position is not used.
    AmxVector3d eval(double lat, double lon, double alt) const;

    // Newest and previous estimate (north, east), for the log and tests.
    double newestNorth() const { return newest_[0]; }
    double newestEast() const { return newest_[1]; }
    double previousNorth() const { return previous_[0]; }
    double previousEast() const { return previous_[1]; }
    bool turningRight() const { return right_; }
    bool turningLeft() const { return left_; }
    int segments() const { return segments_; }

    // Centre of the circle through the points (x north, y east) by least
    // squares; false when fewer than three points or they lie on a line.
    static bool fitCircleCentre(std::vector<AmxVector3d> const& points, double& north, double& east);

private:
    void resetTurn();

    VskFix first_fix_;
    double prev_time_ = 0.0;  // s
    double prev_lat_ = 0.0;   // rad
    double prev_lon_ = 0.0;   // rad
    double prev_alt_ = 0.0;   // m
    double prev_track_ = 0.0;  // rad
    VskFilter turn_rate_filter_;
    bool right_ = false;
    bool left_ = false;
    double turn_seconds_ = 0.0;
    double turn_angle_ = 0.0;  // rad, sum of |change of track|
    double north_sum_ = 0.0;
    double east_sum_ = 0.0;
    int segments_ = 0;
    std::vector<AmxVector3d> turn_velocities_;  // north, east of each segment of the turn
    double current_[3] = {0.0, 0.0, 0.0};
    double newest_[3] = {0.0, 0.0, 0.0};
    double previous_[3] = {0.0, 0.0, 0.0};
    double blend_timer_ = 0.0;
};
