/*
 * Computes the directions and places that steer the aircraft-bound views, from plain numbers and
 * without state of its own. Whatever lasts between calls belongs to the caller: the random
 * generator, the ground search record, the head angles and the snaps. Places are offset from the
 * aircraft and checked against the ground, while directions are worked out from the vector or
 * course to the target. Of the head functions, stepHeadLook combines headLookTargets with the
 * smoothing, and headMotion stands apart from both.
 */
#include "cameras/VskViewSteering.h"

#include <algorithm>
#include <cmath>

#include "Amx.h"
#include "AmxGeo.h"
#include "TzxGeo.h"
#include "TzxGroundQuery.h"
#include "TzxSearchTriangle.h"
#include "TzxTools.h"

namespace Vsk {

namespace {

// 0..1 in steps of 1/32767.
double unit(std::minstd_rand& rng) { return double(rng() % 32768u) / 32767.0; }

}  // namespace

// The generator is drawn from three times in straight flight and once in a turn, so the same seed
// gives different later values in the two cases.
GeoPosition placeFlyby(FlybyStart const& a, double drop, TzxGroundQuery const* ground, std::minstd_rand& rng) {
    double heading = a.heading;
    // The limit is one degree per second, brought to radians to match yaw_rate.
    if (std::fabs(a.yaw_rate) < 1.0 * Amx::deg_to_rad) {
        // Straight ahead the aircraft would fly through the camera.
        double const off = 5.0 + 10.0 * unit(rng);
        heading += (rng() & 1u) ? off : -off;
    }
    double const psi = heading * Amx::deg_to_rad;
    GeoPosition p;
    p.lat = a.lat + drop * Tzx::meters_to_deg * std::cos(psi);
    // Meridians close up towards the poles: at latitude 60 the same distance east takes twice the
    // degrees.
    p.lon = a.lon + drop * Tzx::meters_to_deg * std::sin(psi) / std::cos(a.lat * Amx::deg_to_rad);
    // At rest there is no glide to follow (and no airspeed to divide by).
    double const glide = a.airspeed >= flyby_min_airspeed ? a.v_down * drop / a.airspeed : 0.0;
    // The glide is sink rate times the time to get there: 5 m/s down over 300 m at 50 m/s lowers
    // the camera by 30 m. The floor is applied after the random part, so chance cannot push the
    // camera below it.
    p.alt = a.alt - glide + (unit(rng) * 40.0 - 20.0);
    if (ground) {
        double const elevation = ground->calcElevation(p.lat, p.lon, 0.0);
        if (elevation != TzxGroundQuery::no_data)
            p.alt = std::max(p.alt, elevation + flyby_ground_clearance);
    }
    return p;
}

double spotClearedPan(double lat, double lon, double alt, double hor, double vert, double distance,
                      TzxGroundQuery const& ground, TzxSearchTriangle& triangle) {
    // Sign turned: v is positive when the camera is above the aircraft, whose view then tilts
    // down.
    double const v = -vert * Amx::deg_to_rad;
    double const s = distance * std::cos(v);
    double const beta = (hor + 180.0) * Amx::deg_to_rad;  // from the aircraft to the camera
    // Metres to nautical miles, one nautical mile as one arc minute.
    double const delta = s * 0.0005399568 * 0.0002908882086657216;
    double const phi1 = lat * Amx::deg_to_rad, lambda1 = lon * Amx::deg_to_rad;
    double const phi2 = std::asin(std::sin(phi1) * std::cos(delta) + std::cos(phi1) * std::sin(delta) * std::cos(beta));
    double lambda2 = lambda1;
    double const c2 = std::cos(phi2);
    if (std::fabs(c2) >= 1e-9) lambda2 += std::asin(std::clamp(std::sin(beta) * std::sin(delta) / c2, -1.0, 1.0));
    if (lambda2 > Amx::pi) lambda2 -= Amx::twopi;
    if (lambda2 < -Amx::pi) lambda2 += Amx::twopi;
    // The record's height is read only after a hit; on a miss the pan is returned as it came.
    if (!ground.findTriangle(phi2 * Amx::rad_to_deg, lambda2 * Amx::rad_to_deg, triangle)) return vert;
    double const rise = distance * std::sin(v);
    // How far the camera falls short of its least height. With the aircraft at 50 m, a level pan
    // and ground at 79 m it is 79 + 1 - 50 = 30. The negated test below also returns the old pan
    // when the result is not a number.
    double const lift = triangle.height_ + spot_ground_clearance - (alt + rise);
    if (!(lift > 0.0)) return vert;
    return -std::atan2(rise + lift, s) * Amx::rad_to_deg;
}

bool padlockBodyPan(AmxTransform3d const& earth_to_local, AmxTransform3d const& local_to_body,
                    AmxVector3d const& viewer, AmxVector3d const& target, double& hor, double& vert) {
    AmxVector3d const v = target - viewer;
    double const d = v.length();
    if (!(d >= padlock_min_distance)) return false;
    // Both matrices must be pure rotations: the length d was taken before them and is used as the
    // length of b.
    AmxVector3d const b = local_to_body * (earth_to_local * v);
    hor = std::atan2(b.y, b.x) * Amx::rad_to_deg;
    // The body z axis points down, hence the minus: b = (100, 0, -100) gives 45 degrees up.
    // Rounding could carry the ratio past 1, which the clamp absorbs.
    vert = std::asin(std::clamp(-b.z / d, -1.0, 1.0)) * Amx::rad_to_deg;
    return true;
}

bool bearingTo(GeoPosition const& from, GeoPosition const& to, double& bearing, double& elevation) {
    double course = 0.0, s = 0.0;
    TzxTools::courseAndDistance(from.lat * Amx::deg_to_rad, from.lon * Amx::deg_to_rad, to.lat * Amx::deg_to_rad,
                                to.lon * Amx::deg_to_rad, course, s);
    double const dh = to.alt - from.alt;
    // Checked before the outputs are written, and the height difference counts: a target straight
    // overhead still has a direction.
    if (!(std::sqrt(s * s + dh * dh) >= padlock_min_distance)) return false;
    bearing = Amx::courseToHeading(course);
    elevation = std::atan2(dh, s) * Amx::rad_to_deg;
    return true;
}

// Up wins over down. Left and right together cancel both up and down, and the last branch then
// lets right win. With side 45 and up 60, up and left give -45 and 60, down and left give -90 and
// 0, and no snap gives 0 and 0, which brings the head back to straight ahead.
void headLookTargets(Snaps const& snaps, double hor_now, double side, double up, double& hor, double& vert) {
    bool const both = snaps.left && snaps.right;
    if (snaps.up && !both) {
        hor = snaps.left ? -side : snaps.right ? side : 0.0;
        vert = up;
    } else if (snaps.down && !both && snaps.left) {
        hor = -90.0, vert = 0.0;
    } else if (snaps.down && !both && snaps.right) {
        hor = 90.0, vert = 0.0;
    } else if (snaps.down && !both) {
        // Over the shoulder on the side the head already leans to.
        hor = hor_now >= 0.0 ? 120.0 : -120.0;
        vert = 30.0;
    } else {
        hor = snaps.right ? side : snaps.left ? -side : 0.0;
        vert = 0.0;
    }
}

void headMotion(double roll, double pitch, double q, double r, double& hor, double& vert) {
    double rho = roll * Amx::rad_to_deg;
    // Bank past the vertical is folded back, 120 to 60 and 180 to 0, so inverted flight counts as
    // level.
    if (rho > 90.0) rho = 180.0 - rho;
    if (rho < -90.0) rho = -180.0 - rho;
    double const theta = pitch * Amx::rad_to_deg;
    // The bank's share fades out towards the vertical, where roll is ill-defined: full at 60
    // degrees of pitch, half at 70, none from 80 on.
    if (std::fabs(theta) > 60.0) rho *= std::max(0.0, (80.0 - std::fabs(theta)) / 20.0);
    hor = std::clamp(20.0 * r + 0.4 * rho, -head_motion_limit, head_motion_limit);
    // Level, steady flight gives -10, a slight look down. A pitch rate of 0.2 rad/s at 60 degrees
    // of bank adds 3.6.
    vert = std::clamp(0.3 * q * std::fabs(rho) - 0.3 * theta - 10.0, -head_motion_limit, head_motion_limit);
}

void stepHeadLook(HeadLook& head, Snaps& snaps, double real_dt) {
    double hor = 0.0, vert = 0.0;
    // Uses head.hor before it is moved, then the snaps are cleared last, once they have been used.
    // At 0.02 s a frame covers a tenth of the way: from 0 towards 45 it reaches 4.5.
    headLookTargets(snaps, head.hor, head.side, head.up, hor, vert);
    head.hor = approachTarget(head.hor, hor, real_dt);
    head.vert = approachTarget(head.vert, vert, real_dt);
    if (!snaps.hold) snaps.left = snaps.right = snaps.up = snaps.down = false;
}

}  // namespace Vsk
