// vt_demoflight: flies an aircraft of the data directory hands-off for a
// minute at each airspeed asked for, in still standard air over flat ground,
// and prints airspeed, sink rate and glide ratio.
//
// With -record=DIR the first speed is flown as the user's aircraft with a
// flight log: DIR/log/flight.log holds its records and DIR/log/lastflight.igc
// the IGC file exported from them when the flight ends.
//
// With -thermal or -circle it circles instead, at the bank and each airspeed
// asked for, in the weather model's own air: after half a minute of rolling
// in, a thermal of the given core strength is placed under the circle (none
// at strength 0), and the height gained is printed minute by minute beside
// what the polar expects of that turn.
//
//   vt_demoflight [-log=FILE] [-datadir=DIR] [-aircraft=NAME] [-alt=M]
//                 [-throttle=0..1] [-thermal=M/S] [-circle=BANK_DEG]
//                 [-record=DIR] SPEED_KMH...

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "Amx.h"
#include "CirclingFlight.h"
#include "FakeAtmosphere.h"
#include "KbxLogger.h"
#include "FakeTerrain.h"
#include "SteadyFlight.h"
#include "VskAircraft.h"
#include "VskAircraftConfig.h"
#include "VskAircraftDir.h"
#include "VskDataDir.h"
#include "VskFlightLog.h"
#include "VskOptions.h"
#include "VskAircraftControls.h"
#include "VskSceneryPath.h"
#include "VskSimClock.h"
#include "VtArgs.h"
#include "WeatherFlight.h"

namespace {

char const* const default_aircraft = "stdcirrus";

// Still standard air over level ground at sea level.
class StillAirFlight : public VskFlightContext {
public:
    VskAtmosphere const& atmosphere() const override { return air_; }
    TzxGroundQuery const& terrain() const override { return ground_; }
    VskOptions const& options() const override { return options_; }
    bool isUserAircraft(VskAircraft const& aircraft) const override { return &aircraft == user_; }

    VskAircraft const* user_ = nullptr;

private:
    vttest::FakeAtmosphere air_;
    vttest::FakeTerrain ground_{0.0};
    VskOptions options_;
};

// Standard error set aside while the readers list what they read: shown
// only when asked, i.e. when the set-up fails.
class QuietStderr {
public:
    QuietStderr() {
        std::fflush(stderr);
        saved_ = dup(2);
        char scratch[] = "/tmp/vt_demoflight.XXXXXX";
        capture_ = mkstemp(scratch);
        if (capture_ >= 0) {
            unlink(scratch);
            dup2(capture_, 2);
        }
    }
    ~QuietStderr() { end(false); }
    QuietStderr(QuietStderr const&) = delete;
    QuietStderr& operator=(QuietStderr const&) = delete;

    void end(bool show) {
        std::fflush(stderr);
        if (saved_ >= 0) {
            dup2(saved_, 2);
            close(saved_);
            saved_ = -1;
        }
        if (capture_ < 0) return;
        if (show) {
            char buf[4096];
            lseek(capture_, 0, SEEK_SET);
            for (ssize_t n; (n = read(capture_, buf, sizeof buf)) > 0;)
                if (write(2, buf, static_cast<size_t>(n)) != n) break;
        }
        close(capture_);
        capture_ = -1;
    }

private:
    int saved_ = -1;
    int capture_ = -1;
};

constexpr double start_lat = 47.0;
constexpr double start_lon = 8.0;
constexpr double thermal_radius = 450.0;     // m at the foot
constexpr double thermal_lifetime = 20000.0;  // s: mature all through the demo
constexpr double roll_in = 30.0;              // s
constexpr int circle_minutes = 3;

// Circles at the bank (degrees) and speed (km/h) in the weather model's air
// over flat ground at sea level, in a thermal of the strength (m/s) when it
// is above 0, and prints the height gained each minute. False when the
// aircraft cannot be set up or trimmed.
bool flyThermal(std::string const& dir, double speed, double bank, double strength, double alt, double throttle) {
    VskAircraft aircraft;
    QuietStderr quiet;
    // The weather has no thermal map of a scenery here: it says so.
    vttest::WeatherFlight flight(start_lat, start_lon);
    bool const ok = aircraft.initialize(dir.c_str(), "aircraft.cfg", flight);
    quiet.end(!ok);
    if (!ok) {
        std::fprintf(stderr, "vt_demoflight: aircraft initialization failed (%s)\n", dir.c_str());
        return false;
    }
    if (throttle > 0.0 && aircraft.controls_) {
        aircraft.controls_->throttle_ = throttle > 1.0 ? 1.0 : throttle;
        vttest::startEngine(aircraft, flight);
    }
    vttest::TrimPoint trim;
    if (!vttest::trimStraightFlight(aircraft, flight, speed / 3.6, alt, start_lat, start_lon, trim)) {
        std::printf("%10.1f  no trim at this speed\n", speed);
        return false;
    }
    auto weather = [&](double dt) { flight.step(dt, aircraft.lat_, aircraft.lon_); };
    vttest::BankSpeedHold hold(bank * Amx::deg_to_rad, speed / 3.6);
    vttest::flyCircles(aircraft, flight, hold, roll_in, weather);
    if (strength > 0.0) {
        double lat = 0.0, lon = 0.0;
        if (!vttest::turnCentre(aircraft, lat, lon) ||
            !flight.addThermal(lat, lon, alt + 1500.0, thermal_radius, strength, thermal_lifetime)) {
            std::printf("%10.1f  no thermal placed under the circle\n", speed);
            return false;
        }
    }
    std::printf("%s at %.0f km/h, %.0f deg bank, from %.0f m\n", strength > 0.0 ? "in the thermal" : "in still air",
                speed, bank, aircraft.alt_);
    std::printf("%8s %10s %10s %10s %10s %10s %10s %10s\n", "minute", "height m", "gained m", "EAS km/h", "bank deg",
                "circle m", "air m/s", "climb m/s");
    double const alt0 = aircraft.alt_;
    double eas = 0.0, air = 0.0, mean_alt = 0.0;
    for (int minute = 1; minute <= circle_minutes; ++minute) {
        double const before = aircraft.alt_;
        vttest::CircleRecord const r = vttest::flyCircles(aircraft, flight, hold, 60.0, weather);
        std::printf("%8d %10.1f %10.1f %10.1f %10.1f %10.1f %10.2f %10.2f\n", minute, aircraft.alt_,
                    aircraft.alt_ - before, r.mean_eas * 3.6, std::fabs(r.mean_bank) * Amx::rad_to_deg, r.radius,
                    r.mean_updraft, r.climb);
        eas += r.mean_eas / circle_minutes;
        air += r.mean_updraft / circle_minutes;
        mean_alt += r.mean_alt / circle_minutes;
    }
    double const climb = (aircraft.alt_ - alt0) / (60.0 * circle_minutes);
    // The polar's sink at the same lift coefficient (EAS / sqrt(n)) grown by
    // n^1.5 in the turn and brought to the density at height.
    VskAircraftConfig const& c = *aircraft.config_;
    double const n = 1.0 / std::cos(bank * Amx::deg_to_rad);
    double const v = eas * 3.6 / std::sqrt(n);
    double const sigma = flight.atmosphere().getDensity(mean_alt) / vttest::sea_level_density;
    double const turning = std::pow(n, 1.5) * -(c.polar_a_ * v * v + c.polar_b_ * v + c.polar_c_) / std::sqrt(sigma);
    std::printf("%s %.0f m per minute (%.2f m/s); air %.2f m/s - turning sink by the polar %.2f m/s = %.2f m/s\n",
                climb >= 0.0 ? "climbs" : "sinks", std::fabs(climb) * 60.0, climb, air, turning, air - turning);
    if (std::fabs(eas * 3.6 - speed) > 2.0)
        std::printf("(the elevator cannot hold %.0f km/h at this bank: it flies %.1f km/h)\n", speed, eas * 3.6);
    std::fflush(stdout);
    return true;
}

// Flies the trimmed aircraft hands-off for the given time as the user's
// aircraft with a flight log under dir/log, on a clock that starts at noon,
// and exports the log as dir/log/lastflight.igc. False when the log cannot
// be written.
bool recordFlight(VskAircraft& aircraft, StillAirFlight& flight, std::string const& dir, double seconds) {
    std::string const data_dir = Vsk::data_dir;
    mkdir(dir.c_str(), 0755);
    mkdir((dir + "/log").c_str(), 0755);
    Vsk::data_dir = dir;
    flight.user_ = &aircraft;
    aircraft.flight_log_ = new VskFlightLog;
    // Only an export of this flight counts.
    std::string const igc = aircraft.flightLogPath(flight, "igc");
    std::remove(igc.c_str());
    Vsk::sim_time = 12u * 3600u * 1000u;
    bool ok = aircraft.openFlightLog(flight, false);
    // The same wing leveller as the hands-off glide.
    double const ailerons = aircraft.controls_ ? aircraft.controls_->ailerons_ : 0.0;
    int const steps = static_cast<int>(std::lround(seconds * 50.0));
    for (int i = 0; ok && i < steps; ++i) {
        if (aircraft.controls_)
            aircraft.controls_->ailerons_ =
                std::fmax(-1.0, std::fmin(1.0, ailerons - 2.0 * aircraft.roll_ - 0.5 * aircraft.omega_.x));
        aircraft.timeStep(0.02, flight);
        Vsk::sim_time += 20u;
    }
    int const records = aircraft.flight_log_->numRecords();
    aircraft.closeFlightLog(flight);
    ok = ok && access(igc.c_str(), R_OK) == 0;
    Vsk::data_dir = data_dir;
    flight.user_ = nullptr;
    if (ok)
        std::printf("flight log: %d records in %s/log/flight.log, exported to %s\n", records, dir.c_str(),
                    igc.c_str());
    else
        std::fprintf(stderr, "vt_demoflight: the flight log under %s/log could not be written\n", dir.c_str());
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    std::string data_dir = "data";
    std::string id = default_aircraft;
    double alt = 1000.0;
    double throttle = -1.0;
    double thermal = -1.0;  // m/s; below 0: straight flight unless circling
    double bank = 0.0;      // degrees; 0: straight flight unless in a thermal
    std::vector<double> speeds;
    std::string record_dir;  // empty: no flight log
    std::string log_file;
    VtArgs args("vt_demoflight");
    args.text("log", "FILE", log_file);
    args.text("datadir", "DIR", data_dir);
    args.text("aircraft", "NAME", id);
    args.number("alt", "M", alt);
    args.number("throttle", "0..1", throttle);
    args.number("thermal", "M/S", thermal, 0.0, 20.0);
    args.option("circle", "BANK_DEG", [&bank](std::string const& v) {
        double b = 0.0;
        if (!VtArgs::toDouble(v, b) || std::fabs(b) < 5.0 || std::fabs(b) > 70.0) return false;
        bank = b;
        return true;
    });
    args.text("record", "DIR", record_dir);
    args.positional(
        "SPEED_KMH",
        [&speeds](std::string const& v) {
            double speed = 0.0;
            if (!VtArgs::toDouble(v, speed) || speed <= 0.0) return false;
            speeds.push_back(speed);
            return true;
        },
        1, -1);
    // The console shows warnings and errors only; -log= keeps the whole log.
    Kbx::log.setLogLevel(Kbx::LOG_WARNING);
    if (!args.parse(argc, argv)) return args.exitStatus();
    if (!log_file.empty() && !Kbx::log.open(log_file.c_str(), Kbx::LOG_DEBUG, false))
        std::fprintf(stderr, "vt_demoflight: cannot write the log file %s\n", log_file.c_str());
    if (!Vsk::isPlainName(id)) {
        std::fprintf(stderr, "vt_demoflight: aircraft name '%s' refused, flying %s\n", id.c_str(), default_aircraft);
        id = default_aircraft;
    }
    std::string const dir = Vsk::aircraftDir(data_dir, id, default_aircraft);
    // Airfoil and fuselage tables are found under the data directory.
    Vsk::data_dir = data_dir;

    if (thermal >= 0.0 || bank != 0.0) {
        if (bank == 0.0) bank = 40.0;
        double const strength = thermal > 0.0 ? thermal : 0.0;
        std::printf("%s: %s circling at %.0f deg bank, %s, %d minutes per speed\n", "vt_demoflight", id.c_str(),
                    bank, strength > 0.0 ? "thermal under the circle" : "still air", circle_minutes);
        if (strength > 0.0)
            std::printf("thermal: %.1f m/s core, %.0f m radius at the ground, placed after %.0f s of rolling in\n",
                        strength, thermal_radius, roll_in);
        int failures = 0;
        for (double speed : speeds)
            if (!flyThermal(dir, speed, bank, strength, alt, throttle)) ++failures;
        return failures ? 1 : 0;
    }

    StillAirFlight module;
    std::printf("%s: %s, start %.0f m, 60 s hands-off per speed, still standard air\n", "vt_demoflight", id.c_str(),
                alt);
    // Sink SL: the sink reduced to sea-level density at the same EAS, which
    // is what a published polar gives; polar: the aircraft's own polar there.
    std::printf("%10s %10s %10s %10s %10s %10s\n", "EAS km/h", "TAS km/h", "sink m/s", "sink SL", "polar", "glide");
    int failures = 0;
    for (double speed : speeds) {
        VskAircraft aircraft;
        // The readers' listings on standard error would bury the results.
        QuietStderr quiet;
        bool const ok = aircraft.initialize(dir.c_str(), "aircraft.cfg", module);
        quiet.end(!ok);
        if (!ok) {
            std::fprintf(stderr, "vt_demoflight: aircraft initialization failed (%s)\n", dir.c_str());
            return 1;
        }
        if (throttle > 0.0 && aircraft.controls_) {
            aircraft.controls_->throttle_ = throttle > 1.0 ? 1.0 : throttle;
            vttest::startEngine(aircraft, module);
        }
        vttest::TrimPoint trim;
        if (!vttest::trimStraightFlight(aircraft, module, speed / 3.6, alt, 47.0, 8.0, trim)) {
            std::printf("%10.1f  no trim at this speed\n", speed);
            ++failures;
            continue;
        }
        if (!record_dir.empty()) {
            bool const recorded = recordFlight(aircraft, module, record_dir, 60.0);
            record_dir.clear();  // the first speed only
            if (!recorded) return 1;
            continue;
        }
        vttest::FlightRecord const r = vttest::flyHandsOff(aircraft, module, 60.0);
        VskAircraftConfig const& c = *aircraft.config_;
        double const v = r.mean_eas * 3.6;
        double const polar = -(c.polar_a_ * v * v + c.polar_b_ * v + c.polar_c_);
        if (r.glide_ratio > 0.0)
            std::printf("%10.1f %10.1f %10.3f %10.3f %10.3f %10.1f\n", v, r.mean_tas * 3.6, r.sink,
                        r.sink_sea_level, polar, r.glide_ratio);
        else
            std::printf("%10.1f %10.1f %10.3f %10.3f %10s %10s\n", v, r.mean_tas * 3.6, r.sink,
                        r.sink_sea_level, "-", "climbing");
        std::fflush(stdout);
    }
    return failures ? 1 : 0;
}
