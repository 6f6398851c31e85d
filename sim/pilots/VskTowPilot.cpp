/*
 * Flies a tow plane from standstill through take-off, tow, release and landing. initAerotow
 * prepares the flight and start lets it go; after that timeStep picks one phase per call, from
 * takeoff_pending_ first and then from whether the hook is still attached. tow and afterRelease
 * only set modes and targets and then run the base's step, which flies them. Heading has two
 * sources in tow: the automatic route while auto_route_ is set, otherwise the user's tow_heading_.
 */
#include "VskTowPilot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "Amx.h"
#include "AmxGeo.h"
#include "TzxGroundQuery.h"
#include "VskAircraft.h"
#include "VskAircraftControls.h"
#include "VskAtmosphere.h"
#include "VskFlightContext.h"
#include "VskOptions.h"
#include "VskThermal.h"
#include "hooks/VskTowHook.h"

namespace {

double constexpr look_ahead = 500.0;  // m, terrain check distance
double constexpr min_clearance = 30.0;  // m

// An aircraft without a hook counts as not attached, so callers may use tow_hook_ once this
// returns true.
bool hookAttached(VskAircraft const& a) { return a.tow_hook_ && a.tow_hook_->attached_; }

// Brings a heading into [0, 360], both ends included: -29 becomes 331, and 360 stays as it is.
double wrap360(double h) {
    while (h > 360.0) h -= 360.0;
    while (h < 0.0) h += 360.0;
    return h;
}

}  // namespace

VskTowPilot::VskTowPilot() {
    // Starts the filtered ground speed well above the 3 km/h at which timeStep ends the flight.
    ground_speed_filter_.value_ = 100.0;
    ground_speed_filter_.tau_ = 2.0;
}

VskTowPilot::~VskTowPilot() = default;

bool VskTowPilot::initAerotow(VskAircraft const& towplane, VskFlightContext const& context) {
    active_ = finished_ = release_done_ = autoland_started_ = false;
    turn_direction_ = context.options().tow_release_left ? -1 : 1;
    release_timer_ = 0.0;
    min_agl_ = 30.0;
    double const h = towplane.heading_deg_;
    heading_target_ = h;
    tow_heading_ = h;
    setTakeoff(towplane, context.terrain(), h, 10000.0);
    // The first turn of the pattern comes one step above the field: with the default 100 m step
    // and a field at 400 m, at 500 m.
    next_altitude_ = towplane.alt_ + altitude_step_;
    takeoff_lat_ = towplane.lat_;
    takeoff_lon_ = towplane.lon_;
    takeoff_alt_ = towplane.alt_;
    std::fputs("** INIT AEROTOW ** \n", stderr);
    initAutolaunch(towplane, 50.0, 30.555555555555554, 0.0);
    return true;
}

void VskTowPilot::start() {
    std::fputs("Tow activated\n", stderr);
    active_ = true;
}

void VskTowPilot::incTowingSpeed(double dv) {
    // The speed is in m/s and capped at 250. tow copies it to the speed target in each step, so a
    // change during the tow needs no further call.
    best_climb_speed_ = std::min(best_climb_speed_ + dv, 250.0);
    std::fprintf(stderr, "Towplane: Increasing speed to %f\n", best_climb_speed_ * 3.6);
}

void VskTowPilot::decTowingSpeed(double dv) {
    // dv is added with its own sign, so slowing down takes a negative value: -5 turns 30 m/s into
    // 25. The result never drops below 10.
    best_climb_speed_ = std::max(best_climb_speed_ + dv, 10.0);
    std::fprintf(stderr, "Towplane: Decreasing speed to %f\n", best_climb_speed_ * 3.6);
}

void VskTowPilot::incTowingHeading(double dh) { stepTowHeading(dh); }

void VskTowPilot::decTowingHeading(double dh) { stepTowHeading(dh); }

void VskTowPilot::stepTowHeading(double dh) {
    // The user's first step ends the automatic route and counts from the heading flown at the last
    // timeStep. Later steps count from the heading already commanded, so quick repeated steps add
    // up even before the aircraft has turned.
    if (auto_route_) {
        auto_route_ = false;
        tow_heading_ = current_heading_;
    }
    std::fprintf(stderr, "Towplane: heading %f", tow_heading_);
    tow_heading_ += dh;
    std::fprintf(stderr, " changing to %f", tow_heading_);
    // A single correction is enough for steps of up to 360 degrees: 350 plus 20 gives 370, then
    // 10.
    if (tow_heading_ > 360.0) tow_heading_ -= 360.0;
    if (tow_heading_ < 0.0) tow_heading_ += 360.0;
    std::fprintf(stderr, " resulting in %f\n", tow_heading_);
}

double VskTowPilot::clearanceAhead(TzxGroundQuery const& terrain, VskAircraft const& towplane, double heading) const {
    double ground = 0.0;
    // No ground known there: nothing to turn away from.
    if (!calcElevation(terrain, towplane, look_ahead, heading, ground)) return std::numeric_limits<double>::infinity();
    // Uses the present altitude, without credit for any climb on the way there.
    return towplane.alt_ - ground;
}

void VskTowPilot::stop(VskAircraft& towplane) {
    active_ = false;
    towplane.setActive(false);
    finished_ = true;
}

void VskTowPilot::timeStep(double dt, VskAircraft& towplane, VskFlightContext const& context) {
    // Recorded even while the tow waits on its brakes, so that stepTowHeading has a current
    // heading to start from.
    current_heading_ = towplane.heading_deg_;
    if (!active_) {
        setWheelBrake(1.0, towplane);
        return;
    }
    setWheelBrake(0.0, towplane);

    double const v = ground_speed_filter_.eval(3.6 * towplane.v_abs_, dt);
    // A near standstill ends the flight, except during take-off, which itself begins from rest.
    if (v < 3.0 && !takeoff_pending_) {
        speed_throttle_on_ = false;
        setThrottle(0.0, towplane);
        stop(towplane);
        return;
    }

    double const agl = towplane.alt_ - towplane.search_triangle_.height_;
    // Emergency release applies only once take-off is over. Clearing attached_ is all it takes:
    // the hook is tested again at the end of this same call, which then goes to afterRelease.
    if (hookAttached(towplane) && !takeoff_pending_) {
        if (std::fabs(towplane.pitch_) > 30.0 * Amx::deg_to_rad || std::fabs(towplane.roll_) > 60.0 * Amx::deg_to_rad) {
            towplane.tow_hook_->attached_ = false;
            std::fputs("Towplane emergency release (bad attitude) \n", stderr);
        } else if (towplane.te_vario_ < 0.0 && agl < 20.0) {
            towplane.tow_hook_->attached_ = false;
            std::fputs("Towplane emergency release (low and falling) \n", stderr);
        }
    }

    if (takeoff_pending_) {
        takeoff_pending_ = !timeStepAutolaunch(dt, towplane, context);
        VskAutoPilot::timeStep(dt, towplane, context);
        if (!takeoff_pending_) {
            // An altitude out of reach, so the target itself never ends the climb. The base's step
            // has already run, so both new targets count from the next call.
            altitude_target_ = 9999999.9;
            speed_target_ = best_climb_speed_;
        }
        return;
    }
    if (hookAttached(towplane))
        tow(dt, towplane, context);
    else
        afterRelease(dt, towplane, context);
}

void VskTowPilot::tow(double dt, VskAircraft& towplane, VskFlightContext const& context) {
    max_bank_ = 20.0;
    speed_target_ = best_climb_speed_;
    double const throttle = towplane.throttle();
    // Eases the throttle down by 0.1 per second, so full power takes about one second to reach
    // 0.9; a lower setting is raised to 0.9 at once. The flaps below come in at the same rate.
    setThrottle(throttle > 0.9 ? throttle - 0.1 * dt : 0.9, towplane);
    double const flaps = towplane.controls_ ? towplane.controls_->flaps_ : 0.0;
    setFlaps(flaps > 0.0 ? flaps - 0.1 * dt : 0.0, towplane);

    terrain_timer_ += dt;
    if (terrain_timer_ > terrain_interval_) {
        terrain_timer_ = 0.0;
        double const c = clearanceAhead(context.terrain(), towplane, heading_target_);
        // Looks more often when the ground is near. Between 400 and 600 m of clearance neither
        // line applies and the interval stays, so it does not flip back and forth around one
        // limit.
        if (c < 400.0) terrain_interval_ = 5.1;
        if (c > 600.0) terrain_interval_ = 15.2;
        double const agl = towplane.alt_ - towplane.search_triangle_.height_;
        if (c < min_clearance && agl > 5.0) turnAwayFromTerrain(towplane, context.terrain());
    }

    if (auto_route_) {
        if (thermal_) {
            double const climb = -towplane.v_ned_.z;
            double const ground_speed = towplane.v_ned_.length();
            // Estimates the altitude on reaching the thermal, because its centre is asked for by
            // altitude. With 1000 m to go at 25 m/s and a climb of 2 m/s, arrival is 80 m above
            // the present altitude. The distance is the one from the last update; a zero speed
            // leaves the altitude unchanged.
            double const arrival =
                towplane.alt_ + (ground_speed > 0.0 ? thermal_distance_ / ground_speed * climb : 0.0);
            AmxPoint3d const centre = thermal_->calcCenter(arrival);
            double course = 0.0;
            Amx::courseAndDistance(towplane.lat_ * Amx::deg_to_rad, towplane.lon_ * Amx::deg_to_rad,
                                   centre.x * Amx::deg_to_rad, centre.y * Amx::deg_to_rad, course, thermal_distance_);
            heading_target_ = Amx::courseToHeading(course);
            // Close to the centre the heading would swing wildly, so the next thermal is sought
            // before passing it.
            if (thermal_distance_ < 50.0) findThermal(towplane, context);
        } else if (towplane.alt_ > next_altitude_) {
            heading_bank_simple_on_ = true;
            heading_target_ += 90.0;
            if (heading_target_ > 360.0) heading_target_ -= 360.0;
            std::fprintf(stderr, "Towplane: target heading = %f\n", heading_target_);
            next_altitude_ += altitude_step_;
            std::fprintf(stderr, "Towplane: next altitude = %f\n", next_altitude_);
            findThermal(towplane, context);
        }
    } else {
        heading_target_ = tow_heading_;
    }
    VskAutoPilot::timeStep(dt, towplane, context);
}

// Probes each side in steps of 29 degrees, up to 174, until the clearance suffices. If the left
// clears at 58 and the right at 87, the turn is -58. If neither clears, both angles end at 174 and
// the greater clearance decides; equal clearances go right.
void VskTowPilot::turnAwayFromTerrain(VskAircraft const& towplane, TzxGroundQuery const& terrain) {
    double a = 29.0;
    double cl = clearanceAhead(terrain, towplane, heading_target_ - a);
    for (int i = 0; i < 5 && cl < min_clearance; ++i) {
        a += 29.0;
        cl = clearanceAhead(terrain, towplane, heading_target_ - a);
    }
    double b = 29.0;
    double cr = clearanceAhead(terrain, towplane, heading_target_ + b);
    for (int i = 0; i < 5 && cr < min_clearance; ++i) {
        b += 29.0;
        cr = clearanceAhead(terrain, towplane, heading_target_ + b);
    }
    // The side that clears first; when both clear at the same angle (or
    // neither does), the side with more room.
    double const turn = (a < b || (a == b && cl > cr)) ? -a : b;
    std::fprintf(stderr, "Towplane: turning away with %f \n", turn);
    heading_target_ = wrap360(heading_target_ + turn);
    // tow chooses its heading right after this call. Without the new tow_heading_ the user's old
    // heading would undo the turn, and without dropping the thermal the automatic route would
    // steer back toward it.
    tow_heading_ = heading_target_;
    thermal_ = nullptr;
}

void VskTowPilot::findThermal(VskAircraft const& towplane, VskFlightContext const& context) {
    thermal_ = context.atmosphere().findNextThermal(towplane.lat_, towplane.lon_, towplane.alt_, thermal_distance_,
                                                    thermal_.get(), -9999.0, 9999.0);
}

void VskTowPilot::afterRelease(double dt, VskAircraft& towplane, VskFlightContext const& context) {
    if (!release_done_) {
        release_timer_ += dt;
        double const agl = towplane.alt_ - towplane.search_triangle_.height_;
        // The break-away lasts just over 2 s below 250 m above ground and just over 5 s higher up.
        // release_done_ then stays set, so the manoeuvre is not repeated.
        if ((agl < 250.0 && release_timer_ > 2.0) || (agl >= 250.0 && release_timer_ > 5.0)) release_done_ = true;
    }
    if (!release_done_) {
        // Turns the other holds off, so that they do not work against the fixed elevator and the
        // commanded roll.
        track_on_ = track_rudder_on_ = false;
        heading_bank_on_ = heading_bank_simple_on_ = heading_rudder_on_ = false;
        rudder_on_ = false;
        speed_pitch_on_ = speed_throttle_on_ = ground_speed_throttle_on_ = false;
        altitude_pitch_on_ = agl_pitch_on_ = altitude_throttle_on_ = false;
        pitch_on_ = false;
        roll_on_ = true;
        setElevator(0.6, towplane);
        // The bank builds up at 60 degrees per second: 60 after one second, and the limit of 110
        // after about 1.8.
        double const bank = std::min(60.0 * release_timer_, 110.0);
        roll_target_ = turn_direction_ * bank * Amx::deg_to_rad;
        VskAutoPilot::timeStep(dt, towplane, context);
        return;
    }
    // Runs once, on the first step after the break-away; repeating it would restart the landing in
    // every step.
    if (!autoland_started_) {
        std::fputs("Towplane: Glider release \n", stderr);
        waypoints_.clear();
        max_bank_ = 45.0;
        speed_pitch_pid_.u_min_ = -15.0 * Amx::deg_to_rad;
        speed_pitch_pid_.u_max_ = 15.0 * Amx::deg_to_rad;
        initAutoland(takeoff_lat_, takeoff_lon_, takeoff_heading_, 150.0, 500.0, 400.0, 1000.0, false, false);
        autoland_started_ = true;
    }
    // stop clears active_, but the base still completes this step. From the next call on, timeStep
    // only holds the brake.
    if (timeStepAutoland(dt, towplane, context)) stop(towplane);
    VskAutoPilot::timeStep(dt, towplane, context);
}
