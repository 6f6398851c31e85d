#pragma once
// A named point on the earth with an elevation and a type, optionally carrying
// actions. Copies share the action objects.

#include <string>
#include <vector>

#include "KbxRef.h"
#include "task/VskWaypointAction.h"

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
    bool operator==(VskWayPoint const& other) const;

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
