#pragma once
// Flies an unmanned aircraft through its mission: automatic take-off, the
// task's turnpoints in order (an area scan at a turnpoint becomes
// back-and-forth scan legs), automatic landing at the take-off point, then
// parks it with the brake on.

#include "VskAutoPilot.h"

class VskTask;

class VskUAVPilot : public VskAutoPilot {
public:
    // Scan legs per area at most: a damaged task must not fill memory.
    static constexpr int max_scan_lines = 1000;
    static constexpr double reach_distance = 500.0;  // m

    VskUAVPilot();
    ~VskUAVPilot() override;

    void start();
    // The route: launch position, the task's points with their scan legs.
    // cruise_speed in km/h, cruise_altitude in m above ground.
    bool initFlight(VskAircraft const& aircraft, TzxGroundQuery const& terrain, double cruise_altitude,
                    double cruise_speed);
    void timeStep(double dt, VskAircraft& aircraft, VskFlightContext const& context) override;

    bool active_ = false;
    bool landing_ = false;
    double home_heading_ = 0.0;  // degrees
    double home_lat_ = 0.0;
    double home_lon_ = 0.0;
    double cruise_altitude_ = 2000.0;  // m above ground
    double cruise_speed_ = 140.0;      // m/s once set by initFlight

private:
    void addTaskPoints(VskTask const& task);
    void addTurnpoint(VskWayPoint const& tp);
    void mission(double dt, VskAircraft& aircraft);
};
