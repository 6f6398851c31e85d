// The remote word that tells a script where the lift is: the nearest
// thermal worth flying to, written to the log, since the remote port
// answers nothing.

#include <limits>

#include "AmxGeo.h"
#include "KbxLogger.h"
#include "VskAircraft.h"
#include "VskAtmosphere.h"
#include "VskThermal.h"
#include "flight/VskFlightModule.h"

namespace {

// A thermal's strength grows, holds and then turns to sink late in its life
// (about from 70 % of it on), so one is worth flying to when its core lifts
// now at the aircraft's height and keeps lifting for a while yet.
constexpr double least_core_lift = 1.0;   // m/s
constexpr double least_lifting_time = 300.0;  // s
constexpr double lifting_part_of_life = 0.7;

double liftingTimeLeft(VskThermal const& t) {
    return lifting_part_of_life * static_cast<double>(t.lifetime_) / 1000.0 - t.ageSeconds();
}

}  // namespace

bool VskFlightModule::remoteWeatherWord(std::string const& key) {
    if (key != "THML") return false;
    VskAircraft* const a = player_aircraft_;
    if (!a || !atmosphere_) return true;
    // Every thermal, the one the player circles in too (the atmosphere's
    // own search skips those within 500 m); a few hundred at most.
    VskThermal const* best = nullptr;
    double dist = std::numeric_limits<double>::max(), course = 0.0, lift = 0.0;
    for (auto const& item : atmosphere_->thermals()) {
        VskThermal const& t = *item;
        if (!t.isAlive() || liftingTimeLeft(t) < least_lifting_time) continue;
        AmxPoint3d const c = t.calcCenter(a->alt_);
        double const core = t.eval(c.x, c.y, a->alt_);
        if (!(core >= least_core_lift)) continue;
        double cs = 0.0, d = 0.0;
        Amx::courseAndDistance(a->lat_ * Amx::deg_to_rad, a->lon_ * Amx::deg_to_rad, c.x * Amx::deg_to_rad,
                               c.y * Amx::deg_to_rad, cs, d);
        if (d < dist) {
            best = &t;
            dist = d;
            course = cs;
            lift = core;
        }
    }
    if (!best) {
        Kbx::log.logPrintf(Kbx::LOG_INFO, "Nearest thermal: none; aircraft at %.0f m", a->alt_);
        return true;
    }
    Kbx::log.logPrintf(Kbx::LOG_INFO,
                       "Nearest thermal: %.0f m away at bearing %.0f, %.1f m/s at its core for %.0f s more, "
                       "radius %.0f m, top %.0f m, cloud %s; aircraft at %.0f m",
                       dist, Amx::courseToHeading(course), lift, liftingTimeLeft(*best),
                       static_cast<double>(best->radius_), best->topAltitude(), best->cloud_ ? "yes" : "no", a->alt_);
    return true;
}
