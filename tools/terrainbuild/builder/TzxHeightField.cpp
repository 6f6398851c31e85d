#include "TzxHeightField.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Amx.h"
#include "TzxGeo.h"

TzxHeightField::~TzxHeightField() = default;

bool TzxHeightField::surfaceColor(double, double, unsigned char*) const { return false; }

TzxLocalField::TzxLocalField(double lat_c, double lon_c)
    : lat_c_(lat_c),
      lon_c_(lon_c),
      m_per_deg_lat_(Tzx::earth_radius * Amx::deg_to_rad),
      m_per_deg_lon_(Tzx::earth_radius * Amx::deg_to_rad * std::cos(lat_c * Amx::deg_to_rad)) {}

int TzxHeightField::forestClass(double, double) const { return 0; }

std::vector<TzxForestArea> TzxHeightField::forestAreas() const { return {}; }

double TzxLocalField::north(double lat) const { return (lat - lat_c_) * m_per_deg_lat_; }
double TzxLocalField::east(double lon) const { return (lon - lon_c_) * m_per_deg_lon_; }

namespace {

std::string text(char const* format, double a, double b, double c, double d = 0.0, double e = 0.0) {
    char buf[200];
    std::snprintf(buf, sizeof buf, format, a, b, c, d, e);
    return buf;
}

// Integer hash of a lattice point to -1..1.
double lattice(std::uint32_t seed, std::int32_t x, std::int32_t y) {
    std::uint32_t h = seed * 0x9E3779B1u ^ static_cast<std::uint32_t>(x) * 0x85EBCA77u ^
                      static_cast<std::uint32_t>(y) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return (h & 0xFFFFFF) / double(0x7FFFFF) - 1.0;
}

double smooth(double t) { return t * t * t * (t * (t * 6.0 - 15.0) + 10.0); }

double valueNoise(std::uint32_t seed, double x, double y) {
    double const fx = std::floor(x), fy = std::floor(y);
    auto const ix = static_cast<std::int32_t>(fx), iy = static_cast<std::int32_t>(fy);
    double const u = smooth(x - fx), v = smooth(y - fy);
    double const a = lattice(seed, ix, iy), b = lattice(seed, ix + 1, iy);
    double const c = lattice(seed, ix, iy + 1), d = lattice(seed, ix + 1, iy + 1);
    return (a + (b - a) * u) + ((c + (d - c) * u) - (a + (b - a) * u)) * v;
}

double gauss(double x, double width) { return std::exp(-(x * x) / (width * width)); }

}  // namespace

TzxPlaneField::TzxPlaneField(double lat_c, double lon_c, double h0, double slope_n, double slope_e)
    : TzxLocalField(lat_c, lon_c), h0_(h0), slope_n_(slope_n), slope_e_(slope_e) {}

double TzxPlaneField::height(double lat, double lon) const {
    return h0_ + slope_n_ * north(lat) + slope_e_ * east(lon);
}

std::string TzxPlaneField::describe() const {
    return text("plane h0 %g slope_n %g slope_e %g", h0_, slope_n_, slope_e_);
}

TzxRidgeField::TzxRidgeField(double lat_c, double lon_c, double h0, double top, double half_width)
    : TzxLocalField(lat_c, lon_c), h0_(h0), top_(top), half_width_(half_width) {}

double TzxRidgeField::height(double lat, double) const {
    return h0_ + top_ * std::max(0.0, 1.0 - std::fabs(north(lat)) / half_width_);
}

std::string TzxRidgeField::describe() const {
    return text("ridge h0 %g top %g half_width %g", h0_, top_, half_width_);
}

TzxConeField::TzxConeField(double lat_c, double lon_c, double h0, double top, double radius)
    : TzxLocalField(lat_c, lon_c), h0_(h0), top_(top), radius_(radius) {}

double TzxConeField::height(double lat, double lon) const {
    return h0_ + top_ * std::max(0.0, 1.0 - std::hypot(north(lat), east(lon)) / radius_);
}

std::string TzxConeField::describe() const { return text("cone h0 %g top %g radius %g", h0_, top_, radius_); }

TzxFractalField::TzxFractalField(double lat_c, double lon_c, std::uint32_t seed, double h0, double amplitude,
                                 double wavelength, int octaves)
    : TzxLocalField(lat_c, lon_c),
      seed_(seed),
      h0_(h0),
      amplitude_(amplitude),
      wavelength_(wavelength),
      octaves_(octaves) {}

double TzxFractalField::noise(double n, double e) const {
    double sum = 0.0, amp = amplitude_, scale = 1.0 / wavelength_;
    for (int o = 0; o < octaves_; ++o) {
        sum += amp * valueNoise(seed_ + 7919u * static_cast<std::uint32_t>(o), e * scale, n * scale);
        amp *= 0.5;
        scale *= 2.0;
    }
    return sum;
}

double TzxFractalField::height(double lat, double lon) const { return h0_ + noise(north(lat), east(lon)); }

std::string TzxFractalField::describe() const {
    return text("fractal seed %g h0 %g amplitude %g wavelength %g octaves %g", seed_, h0_, amplitude_,
                wavelength_, octaves_);
}

TzxDemoField::TzxDemoField(double lat_c, double lon_c, std::uint32_t seed)
    : TzxLocalField(lat_c, lon_c),
      hills_(lat_c, lon_c, seed, 0.0, 160.0, 6000.0, 7),
      crest_(lat_c, lon_c, seed + 101u, 0.0, 1.0, 9000.0, 3),
      seed_(seed) {}

double TzxDemoField::height(double lat, double lon) const {
    double const n = north(lat), e = east(lon);
    // Valley floor rising gently towards the east.
    double h = 480.0 + 0.004 * (e + 30000.0);
    // Main ridge 12 km north, crest 1700-1900 m, steeper on its south face.
    double const ridge_n = 12000.0 + 1500.0 * std::sin(e / 9000.0);
    double const dn = n - ridge_n;
    double const crest = 1250.0 + 180.0 * crest_.noise(n, e);
    h += crest * gauss(dn, dn < 0.0 ? 2200.0 : 3200.0);
    // Lower ridge 15 km south.
    double const dn2 = n + 15000.0 - 1000.0 * std::cos(e / 7000.0);
    h += 650.0 * gauss(dn2, 2500.0);
    // Side valleys cut into the main ridge's south face.
    for (double ve : {-18000.0, -4000.0, 9000.0, 21000.0})
        h -= 380.0 * gauss(e - ve - 0.25 * (n - 6000.0), 1400.0) * gauss(dn + 3500.0, 4500.0);
    // Hills everywhere, calmer on the valley floor near the airfield.
    double const r = std::hypot(n, e);
    double const calm = std::clamp((r - 1200.0) / 2500.0, 0.0, 1.0);
    h += hills_.noise(n, e) * (0.35 + 0.65 * calm);
    // The airfield: flat within 1.2 km, blended over the next 2.5 km.
    double const w = smooth(calm);
    return airfield_elevation + (h - airfield_elevation) * w;
}

bool TzxDemoField::surfaceColor(double lat, double lon, unsigned char rgb[3]) const {
    // Runway 10/28 through the centre: along 100° true.
    double const n = north(lat), e = east(lon);
    double const a = 100.0 * Amx::deg_to_rad;
    double const along = n * std::cos(a) + e * std::sin(a);
    double const across = -n * std::sin(a) + e * std::cos(a);
    if (std::fabs(along) > runway_length / 2 || std::fabs(across) > runway_width / 2) return false;
    rgb[0] = 185;  // mown and dry: lighter than the fields around
    rgb[1] = 190;
    rgb[2] = 125;
    return true;
}

int TzxDemoField::forestClass(double lat, double lon) const {
    double const n = north(lat), e = east(lon);
    if (std::hypot(n, e) < 2500.0) return 0;
    double const step = 30.0;
    double const h = height(lat, lon);
    double const dn = height(lat + step / m_per_deg_lat_, lon) - h;
    double const de = height(lat, lon + step / m_per_deg_lon_) - h;
    double const slope = std::hypot(dn, de) / step;
    if (slope < 0.15 || h > 1650.0) return 0;
    // Meadows and rock between the woods.
    if (crest_.noise(3.0 * n, 3.0 * e) > 0.35) return 0;
    return h > 1150.0 ? 1 : h < 850.0 ? 2 : 3;
}

std::vector<TzxForestArea> TzxDemoField::forestAreas() const {
    auto ring = [&](double n0, double e0, double r) {
        std::vector<AmxPoint2d> pts;
        for (int i = 0; i < 12; ++i) {
            double const a = i * Amx::twopi / 12;
            pts.emplace_back(lon_c_ + (e0 + r * std::cos(a)) / m_per_deg_lon_,
                             lat_c_ + (n0 + r * std::sin(a)) / m_per_deg_lat_);
        }
        return pts;
    };
    TzxForestArea wood;
    wood.code = 2;
    wood.rings = {ring(-3000.0, 3500.0, 900.0), ring(-3000.0, 3500.0, 300.0)};
    TzxForestArea stand;
    stand.code = 1;
    stand.rings = {ring(500.0, -4500.0, 600.0)};
    return {wood, stand};
}

std::string TzxDemoField::describe() const { return text("demo seed %g", seed_, 0, 0); }
