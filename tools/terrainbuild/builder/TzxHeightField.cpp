/*
 * Turns latitude and longitude into metres north and east of a centre and works out simple ground
 * shapes there: a plane, a tent ridge, a cone and a sum of noise octaves. The base class answers
 * the optional queries with neutral defaults, so a shape has to supply only its height and its
 * description. A height call converts the point through TzxLocalField and then applies the shape's
 * formula; describe prints the parameters that fix the shape.
 */
#include "TzxHeightField.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Amx.h"
#include "TzxGeo.h"
#include "TzxNoise.h"

TzxHeightField::~TzxHeightField() = default;

bool TzxHeightField::groundColor(double, double, double, double*) const { return false; }

double TzxHeightField::texelWanted(double, double, double, double) const { return 0.0; }

std::vector<TzxPlacedModel> TzxHeightField::tileModels() const { return {}; }

std::vector<TzxLandmark> TzxHeightField::landmarks() const { return {}; }

// The metres in a degree of longitude are worked out once, at the centre's latitude, so east
// distances fit less well the further north or south a point lies. At 60° the cosine is 0.5 and a
// degree east counts half as much as a degree north.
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
    // Arguments beyond those the format names are ignored, so shapes with three parameters pass no
    // more. The text is cut at 199 characters.
    char buf[200];
    std::snprintf(buf, sizeof buf, format, a, b, c, d, e);
    return buf;
}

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
    // With top 1000 and half_width 2000, a point 500 m north gets 0.75 of the top, 750 m above h0.
    // From 2000 m outwards the max holds the ground at h0.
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
        // Each octave gets a seed of its own, so the finer lattices don't repeat the coarser one's
        // values.
        sum += amp * TzxNoise::value(seed_ + 7919u * static_cast<std::uint32_t>(o), e * scale, n * scale);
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
