#pragma once
// An area to be flown over in parallel scan lines (the UAV pilot turns it
// into legs).

#include "task/VskWaypointAction.h"

class VskWaypointActionScanArea : public VskWaypointAction {
public:
    VskWaypointActionScanArea() = default;
    VskWaypointActionScanArea(double width, double length, double direction, double altitude, double speed,
                              int lines)
        : width(width), length(length), direction(direction), altitude(altitude), speed(speed), lines(lines) {}

    // At least one line.
    void setScanNumLines(int n) { lines = n > 0 ? n : 1; }

    double width = 50.0;      // metres
    double length = 1000.0;   // metres
    double direction = 0.0;   // degrees
    double altitude = 100.0;  // metres
    double speed = 25.0;      // m/s
    int lines = 10;
};
