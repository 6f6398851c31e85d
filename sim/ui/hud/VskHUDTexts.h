#pragma once
// The texts of the HUD pages, apart from the drawing: task status with the
// start countdowns, the pilot's tab, average speeds, positions, replay
// times and the engine switches.

#include <cstdint>
#include <string>

namespace VskHUDTexts {

// What the task status is told from.
struct TaskState {
    bool race_started = true;         // the flight's start gate has opened
    std::int64_t race_start = 0;      // gate opening, seconds of the day
    std::uint32_t sim_time_ms = 0;    // simulation time of day
    bool race = false;                // the opening starts a race
    bool in_start_sector = false;
    bool finished = false;
    int curr_tp = 0;                  // 0 before the start
};
// "Race start in hh:mm:ss" or "Start gate closed - opens in hh:mm:ss"
// while the gate is still ahead, then "In start sector", "Task finished",
// "On Task", "Race has started" or "Not started".
std::string taskStatus(TaskState const& t);

// "ID - name", or the name alone without a competition ID.
std::string pilotLabel(std::string const& comp_id, std::string const& pilot);

// prefix + "%.01f km/h" (knots when imperial) for a known average speed,
// prefix + "N/A" for none (0 or below).
std::string averageSpeed(char const* prefix, double kmh, bool imperial);

// Degrees of latitude or longitude as "dd:mm:ss" and the hemisphere's
// letter: pos for values above 0, neg otherwise (so 0 is south or west).
std::string degMinSec(double deg, char pos, char neg);

// A replay's time of day "hh:mm:ss UTC" at log_time seconds, or shifted
// by the time zone's hours with a blank in place of "UTC".
std::string replayTime(double log_time, int utc_offset_hours);

// Engine switches: text and whether it reads "on" (yellow) or "off" (red).
struct Switch {
    std::string text;
    bool on;
};
Switch magnetos(int position);
Switch fuelValve(int position, int positions);

}  // namespace VskHUDTexts
