#include "VskWave.h"

#include <algorithm>
#include <cmath>

#include "Amx.h"
#include "AmxTupleIO.h"
#include "KbxLogger.h"
#include "TzxGeo.h"
#include "VskAtmosphere.h"
#include "VskGeoMath.h"

int VskWave::num_arrow_segs_ = 5;
int VskWave::num_arrow_layers_ = 5;
int VskWave::num_arrows_ = 0;

namespace {

constexpr double rotor_spacing = 0.8333333333333334;
// Arrows of the debug picture of one band: 600 km of it.
constexpr int max_arrows = 1000;

}  // namespace

VskWave::VskWave(VskAtmosphere const* atmosphere, double lat, double lon, double base, double depth, double heading,
                 double wavelength, double amplitude, int count, double width, int trace)
    : atmosphere_(atmosphere),
      lat0_(lat),
      lon0_(lon),
      heading_(heading),
      base_(base),
      depth_(depth),
      wavelength_(wavelength),
      amplitude_(amplitude),
      length_(count * wavelength),
      width_(width),
      last_h0_(depth / 2.0) {
    trace_ = trace;
    initBasis();
}

VskWave::~VskWave() = default;

void VskWave::localCoordinates(double lat, double lon, double& x, double& y) const {
    double const e = (lon - lon0_) * Tzx::earth_radius * Amx::deg_to_rad * std::cos(lat0_ * Amx::deg_to_rad);
    double const n = (lat - lat0_) * Tzx::earth_radius * Amx::deg_to_rad;
    x = e * along_e_ + n * along_n_;
    y = e * across_e_ + n * across_n_;
}

void VskWave::initBasis() {
    double const la = lat0_ * Amx::deg_to_rad, lo = lon0_ * Amx::deg_to_rad, h = heading_ * Amx::deg_to_rad;
    double el, eo, ql, qo, pl, po;
    VskGeo::destination(la, lo, h, length_, el, eo);
    VskGeo::destination(la, lo, h + Amx::halfpi, width_ / 2.0, ql, qo);
    VskGeo::destination(la, lo, h + 3.0 * Amx::pi / 2.0, width_ / 2.0, pl, po);
    auto offsets = [&](double lat, double lon, double& e, double& n) {
        e = (lon / Amx::deg_to_rad - lon0_) * Tzx::earth_radius * Amx::deg_to_rad * std::cos(lat0_ * Amx::deg_to_rad);
        n = (lat / Amx::deg_to_rad - lat0_) * Tzx::earth_radius * Amx::deg_to_rad;
    };
    double e, n;
    offsets(el, eo, e, n);
    double len = std::hypot(e, n);
    if (len > 0.0) {
        along_e_ = e / len;
        along_n_ = n / len;
    }
    offsets(ql, qo, e, n);
    len = std::hypot(e, n);
    if (len > 0.0) {
        across_e_ = e / len;
        across_n_ = n / len;
    }
    min_lat_ = min_lon_ = 9999.0;
    max_lat_ = max_lon_ = -9999.0;
    extendBox(lat0_, lon0_);
    extendBox(el / Amx::deg_to_rad, eo / Amx::deg_to_rad);
    extendBox(ql / Amx::deg_to_rad, qo / Amx::deg_to_rad);
    extendBox(pl / Amx::deg_to_rad, po / Amx::deg_to_rad);
}

double VskWave::xScale(double x) const {
    double const a = wavelength_ / 2.0;
    double const l = length_;
    if (x < 0.0) return 0.0;
    if (x < a / 2.0) return 2.0 * (x / a) * (x / a);
    if (x < a) return 1.0 - 2.0 * ((x - a) / a) * ((x - a) / a);
    if (x < a + l / 2.0) return 1.0 - 2.0 * ((x - a) / l) * ((x - a) / l);
    if (x < a + l) return 2.0 * ((x - a - l) / l) * ((x - a - l) / l);
    return 0.0;
}

double VskWave::hScale(double h) const {
    double const H = depth_;
    if (h < 0.0) return 0.0;
    if (h < H / 2.0) return 1.0 - 2.0 * (h / H) * (h / H);
    if (h < H) return 2.0 * ((H - h) / H) * ((H - h) / H);
    return 0.0;
}

double VskWave::phase(double h0) const {
    if (h0 < depth_) {
        double const r = 1.0 - h0 / depth_;
        return 0.6 * (1.0 - r * r);
    }
    return 0.6;
}

double VskWave::streamline(double x, double h0) const {
    double const xp = x + phase(h0) + wavelength_ / 6.0;
    if (!(xp > 0.0)) return h0;
    return h0 + amplitude_ * hScale(h0) * xScale(xp) * std::cos(Amx::twopi * xp / wavelength_);
}

double VskWave::streamlineDiffX(double x, double h0) const {
    return (streamline(x + 1.0, h0) - streamline(x - 1.0, h0)) * 0.5;
}

double VskWave::streamlineDiffH(double x, double h0) const {
    return (streamline(x, h0 + 1.0) - streamline(x, h0 - 1.0)) * 0.5;
}

bool VskWave::calcH0(double x, double h1, double& h0, int max_iterations) const {
    double const lo = std::max(h1 - amplitude_, 0.0);
    double const hi = std::min(h1 + amplitude_, depth_);
    if (!(h0 >= lo && h0 <= hi)) h0 = h1;
    for (int i = 0; i < max_iterations; ++i) {
        double const r = streamline(x, h0) - h1;
        double const s = streamlineDiffH(x, h0);
        double const step = r / s;
        h0 -= step;
        if (h0 < lo || h0 > hi) return false;
        if (std::fabs(step) < 1.0) return true;
    }
    Kbx::logError() << "calcH0 failed, max iterations reached! (h1 = " << h1 << ", h0 = " << h0 << ")"
                    << Kbx::endl;
    return false;
}

bool VskWave::calcWind(double lat, double lon, double alt, AmxVector3d& wind, double& turbulence, double& weight,
                       double& side) {
    double x = 0.0, y = 0.0;
    localCoordinates(lat, lon, x, y);
    double const lambda = wavelength_, A = amplitude_, W = width_;
    if (!(x <= length_ && x >= -lambda / 2.0)) return false;
    if (!(std::fabs(y) <= 0.75 * W)) return false;
    if (!(alt >= base_ - 1.1 * A && alt <= base_ + depth_)) return false;

    double const ay = std::fabs(y);
    double const side_weight = ay <= W / 4.0 ? 1.0 : 1.0 - (ay - W / 4.0) / (W / 2.0);

    double const h1 = alt - base_;
    double h0 = last_h0_;
    double blend = 1.0;
    if (!calcH0(x, h1, h0, 30)) {
        if (std::isnan(h0) || h0 > 0.0) return false;
        // Under the lowest streamline.
        h0 = 0.0;
        blend = std::max(0.0, (h1 + 1.1 * A) / (streamline(x, 0.0) + 1.1 * A));
    }
    last_h0_ = h0;

    double const slope = streamlineDiffX(x, h0);
    double const angle = std::atan(slope);
    AmxVector3d d(0.0, 0.0, 0.0);
    double s = 0.0;
    atmosphere_->getWindLayer(base_ + h0, d, s);
    double f = std::cos(angle) * s;
    double v = -std::sin(angle) * s;
    if (s > 50.0) {
        Kbx::logWarning() << "VskWave: Invalid wind vector 1: " << AmxVector3d(f, 0.0, v) << Kbx::endl;
        Kbx::logDebug() << "str   = " << s << Kbx::endl;
        Kbx::logDebug() << "ds    = " << slope << Kbx::endl;
        Kbx::logDebug() << "angle = " << angle << Kbx::endl;
        Kbx::logDebug() << "o     = " << W / 2.0 << Kbx::endl;
    }

    turbulence = 0.0;
    if (blend < 1.0) {
        double s0 = 0.0;
        atmosphere_->getWindLayer(base_ - 1.1 * A, d, s0);
        f = blend * f + (1.0 - blend) * s0;
        v = blend * v;
        double const k = std::floor((x + lambda / 6.0 - lambda / 2.0) / lambda);
        if (k >= 0.0) {
            double const cx = (k + 1.0) * lambda * rotor_spacing;
            double const dx = x - cx;
            double const dist = std::sqrt(dx * dx + h1 * h1);
            double const beta = std::atan2(h1, dx) - Amx::halfpi;
            double const xs = xScale(cx);
            double sb = 0.0;
            atmosphere_->getWindLayer(base_, d, sb);
            double const sr = 0.5 * sb;
            double g;
            if (dist < 10.0) {
                g = dist / 10.0;
                f = std::cos(beta) * sr * g;
                v = -std::sin(beta) * sr * g;
            } else {
                g = std::max(0.0, 1.0 - (dist - 10.0) / (xs * A));
                f = (1.0 - g) * f + g * std::cos(beta) * sr;
                v = (1.0 - g) * v - g * std::sin(beta) * sr;
            }
            turbulence = g * sr * 0.3 * xs;
        }
    }

    double sa = 0.0;
    AmxVector3d dir(0.0, 0.0, 0.0);
    atmosphere_->getWindLayer(alt, dir, sa);
    wind = AmxVector3d(dir.x * f, dir.y * f, v);
    weight = xScale(x + phase(h0) + lambda / 6.0);
    side = side_weight;

    if (std::isnan(wind.x) || std::isnan(wind.y) || std::isnan(wind.z) || !(wind.length2() <= 20000.0)) {
        Kbx::logWarning() << "VskWave: Invalid wind vector: " << wind << Kbx::endl;
        Kbx::logDebug() << "str   = " << sa << Kbx::endl;
        Kbx::logDebug() << "ds    = " << slope << Kbx::endl;
        Kbx::logDebug() << "angle = " << angle << Kbx::endl;
        Kbx::logDebug() << "o     = " << W / 2.0 << Kbx::endl;
        Kbx::logDebug() << "dir   = " << dir << Kbx::endl;
        wind = AmxVector3d(0.0, 0.0, 0.0);
    }
    return true;
}

void VskWave::initGraphics() {
    num_arrow_segs_ = 5;
    num_arrow_layers_ = 5;
    // One arrow per 600 m of band; a wavelength from a broken wind layer
    // (infinite, or a band longer than the earth is round) must neither
    // overflow the count nor allocate without bound.
    double const count = length_ / 600.0;
    num_arrows_ = count >= 0.0 ? static_cast<int>(std::min(count, static_cast<double>(max_arrows))) : 0;
    int const arrows = num_arrows_;
    layers_.resize(5);
    auto point = [](double x, double y, double z) {
        return AmxPoint3f(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
    };
    for (int l = 0; l < 5; ++l) {
        GfxLayer& layer = layers_[l];
        double const h0 = (depth_ - 100.0) / 5.0 * l + 100.0;
        layer.height = base_ + h0;
        layer.vertices.clear();
        layer.vertices.reserve(static_cast<std::size_t>(arrows) * 15);
        for (int a = 0; a < arrows; ++a) {
            double x = 0.0, z = 0.0;
            for (int s = 0; s <= 5; ++s) {
                x = 600.0 * a + 40.0 * s;
                z = -(streamline(x, h0) + base_);
                layer.vertices.push_back(point(x, 25.0, z));
                layer.vertices.push_back(point(x, -25.0, z));
            }
            layer.vertices.push_back(point(x, 50.0, z));
            layer.vertices.push_back(point(x, -50.0, z));
            layer.vertices.push_back(point(x + 50.0, 0.0, -(streamline(x + 50.0, h0) + base_)));
        }
        layer.arrows = arrows;
    }
}
