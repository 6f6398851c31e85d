/*
 * Flies a queue of waypoints between an automatic take-off and an automatic landing at the
 * starting point. initFlight records home and fills waypoints_ from the aircraft's task, and start
 * releases the brake hold. timeStep then runs one phase per call: take-off while takeoff_pending_
 * is set, the landing once landing_ is set, otherwise mission. mission consumes the queue from the
 * front and starts the landing when it has taken the last entry.
 */
#include "VskUAVPilot.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "Amx.h"
#include "AmxGeo.h"
#include "KbxLogger.h"
#include "VskAircraft.h"
#include "VskAircraftControls.h"
#include "VskGeoMath.h"
#include "task/VskTask.h"
#include "task/VskWaypointActionScanArea.h"

// A waypoint's own course, altitude and speed travel in its extra values:
// value1 course (degrees), value2 altitude (m above ground), value3 speed
// (m/s), each used when its flag is set.

VskUAVPilot::VskUAVPilot() = default;

VskUAVPilot::~VskUAVPilot() = default;

void VskUAVPilot::start() {
    std::fputs("UAV Pilot activated\n", stderr);
    active_ = true;
}

// The turnpoint itself, with its own course, altitude and speed.
void VskUAVPilot::addTurnpoint(VskWayPoint const& tp) {
    VskWayPoint wp = tp;
    // The copy keeps the extra values and flags that mission reads later. The actions are not
    // needed there, since addTaskPoints turns the scans into waypoints of their own.
    wp.actions.clear();
    wp.index = 0;
    waypoints_.push_back(wp);
}

// For each area scan the queue gets the turnpoint, then the end of each leg; the turnpoint itself
// follows after the last action. A point with one scan of 4 lines thus becomes 6 entries, and the
// aircraft comes back to the point after scanning.
void VskUAVPilot::addTaskPoints(VskTask const& task) {
    Kbx::log.logPuts(Kbx::LOG_DEBUG, "UAV: Init task");
    for (VskTaskPoint const& tp : task.tps_) {
        Kbx::log.logPuts(Kbx::LOG_DEBUG, "UAV: New turnpoint:");
        if (!tp.actions.empty()) Kbx::log.logPuts(Kbx::LOG_DEBUG, "UAV: *** Turnpoint has actions:");
        for (auto const& action : tp.actions) {
            auto const* scan = dynamic_cast<VskWaypointActionScanArea const*>(action.get());
            // The cast gives null for other kinds of action, which add no waypoints.
            if (!scan) continue;
            addTurnpoint(tp);
            Kbx::log.logPrintf(Kbx::LOG_DEBUG, "UAV: *** Area Scan:  width = %g length = %g lines = %d direction = %g",
                               scan->width, scan->length, scan->lines, scan->direction);
            int lines = scan->lines;
            if (lines > max_scan_lines) {
                Kbx::log.logPrintf(Kbx::LOG_WARNING, "UAV: area scan of %d lines cut to %d", lines, max_scan_lines);
                lines = max_scan_lines;
            }
            double lat = tp.latitude * Amx::deg_to_rad, lon = tp.longitude * Amx::deg_to_rad;
            double direction = scan->direction;
            for (int leg = 1; leg <= lines; ++leg) {
                Kbx::log.logPrintf(Kbx::LOG_DEBUG, "UAV: *** adding leg number %d", leg);
                double end_lat = 0.0, end_lon = 0.0;
                VskGeo::destination(lat, lon, direction * Amx::deg_to_rad, scan->length, end_lat, end_lon);
                addWayPoint(end_lat * Amx::rad_to_deg, end_lon * Amx::rad_to_deg, "scan", 0.0);
                // Moves the start of the next leg sideways by the width. It uses the scan's own
                // direction, not the alternating one, so the lines advance to the same side;
                // otherwise every second shift would lead back. With direction 0, length 1000 and
                // width 100, leg 1 ends 1000 m north, and leg 2 starts 100 m east of that and runs
                // south. Only leg ends are queued, not these shifted starts.
                VskGeo::destination(end_lat, end_lon, (scan->direction + 90.0) * Amx::deg_to_rad, scan->width, lat,
                                    lon);
                // Reverses the next leg: 270 becomes 450, then 90.
                direction += 180.0;
                if (direction > 360.0) direction -= 360.0;
            }
        }
        addTurnpoint(tp);
        Kbx::log.logPrintf(Kbx::LOG_DEBUG, "UAV: Added turnpoint%s", tp.name.c_str());
    }
}

bool VskUAVPilot::initFlight(VskAircraft const& aircraft, TzxGroundQuery const& terrain, double cruise_altitude,
                             double cruise_speed) {
    active_ = false;
    landing_ = false;
    ground_heading_set_ = false;
    home_heading_ = aircraft.heading_deg_;
    heading_target_ = home_heading_;
    setTakeoff(aircraft, terrain, home_heading_, 10000.0);
    home_lat_ = aircraft.lat_;
    home_lon_ = aircraft.lon_;
    initAutolaunch(aircraft, 50.0, 70.0 / 3.6, 0.8);
    if (aircraft.task_) addTaskPoints(*aircraft.task_);
    cruise_altitude_ = cruise_altitude;
    // Comes in as km/h and is kept in m/s: 140 becomes about 38.9.
    cruise_speed_ = cruise_speed / 3.6;
    return true;
}

void VskUAVPilot::mission(double dt, VskAircraft& aircraft) {
    double const flaps = aircraft.controls_ ? aircraft.controls_->flaps_ : flaps_;
    // Retracts the flaps by 0.2 per second down to zero. Without controls to read, the pilot's own
    // flaps_ value is the starting point.
    setFlaps(std::max(0.0, flaps - 0.2 * dt), aircraft);
    if (waypoints_.empty()) return;

    // Set again in each step, so modes left by the take-off cannot linger. With the AGL hold on
    // and the plain altitude hold off, altitude_target_ is flown as height above ground.
    rudder_on_ = heading_bank_on_ = track_on_ = pitch_on_ = agl_pitch_on_ = speed_throttle_on_ = roll_on_ = true;
    altitude_pitch_on_ = speed_pitch_on_ = altitude_throttle_on_ = roll_simple_on_ = heading_bank_simple_on_ = false;
    altitude_pitch_pid_.u_min_ = -10.0 * Amx::deg_to_rad;
    altitude_pitch_pid_.u_max_ = 10.0 * Amx::deg_to_rad;

    // A copy, not a reference: pop_front destroys the entry, but its position is still needed as
    // the start of the next leg.
    VskWayPoint const reached = waypoints_.front();
    if (reached.calcDist(aircraft.lat_, aircraft.lon_) >= reach_distance) return;
    Kbx::log.logPrintf(Kbx::LOG_INFO, "UAV: Reached waypoint: %s, remaining = %zu, this = 0x%" PRIxPTR,
                       reached.name.c_str(), waypoints_.size(), reinterpret_cast<std::uintptr_t>(this));
    waypoints_.pop_front();
    Kbx::log.logPuts(Kbx::LOG_DEBUG, "Check 1");
    if (waypoints_.empty()) {
        // The last waypoint is behind. The base still finishes this step, and the following calls
        // of timeStep take the landing branch.
        landing_ = true;
        initAutoland(home_lat_, home_lon_, home_heading_, 50.0, 500.0, 400.0, 1000.0, false, false);
        return;
    }
    Kbx::log.logPuts(Kbx::LOG_DEBUG, "Check 2");
    VskWayPoint const& next = waypoints_.front();
    Kbx::log.logPrintf(Kbx::LOG_DEBUG, "ac: %f, %f, ac = %f, %f", next.latitude, next.longitude, aircraft.lat_,
                       aircraft.lon_);
    double course = 0.0, dist = 0.0;
    // The course runs from waypoint to waypoint, not from the aircraft, which may be up to 500 m
    // off when the point counts as reached. The track is therefore the same wherever it came in.
    Amx::courseAndDistance(reached.latitude * Amx::deg_to_rad, reached.longitude * Amx::deg_to_rad,
                           next.latitude * Amx::deg_to_rad, next.longitude * Amx::deg_to_rad, course, dist);
    course_ = next.value1_set ? next.value1 : Amx::courseToHeading(course);
    altitude_target_ = next.value2_set ? next.value2 : cruise_altitude_;
    speed_target_ = next.value3_set ? next.value3 : cruise_speed_;
    Kbx::log.logPrintf(Kbx::LOG_INFO, "UAV: Next WP: %s heading: %f distance: %f", next.name.c_str(), course_, dist);
}

void VskUAVPilot::timeStep(double dt, VskAircraft& aircraft, VskFlightContext const& context) {
    if (dt < 1e-9) return;
    if (!active_) {
        setWheelBrake(1.0, aircraft);
        return;
    }
    setWheelBrake(0.0, aircraft);
    if (landing_) {
        // The end of the landing clears active_, so the next call puts the wheel brake on and
        // leaves it there.
        active_ = !timeStepAutoland(dt, aircraft, context);
        VskAutoPilot::timeStep(dt, aircraft, context);
        return;
    }
    if (takeoff_pending_) {
        takeoff_pending_ = !timeStepAutolaunch(dt, aircraft, context);
        VskAutoPilot::timeStep(dt, aircraft, context);
        if (!takeoff_pending_) {
            // Set after the base's step, so the cruise targets replace those of the take-off from
            // the next call on.
            altitude_target_ = cruise_altitude_;
            speed_target_ = cruise_speed_;
        }
        return;
    }
    mission(dt, aircraft);
    VskAutoPilot::timeStep(dt, aircraft, context);
}
