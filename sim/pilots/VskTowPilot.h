#pragma once
// The tow plane's pilot: holds the tow plane on its brakes until the tow
// starts, takes off, climbs at the towing speed along a pattern of turns
// toward thermals or on the user's heading, turns away from rising terrain,
// releases the glider in an emergency, and after the release banks away,
// returns and lands.

#include "KbxRef.h"
#include "VskAutoPilot.h"
#include "control/VskFilter.h"

class VskThermal;

class VskTowPilot : public VskAutoPilot {
public:
    VskTowPilot();
    ~VskTowPilot() override;

    // Prepares the tow from the tow plane standing at the field; the
    // release direction comes from the context's options.
    bool initAerotow(VskAircraft const& towplane, VskFlightContext const& context);
    void start();
    void incTowingSpeed(double dv);
    void decTowingSpeed(double dv);
    void incTowingHeading(double dh);
    void decTowingHeading(double dh);

    void timeStep(double dt, VskAircraft& towplane, VskFlightContext const& context) override;

    // Clearance (m) of the tow plane over the ground 500 m ahead on heading;
    // infinite where no ground is known.
    double clearanceAhead(TzxGroundQuery const& terrain, VskAircraft const& towplane, double heading) const;

    bool active_ = false;
    bool finished_ = false;
    bool release_done_ = false;
    bool autoland_started_ = false;
    bool auto_route_ = true;
    int turn_direction_ = 1;
    double altitude_step_ = 100.0;
    double next_altitude_ = 0.0;
    double thermal_distance_ = 0.0;
    double takeoff_lat_ = 0.0;
    double takeoff_lon_ = 0.0;
    double takeoff_alt_ = 0.0;
    double release_timer_ = 0.0;
    double tow_heading_ = 0.0;
    double current_heading_ = 0.0;
    KbxRef<VskThermal> thermal_;
    VskFilter ground_speed_filter_;  // km/h

private:
    void tow(double dt, VskAircraft& towplane, VskFlightContext const& context);
    void turnAwayFromTerrain(VskAircraft const& towplane, TzxGroundQuery const& terrain);
    void findThermal(VskAircraft const& towplane, VskFlightContext const& context);
    void afterRelease(double dt, VskAircraft& towplane, VskFlightContext const& context);
    void stop(VskAircraft& towplane);
    // The user's heading step, either way, wrapped into [0, 360].
    void stepTowHeading(double dh);
};
