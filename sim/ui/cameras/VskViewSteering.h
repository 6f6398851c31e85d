#pragma once
// The geometry that steers the aircraft-bound views each frame: where the
// fly-by camera waits for the aircraft, how the spot camera keeps clear of
// the ground, how a padlocked view turns to its target, and the pilot's
// head-look in the cockpit. Pure functions over plain numbers, so each is
// tested and measured alone; the flight module applies them to its cameras.
//
// Angles are degrees unless a name says rad; heights metres above the
// sphere; positions earth-centred metres.

#include <random>

#include "AmxTransform3.h"
#include "AmxVector.h"

class TzxGroundQuery;
class TzxSearchTriangle;

namespace Vsk {

// ---- fly-by ----

struct FlybyStart {
    double lat = 0.0, lon = 0.0, alt = 0.0;
    double heading = 0.0;   // deg
    double yaw_rate = 0.0;  // rad/s
    double v_down = 0.0;    // m/s, over ground
    double airspeed = 0.0;  // m/s
};

struct GeoPosition {
    double lat = 0.0, lon = 0.0, alt = 0.0;
};

// Slower than this (m/s) the glide is not extrapolated: the camera waits at
// the aircraft's height.
inline constexpr double flyby_min_airspeed = 1.0;
// The camera's least height above the ground (m).
inline constexpr double flyby_ground_clearance = 1.75;

// Where the fly-by camera waits, drop metres ahead: along the heading, or
// 5 to 15 degrees to a random side of it when the aircraft flies straight;
// at the height the present glide reaches there, give or take 20 m, but
// never lower than flyby_ground_clearance above the ground. Ground without
// data (or none given) sets no floor.
GeoPosition placeFlyby(FlybyStart const& a, double drop, TzxGroundQuery const* ground, std::minstd_rand& rng);

// ---- spot camera ----

// Least height of the spot camera above the ground below it (m).
inline constexpr double spot_ground_clearance = 1.0;

// The vertical pan that keeps a spot camera (pivoting distance metres about
// the aircraft at lat, lon, alt) at least spot_ground_clearance above the
// ground found below its place; vert itself when it is clear or no ground is
// found there.
double spotClearedPan(double lat, double lon, double alt, double hor, double vert, double distance,
                      TzxGroundQuery const& ground, TzxSearchTriangle& triangle);

// ---- padlock ----

// Closer than this (m) a padlock target gives no direction: the view keeps
// its pan.
inline constexpr double padlock_min_distance = 1.0;

// The pan that turns a view in the viewer's body axes onto the target: hor
// from the body x axis to the right, vert upwards. False, both untouched,
// when the target is closer than padlock_min_distance.
bool padlockBodyPan(AmxTransform3d const& earth_to_local, AmxTransform3d const& local_to_body,
                    AmxVector3d const& viewer, AmxVector3d const& target, double& hor, double& vert);

// The compass bearing and elevation (deg) from one place to another. False,
// both untouched, when they lie closer than padlock_min_distance.
bool bearingTo(GeoPosition const& from, GeoPosition const& to, double& bearing, double& elevation);

// ---- cockpit head-look ----

// The view keys' snaps; without hold a snap lasts one frame.
struct Snaps {
    bool left = false, right = false, up = false, down = false, hold = false;
};

struct HeadLook {
    double hor = 0.0;   // the smoothed snap angles, deg
    double vert = 0.0;
    double side = 45.0;  // a sideways snap, deg
    double up = 60.0;    // an upward snap, deg
};

// Largest head turn from the aircraft's attitude and rates, each way (deg).
inline constexpr double head_motion_limit = 30.0;

// The snap angles the head turns towards.
void headLookTargets(Snaps const& snaps, double hor_now, double side, double up, double& hor, double& vert);

// x moved towards target by 5 per second of real time, never past it: a
// slow frame (2 fps and below) lands on the target instead of overshooting.
inline double approachTarget(double x, double target, double real_dt) {
    double const k = 5.0 * real_dt;
    return x + (target - x) * (k < 1.0 ? (k > 0.0 ? k : 0.0) : 1.0);
}

// The head's turn (hor) and tilt (vert) from the bank and pitch (rad) and
// the pitch and yaw rates q, r (rad/s), each within head_motion_limit.
void headMotion(double roll, double pitch, double q, double r, double& hor, double& vert);

// One frame of head-look: the snap angles moved towards their targets over
// real_dt seconds. The snaps are cleared unless held.
void stepHeadLook(HeadLook& head, Snaps& snaps, double real_dt);

}  // namespace Vsk
