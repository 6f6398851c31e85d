#include "TzxTools.h"

#include <algorithm>
#include <cmath>

#include "Amx.h"
#include "AmxGeo.h"
#include "TzxGeo.h"

namespace TzxTools {

AmxPoint3d geoToXYZ(double lat, double lon, double alt) {
    double const phi = lat * Amx::deg_to_rad;
    double const lam = lon * Amx::deg_to_rad;
    double const r = Tzx::earth_radius + alt;
    return AmxPoint3d(r * std::cos(phi) * std::cos(lam), r * std::cos(phi) * std::sin(lam),
                      r * std::sin(phi));
}

void calcEarthToLocal(double lat, double lon, AmxTransform3f& m) {
    double const phi = lat * Amx::deg_to_rad;
    double const lam = lon * Amx::deg_to_rad;
    double const sp = std::sin(phi), cp = std::cos(phi);
    double const sl = std::sin(lam), cl = std::cos(lam);
    double const rows[3][3] = {{-sp * cl, -sp * sl, cp},   // north
                               {-sl, cl, 0.0},             // east
                               {-cp * cl, -cp * sl, -sp}};  // down
    m.setIdentity();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m.m_[c * 4 + r] = static_cast<float>(rows[r][c]);
    m.flags_ = AmxTransform3f::ROTATION;
}

void courseAndDistance(double lat1, double lon1, double lat2, double lon2, double& course,
                       double& dist) {
    Amx::courseAndDistance(lat1, lon1, lat2, lon2, course, dist);
}

double calcGCDistance(double lat1, double lon1, double lat2, double lon2) {
    double const p1 = lat1 * Amx::deg_to_rad, p2 = lat2 * Amx::deg_to_rad;
    double const c = std::sin(p1) * std::sin(p2) + std::cos(p1) * std::cos(p2) * std::cos((lon1 - lon2) * Amx::deg_to_rad);
    if (!(c < 1.0)) return 0.0;
    return std::acos(std::max(c, -1.0)) / Amx::deg_to_rad * 111195.0;
}

}  // namespace TzxTools
