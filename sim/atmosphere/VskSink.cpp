#include "VskSink.h"

#include <algorithm>
#include <cmath>

#include "Amx.h"
#include "TzxGeo.h"

AmxTab2 VskSink::profile_;

void VskSink::initProfile() {
    if (profile_.size() > 0) return;
    AmxTab1 none;
    none.append(0.0, 0.0);
    none.append(0.0, 0.0);
    AmxTab1 full;
    full.append(0.0, -1.0);
    full.append(0.3, -0.6);
    full.append(0.6, -0.9);
    full.append(0.8, -0.5);
    full.append(1.0, 0.0);
    profile_.append(0.0, none);
    profile_.append(0.2, full);
    profile_.append(0.8, full);
    profile_.append(1.0, none);
}

double VskSink::evalProfile(double life, double radius_fraction) { return profile_.eval(life, radius_fraction); }

VskSink::VskSink(VskWeatherClock* clock, double lat, double lon, double bottom, double top, float radius,
                 float strength, float duration)
    : strength_(strength),
      created_(clock->now()),
      duration_(duration),
      radius_(radius),
      lat_(lat),
      lon_(lon),
      bottom_(bottom),
      top_(top),
      clock_(clock) {
    type_ = sink_code;
    initProfile();
    double const dlat = radius * Tzx::meters_to_deg;
    double const dlon = dlat / std::cos(lat * Amx::deg_to_rad);
    min_lat_ = lat - dlat;
    max_lat_ = lat + dlat;
    min_lon_ = lon - dlon;
    max_lon_ = lon + dlon;
    limitBox();
}

VskSink::~VskSink() = default;

double VskSink::lifeFraction() const {
    if (!(duration_ > 0.0f)) return 1.0;
    double const age = static_cast<double>(clock_->now() - created_) / 1000.0;
    return std::clamp(age / duration_, 0.0, 1.0);
}

bool VskSink::hasExpired() const {
    double const end = static_cast<double>(created_) + std::floor(static_cast<double>(duration_) * 1000.0);
    return end < static_cast<double>(clock_->now());
}

bool VskSink::locate(double lat, double lon, double alt, double& q, double& fringe) const {
    if (!contains(lat, lon)) return false;
    double const re = Tzx::earth_radius + alt;
    double const dn = std::sin(std::fabs(lat - lat_) * Amx::deg_to_rad) * re;
    double const de =
        re * std::sin(std::fabs(lon - lon_) * Amx::deg_to_rad) * std::cos((lat + lat_) * 0.5 * Amx::deg_to_rad);
    if (!(radius_ > 0.0f)) return false;
    q = std::sqrt(dn * dn + de * de) / radius_;
    if (!(q <= 1.0)) return false;
    // Fades in over the lowest and out over the highest 40 m.
    double const fb = (alt - bottom_) / 40.0;
    double const ft = (top_ - alt) / 40.0;
    if (!(fb >= 0.0) || !(ft >= 0.0)) return false;
    fringe = std::min(fb, 1.0) * std::min(ft, 1.0);
    return true;
}

double VskSink::eval(double lat, double lon, double alt) const {
    double q = 0.0, fringe = 0.0;
    if (!locate(lat, lon, alt, q, fringe)) return 0.0;
    return profile_.eval(lifeFraction(), q) * fringe * strength_;
}

double VskSink::evalTurbulence(double lat, double lon, double alt) const {
    double q = 0.0, fringe = 0.0;
    if (!locate(lat, lon, alt, q, fringe)) return 0.0;
    double const life = lifeFraction();
    double const slope = (profile_.eval(life, q + 0.1) - profile_.eval(life, std::fabs(q - 0.1))) / 0.2;
    // A sink drawn with a negative strength lifts; its roughness is the same.
    return std::fabs(slope * strength_) * fringe;
}
