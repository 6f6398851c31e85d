#include "VskThermal.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Amx.h"
#include "TzxGeo.h"
#include "VskAtmosphere.h"

AmxTab2 VskThermal::profile_;

namespace {

// Longest time the weather clock can express without loss, ms.
constexpr double max_ms = 9.0e15;

AmxTab1 row(std::initializer_list<std::pair<double, double>> points) {
    AmxTab1 t;
    for (auto const& p : points) t.append(p.first, p.second);
    return t;
}

std::int64_t toMs(double seconds) {
    double const ms = seconds * 1000.0;
    if (!(ms > 0.0)) return 0;
    return static_cast<std::int64_t>(std::min(ms, max_ms));
}

}  // namespace

void VskThermal::initProfile() {
    if (profile_.size() > 0) return;
    AmxTab1 const none = row({{0.0, 0.0}, {0.0, 0.0}});
    profile_.append(0.0, none);
    profile_.append(0.1, row({{0.0, 0.9}, {0.5, 0.5}, {0.6, -0.5}, {1.0, 0.0}}));
    profile_.append(0.3, row({{0.0, 1.0},
                              {0.2, 0.9},
                              {0.3, 1.0},
                              {0.45, 0.8},
                              {0.6, 0.9},
                              {0.7, 0.5},
                              {0.75, 0.0},
                              {0.8, -0.75},
                              {0.85, -0.9},
                              {0.9, -0.75},
                              {1.0, 0.0}}));
    profile_.append(0.9, row({{0.0, -0.3}, {0.3, -0.6}, {0.6, -0.5}, {0.8, 0.0}, {1.0, 0.0}}));
    profile_.append(1.0, none);
}

double VskThermal::evalProfile(double life, double radius_fraction) {
    return profile_.eval(life, radius_fraction);
}

VskThermal::VskThermal(VskAtmosphere const& atmosphere, double lat, double lon, double alt, float height,
                       float radius, float strength, float max_sink, float lifetime, float start)
    : radius_(radius), strength_(strength), max_sink_(max_sink), clock_(&atmosphere.clock()) {
    type_ = thermal_code;
    initProfile();
    start_time_ = start < 0.0f ? clock_->now() : toMs(start);
    lifetime_ = toMs(lifetime);
    circling_dir_ = atmosphere.drawCirclingDirection();
    calcPath(atmosphere, lat, lon, alt, height);
}

VskThermal::~VskThermal() = default;

void VskThermal::calcPath(VskAtmosphere const& atmosphere, double lat, double lon, double alt,
                          double height) {
    double const re = Tzx::earth_radius + alt;
    double const phi = lat * Amx::deg_to_rad, lambda = lon * Amx::deg_to_rad;
    origin_ =
        AmxPoint3d(re * std::cos(phi) * std::cos(lambda), re * std::cos(phi) * std::sin(lambda), re * std::sin(phi));
    path_.clear();
    path_.reserve(6);
    min_lat_ = min_lon_ = 9999.0;
    max_lat_ = max_lon_ = -9999.0;

    AmxPoint3d const foot(lat, lon, alt);
    path_.push_back(foot);
    double const cos_lat = std::cos(lat * Amx::deg_to_rad);
    double const slice = height / 5.0;
    AmxPoint3d p = foot;
    for (int i = 0; i < 5; ++i) {
        double const m = i * slice + slice / 2.0;
        // The layer wind is looked up at the height above the foot.
        AmxVector3d dir(0.0, 0.0, 0.0);
        double speed = 0.0;
        atmosphere.getWindLayer(m, dir, speed);
        speed *= 0.75;
        double const drift_n = dir.x * speed;
        double const drift_e = dir.y * speed;
        double ramp = 1.0;
        if (m < 100.0)
            ramp = m / 100.0;
        else if (m > height - 100.0)
            ramp = std::max(0.0, (height - m) / 100.0);
        double const climb = strength_ * ramp;
        if (climb > 0.000001) {
            double const t = slice / climb;
            p.x += t * drift_n * Tzx::meters_to_deg;
            p.y += t * drift_e * Tzx::meters_to_deg / cos_lat;
            p.z += slice;
        }
        path_.push_back(p);
        extendBox(p.x, p.y);
    }
    extendBox(lat, lon);
    double const margin = 2.0 * radius_ * Tzx::meters_to_deg;
    min_lat_ -= margin;
    max_lat_ += margin;
    min_lon_ -= margin / cos_lat;
    max_lon_ += margin / cos_lat;
    limitBox();
}

AmxPoint3d VskThermal::calcCenter(double alt) const {
    std::size_t const n = path_.size();
    if (n == 0) return AmxPoint3d(-9999.0, -9999.0, alt);
    std::size_t i = 1;
    while (i < n && path_[i].z < alt) ++i;
    if (i >= n) return path_.back();
    AmxPoint3d const& a = path_[i - 1];
    AmxPoint3d const& b = path_[i];
    if (alt < a.z) return path_.front();
    double const dz = b.z - a.z;
    if (!(dz > 0.0)) return b;
    double const f = (alt - a.z) / dz;
    return AmxPoint3d(a.x + f * (b.x - a.x), a.y + f * (b.y - a.y), a.z + f * (b.z - a.z));
}

double VskThermal::ageSeconds() const { return static_cast<double>(clock_->now() - start_time_) / 1000.0; }

double VskThermal::getStrength(double alt) const {
    if (path_.empty()) return 0.0;
    double const x = alt - path_.front().z;
    double const top = path_.back().z - path_.front().z;
    if (!(x >= 0.0 && x <= top)) return 0.0;
    double f = x < 100.0 ? x / 100.0 : 1.0;
    if (x > top - 100.0) f *= (top - x) / 100.0;
    // Differences on the weather clock are signed: a thermal whose start
    // lies ahead is not born yet rather than very old.
    std::int64_t const now = clock_->now();
    if (now < start_time_) return 0.0;
    double const age = static_cast<double>(now - start_time_) / 1000.0;
    if (age < 60.0) f *= age / 60.0;
    double const remaining = static_cast<double>(start_time_ + lifetime_ - now) / 1000.0;
    if (remaining < 0.0) return 0.0;
    if (remaining < 60.0) f *= remaining / 60.0;
    return f;
}

double VskThermal::lifeFraction() const {
    if (lifetime_ <= 0) return 1.0;
    double const life = static_cast<double>(clock_->now() - start_time_) / static_cast<double>(lifetime_);
    return std::clamp(life, 0.0, 1.0);
}

bool VskThermal::isAlive() const {
    std::int64_t const now = clock_->now();
    return start_time_ <= now && now <= start_time_ + lifetime_;
}

bool VskThermal::insideColumn(double lat, double lon, double alt, double& q, double& s) const {
    if (!contains(lat, lon) || path_.empty()) return false;
    if (!(alt >= path_.front().z && alt <= path_.back().z)) return false;
    AmxPoint3d const c = calcCenter(alt);
    double const re = Tzx::earth_radius + alt;
    double const dn = std::sin(std::fabs(lat - c.x) * Amx::deg_to_rad) * re;
    double const de =
        re * std::sin(std::fabs(lon - c.y) * Amx::deg_to_rad) * std::cos((lat + c.x) * 0.5 * Amx::deg_to_rad);
    double const r = radius_ * (1.0 + (alt - path_.front().z) / 5000.0);
    if (!(r > 0.0)) return false;
    q = std::sqrt(dn * dn + de * de) / r;
    if (!(q <= 1.0)) return false;
    s = getStrength(alt);
    return s != 0.0;
}

double VskThermal::eval(double lat, double lon, double alt) const {
    double q = 0.0, s = 0.0;
    if (!insideColumn(lat, lon, alt, q, s)) return 0.0;
    return profile_.eval(lifeFraction(), q) * strength_ * s;
}

double VskThermal::evalTurbulence(double lat, double lon, double alt) const {
    double q = 0.0, s = 0.0;
    if (!insideColumn(lat, lon, alt, q, s)) return 0.0;
    double const life = lifeFraction();
    double const slope = (profile_.eval(life, q + 0.1) - profile_.eval(life, std::fabs(q - 0.1))) / 0.2;
    return std::fabs(slope) * strength_ * s;
}

void VskThermal::updateCloud() {
    if (!cloud_) return;
    std::int64_t const now = clock_->now();
    double const age = static_cast<double>(now - start_time_) / 1000.0;
    double const remaining = static_cast<double>(start_time_ + lifetime_ - now) / 1000.0;
    double v = 0.0;
    if (age >= 0.0 && remaining >= 0.0) {
        v = age < 60.0 ? age / 60.0 : 1.0;
        if (remaining < 60.0) v *= remaining / 60.0;
    }
    auto const vis = static_cast<float>(v);
    if (vis != cloud_->visibility_) {
        cloud_->visibility_ = vis;
        cloud_->setDirty(true);
    }
}
