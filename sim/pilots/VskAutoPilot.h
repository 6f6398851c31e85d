#pragma once
// The automatic pilot: a bank of independent holds, each switched by its
// own public flag, evaluated once per physics step in a fixed order. A hold
// writes a control of the aircraft or a target for a later hold. Used alone
// for the player's auto speed and auto roll, and as the base of every
// automatic pilot (tow plane, UAV, soaring pilots), which also drive the
// automatic launch and landing sequences.
//
// Angles are degrees unless a member says rad; speeds m/s; heights m.
// Headings are compass degrees 0..360.

#include <list>
#include <string>

#include "TzxSearchTriangle.h"
#include "VskPilotMath.h"
#include "control/VskFilter.h"
#include "control/VskInertiaFilter.h"
#include "control/VskPIDControl.h"
#include "hooks/VskPilot.h"
#include "task/VskWayPoint.h"

class TzxGroundQuery;
class VskAircraft;
class VskFlightContext;

class VskAutoPilot : public VskPilot {
public:
    VskAutoPilot();
    ~VskAutoPilot() override;
    VskAutoPilot(VskAutoPilot const&) = delete;
    VskAutoPilot& operator=(VskAutoPilot const&) = delete;

    // Reads the configuration file; true when the whole file was read. A
    // value that does not parse stops reading (what was read stays); bad
    // values are reported and leave their setting as it was.
    virtual bool initialize(char const* file);
    // The base control law.
    void timeStep(double dt, VskAircraft& aircraft, VskFlightContext const& context) override;

    // Each writes one control and remembers the requested, unclamped value.
    void setRudder(double value, VskAircraft& aircraft);
    void setAilerons(double value, VskAircraft& aircraft);
    void setElevator(double value, VskAircraft& aircraft);
    void setThrottle(double value, VskAircraft& aircraft);
    void setFlaps(double value, VskAircraft& aircraft);
    void setAirbrakes(double value, VskAircraft& aircraft);
    // The wheel brake, unless the controls couple it with the airbrakes.
    static void setWheelBrake(double value, VskAircraft& aircraft);

    // Ground elevation distance metres from the aircraft along the compass
    // bearing (degrees); false when no ground holds that point: the
    // elevation is then unknown and left as it was, never the previous
    // query's answer or the terrain's no-data value.
    bool calcElevation(TzxGroundQuery const& terrain, VskAircraft const& aircraft, double distance, double bearing,
                       double& elevation) const;

    void addWayPoint(double lat, double lon, std::string const& name, double altitude);
    // Appends the "wp" blocks of a route file; false when the file cannot be
    // read or a block lacks a valid position (earlier points stay).
    bool readWayPoints(char const* file);

    // Speed factor of the gain scheduling for an equivalent airspeed (m/s).
    static double speedFactor(double veas);

    // Automatic launch and landing.
    void setTakeoff(VskAircraft const& aircraft, TzxGroundQuery const& terrain, double heading, double offset);
    bool initAutolaunch(VskAircraft const& aircraft, double end_height, double speed, double flaps);
    // True when there is nothing (more) to do.
    bool timeStepAutolaunch(double dt, VskAircraft& aircraft, VskFlightContext const& context);
    bool initAutoland(double lat, double lon, double runway_heading, double circuit_height, double entry_distance,
                      double side_distance, double final_length, bool right_hand, bool glide);
    // True when the route is empty or the aircraft has rolled out.
    bool timeStepAutoland(double dt, VskAircraft& aircraft, VskFlightContext const& context);
    // Target height above ground on final, D metres before touchdown.
    double glidePathHeight(double distance) const;

    // Rudder.
    bool rudder_on_ = false;
    VskPIDControl rudder_pid_;
    VskPIDControl rudder_heading_pid_;
    double ground_heading_ = 0.0;
    double ground_heading_error_ = 0.0;
    bool ground_heading_set_ = false;
    double rudder_output_ = 0.0;
    double rudder_kp_ = 5.0;
    double rudder_heading_kp_ = 0.1;
    double rudder_aileron_coupling_ = 1.0;

    // Course line.
    bool track_on_ = false;
    VskPIDControl track_pid_;
    double course_ = 0.0;
    double cross_track_ = 0.0;
    int track_side_ = 1;
    bool track_rudder_on_ = false;
    VskPIDControl cross_track_pid_;

    // Heading and bank.
    bool heading_bank_simple_on_ = false;
    bool heading_bank_on_ = false;
    bool heading_rudder_on_ = false;
    double max_bank_ = 45.0;
    double heading_band_ = 20.0;
    double roll_band_ = 10.0;
    double max_aileron_ = 0.8;
    double heading_target_ = 0.0;
    double heading_target_filtered_ = 0.0;
    VskInertiaFilter heading_filter_;
    bool roll_simple_on_ = false;

    // Altitude and speed targets.
    double altitude_target_ = -1.0;
    double altitude_target_filtered_ = -1.0;
    VskInertiaFilter altitude_filter_;
    VskFilter agl_filter_;
    double min_climb_speed_ = 36.0;
    double best_climb_speed_ = 38.5;
    double ideal_climb_rate_ = 2.54;
    double speed_target_ = 36.0;
    double speed_target_filtered_ = 36.0;
    VskInertiaFilter speed_filter_;

    // Take-off and waypoints.
    bool takeoff_pending_ = false;
    double takeoff_altitude_ = 0.0;
    double takeoff_speed_ = 0.0;
    double takeoff_heading_ = 0.0;
    double takeoff_climb_ = 0.0;
    bool drop_reached_ = false;
    std::list<VskWayPoint> waypoints_;

    // Thermal circling bank.
    bool thermal_bank_on_ = false;
    double last_te_vario_ = 0.0;
    double thermal_max_bank_;
    VskFilter bank_filter_;
    int circle_direction_ = -1;

    // Pitch and throttle holds.
    bool speed_pitch_on_ = false;
    bool speed_command_on_ = false;
    bool speed_pitch_reset_ = false;
    VskPIDControl speed_pitch_pid_;
    bool altitude_pitch_on_ = false;
    bool agl_pitch_on_ = false;
    VskPIDControl altitude_pitch_pid_;
    double min_agl_ = 0.0;
    bool speed_throttle_on_ = false;
    bool ground_speed_throttle_on_ = false;
    VskPIDControl speed_throttle_pid_;
    bool altitude_throttle_on_ = false;
    VskPIDControl altitude_throttle_pid_;

    // Attitude holds.
    bool roll_on_ = false;
    bool roll_reset_ = false;
    VskPIDControl roll_pid_;
    double roll_kp_ = 12.0;
    double roll_target_ = 0.0;
    bool pitch_on_ = false;
    bool pitch_reset_ = false;
    VskPIDControl pitch_pid_;
    double pitch_kp_ = 3.0;
    double pitch_target_ = 0.0;
    double pitch_target_prev_ = 0.0;

    // Last requested commands.
    double elevator_ = 0.0;
    double rudder_ = 0.0;
    double ailerons_ = 0.0;
    double flaps_ = 0.0;
    double airbrakes_ = 0.0;
    double throttle_ = 0.0;

    mutable TzxSearchTriangle terrain_query_;
    double terrain_timer_ = 0.0;
    double terrain_interval_ = 5.05;

    // Launch and landing.
    bool launch_started_ = false;
    bool launch_done_ = false;
    double launch_heading_ = 0.0;
    double launch_end_height_ = 0.0;
    double launch_speed_ = 30.55556;
    double launch_flaps_ = 0.0;
    bool land_downwind_ = false;
    bool land_final_ = false;
    bool land_flare_ = false;
    bool land_done_ = false;
    bool glide_landing_ = false;
    double circuit_height_ = 200.0;
    double runway_heading_ = 0.0;
    double final_length_ = 1.0;
    double ground_clearance_ = 4.5;

private:
    bool readConfigLine(class KbxCfgFile& cfg, char const* line, bool& stop);
    void courseLine(VskAircraft& aircraft, double q, double dt);
    void rudderLaw(VskAircraft& aircraft, double q, double agl, double dt);
    void setGear(VskAircraft& aircraft, bool down);
};
