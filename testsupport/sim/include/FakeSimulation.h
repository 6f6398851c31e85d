#pragma once
// The simulator's process-wide services for one test: the simulation clock
// and time scale, the program options and the program log, captured at
// debug level into a file of its own. Clock, time scale and log are restored
// when it goes.

#include <cstdint>
#include <string>

#include "KbxLogger.h"
#include "TestSupport.h"
#include "VskOptions.h"

namespace vttest {

class FakeSimulation {
public:
    // Clock at noon, time scale 1, default options.
    FakeSimulation();
    ~FakeSimulation();
    FakeSimulation(FakeSimulation const&) = delete;
    FakeSimulation& operator=(FakeSimulation const&) = delete;

    // Milliseconds of the simulated day.
    void setTime(std::uint32_t ms);
    // Advances the clock as the flight module does, wrapping at midnight.
    void advance(double seconds);

    // Everything logged since construction (or the last clearLog).
    std::string logText() const;
    void clearLog();

    VskOptions options_;

private:
    TempDir dir_;
    std::string log_path_;
    std::uint32_t saved_time_;
    double saved_scale_;
    Kbx::LogLevel saved_level_;
};

}  // namespace vttest
