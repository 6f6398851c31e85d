// The remote word that tells a script where the lift is: the thermal the
// player is in or the nearest one out, written to the log, since the
// remote port answers nothing.

#include <limits>
#include <vector>

#include "AmxGeo.h"
#include "KbxLogger.h"
#include "VskAircraft.h"
#include "VskAtmosphere.h"
#include "VskThermal.h"
#include "flight/VskFlightModule.h"

bool VskFlightModule::remoteWeatherWord(std::string const& key) {
    if (key != "THML") return false;
    VskAircraft* const a = player_aircraft_;
    if (!a || !atmosphere_) return true;
    // The thermals whose boxes hold the aircraft: the nearest centre at its
    // altitude. The atmosphere's own search skips those within 500 m.
    std::vector<VskSpatialItem*> items;
    atmosphere_->getItems(a->lat_, a->lon_, a->alt_, a->search_triangle_, items);
    VskThermal const* best = nullptr;
    double dist = std::numeric_limits<double>::max(), course = 0.0;
    for (VskSpatialItem* item : items) {
        auto const* t = dynamic_cast<VskThermal const*>(item);
        if (!t || !t->isAlive()) continue;
        AmxPoint3d const c = t->calcCenter(a->alt_);
        double cs = 0.0, d = 0.0;
        Amx::courseAndDistance(a->lat_ * Amx::deg_to_rad, a->lon_ * Amx::deg_to_rad, c.x * Amx::deg_to_rad,
                               c.y * Amx::deg_to_rad, cs, d);
        if (d < dist) {
            best = t;
            dist = d;
            course = cs;
        }
    }
    if (!best) best = atmosphere_->findNextThermal(a->lat_, a->lon_, a->alt_, dist, nullptr, -9999.0, 9999.0);
    if (!best) {
        Kbx::log.logPrintf(Kbx::LOG_INFO, "Nearest thermal: none; aircraft at %.0f m", a->alt_);
        return true;
    }
    AmxPoint3d const c = best->calcCenter(a->alt_);
    Amx::courseAndDistance(a->lat_ * Amx::deg_to_rad, a->lon_ * Amx::deg_to_rad, c.x * Amx::deg_to_rad,
                           c.y * Amx::deg_to_rad, course, dist);
    Kbx::log.logPrintf(Kbx::LOG_INFO,
                       "Nearest thermal: %.0f m away at bearing %.0f, %.1f m/s, radius %.0f m, top %.0f m, "
                       "cloud %s; aircraft at %.0f m",
                       dist, Amx::courseToHeading(course), static_cast<double>(best->strength_ * best->getStrength(a->alt_)),
                       static_cast<double>(best->radius_), best->topAltitude(), best->cloud_ ? "yes" : "no", a->alt_);
    return true;
}
