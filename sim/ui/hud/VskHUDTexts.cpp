/*
 * Builds the strings shown by the HUD pages, drawing nothing and keeping nothing between calls.
 * Callers pass plain values or a filled TaskState, and each function picks a wording and formats
 * it. Clock and position fields are cut toward zero, so they show completed units only.
 */
#include "hud/VskHUDTexts.h"

#include <cmath>

#include "NyxOverlay2D.h"
#include "VskConstants.h"

namespace VskHUDTexts {

std::string taskStatus(TaskState const& t) {
    // Signed: a gate time already passed is no countdown, not a wrap-around
    // to a day ahead.
    std::int64_t const s = t.race_start - static_cast<std::int64_t>(t.sim_time_ms / 1000);
    // A gate at 36000 s with the clock at 32399500 ms leaves 36000 - 32399 = 3601, shown as
    // 01:00:01. At s = 0 the countdown ends and the states below decide.
    if (!t.race_started && s >= 1) {
        int const h = static_cast<int>((s / 3600) % 24), m = static_cast<int>(s / 60 - (s / 3600) * 60),
                  sec = static_cast<int>(s % 60);
        return t.race ? NyxOverlay2D::format("Race start in %02d:%02d:%02d", h, m, sec)
                      : NyxOverlay2D::format("Start gate closed - opens in %02d:%02d:%02d", h, m, sec);
    }
    if (t.in_start_sector) return "In start sector";
    if (t.finished) return "Task finished";
    if (t.curr_tp >= 1) return "On Task";
    return t.race ? "Race has started" : "Not started";
}

std::string pilotLabel(std::string const& comp_id, std::string const& pilot) {
    return comp_id.empty() ? pilot : comp_id + " - " + pilot;
}

std::string averageSpeed(char const* prefix, double kmh, bool imperial) {
    // Written as a negation so that NaN also ends up as "N/A".
    if (!(kmh > 0.0)) return std::string(prefix) + "N/A";
    if (imperial) return prefix + NyxOverlay2D::format("%.01f kts", kmh * Vsk::kmh2ms * Vsk::ms2kts);
    return prefix + NyxOverlay2D::format("%.01f km/h", kmh);
}

std::string degMinSec(double deg, char pos, char neg) {
    double const a = std::abs(deg);
    int const d = static_cast<int>(a);
    // For 47.53125 the rest is 31.875 minutes, and its 0.875 gives 52.5 seconds, so the text reads
    // 47:31:52.
    double const m = (a - d) * 60.0;
    int const min = static_cast<int>(m);
    int const sec = static_cast<int>((m - min) * 60.0);
    return NyxOverlay2D::format("%02d:%02d:%02d%c", d, min, sec, deg > 0.0 ? pos : neg);
}

std::string replayTime(double log_time, int utc_offset_hours) {
    int const offset = utc_offset_hours * 3600;
    int n = static_cast<int>(log_time + offset);
    // West of Greenwich early in the day: the evening before, not a
    // negative hour.
    if (n < 0) n = n % 86400 + 86400;
    return NyxOverlay2D::format("%02d:%02d:%02d %s", n / 3600 - (n / 86400) * 24, n / 60 - (n / 3600) * 60, n % 60,
                                offset == 0 ? "UTC" : " ");
}

Switch magnetos(int position) {
    if (position <= 0) return {"Magnetos: off", false};
    if (position >= 3) return {"Magnetos: Both", true};
    return {NyxOverlay2D::format("Magnetos: %d", position), false};
}

Switch fuelValve(int position, int positions) {
    bool const all = position >= positions;
    if (position <= 0) return {"Fuel Valve: off", all};
    if (!all) return {NyxOverlay2D::format("Fuel Valve: %d", position), false};
    return {"Fuel Valve: All", true};
}

}  // namespace VskHUDTexts
