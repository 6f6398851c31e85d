// Building the demo aircraft from their definition directories (files read,
// airfoil tables loaded, digest summed) and one physics step of the panel-
// model sailplane in still standard air, headless. Readers' listings on
// standard error are silenced while the benchmarks run.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "TzxGroundQuery.h"
#include "TzxSearchTriangle.h"
#include "VskAircraft.h"
#include "VskAtmosphere.h"
#include "VskDataDir.h"
#include "VskFlightContext.h"
#include "VskOptions.h"

namespace {

std::string demoData() {
    std::string const here = __FILE__;
    return here.substr(0, here.rfind('/')) + "/../data";
}

// Level ground at 0 m everywhere.
class FlatGround : public TzxGroundQuery {
public:
    bool findTriangle(double lat, double lon, TzxSearchTriangle& tri) const override {
        tri.height_ = 0.0;
        (void)lat;
        (void)lon;
        return true;
    }
    double calcElevation(double, double, double) const override { return 0.0; }
    bool intersectRay(AmxPoint3d const&, AmxVector3d const&, double, AmxPoint3d&) const override { return false; }
};

class StillFlight : public VskFlightContext {
public:
    VskAtmosphere const& atmosphere() const override { return air_; }
    TzxGroundQuery const& terrain() const override { return ground_; }
    VskOptions const& options() const override { return options_; }

private:
    VskAtmosphere air_;
    FlatGround ground_;
    VskOptions options_;
};

// Sends standard error to /dev/null for its lifetime.
class QuietStderr {
public:
    QuietStderr() : saved_(dup(2)) {
        int const null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null_fd >= 0) {
            dup2(null_fd, 2);
            close(null_fd);
        }
    }
    ~QuietStderr() {
        if (saved_ >= 0) {
            dup2(saved_, 2);
            close(saved_);
        }
    }

private:
    int saved_;
};

char const* const fleet[] = {"stdcirrus", "pawnee", "antares20e"};

void BM_AircraftInit(benchmark::State& state) {
    std::string const data = demoData();
    Vsk::data_dir = data;
    std::string const dir = data + "/aircraft/" + fleet[state.range(0)];
    state.SetLabel(fleet[state.range(0)]);
    StillFlight flight;
    QuietStderr quiet;
    for (auto _ : state) {
        VskAircraft aircraft;
        bool const ok = aircraft.initialize(dir.c_str(), "aircraft.cfg", flight);
        if (!ok) {
            state.SkipWithError("initialization failed");
            break;
        }
        benchmark::DoNotOptimize(aircraft.md5_);
    }
}
BENCHMARK(BM_AircraftInit)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_SailplaneStep(benchmark::State& state) {
    std::string const data = demoData();
    Vsk::data_dir = data;
    StillFlight flight;
    VskAircraft aircraft;
    {
        QuietStderr quiet;
        if (!aircraft.initialize((data + "/aircraft/stdcirrus").c_str(), "aircraft.cfg", flight)) {
            state.SkipWithError("initialization failed");
            return;
        }
    }
    auto place = [&] {
        aircraft.setPosition(47.0, 8.0, 1000.0);
        aircraft.setRotations(0.0, -0.02, 0.0);
        aircraft.setVelocity(28.0);
    };
    place();
    int steps = 0;
    for (auto _ : state) {
        aircraft.timeStep(0.02, flight);
        // A minute of flight, then back to the start.
        if (++steps == 3000) {
            state.PauseTiming();
            place();
            steps = 0;
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SailplaneStep)->Unit(benchmark::kMicrosecond);

}  // namespace
