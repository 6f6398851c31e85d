#pragma once
// A task's turnpoint: a waypoint with its observation zone.

#include "task/VskWayPoint.h"

class VskTaskPoint : public VskWayPoint {
public:
    // Zone types (oz).
    enum { CYLINDER = 0, SECTOR = 1, LINE = 2 };

    VskTaskPoint() = default;
    explicit VskTaskPoint(VskWayPoint const& wp) : VskWayPoint(wp) {}

    // Zone test. A sector (half opening angle2) lies on the side of the point
    // opposite to angle1; a line zone is the half disc on that side, so leaving
    // it across the line means moving in the direction angle1. Above
    // alt_limit nothing is inside.
    bool isInside(double lat, double lon, double alt) const;

    // Equal waypoints and zones (angle1 ignored when both derive it
    // automatically). Writes a trace of the comparison to standard error.
    bool operator==(VskTaskPoint const& other) const;

    double radius = 500.0;        // metres
    double angle1 = 0.0;          // zone direction, degrees
    double angle2 = 180.0;        // half opening angle of a sector, degrees
    double alt_limit = 99999.0;   // the zone counts only at or below, metres
    bool auto_angle = true;       // angle1 derived from the legs, not set by hand
    int oz = CYLINDER;
};
