#pragma once
// A glider flight made up for replays: a wait on the field, an aerotow
// straight out at a steady climb, the release with a turn away, then
// circling climbs in thermals between straight glides, and the glider
// back where it can be seen from the field. Written with our IGC library.

#include <string>

#include "IGC.h"

namespace VtIgc {

struct Flight {
    double lat = 44.2;        // the field, degrees
    double lon = 5.9;
    double elevation = 540;   // of the field, m
    int start = 43200;        // first fix, UTC seconds of the day
    double tow_heading = 0;   // degrees
    double tow_time = 240;    // s on tow
    double tow_climb = 2.5;   // m/s
    double tow_speed = 32;    // m/s
    int climbs = 3;           // thermals, each followed by a glide
    int turns = 6;            // full circles in each thermal
    double turn_time = 24;    // s a circle
    double climb_rate = 2.0;  // m/s while circling
    double circle_speed = 25; // m/s while circling
    double glide_time = 120;  // s between thermals
    double glide_speed = 30;  // m/s
    double glide_sink = 1.0;  // m/s
    bool left_turns = false;  // circling direction
    int interval = 2;         // s between fixes
    std::string pilot = "Replay Pilot";
    std::string glider_type = "LS 8";
    std::string glider_id = "D-VTRP";
    std::string comp_id = "RP";
    IGC::Date date{15, 6, 2010};
};

// Seconds after the first fix at which the release comes.
double releaseTime(Flight const& f);
// The whole flight as a log file of fixes every f.interval seconds.
IGC::LogFile synthesize(Flight const& f);

}  // namespace VtIgc
