#pragma once
// Rigid-body state of one aircraft and its integrator.
//
// Frames: earth-centred axes (x through 0N 0E, z through the north pole) on
// a sphere of 6378000 m; the local north-east-down frame at the aircraft;
// body axes x forward, y right wing, z down, origin at the centre of gravity.
// Euler angles heading, pitch, roll with body-to-local R = Rz Ry Rx. Angles
// in radians except where a member says degrees; latitude and longitude in
// degrees. Rates are relative to the local frame: the earth's rotation and
// the turning of the local frame over the sphere are not modelled.
//
// Scheme, fixed steps of 1/50 s: velocities and body rates by two-step
// Adams-Bashforth on the accelerations, position and attitude quaternion by
// the trapezoid rule on their rates. updatePosVelAtt advances with the
// accelerations of the previous step; updateAccel then sets the new ones.

#include "AmxPoint.h"
#include "AmxQuaternion.h"
#include "AmxTransform3.h"
#include "AmxVector.h"
#include "TzxSearchTriangle.h"
#include "control/VskFilter.h"

class TzxGroundQuery;
class VskAircraftConfig;
class VskAircraftMass;
class VskAtmosphere;

class VskAircraftState {
public:
    // Limits of the integrated velocity components and body rates.
    static constexpr double max_velocity = 300.0;  // m/s
    static constexpr double max_rate = 31.4;       // rad/s

    VskAircraftState();

    // Level attitude at 0N 0E, 0 m, at rest; variometer and filters reset.
    void initialize();

    // Places the centre of gravity; clears the position-rate history. The
    // earth-to-body matrices follow with the next setRotations or step.
    void setPosition(double lat, double lon, double alt);
    // Sets the attitude (radians); clears the quaternion-rate history and
    // the angular acceleration. Rates and velocities are kept.
    void setRotations(double heading, double pitch, double roll);
    // Straight flight along the body x axis in still air at v m/s; clears
    // every integration history and the body rates.
    void setVelocity(double v);
    // Velocity over ground in body axes; no history is cleared.
    void setVelocity(AmxVector3d const& v_body);
    // For aircraft that are placed rather than integrated.
    void setV(AmxVector3d const& v_body);
    void setVWind(AmxVector3d const& v_air);
    void setVEAS(double eas) { eas_ = eas; }
    // Acceleration in body axes; the next step starts from it alone.
    void setAccel(AmxVector3d const& a_body);

    // Turns the summed force (N) and moment about the centre of gravity
    // (N m), both body axes, into the accelerations of the next step. Reads
    // the total mass and the principal moments of inertia; gravity is added
    // here. The configuration is not used.
    void updateAccel(AmxVector3d const& force, AmxVector3d const& moment, VskAircraftMass const& mass,
                     VskAircraftConfig const& config);

    // Advances the state by dt (> 0) seconds and refreshes the ground
    // triangle, the air data and the total-energy variometer.
    void updatePosVelAtt(double dt, VskAtmosphere const& atmosphere, TzxGroundQuery const& terrain);
    // What updatePosVelAtt derives once position, velocity, rates and
    // quaternion have moved: frames, ground triangle, Euler angles, air data,
    // heading and its rate, the variometers. For aircraft moved otherwise.
    void updateAfterMotion(double dt, VskAtmosphere const& atmosphere, TzxGroundQuery const& terrain);
    // turn_rate_ from the change of heading_deg_ since the last call,
    // wrapped across north.
    void updateTurnRate(double dt);

    // Rebuilds earth_to_local_, local_to_earth_ and pos_ecef_ (the altitude
    // is alt_).
    void updateEarthToLocal(double lat, double lon);

    // Ground height under the aircraft; refreshes search_triangle_.
    double calcElevation(TzxGroundQuery const& terrain) const;

    double lat_ = 0.0;  // deg
    double lon_ = 0.0;  // deg
    double alt_ = 0.0;  // m above the sphere
    AmxVector3d pos_ecef_;
    AmxVector3d v_body_;  // over ground, body axes
    double v_abs_ = 0.0;
    double v_abs2_ = 0.0;
    AmxVector3d v_air_;   // through the air, body axes
    double tas_ = 0.0;
    AmxVector3d v_ned_;   // over ground, local axes; integrated
    AmxVector3d omega_;   // p, q, r; integrated
    double alpha_ = 0.0;
    double beta_ = 0.0;
    AmxVector3d pos_rate_;       // lat, lon rates (rad/s), altitude rate (m/s)
    AmxVector3d pos_rate_prev_;
    double eas_ = 0.0;
    double heading_deg_ = 0.0;         // [0, 360)
    double heading_deg_prev_ = -999.0;  // -999: no previous value
    double turn_rate_ = 0.0;           // deg/s
    AmxVector3d accel_body_;
    AmxVector3d accel_ned_;
    AmxVector3d accel_ned_prev_;
    AmxVector3d omega_dot_;
    AmxVector3d omega_dot_prev_;
    double roll_ = 0.0;
    double pitch_ = 0.0;
    double heading_ = 0.0;  // [0, 2 pi)
    AmxTransform3d body_to_local_;   // R
    AmxTransform3d local_to_body_;
    AmxTransform3d earth_to_local_;  // E: rows north, east, down in earth axes
    AmxTransform3d local_to_earth_;
    AmxTransform3d earth_to_body_;
    AmxTransform3d body_to_earth_;
    // The ground under the aircraft; refreshed by queries that are otherwise
    // read-only, hence mutable.
    mutable TzxSearchTriangle search_triangle_;
    AmxQuaternion quat_{0.0, 0.0, 0.0, 1.0};
    AmxQuaternion quat_dot_;
    AmxQuaternion quat_dot_prev_;
    double vario_tas_ = 0.0;
    double vario_tas_prev_ = -9999.0;  // -9999: no previous value
    double tas_rate_ = 0.0;
    double te_vario_ = 0.0;     // total-energy climb, 1 s lag
    double te_average_ = 0.0;   // the same, 30 s lag
    double glide_ratio_ = 0.0;  // 0 while climbing
    VskFilter te_filter_;
    VskFilter average_filter_;
    VskFilter glide_filter_;
    double updraft_ = 0.0;  // vertical air velocity at the aircraft, up positive

private:
    void updateAttitudeMatrices();
};
