/*
 * Puts the global simulation clock, time scale and log into a known state and restores clock,
 * scale and log level on destruction. As these are global, overlapping objects must end in reverse
 * order of creation.
 */
#include "FakeSimulation.h"

#include <cmath>

#include "KbxLogger.h"
#include "VskSimClock.h"

namespace vttest {

FakeSimulation::FakeSimulation()
    : log_path_(dir_.file("program.log")),
      saved_time_(Vsk::sim_time),
      saved_scale_(Vsk::time_scale),
      saved_level_(Kbx::log.getLogLevel()) {
    // Noon, in milliseconds since midnight.
    Vsk::sim_time = 12u * 3600u * 1000u;
    Vsk::time_scale = 1.0;
    Kbx::log.open(log_path_.c_str(), Kbx::LOG_DEBUG, false);
}

FakeSimulation::~FakeSimulation() {
    Kbx::log.close();
    Kbx::log.setLogLevel(saved_level_);
    Vsk::sim_time = saved_time_;
    Vsk::time_scale = saved_scale_;
}

void FakeSimulation::setTime(std::uint32_t ms) { Vsk::sim_time = ms; }

void FakeSimulation::advance(double seconds) {
    constexpr std::uint32_t day = 24u * 3600u * 1000u;
    auto const ms = static_cast<std::uint32_t>(std::llround(seconds * 1000.0));
    // Wraps at midnight: 23:59:59 plus 2 s becomes 00:00:01.
    Vsk::sim_time = (Vsk::sim_time + ms) % day;
}

std::string FakeSimulation::logText() const { return readFile(log_path_); }

void FakeSimulation::clearLog() { Kbx::log.open(log_path_.c_str(), Kbx::LOG_DEBUG, false); }

}  // namespace vttest
