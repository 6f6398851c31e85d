// vt_polartest: the polar test pilot flies the speeds of its file on an
// aircraft of the data directory, in still sea-level air over flat ground,
// writes its polar and glide-ratio files, and the measured polar is printed
// beside the aircraft's published one.
//
//   vt_polartest [-datadir=DIR] [-aircraft=NAME] [-alt=M] [-verbose] PILOT_FILE

#include <cmath>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "FakeAtmosphere.h"
#include "FakeTerrain.h"
#include "KbxLogger.h"
#include "SteadyFlight.h"
#include "VskAircraft.h"
#include "VskAircraftConfig.h"
#include "VskConstants.h"
#include "VskDataDir.h"
#include "VskOptions.h"
#include "VskTestPilot.h"
#include "VtArgs.h"

namespace {

// Still air with sea-level density at every height, as published polars
// are given, over level ground at sea level.
class SeaLevelAir : public VskFlightContext {
public:
    SeaLevelAir() {
        air_.fixed_alt_ = true;
        air_.fixed_altitude_ = 0.0;
    }
    VskAtmosphere const& atmosphere() const override { return air_; }
    TzxGroundQuery const& terrain() const override { return ground_; }
    VskOptions const& options() const override { return options_; }

private:
    vttest::FakeAtmosphere air_;
    vttest::FakeTerrain ground_{0.0};
    VskOptions options_;
};

// Standard error to /dev/null while the readers list what they read,
// unless asked for.
class Silence {
public:
    explicit Silence(bool on) {
        if (!on) return;
        std::fflush(stderr);
        saved_ = dup(2);
        int const null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0) {
            dup2(null, 2);
            close(null);
        }
    }
    ~Silence() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
    }
    Silence(Silence const&) = delete;
    Silence& operator=(Silence const&) = delete;

private:
    int saved_ = -1;
};

constexpr double max_flight_time = 3600.0;  // s

}  // namespace

int main(int argc, char** argv) {
    std::string data_dir = "data";
    std::string id = "stdcirrus";
    std::string pilot_file;
    double alt = 2000.0;
    bool verbose = false;
    Kbx::log.setLogLevel(Kbx::LOG_WARNING);
    VtArgs args("vt_polartest");
    args.text("datadir", "DIR", data_dir);
    args.text("aircraft", "NAME", id);
    args.number("alt", "M", alt);
    args.flag("verbose", verbose);
    args.positional("PILOT_FILE", [&pilot_file](std::string const& v) {
        pilot_file = v;
        return true;
    });
    if (!args.parse(argc, argv)) return args.exitStatus();
    Vsk::data_dir = data_dir;
    SeaLevelAir flight;
    VskAircraft aircraft;
    std::string const dir = data_dir + "/aircraft/" + id;
    bool loaded = false;
    {
        Silence quiet(!verbose);
        loaded = aircraft.initialize(dir.c_str(), "aircraft.cfg", flight);
    }
    if (!loaded) {
        std::fprintf(stderr, "vt_polartest: aircraft initialization failed (%s); -verbose tells why\n", dir.c_str());
        return 1;
    }
    auto* pilot = new VskTestPilot;
    aircraft.autopilot_ = pilot;
    if (!pilot->initialize(pilot_file.c_str())) {
        std::fprintf(stderr, "vt_polartest: the test pilot cannot read %s\n", pilot_file.c_str());
        return 1;
    }
    vttest::TrimPoint trim;
    if (!vttest::trimStraightFlight(aircraft, flight, pilot->speeds_.front(), alt, 47.0, 8.0, trim)) {
        std::fprintf(stderr, "vt_polartest: no trim at %.1f km/h\n", pilot->speeds_.front() * 3.6);
        return 1;
    }
    std::printf("%s, %.0f kg, from %.0f m in sea-level air: the test pilot's console\n", aircraft.type_.c_str(),
                aircraft.totalMass(), alt);
    std::fflush(stdout);
    double const dt = 1.0 / Vsk::eom_cycle;
    double t = 0.0;
    for (; t < max_flight_time && !pilot->polar_done_ && aircraft.alt_ > 50.0; t += dt) aircraft.timeStep(dt, flight);
    std::fflush(stderr);
    if (!pilot->polar_done_) {
        std::printf("not done after %.0f s at %.0f m: %d of %zu speeds measured\n", t, aircraft.alt_,
                    pilot->speed_index_, pilot->speeds_.size());
        return 1;
    }

    VskAircraftConfig const& c = *aircraft.config_;
    std::printf("\nmeasured in %.0f s of flight, %.0f m of height; published: the three-point polar of the "
                "aircraft's configuration, scaled to the flying mass\n",
                t, alt - aircraft.alt_);
    // Error: measured minus published sink, in % of the published sink
    // (negative: sinks faster than published).
    std::printf("%10s %12s %12s %9s %10s %10s\n", "km/h", "sink m/s", "published", "error %", "L/D", "published");
    double worst = 0.0;
    for (std::size_t i = 0; i < pilot->speeds_.size(); ++i) {
        double const v = pilot->speeds_[i] * 3.6;
        double const sink = pilot->sinks_[i];
        // The configuration's fit of the published polar (sink negative),
        // its speeds and sinks scaled with the root of the mass.
        double const published = c.mass_polar_a_ * v * v + c.mass_polar_b_ * v + c.mass_polar_c_;
        double const error = 100.0 * (sink - published) / std::fabs(published);
        worst = std::fmax(worst, std::fabs(error));
        std::printf("%10.1f %12.3f %12.3f %+9.2f %10.2f %10.2f\n", v, sink, published, error,
                    -pilot->speeds_[i] / sink, -pilot->speeds_[i] / published);
    }
    std::printf("largest error %.2f %% (files %s, %s)\n", worst, pilot->polar_file_, pilot->ld_file_);
    return 0;
}
