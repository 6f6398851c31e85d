/*
 * Flies a simulated aircraft by turning course, heading, altitude, speed and thermal targets into
 * control positions through PID loops. timeStep runs the switched-on holds in a fixed order: route
 * and heading holds set roll_target_, speed and altitude holds set pitch_target_ or the throttle,
 * then the roll and pitch loops move ailerons and elevator, and the rudder comes last. Where two
 * holds share a target, the later one wins. Configuration lines replace the constructor's
 * defaults, and the route is a queue whose front waypoint is the one in use.
 */
#include "VskAutoPilot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <locale>
#include <sstream>

#include "Amx.h"
#include "KbxCfgFile.h"
#include "KbxLogger.h"
#include "TzxGroundQuery.h"
#include "VskAircraft.h"
#include "VskAircraftControls.h"
#include "VskAtmosphere.h"
#include "VskConstants.h"
#include "VskFlightContext.h"
#include "VskGeoMath.h"

namespace {

double constexpr kmh100 = 27.77778;       // m/s, where gain scheduling starts
double constexpr max_speed_target = 69.44444;  // 250 km/h
double constexpr min_command_speed = 26.38889;  // 95 km/h

void setGains(VskPIDControl& pid, double kp, double ti, double td) {
    pid.kp_ = kp;
    pid.ti_ = ti;
    pid.td_ = td;
}

void setLimits(VskPIDControl& pid, double lo, double hi) {
    pid.u_min_ = lo;
    pid.u_max_ = hi;
}

double clamp1(double v) { return std::clamp(v, -1.0, 1.0); }

// A configuration value that carries a unit.
struct UnitKey {
    char const* key;
    char const* parse_name;  // in the parse-error message
    char const* unit_name;   // in the unknown-unit message
    bool rate;               // accepts "fpm" too
};

UnitKey const takeoff_speed_key{"takeoff_speed", "takeoff_speed", "takeoff speed", false};
UnitKey const min_climb_key{"min_climb", "min_climb", "min_climb speed", false};
UnitKey const best_climb_key{"best_climb", "best_climb", "best_climb speed", false};
UnitKey const climb_rate_key{"ideal_climb_rate", "ideal_climb", "ideal climb rate", true};

// Takes the unit by value so it can be lowercased, which makes "KTS" and "kts" equal; the cast to
// unsigned char is needed because tolower is undefined for negative characters. factor is left
// alone when the unit is unknown. For example, 50 kts gives 25.72 m/s and 300 fpm gives 1.524 m/s.
bool unitFactor(std::string unit, bool rate, double& factor) {
    for (char& c : unit) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (unit == "kts") factor = 0.5144444;
    else if (unit == "km/h") factor = Vsk::kmh2ms;
    else if (unit == "m/s") factor = 1.0;
    else if (rate && unit == "fpm") factor = 0.00508;
    else return false;
    return true;
}

// NotMine lets the caller try the next key. Kept means the key was recognised but its old value
// stands, and reading goes on. ParseError ends the reading of the whole file.
enum class UnitResult { NotMine, Stored, Kept, ParseError };

// "key = <number> <unit>" into value (m/s). A bad unit or a value that is
// not finite is reported and leaves value as it was.
UnitResult readUnitValue(KbxCfgFile& cfg, char const* line, UnitKey const& k, double& value) {
    char text[KbxCfgFile::bufsize];
    if (!cfg.getStringVal(line, k.key, text)) return UnitResult::NotMine;
    std::istringstream in(text);
    // The classic locale fixes the decimal point as '.', whatever locale the program runs in.
    in.imbue(std::locale::classic());
    double v = 0.0;
    std::string unit;
    // Both parts are required: "25" without a unit is a parse error, while "25 furlongs" gets
    // through here and is reported below as an unknown unit.
    if (!(in >> v >> unit)) {
        std::fprintf(stderr, "VskAutoPilot: parse error on %s entry: %s\n", k.parse_name, text);
        return UnitResult::ParseError;
    }
    double factor = 1.0;
    if (!unitFactor(unit, k.rate, factor)) {
        std::fprintf(stderr, "VskAutoPilot: Unknown unit for %s: %s\n", k.unit_name, unit.c_str());
        std::fputs(k.rate ? "legal values are: fpm, kts, km/h or m/s\n" : "legal values are: kts, km/h or m/s\n",
                   stderr);
        return UnitResult::Kept;
    }
    if (!std::isfinite(v * factor)) {
        std::fprintf(stderr, "VskAutoPilot: parse error on %s entry: %s\n", k.parse_name, text);
        return UnitResult::Kept;
    }
    value = v * factor;
    return UnitResult::Stored;
}

}  // namespace

VskAutoPilot::VskAutoPilot() : thermal_max_bank_(55.0 * Amx::deg_to_rad) {
    // The proportional gains of the rudder, rudder heading, roll and pitch loops are overwritten
    // before each evaluation with the matching *_kp_ member divided by the speed factor. For these
    // loops the member decides the gain in flight, not the number given here.
    setGains(rudder_pid_, 5.0, 0.5, 1.5);
    setGains(rudder_heading_pid_, 0.1, 5.0, 0.5);
    setGains(track_pid_, 0.5, 10.0, 3.0);
    // This loop puts out a heading correction in degrees, whereas the cross-track loop below puts
    // out a bank angle in radians; hence the different limits.
    setLimits(track_pid_, -90.0, 90.0);
    setGains(cross_track_pid_, 0.06, 20.0, 0.3);
    setLimits(cross_track_pid_, -8.0 * Amx::deg_to_rad, 8.0 * Amx::deg_to_rad);

    heading_filter_.max_accel_ = 15.0;
    heading_filter_.max_speed_ = 50.0;
    heading_filter_.wrap_angle_ = true;
    heading_filter_.use_degrees_ = true;
    altitude_filter_.max_accel_ = 15.0;
    altitude_filter_.max_speed_ = 100.0;
    altitude_filter_.reset(-1.0);
    agl_filter_.tau_ = 0.1;
    speed_filter_.max_accel_ = 1.0;
    speed_filter_.max_speed_ = 5.0;
    speed_filter_.reset(36.0);

    bank_filter_.tau_ = 1.5;

    setGains(speed_pitch_pid_, 0.06, 3.0, 0.8);
    speed_pitch_pid_.d_filter_.tau_ = 1.0;
    setLimits(speed_pitch_pid_, -30.0 * Amx::deg_to_rad, 15.0 * Amx::deg_to_rad);
    setGains(altitude_pitch_pid_, 0.08, 3.0, 0.1);
    setLimits(altitude_pitch_pid_, -50.0 * Amx::deg_to_rad, 20.0 * Amx::deg_to_rad);
    setGains(speed_throttle_pid_, 0.08, 3.0, 0.1);
    setGains(altitude_throttle_pid_, 0.08, 3.0, 0.1);

    setGains(roll_pid_, 12.0, 1.0, 0.1);
    setGains(pitch_pid_, 3.0, 3.0, 0.05);
    pitch_pid_.d_filter_.tau_ = 1.0;
}

// calcElevation keeps its terrain query from one call to the next, so a tile it still holds is
// released here.
VskAutoPilot::~VskAutoPilot() { terrain_query_.releaseTile(); }

// Aerodynamic force grows with the square of airspeed, so dividing a gain by this factor keeps the
// response even. At 200 km/h (55.56 m/s) it is 4 and gains are quartered; up to 100 km/h it stays
// 1. The order of the max arguments matters: with 1.0 first, a not-a-number airspeed also yields
// 1.
double VskAutoPilot::speedFactor(double veas) {
    double const r = veas / kmh100;
    return std::max(1.0, r * r);
}

// ---- configuration and route files ----

bool VskAutoPilot::readConfigLine(KbxCfgFile& cfg, char const* line, bool& stop) {
    // A null pid marks a key that is accepted and then ignored. kp_copy points to the unscaled
    // gain that timeStep divides by the speed factor; loops without one use their kp_ directly.
    struct Gains {
        char const* prefix;
        VskPIDControl* pid;
        double* kp_copy;
    } const gains[] = {
        {"rudder", &rudder_pid_, &rudder_kp_},
        {"rudder_heading", &rudder_heading_pid_, &rudder_heading_kp_},
        {"elevator", nullptr, nullptr},
        {"throttle", nullptr, nullptr},
        {"auto_pitch_speed", &speed_pitch_pid_, nullptr},
        {"auto_pitch_altitude", &altitude_pitch_pid_, nullptr},
        {"auto_throttle_speed", &speed_throttle_pid_, nullptr},
        {"auto_throttle_altitude", &altitude_throttle_pid_, nullptr},
    };
    // These keys are given in degrees and stored in radians, the unit of the pitch loops' output.
    struct Limit {
        char const* key;
        double* target;
    } const limits[] = {
        {"auto_pitch_speed_maxpitch", &speed_pitch_pid_.u_max_},
        {"auto_pitch_speed_minpitch", &speed_pitch_pid_.u_min_},
        {"auto_pitch_altitude_maxpitch", &altitude_pitch_pid_.u_max_},
        {"auto_pitch_altitude_minpitch", &altitude_pitch_pid_.u_min_},
    };
    struct Gains const late_gains[] = {
        {"apitch", &pitch_pid_, &pitch_kp_},
        {"aroll", &roll_pid_, &roll_kp_},
        {"thold", &track_pid_, nullptr},
        {"hhold", nullptr, nullptr},
    };

    double v = 0.0;
    // Non-finite values (an overflowing exponent) would poison the holds:
    // the key is taken, its setting kept.
    auto readGains = [&](Gains const& g) {
        std::string const base(g.prefix);
        char const* const suffixes[] = {"_Kp", "_Ti", "_Td"};
        for (int i = 0; i < 3; ++i) {
            if (!cfg.getRealVal(line, (base + suffixes[i]).c_str(), v)) continue;
            if (!std::isfinite(v) || !g.pid) return true;
            double* const slot[] = {&g.pid->kp_, &g.pid->ti_, &g.pid->td_};
            *slot[i] = v;
            // The copy must be set too, because timeStep overwrites the loop's own kp_ from it and
            // the configured gain would otherwise be lost.
            if (i == 0 && g.kp_copy) *g.kp_copy = v;
            return true;
        }
        return false;
    };

    if (cfg.getRealVal(line, "rudder_aileron_coupling", v)) {
        if (std::isfinite(v)) rudder_aileron_coupling_ = v;
        return true;
    }
    for (Gains const& g : gains)
        if (readGains(g)) return true;
    for (Limit const& l : limits) {
        if (!cfg.getRealVal(line, l.key, v)) continue;
        if (std::isfinite(v)) *l.target = v * Amx::deg_to_rad;
        return true;
    }
    // Calibration keys are accepted so that they do not count as unknown, but their values are not
    // used.
    if (cfg.getRealVal(line, "gspitch_cal", v) || cfg.getRealVal(line, "apitch_cal", v) ||
        cfg.getRealVal(line, "aroll_cal", v))
        return true;
    for (Gains const& g : late_gains)
        if (readGains(g)) return true;
    if (cfg.getRealVal(line, "hhold_roll", v)) {
        // Stays in degrees, unlike the pitch limits; timeStep converts the bank where it needs
        // radians.
        if (std::isfinite(v)) max_bank_ = v;
        return true;
    }
    struct {
        UnitKey const* key;
        double* value;
    } const units[] = {{&takeoff_speed_key, &takeoff_speed_},
                       {&min_climb_key, &min_climb_speed_},
                       {&best_climb_key, &best_climb_speed_},
                       {&climb_rate_key, &ideal_climb_rate_}};
    for (auto const& u : units) {
        UnitResult const r = readUnitValue(cfg, line, *u.key, *u.value);
        if (r == UnitResult::NotMine) continue;
        stop = r == UnitResult::ParseError;
        return true;
    }
    return false;
}

// Lines that readConfigLine does not recognise are passed over. When a parse error stops the
// reading, settings from earlier lines remain in effect although the result is false.
bool VskAutoPilot::initialize(char const* file) {
    KbxCfgFile cfg(file);
    if (cfg.fail()) {
        std::fputs("VskAutoPilot: couldn't open config file\n", stderr);
        return false;
    }
    char line[KbxCfgFile::bufsize];
    while (cfg.getLine(line, KbxCfgFile::bufsize)) {
        bool stop = false;
        readConfigLine(cfg, line, stop);
        if (stop) return false;
    }
    return true;
}

void VskAutoPilot::addWayPoint(double lat, double lon, std::string const& name, double altitude) {
    VskWayPoint wp;
    wp.name = name;
    wp.latitude = lat;
    wp.longitude = lon;
    wp.elevation = altitude;
    wp.index = 0;
    waypoints_.push_back(wp);
}

// Waypoints are appended to whatever route is already queued. If a block has no usable position,
// reading stops with false, but the waypoints before it stay in the queue.
bool VskAutoPilot::readWayPoints(char const* file) {
    KbxCfgFile cfg(file);
    if (cfg.fail()) {
        std::fputs("VskAutoPilot: couldn't open waypoints file\n", stderr);
        return false;
    }
    char line[KbxCfgFile::bufsize];
    while (cfg.getLine(line, KbxCfgFile::bufsize)) {
        if (!cfg.getStartBlock(line, "wp")) continue;
        // Cleared for each block, so an unnamed waypoint does not inherit the name of the one
        // before.
        char name[KbxCfgFile::bufsize] = "";
        double lat = 0.0, lon = 0.0;
        bool has_lat = false, has_lon = false;
        // A position off the globe counts as missing: it would send the
        // pilot nowhere.
        while (cfg.getLine(line, KbxCfgFile::bufsize) && !cfg.getEndBlock(line)) {
            double v = 0.0;
            // The body is empty because getStringVal has already put the text into name.
            if (cfg.getStringVal(line, "name", name)) {
            } else if (cfg.getRealVal(line, "lat", v)) {
                // A repeated key replaces the earlier one, validity included: a good latitude
                // followed by 95 leaves the waypoint without a position.
                has_lat = std::isfinite(v) && std::fabs(v) <= 90.0;
                lat = v;
            } else if (cfg.getRealVal(line, "lon", v)) {
                has_lon = std::isfinite(v) && std::fabs(v) <= 180.0;
                lon = v;
            }
        }
        if (!has_lat || !has_lon) {
            std::fprintf(stderr, "VskAutoPilot: missing position for waypoint: %s\n", name);
            return false;
        }
        addWayPoint(lat, lon, name, 0.0);
    }
    return true;
}

// ---- setters ----

void VskAutoPilot::setRudder(double value, VskAircraft& aircraft) {
    // rudder_ keeps the value as commanded, while the control gets it limited to -1..1. Without
    // controls the command is just remembered. The aileron, elevator and throttle setters work the
    // same way, with 0..1 for the throttle.
    rudder_ = value;
    if (aircraft.controls_) aircraft.controls_->rudder_ = clamp1(value);
}

void VskAutoPilot::setAilerons(double value, VskAircraft& aircraft) {
    ailerons_ = value;
    if (aircraft.controls_) aircraft.controls_->ailerons_ = clamp1(value);
}

void VskAutoPilot::setElevator(double value, VskAircraft& aircraft) {
    elevator_ = value;
    if (aircraft.controls_) aircraft.controls_->elevator_ = clamp1(value);
}

void VskAutoPilot::setThrottle(double value, VskAircraft& aircraft) {
    throttle_ = value;
    if (aircraft.controls_) aircraft.controls_->throttle_ = std::clamp(value, 0.0, 1.0);
}

void VskAutoPilot::setFlaps(double value, VskAircraft& aircraft) {
    flaps_ = value;
    if (aircraft.controls_) aircraft.controls_->setFlaps(value);
}

void VskAutoPilot::setAirbrakes(double value, VskAircraft& aircraft) {
    airbrakes_ = value;
    if (!aircraft.controls_) return;
    VskAircraftControls& c = *aircraft.controls_;
    c.airbrakes_ = std::clamp(value, 0.0, 1.0);
    // With linked brakes the last fifth of the lever works the wheel brake: 0.8 gives 0, 0.9 gives
    // 0.5 and 1.0 gives full braking.
    if (c.wheelbrakes_on_airbrakes_)
        c.wheel_brake_ = c.airbrakes_ < 0.8 ? 0.0 : std::min(1.0, (c.airbrakes_ - 0.8) * 5.0);
}

void VskAutoPilot::setWheelBrake(double value, VskAircraft& aircraft) {
    // While the brakes are linked the call is ignored, so that it cannot override what
    // setAirbrakes derives from the lever.
    if (aircraft.controls_ && !aircraft.controls_->wheelbrakes_on_airbrakes_) aircraft.controls_->wheel_brake_ = value;
}

// Looks up the ground height at a point given by distance and bearing (in degrees) from the
// aircraft. elevation is written only on success, so the caller's value survives a failed lookup.
// Though const, the method changes the shared terrain_query_, so calls on one object must not
// overlap.
bool VskAutoPilot::calcElevation(TzxGroundQuery const& terrain, VskAircraft const& aircraft, double distance,
                                 double bearing, double& elevation) const {
    double lat = 0.0, lon = 0.0;
    VskGeo::destination(aircraft.lat_ * Amx::deg_to_rad, aircraft.lon_ * Amx::deg_to_rad, bearing * Amx::deg_to_rad,
                        distance, lat, lon);
    lat *= Amx::rad_to_deg;
    lon *= Amx::rad_to_deg;
    // Never ask the ground about a point off the globe.
    if (!std::isfinite(lat) || !std::isfinite(lon) || std::fabs(lat) > 90.0 || std::fabs(lon) > 180.0) return false;
    if (!terrain.findTriangle(lat, lon, terrain_query_)) return false;
    double const h = terrain_query_.height_;
    if (!std::isfinite(h) || h >= TzxGroundQuery::no_data) return false;
    elevation = h;
    return true;
}

// ---- the control law ----

void VskAutoPilot::courseLine(VskAircraft& aircraft, double q, double dt) {
    // Needs a non-empty route, which timeStep checks before calling.
    double dist = 0.0, bearing = 0.0;
    waypoints_.front().calcDistBearing(aircraft.lat_, aircraft.lon_, dist, bearing);
    // Folding the angle into -90..90 measures the offset from the course line both before and
    // beyond the waypoint. On course 90 with the waypoint at bearing 80, a is 10 and the side 1.
    // Past it, at bearing 260, the angle is -170, which becomes side -1 and a = 10, so the offset
    // turns negative: the aircraft is on the other side of the line.
    double a = normalizeDegrees(course_ - bearing);
    track_side_ = 1;
    if (a > 90.0) {
        track_side_ = -1;
        a -= 180.0;
    } else if (a < -90.0) {
        track_side_ = -1;
        a += 180.0;
    }
    // Uses the angle itself in place of its sine, which is close for small angles: 10 degrees at
    // 1000 m gives 174.5 m rather than 173.6 m.
    cross_track_ = track_side_ * a * Amx::deg_to_rad * dist;

    if (track_rudder_on_) {
        // Switches off the ordinary rudder hold, which would otherwise overwrite this rudder
        // command when rudderLaw runs at the end of the step. The flag is not restored here.
        rudder_on_ = false;
        rudder_heading_pid_.kp_ = rudder_heading_kp_ / q;
        // The heading error is wrapped first and passed as a negated measurement against a target
        // of 0. Giving the loop raw headings would make 359 to 1 look like a turn of 358 degrees.
        setRudder(rudder_heading_pid_.eval(0.0, -normalizeDegrees(course_ - aircraft.heading_deg_), 0.0, dt),
                  aircraft);
        roll_target_ = cross_track_pid_.eval(0.0, cross_track_, 0.0, dt);
    } else {
        // The allowed intercept angle grows with the offset: 30 degrees up to 100 m, 60 at 200 m
        // and 90 from 300 m on.
        double const limit = std::max(30.0, std::min(0.3 * std::fabs(cross_track_), 90.0));
        setLimits(track_pid_, -limit, limit);
        heading_target_ = course_ + track_pid_.eval(0.0, cross_track_, 0.0, dt);
    }
}

// Above 2 m the rudder holds a sideslip angle; below that it holds the heading on the ground. With
// the hold off, no controls, or almost no forward airflow, the pedals act directly unless a
// heading or track hold already has the rudder.
void VskAutoPilot::rudderLaw(VskAircraft& aircraft, double q, double agl, double dt) {
    VskAircraftControls* const c = aircraft.controls_;
    double const pedals = c ? c->pedals_ : 0.0;
    if (rudder_on_ && c && aircraft.v_air_.x > 0.3) {
        rudder_pid_.kp_ = rudder_kp_ / q;
        rudder_heading_pid_.kp_ = rudder_heading_kp_ / q;
        if (agl >= 2.0) {
            // Forgets the ground heading in flight, so the next time below 2 m captures the
            // heading of that moment.
            ground_heading_set_ = false;
            // The pedals command sideslip here: full deflection asks for 30 degrees, centred
            // pedals for none.
            double const r = rudder_pid_.eval(30.0 * Amx::deg_to_rad * pedals, -aircraft.beta_, 0.0, dt);
            rudder_output_ = r;
            setRudder(r + c->ailerons_ * rudder_aileron_coupling_ / q, aircraft);
            return;
        }
        if (!ground_heading_set_) {
            ground_heading_ = aircraft.heading_deg_;
            ground_heading_set_ = true;
            Kbx::log.logPrintf(Kbx::LOG_DEBUG, "VskAutoPilot: New rudder AP heading = %f", ground_heading_);
        }
        ground_heading_ = std::fmod(ground_heading_ + pedals * 0.01 / dt, 360.0);
        // fmod keeps the sign of its first argument, so -10 has to be moved up to 350.
        if (ground_heading_ < 0.0) ground_heading_ += 360.0;
        if (pedals != 0.0)
            Kbx::log.logPrintf(Kbx::LOG_DEBUG, "VskAutoPilot: New heading = %f, rudder = %f", ground_heading_, pedals);
        ground_heading_error_ = normalizeDegrees(ground_heading_ - aircraft.heading_deg_);
        rudder_output_ = rudder_heading_pid_.eval(0.0, -ground_heading_error_, 0.0, dt);
        setRudder(rudder_output_, aircraft);
        return;
    }
    // Without this test the pedals would overwrite the rudder that the heading or track hold set
    // earlier in the step.
    if (!heading_rudder_on_ && !track_rudder_on_) setRudder(pedals, aircraft);
}

void VskAutoPilot::timeStep(double dt, VskAircraft& aircraft, VskFlightContext const& context) {
    // Later steps divide by dt, so a zero, tiny or negative step changes nothing at all.
    if (dt < 1e-9) return;

    // The filters run before the holds below update their targets, so a new heading or speed
    // target reaches its filtered value one step later.
    heading_target_filtered_ = heading_filter_.eval(heading_target_, dt);
    altitude_target_filtered_ = altitude_filter_.eval(altitude_target_, dt);
    speed_target_filtered_ = speed_filter_.eval(speed_target_, dt);

    double const q = speedFactor(aircraft.eas_);
    double const heading = aircraft.heading_deg_;
    double const ground = aircraft.search_triangle_.height_;
    double const agl = aircraft.alt_ - ground;

    if (drop_reached_ && !waypoints_.empty()) {
        double dist = 0.0, bearing = 0.0;
        waypoints_.front().calcDistBearing(aircraft.lat_, aircraft.lon_, dist, bearing);
        heading_target_ = bearing;
        // Within 20 m the waypoint counts as reached, and the next one is steered to from the
        // following step. After the last one, heading_target_ keeps its final bearing.
        if (dist < 20.0) waypoints_.pop_front();
    }

    if ((track_on_ || track_rudder_on_) && !waypoints_.empty()) courseLine(aircraft, q, dt);

    if (heading_rudder_on_) {
        // Levels the wings so that the rudder alone makes the turn; this replaces a bank set by
        // courseLine.
        roll_target_ = 0.0;
        rudder_heading_pid_.kp_ = rudder_heading_kp_ / q;
        setRudder(rudder_heading_pid_.eval(0.0, -normalizeDegrees(heading_target_ - heading), 0.0, dt), aircraft);
    }

    if (heading_bank_on_ || heading_bank_simple_on_) {
        double const e = normalizeDegrees(heading_target_filtered_ - heading);
        // The bank is proportional to the heading error inside the band and constant outside it.
        // With a band of 10 and a maximum of 30 degrees, an error of 5 gives 15 and an error of 40
        // gives 30.
        double bank = std::fabs(e) > heading_band_ ? std::copysign(max_bank_, e) : e * max_bank_ / heading_band_;
        // The PID roll loop expects radians, while the simple roll law below compares in degrees.
        if (heading_bank_on_) bank *= Amx::deg_to_rad;
        roll_target_ = bank;
    }

    if ((roll_simple_on_ || heading_bank_simple_on_) && aircraft.controls_) {
        double const e = normalizeDegrees(roll_target_ - aircraft.roll_ * Amx::rad_to_deg);
        double const ail = std::fabs(e) > roll_band_ ? std::copysign(max_aileron_, e) : e * max_aileron_ / roll_band_;
        aircraft.controls_->ailerons_ = clamp1(ail);
    }

    if (speed_pitch_on_) {
        // On engagement the hold starts from the present pitch with a cleared loop, so the nose
        // does not jump to an old target.
        if (speed_pitch_reset_) {
            speed_pitch_reset_ = false;
            pitch_target_prev_ = aircraft.pitch_;
            speed_pitch_pid_.reset();
        }
        double measured = aircraft.eas_;
        if (speed_command_on_) {
            // The speed to fly is equivalent, the measured speed inertial:
            // compared as true speeds, or the hold flies slow up high.
            double const v = aircraft.calcVSTF();
            // calcVSTF is taken as km/h: 180 becomes 50 m/s. Anything below 95 km/h, or not a
            // number, falls back to the minimum speed.
            double const eas = v >= 95.0 ? v / 3.6 : min_command_speed;
            double const f = context.atmosphere().getSqrtDensityFactor(aircraft.alt_);
            // True speed is equivalent speed divided by the root of the density ratio: 50 m/s at a
            // factor of 0.8 becomes 62.5 m/s. A factor of zero or less would break the division,
            // so the speed is then used as it is.
            speed_target_ = f > 0.0 ? eas / f : eas;
            measured = aircraft.v_ned_.length();
        }
        speed_target_ = std::min(speed_target_, max_speed_target);
        // The error is measured minus target, the reverse of the throttle hold, because raising
        // the nose costs speed.
        double const p = speed_pitch_pid_.advEval(measured - speed_target_filtered_, pitch_target_prev_, 0.0, dt);
        pitch_target_ = pitch_target_prev_ = p;
    }

    if (altitude_pitch_on_ || agl_pitch_on_) {
        double measured = 0.0;
        // In this mode altitude_target_ is read as a height above ground, since it is compared
        // with the filtered agl. Either mode replaces the pitch target of the speed hold.
        if (agl_pitch_on_) {
            measured = agl_filter_.eval(agl, dt);
        } else {
            measured = aircraft.alt_;
            if (min_agl_ > 0.0 && measured < ground + min_agl_) measured = ground + min_agl_;
        }
        pitch_target_ = pitch_target_prev_ = altitude_pitch_pid_.eval(altitude_target_, measured, 0.0, dt);
    }

    if (speed_throttle_on_ || ground_speed_throttle_on_) {
        double const measured = ground_speed_throttle_on_ ? aircraft.v_ned_.length() : aircraft.tas_;
        // The floor keeps at least 5 percent throttle while the hold is on, even when the loop
        // asks for none.
        setThrottle(std::max(speed_throttle_pid_.eval(speed_target_, measured, 0.0, dt), 0.05), aircraft);
    }

    if (altitude_throttle_on_)
        setThrottle(std::max(altitude_throttle_pid_.eval(altitude_target_, aircraft.alt_, 0.0, dt), 0.05), aircraft);

    if (thermal_bank_on_) {
        double const te = aircraft.te_vario_;
        double const rate = (te - last_te_vario_) / dt;
        last_te_vario_ = te;
        double const dir = circle_direction_;
        // The bank starts from 40 degrees and eases as the climb improves: a vario rising by 0.2
        // m/s per second takes off 0.1 rad, leaving about 34 degrees. A weakening climb tightens
        // the circle instead.
        double b = dir * (40.0 * Amx::deg_to_rad - 0.5 * rate);
        if (std::fabs(b) > 50.0 * Amx::deg_to_rad) b = dir * 50.0 * Amx::deg_to_rad;
        // thermal_max_bank_ starts at 55 degrees, above the fixed cap of 50, so it has an effect
        // only once it is set lower.
        if (dir * b > thermal_max_bank_) b = dir * thermal_max_bank_;
        if (dir * b < 0.0) b = 0.0;
        roll_target_ = bank_filter_.eval(b, dt);
    }

    if (roll_on_) {
        if (roll_reset_) {
            roll_reset_ = false;
            // Seeds the loop with the present aileron position so that engaging the hold does not
            // jerk the controls; the pitch loop does the same with the elevator.
            roll_pid_.setPrevU(aircraft.controls_ ? aircraft.controls_->ailerons_ : 0.0);
        }
        roll_pid_.kp_ = roll_kp_ / q;
        setAilerons(roll_pid_.eval(roll_target_, aircraft.roll_, 0.0, dt), aircraft);
    }

    if (pitch_on_) {
        if (pitch_reset_) {
            pitch_reset_ = false;
            pitch_pid_.setPrevU(aircraft.controls_ ? aircraft.controls_->elevator_ : 0.0);
        }
        pitch_pid_.kp_ = pitch_kp_ / q;
        double const e = pitch_pid_.eval(pitch_target_, aircraft.pitch_, 0.0, dt);
        // Beyond 90 degrees of roll the elevator moves the nose the other way relative to the
        // horizon, so the speed hold reverses its command.
        bool const inverted = std::fabs(aircraft.roll_) > Amx::halfpi;
        setElevator(speed_pitch_on_ && inverted ? -e : e, aircraft);
    }

    // Runs after the roll loop because the coupling term reads the aileron position set in this
    // step.
    rudderLaw(aircraft, q, agl, dt);
}
