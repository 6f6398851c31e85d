// The wind and turbulence sums of the atmosphere.

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "AmxTupleIO.h"
#include "KbxLogger.h"
#include "TzxSearchTriangle.h"
#include "VskAtmosphere.h"
#include "VskQuadTree.h"
#include "VskWaveFlow.h"

namespace {

[[gnu::noinline, gnu::cold]] void rejectWind(AmxVector3d& r, char const* text) {
    Kbx::logWarning() << text << r << Kbx::endl;
    r = AmxVector3d(0.0, 0.0, 0.0);
}

// Zeroes a vector that is not a number or faster than 200 m/s, with a
// warning naming the stage. A component that is not a number makes the
// squared length one too, which fails the comparison.
inline void checkWind(AmxVector3d& r, char const* text) {
    if (!(r.length2() <= 40000.0)) [[unlikely]]
        rejectWind(r, text);
}

// Sums of the lee waves that answered at a point.
struct WaveSum {
    int n = 0;
    AmxVector3d wind{0.0, 0.0, 0.0};  // sum of weight * blend * wind
    double weight = 0.0;              // sum of weight * blend
    double turbulence = 0.0;          // sum of weight * turbulence * blend
    double blend = 0.0;               // blend of the last wave
    bool mixed = false;               // waves of more than one trace
    int trace = -999;

    void add(VskWaveFlow& wave, double lat, double lon, double alt) {
        AmxVector3d w;
        double tau = 0.0, g = 0.0, f = 0.0;
        if (!wave.calcWind(lat, lon, alt, w, tau, g, f)) return;
        ++n;
        if (wave.trace_ != trace && n > 1) mixed = true;
        trace = wave.trace_;
        wind += w * (g * f);
        weight += g * f;
        turbulence += g * tau * f;
        blend = f;
    }
};

}  // namespace

void VskAtmosphere::getWindLayer(double alt, AmxVector3d& dir, double& strength) const {
    std::size_t const n = wind_layers_.size();
    std::size_t i = 1;
    while (i < n && !(wind_layers_[i].altitude >= alt)) ++i;
    if (i >= n) {
        strength = 0.0;
        return;
    }
    WindLayer const& lo = wind_layers_[i - 1];
    WindLayer const& hi = wind_layers_[i];
    double const span = static_cast<double>(hi.altitude) - lo.altitude;
    if (span < 1e-4) {
        strength = 0.0;
        return;
    }
    // Below the lowest layer t < 0: extrapolated from the two lowest.
    double const t = (alt - lo.altitude) / span;
    dir = hi.dir * t + lo.dir * (1.0 - t);
    strength = (1.0 - t) * lo.strength + t * hi.strength;
}

AmxVector3d VskAtmosphere::calcGndWind(double h, AmxVector3d const& n, AmxVector3d const& d) const {
    double const q = h / hang_altitude_;
    double const k = 1.0 - q * q;
    if (k < 0.0) return d;
    double const x = k * d.dot(n);
    AmxVector3d u((1.0 - x) * d.x, (1.0 - x) * d.y, x);
    u /= u.length();
    if (!(u.length2() <= 100000.0)) {
        Kbx::logWarning() << "VskAtmosphere::calcGndWind() Invalid wind vector: " << u << Kbx::endl;
        return AmxVector3d(0.0, 0.0, 0.0);
    }
    return u;
}

double VskAtmosphere::surfaceFactor(double h) const {
    // The table holds ln x at whole x; starting its search at the right
    // segment keeps the lookup constant-time for any height.
    // A height that is not a number counts as the lowest one rather than
    // reaching the index conversion.
    double const x = (h >= 1.0 ? h : 1.0) / 0.1;
    int const i = x < 1.0 ? 1 : (x >= 499.0 ? 499 : static_cast<int>(x) + 1);
    log_table_.index_ = i;
    double const ln = log_table_.eval(x);
    log_table_.index_ = 499;
    return ln / log_table_.eval(1000.0);
}

AmxVector3d VskAtmosphere::computeWinds(double lat, double lon, double alt, TzxSearchTriangle const& tri) const {
    // Air masses: only the strongest thermal or sink area counts.
    double v = 0.0;
    bool any_mass = false;
    WaveSum waves;
    if (quad_tree_) {
        quad_tree_->forEachItem(lat, lon, VskSpatialItem::ITEM, [&](VskSpatialItem* item) {
            if (item->isOfType(VskSpatialItem::THERMAL | VskSpatialItem::SINK)) {
                double const e = static_cast<VskAirmass const*>(item)->eval(lat, lon, alt);
                v = any_mass ? std::max(v, e) : e;
                any_mass = true;
            } else if (item->isOfType(VskSpatialItem::WAVE)) {
                waves.add(*static_cast<VskWaveFlow*>(item), lat, lon, alt);
            }
        });
    }
    if (std::isnan(v)) v = 0.0;

    AmxVector3d d(0.0, 0.0, 0.0);
    double s = 0.0;
    getWindLayer(alt, d, s);

    AmxVector3d r = d * s;
    if (waves.n > 0 && waves.wind.length() > 1e-6) {
        if (std::fabs(waves.weight) > 1e-6) {
            AmxVector3d const w = waves.wind / waves.weight;
            r = waves.mixed ? w : d * ((1.0 - waves.blend) * s) + w * waves.blend;
        } else {
            r = AmxVector3d(0.0, 0.0, 0.0);
        }
    }
    checkWind(r, "VskAtmosphere::getWinds() (waves) Invalid wind vector: ");

    // Ridge lift: near the ground the wind follows the slope at unchanged
    // speed, fading out with the square of the height.
    double const m = r.length();
    double const h = alt - tri.height_;
    double const q = h / hang_altitude_;
    double const k = 1.0 - q * q;
    if (s > 1e-5 && d.length2() > 1e-5 && k > 0.0) {
        AmxVector3d const n = tri.getSmoothNormal();
        if (n.length() > 0.0) {
            AmxVector3d const t = n.cross(r.cross(n));
            double const t2 = t.length2();
            if (t2 > 1e-5) r = t * (k * m / std::sqrt(t2)) + r * (1.0 - k);
        }
    }
    checkWind(r, "VskAtmosphere::getWinds() (hang) Invalid wind vector: ");

    // Surface layer: logarithmic profile up to about 50 m above ground. In
    // calm air (m = 0) it leaves the vector as it is.
    if (m > 0.0) {
        double const p = surfaceFactor(h);
        if (0.99 * m > p * m) r *= p;
    }

    r.z -= v;
    checkWind(r, "VskAtmosphere::getWinds() (total) Invalid wind vector: ");
    return r;
}

bool VskAtmosphere::calmAround(double lat, double lon, double d_lat, double d_lon) const {
    // A subclass may blow winds of its own.
    if (typeid(*this) != typeid(VskAtmosphere)) return false;
    // Calm layers give a zero strength at every height, and with it no
    // ridge lift and no surface layer to scale.
    for (WindLayer const& layer : wind_layers_)
        if (layer.strength != 0.0f) return false;
    return !quad_tree_ || !quad_tree_->root()->anyItemMeets(lat - d_lat, lon - d_lon, lat + d_lat, lon + d_lon);
}

double VskAtmosphere::computeTurbulence(double lat, double lon, double alt, TzxSearchTriangle const& tri) const {
    double mass = 0.0;
    WaveSum waves;
    if (quad_tree_) {
        quad_tree_->forEachItem(lat, lon, VskSpatialItem::ITEM, [&](VskSpatialItem* item) {
            if (item->isOfType(VskSpatialItem::THERMAL | VskSpatialItem::SINK))
                mass = std::max(mass, static_cast<VskAirmass const*>(item)->evalTurbulence(lat, lon, alt));
            else if (item->isOfType(VskSpatialItem::WAVE))
                waves.add(*static_cast<VskWaveFlow*>(item), lat, lon, alt);
        });
    }
    double b = 0.01 * mass;

    // The layers are looked up by the height above ground here.
    double const h = alt - tri.height_;
    AmxVector3d d(0.0, 0.0, 0.0);
    double s = 0.0;
    getWindLayer(h, d, s);
    // Air that follows the ground downward (a lee slope) is rough.
    double gz = d.z;
    if (s > 1e-5 && d.length2() > 1e-5) gz = calcGndWind(h, tri.getSmoothNormal(), d).z;
    if (s * gz > 0.0) b += gz;

    // Shear over 20 m around the height, kept above the ground.
    double lo = h - 10.0;
    double const hi = h + 10.0;
    double span = 20.0;
    if (lo < 0.1) {
        lo = 0.1;
        span = 2.0 * (hi - 0.1);
    }
    double value = b;
    if (span > 1e-6) {
        AmxVector3d dd(0.0, 0.0, 0.0);
        double s_hi = 0.0, s_lo = 0.0;
        getWindLayer(hi, dd, s_hi);
        getWindLayer(lo, dd, s_lo);
        value += std::fabs(s_hi - s_lo) / span;
    }

    if (waves.n > 0 && std::fabs(waves.turbulence) > 1e-6 && std::fabs(waves.weight) > 1e-6)
        value += waves.mixed ? waves.turbulence / waves.weight
                             : waves.turbulence * waves.blend / waves.weight;

    // An overflowing setting (e.g. 1e999 in a weather file) makes the product
    // infinite, or not a number in calm air: the aircraft would integrate it.
    double const result = value * turbulence_strength_;
    if (std::isnan(value) || std::isnan(turbulence_strength_) || !std::isfinite(result)) {
        Kbx::logWarning() << "VskAtmosphere::getTurbulence() (waves) Invalid value: " << value << Kbx::endl;
        return 0.0;
    }
    return result;
}
