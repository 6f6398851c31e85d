// Automatic launch and landing: sequences that switch the holds of the
// base control law and set their targets. They run in the owning pilot's
// step, before the base law of the same step.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Amx.h"
#include "AmxGeo.h"
#include "TzxGroundQuery.h"
#include "VskAircraft.h"
#include "VskAircraftControls.h"
#include "VskAutoPilot.h"
#include "VskGeoMath.h"
#include "engines/VskEngineModel.h"
#include "hooks/VskTowHook.h"
#include "hooks/VskVisualHook.h"

namespace {

// Below this rope force timeStepAutolaunch keeps creeping; once the force reaches it, the take-off
// run starts.
double constexpr rope_taut_force = 150.0;  // N
double constexpr creep_speed = 0.5555556;  // 2 km/h
double constexpr downwind_speed = 36.11111;  // 130 km/h

// The point d metres from (lat, lon) along the heading, degrees.
void destination(double lat, double lon, double heading, double d, double& lat2, double& lon2) {
    // VskGeo takes and returns radians, so the results are turned into degrees in place. Because
    // lat and lon are passed by value, a caller may chain calls, feeding one result into the next.
    VskGeo::destination(lat * Amx::deg_to_rad, lon * Amx::deg_to_rad, heading * Amx::deg_to_rad, d, lat2, lon2);
    lat2 *= Amx::rad_to_deg;
    lon2 *= Amx::rad_to_deg;
}

}  // namespace

// The control flag and the two gear animations are set together so that they agree; an aircraft
// may lack any of the three.
void VskAutoPilot::setGear(VskAircraft& aircraft, bool down) {
    if (aircraft.controls_) aircraft.controls_->gear_down_ = down;
    if (aircraft.int_visual_) aircraft.int_visual_->startGearMotion(down);
    if (aircraft.ext_visual_) aircraft.ext_visual_->startGearMotion(down);
}

// Records the targets of a take-off and raises takeoff_pending_ last. The target altitude is the
// ground elevation under the aircraft plus offset: 120 m of ground and an offset of 50 give 170.
// The simple heading bank and the rudder hold are switched off, and the stored ground heading is
// dropped.
void VskAutoPilot::setTakeoff(VskAircraft const& aircraft, TzxGroundQuery const& terrain, double heading,
                              double offset) {
    heading_bank_simple_on_ = false;
    ground_heading_set_ = false;
    rudder_on_ = false;
    drop_reached_ = false;
    takeoff_altitude_ = terrain.calcElevation(aircraft.lat_, aircraft.lon_, 0.0) + offset;
    takeoff_heading_ = heading;
    takeoff_climb_ = ideal_climb_rate_;
    std::fprintf(stderr, "takeoff alt     = %f\n", takeoff_altitude_);
    std::fprintf(stderr, "takeoff heading = %f\n", takeoff_heading_);
    std::fprintf(stderr, "takeoff climb   = %f\n", takeoff_climb_);
    takeoff_pending_ = true;
}

// The current heading becomes the course of the ground run, so the aircraft must already be lined
// up. The added waypoint also keeps the launch alive: with an empty route timeStepAutolaunch
// reports the end at once.
bool VskAutoPilot::initAutolaunch(VskAircraft const& aircraft, double end_height, double speed, double flaps) {
    launch_started_ = false;
    launch_done_ = false;
    launch_heading_ = aircraft.heading_deg_;
    launch_end_height_ = end_height;
    launch_speed_ = speed;
    launch_flaps_ = flaps;
    addWayPoint(aircraft.lat_, aircraft.lon_, "Launch position", 0.0);
    return true;
}

// Runs in three stages: a preparation block repeated each step until launch_started_ is set, then
// a throttle ramp with the change to flying controls above 3 m, and finally the handover to the
// route at launch_end_height_. An early return of false means that the preparation goes on in the
// next step.
bool VskAutoPilot::timeStepAutolaunch(double dt, VskAircraft& aircraft, VskFlightContext const& /*context*/) {
    if (launch_done_ || waypoints_.empty()) return true;

    speed_target_ = launch_speed_;
    setFlaps(launch_flaps_, aircraft);
    double const agl = aircraft.alt_ - aircraft.search_triangle_.height_;

    if (!launch_started_) {
        pitch_on_ = true;
        speed_pitch_on_ = true;
        altitude_pitch_on_ = false;
        altitude_throttle_on_ = false;
        speed_throttle_on_ = false;
        ground_speed_throttle_on_ = false;
        // No nose-down command on the ground run.
        speed_pitch_pid_.u_max_ = 20.0 * Amx::deg_to_rad;
        speed_pitch_pid_.u_min_ = 0.0;
        rudder_on_ = false;
        // On the ground run the course line along the launch heading is tracked with the rudder
        // while the roll hold keeps the wings in place; both banking holds stay off near the
        // ground.
        course_ = launch_heading_;
        track_on_ = true;
        heading_bank_simple_on_ = false;
        heading_bank_on_ = false;
        heading_rudder_on_ = true;
        roll_on_ = true;

        VskAircraftControls* const c = aircraft.controls_;
        if (aircraft.engine_ && c) {
            // The starter stays pressed step after step until the engine reports running, and only
            // then is it released below. Nothing further happens before that, so the throttle ramp
            // can't begin with a dead engine.
            if (!aircraft.engine_->running_) {
                c->main_switch_ = true;
                c->ignition_ = true;
                c->fuel_pump_ = true;
                c->starter_ = true;
                c->fuel_valve_ = std::min(aircraft.highestFuelTank(0) + 1, 10);
                return false;
            }
            c->starter_ = false;
        }
        if (aircraft.tow_hook_ && aircraft.tow_hook_->attached_) {
            // Creep forward until the rope is taut.
            setWheelBrake(0.3, aircraft);
            ground_speed_throttle_on_ = true;
            // Replaces the launch speed set at the top of this step. When the rope becomes taut
            // the creep target still stands for the rest of that step, and the next call restores
            // launch_speed_.
            speed_target_ = creep_speed;
            if (aircraft.tow_hook_->force_.length() < rope_taut_force) return false;
        }
        launch_started_ = true;
        ground_speed_throttle_on_ = false;
        // Measured while the aircraft still stands on its wheels, this is the height of its
        // reference point above ground. glidePathHeight builds the landing's final height on it.
        ground_clearance_ = agl;
        setWheelBrake(0.0, aircraft);
    }

    double const throttle = aircraft.throttle();
    // The ramp adds 0.3 per second, so going from idle to full throttle takes about 3.3 s.
    if (throttle < 1.0) setThrottle(throttle + 0.3 * dt, aircraft);

    // Once clear of the ground the heading is held by banking instead of by rudder alone.
    // heading_rudder_on_ doubles as the latch: clearing it makes this change happen once per
    // launch.
    if (agl > 3.0 && heading_rudder_on_) {
        heading_rudder_on_ = false;
        rudder_on_ = true;
        heading_bank_simple_on_ = true;
        roll_on_ = false;
    }

    if (agl > launch_end_height_) {
        setGear(aircraft, false);
        // Removes the launch position, so that the front of the list is the first real waypoint.
        // If none follows, course_ keeps the launch heading.
        waypoints_.pop_front();
        if (!waypoints_.empty()) {
            VskWayPoint const& next = waypoints_.front();
            double course = 0.0, dist = 0.0;
            Amx::courseAndDistance(aircraft.lat_ * Amx::deg_to_rad, aircraft.lon_ * Amx::deg_to_rad,
                                   next.latitude * Amx::deg_to_rad, next.longitude * Amx::deg_to_rad, course, dist);
            course_ = Amx::courseToHeading(course);
            std::fprintf(stderr, "UAV: Next WP: %s heading: %f distance: %f\n", next.name.c_str(), course_, dist);
        }
        launch_done_ = true;
    }
    return launch_done_;
}

// Lays out a circuit of three waypoints. With runway heading 90, right hand, entry 500, side 400
// and final 1500, the entry point lies 500 m east and 400 m south of touchdown, and the downwind
// leg ends 400 m south and 1500 m west of it. timeStepAutoland takes the points from the front of
// the route in this order.
bool VskAutoPilot::initAutoland(double lat, double lon, double runway_heading, double circuit_height,
                                double entry_distance, double side_distance, double final_length, bool right_hand,
                                bool glide) {
    double const g = right_hand ? 90.0 : -90.0;
    double la = 0.0, lo = 0.0, la2 = 0.0, lo2 = 0.0;
    destination(lat, lon, runway_heading, entry_distance, la, lo);
    destination(la, lo, runway_heading + g, side_distance, la2, lo2);
    addWayPoint(la2, lo2, "Autoland", 0.0);
    destination(lat, lon, runway_heading + g, side_distance, la, lo);
    // Twice g is 180 or -180, so this points against the landing direction for either hand.
    destination(la, lo, runway_heading + 2.0 * g, final_length, la2, lo2);
    addWayPoint(la2, lo2, "Downwind", 0.0);
    addWayPoint(lat, lon, "Touchdown", 0.0);

    land_downwind_ = land_final_ = land_flare_ = land_done_ = false;
    glide_landing_ = glide;
    circuit_height_ = circuit_height;
    runway_heading_ = runway_heading;
    final_length_ = final_length;

    pitch_on_ = roll_on_ = rudder_on_ = true;
    roll_simple_on_ = thermal_bank_on_ = false;
    heading_bank_on_ = heading_bank_simple_on_ = heading_rudder_on_ = false;
    track_on_ = track_rudder_on_ = false;
    altitude_pitch_on_ = altitude_throttle_on_ = ground_speed_throttle_on_ = false;
    // With power, pitch holds the height above ground and throttle the speed. In a glide pitch
    // holds the speed, and the height hold is left off until the flare.
    agl_pitch_on_ = !glide;
    speed_throttle_on_ = !glide;
    speed_pitch_on_ = glide;
    return true;
}

double VskAutoPilot::glidePathHeight(double distance) const {
    double const h = ground_clearance_ + 2.0;
    double const f = circuit_height_;
    double const l = final_length_;
    // At or beyond the start of the final the target is the circuit height.
    if (!(l > distance)) return f;
    // Straight from f at l down to 300 m, then a parabola tangent to it.
    double const k = (f - h) / (600.0 * l - 90000.0);
    // With the clearance at 4.5, a circuit height of 200 and a final of 1500, h is 6.5: the target
    // is 114 m at 900 m, 28 m at 300 m and 6.5 m at touchdown. Both branches give 28 m with the
    // same slope at 300 m, so the target has no step or kink there.
    if (distance > 300.0) return h + (f - h) + 600.0 * k * (distance - l);
    return h + k * distance * distance;
}

// A chain of phases, entry, downwind, final, flare and roll-out, each ended by its own flag, with
// at most one change per call. A waypoint is popped when its leg ends, so dist and bearing refer
// to the current leg's point.
bool VskAutoPilot::timeStepAutoland(double dt, VskAircraft& aircraft, VskFlightContext const& /*context*/) {
    if (waypoints_.empty()) return true;

    max_bank_ = 30.0;
    altitude_pitch_pid_.u_min_ = -10.0 * Amx::deg_to_rad;
    altitude_pitch_pid_.u_max_ = 10.0 * Amx::deg_to_rad;
    VskWayPoint const& wp = waypoints_.front();
    double dist = 0.0, bearing = 0.0;
    wp.calcDistBearing(aircraft.lat_, aircraft.lon_, dist, bearing);
    double const agl = aircraft.alt_ - aircraft.search_triangle_.height_;

    if (!land_downwind_) {
        heading_bank_on_ = true;
        heading_target_ = bearing;
        altitude_target_ = circuit_height_;
        // The height condition stops an aircraft that arrives far too high from turning downwind:
        // with a circuit height of 200 it must be below 300 m above ground.
        if (dist < 150.0 && agl < circuit_height_ + 100.0) {
            land_downwind_ = true;
            track_on_ = true;
            course_ = runway_heading_ + 180.0;
            speed_target_ = downwind_speed;
            std::fprintf(stderr, "reached waypt %s, target dist %f target heading %f, entering downwind leg \n",
                         wp.name.c_str(), dist, bearing);
            // Popped only after the message, because wp refers to the element that this destroys.
            waypoints_.pop_front();
        }
    } else if (!land_final_) {
        if (dist < 100.0) {
            land_final_ = true;
            course_ = runway_heading_;
            setGear(aircraft, true);
            std::fprintf(stderr, "reached waypt %s, target dist %f target heading %f, entering final leg \n",
                         wp.name.c_str(), dist, bearing);
            waypoints_.pop_front();
        }
    } else if (!land_flare_) {
        double const flaps = aircraft.controls_ ? aircraft.controls_->flaps_ : 1.0;
        // Extends the flaps over about 2 s from zero. Without controls the value above reads as 1,
        // and the step is skipped.
        if (flaps < 1.0) setFlaps(flaps + 0.5 * dt, aircraft);
        // The wrap keeps the difference small across north: runway 359 and heading 2 give 3
        // degrees, not 357.
        double const line_error = std::fabs(normalizeDegrees(runway_heading_ - aircraft.heading_deg_));
        // Two thresholds keep the modes from flickering: within 2 m and 7 degrees the line is held
        // by rudder alone, beyond 15 m the banked tracking returns, and in between the current
        // mode stays.
        if (std::fabs(cross_track_) < 2.0 && line_error < 7.0) {
            rudder_on_ = heading_bank_simple_on_ = heading_bank_on_ = heading_rudder_on_ = track_on_ = false;
            track_rudder_on_ = true;
        } else if (std::fabs(cross_track_) > 15.0) {
            rudder_on_ = heading_bank_on_ = track_on_ = true;
            heading_rudder_on_ = heading_bank_simple_on_ = track_rudder_on_ = false;
        }
        double const h = ground_clearance_ + 2.0;
        altitude_target_ = altitude_target_filtered_ = glidePathHeight(dist);
        if (track_side_ == -1) {
            altitude_target_ = altitude_target_filtered_ = h;
            land_flare_ = true;
            // A target of zero makes the speed hold take off the power. A glide landing changes
            // here from holding speed with pitch to holding height, since the flare follows
            // altitude_target_.
            speed_target_ = 0.0;
            altitude_pitch_pid_.u_max_ = 30.0 * Amx::deg_to_rad;
            if (glide_landing_) {
                agl_pitch_on_ = speed_throttle_on_ = true;
                altitude_pitch_on_ = speed_pitch_on_ = altitude_throttle_on_ = false;
            }
            std::fprintf(stderr, "reached waypt %s, target dist %f target heading %f, flare \n", wp.name.c_str(), dist,
                         bearing);
        }
    } else if (!land_done_) {
        // The end is judged by ground speed, 5 km/h, while the braking below starts by airspeed,
        // 30 km/h.
        if (aircraft.v_ned_.length() < 5.0 / 3.6) {
            waypoints_.pop_front();
            land_done_ = true;
            return true;
        }
        if (aircraft.tas_ < 30.0 / 3.6) {
            // The pitch hold must be off, or the base law, which runs after this, would overwrite
            // the full elevator command.
            pitch_on_ = false;
            setElevator(1.0, aircraft);
            setWheelBrake(0.5, aircraft);
            if (aircraft.controls_) {
                aircraft.controls_->ignition_ = false;
                aircraft.controls_->main_switch_ = false;
            }
        }
    }
    return false;
}
