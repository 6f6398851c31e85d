#pragma once
// The scenery's waypoint files, written from the landmarks of its ground:
// waypoints.cup (SeeYou) and waypoints.dat (WinPilot), the two formats the
// simulator reads. Positions to the file formats' precision: a thousandth
// of a minute (about 2 m) and whole seconds.

#include <string>
#include <vector>

// A named place of a scenery.
struct TzxLandmark {
    std::string name;         // plain text: no quotes or commas
    std::string code;         // short name
    double lat = 0.0, lon = 0.0;  // degrees
    double elevation = 0.0;   // m
    // SeeYou style: 1 waypoint, 5 airfield with a paved runway, 6 mountain
    // pass, 7 mountain top.
    int style = 1;
    double runway_heading = -1.0;  // degrees; < 0 none
    double runway_length = 0.0;    // m
    std::string description;
};

namespace TzxWaypointFiles {

// One line of waypoints.cup and of waypoints.dat (number from 1).
std::string cupLine(TzxLandmark const& p);
std::string datLine(TzxLandmark const& p, int number);
// Writes both files into dir; false with the reason when one fails.
bool write(std::vector<TzxLandmark> const& points, std::string const& dir, std::string& error);

}  // namespace TzxWaypointFiles
