/*
 * Answers wind queries with a settable wind that changes linearly with altitude, plus an updraft
 * everywhere or within a radius, and turbulence queries with a constant.
 */
#include "FakeAtmosphere.h"

#include <cmath>

#include "Amx.h"

namespace vttest {

AmxVector3d FakeAtmosphere::computeWinds(double lat, double lon, double alt, TzxSearchTriangle const&) const {
    ++wind_queries_;
    AmxVector3d w = wind_ + shear_ * (alt - shear_base_);
    bool inside = true;
    if (updraft_radius_ > 0.0) {
        double const k = Amx::deg_to_rad * 6378000.0;
        double const dn = (lat - updraft_lat_) * k;
        double const de = (lon - updraft_lon_) * k * std::cos(lat * Amx::deg_to_rad);
        inside = dn * dn + de * de <= updraft_radius_ * updraft_radius_;
    }
    // The wind's z points down, so rising air is subtracted.
    if (inside) w.z -= updraft_;
    return w;
}

double FakeAtmosphere::computeTurbulence(double, double, double, TzxSearchTriangle const&) const {
    return turbulence_;
}

}  // namespace vttest
