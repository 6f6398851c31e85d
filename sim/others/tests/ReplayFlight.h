#pragma once
// A headless flight whose IGC export is replayed: the demo Standard Cirrus
// glides straight, then circles, with its flight log recording; the truth is
// its position at every physics step on the simulation clock.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CirclingFlight.h"
#include "PilotFlight.h"
#include "TestSupport.h"
#include "VskFlightLog.h"
#include "VskSimClock.h"

namespace vttest {

struct TruthPoint {
    double time;  // seconds of the day
    double lat, lon, alt;
};

struct ReplayFlight {
    std::vector<TruthPoint> truth;
    std::string igc;  // path of the exported file
};

// Flies seconds of straight flight and then seconds of circling, logging
// every 0.5 s from a whole second on so the export's fixes fall on whole
// seconds, and writes the IGC file into dir.
inline ::testing::AssertionResult flyAndExport(TempDir const& dir, FakeSimulation& sim, FakeFlightModule& module,
                                               double straight, double circling, ReplayFlight& out) {
    VskAircraft glider;
    auto loaded = loadDemo(glider, "stdcirrus", module, sim);
    if (!loaded) return loaded;
    auto trimmed = trimAt(glider, module, 90.0, 1500.0);
    if (!trimmed) return trimmed;
    auto* log = new VskFlightLog;
    glider.flight_log_ = log;
    if (!log->open(dir.file("flight.log"), false)) return ::testing::AssertionFailure() << "no flight log";
    glider.log_interval_ = 0.49;  // a record every 25 steps, 0.5 s
    sim.setTime(43199500u);       // the first record at 43200 s
    BankSpeedHold hold(40.0 * Amx::deg_to_rad, 90.0 / 3.6);
    int const steps = static_cast<int>((straight + circling) * 50.0);
    for (int i = 0; i < steps; ++i) {
        if (i >= straight * 50.0) hold.apply(glider, module, physics_dt);
        sim.advance(physics_dt);
        glider.timeStep(physics_dt, module);
        out.truth.push_back({Vsk::sim_time / 1000.0, glider.lat_, glider.lon_, glider.alt_});
    }
    out.igc = dir.file("flight.igc");
    if (!log->writeIGCLog(out.igc, glider)) return ::testing::AssertionFailure() << "no IGC export";
    return ::testing::AssertionSuccess();
}

}  // namespace vttest
