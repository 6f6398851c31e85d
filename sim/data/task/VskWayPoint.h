#pragma once
// A named point on the earth with an elevation and a type, optionally carrying
// actions. Copies share the action objects.

#include <string>
#include <vector>

#include "KbxRef.h"
#include "task/VskWaypointAction.h"

namespace Vsk {

// Metres per radian of great-circle arc: one arc minute is one nautical mile.
inline constexpr double meters_per_radian = 3437.746770784939 * 1852.0;

// Great-circle distance (metres) and course from point 1 to point 2, angles in
// radians, east longitudes positive. The course grows counter-clockwise from
// north in (0, 2π]: a point due north has 2π, due east 3π/2, due south π.
// Coincident points (arc below 1e-13) give course and distance 0. Stable for
// every input: exact north/south legs, coincident and antipodal points.
void courseAndDistance(double lat1, double lon1, double lat2, double lon2, double& course, double& dist);
// The distance of courseAndDistance alone.
double distance(double lat1, double lon1, double lat2, double lon2);

}  // namespace Vsk

class VskWayPoint {
public:
    VskWayPoint() = default;

    // From (lat, lon) in degrees to this waypoint: distance in metres and true
    // bearing in degrees, clockwise from north in [0, 360); 360 when the two
    // points coincide.
    void calcDistBearing(double lat, double lon, double& dist, double& bearing) const;
    double calcDist(double lat, double lon) const;

    // Positions and elevations within 0.00001 and equal names. Writes a trace
    // of the comparison to standard error.
    bool operator==(const VskWayPoint& other) const;

    int index = -1;  // identifier in its list; the file readers leave it
    double latitude = -999.0;   // degrees, north positive
    double longitude = -999.0;  // degrees, east positive
    double elevation = 0.0;     // metres
    // Extra values carried along with the point, each with a flag telling
    // whether it is set.
    double value1 = 0.0;
    bool value1_set = false;
    double value2 = 0.0;
    bool value2_set = false;
    double value3 = 0.0;
    bool value3_set = false;
    int type = 0;  // kind of point, from the SeeYou style; 0 when not known
    std::string name;
    std::string description;
    std::vector<KbxRef<VskWaypointAction>> actions;
};
