// The living population of thermals and sink areas around the aircraft, and
// the thermal searches of the pilots.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "Amx.h"
#include "AmxGeo.h"
#include "AmxTools.h"
#include "KbxLogger.h"
#include "TzxGroundQuery.h"
#include "TzxLocalMaximum.h"
#include "TzxSearchTriangle.h"
#include "VskAtmosphere.h"
#include "VskCloudFactory.h"
#include "VskGeoMath.h"
#include "VskQuadTree.h"
#include "VskSink.h"
#include "VskThermal.h"

namespace {

constexpr double no_distance = std::numeric_limits<double>::max();

using Amx::courseAndDistance;

// A distance in m from one point that is never more than the great-circle
// distance of courseAndDistance, without its trigonometry: the haversine
// with the sines of half angles up to 0.1 rad taken as the angles (within
// 0.17 %, allowed for) and the far point's latitude cosine as at most
// |dlat| below the near one's. 0 where it would not hold so simply.
class DistanceFloor {
public:
    DistanceFloor(double lat, double lon)
        : lat_(lat * Amx::deg_to_rad), lon_(lon * Amx::deg_to_rad), cos_(std::cos(lat_)) {}

    double operator()(double lat, double lon) const {
        double const d_lat = std::fabs(lat * Amx::deg_to_rad - lat_);
        double const d_lon = std::fabs(lon * Amx::deg_to_rad - lon_);
        if (!(d_lat < 0.2 && d_lon < 0.2)) return 0.0;
        double const cos_far = cos_ - d_lat;
        if (!(cos_far > 0.0)) return 0.0;
        return 0.998 * Amx::meters_per_radian * std::sqrt(d_lat * d_lat + cos_ * cos_far * d_lon * d_lon);
    }

    // The same for any point of the box (degrees): never more than the
    // floor of a point inside it.
    double box(double min_lat, double max_lat, double min_lon, double max_lon) const {
        double const lo_lat = min_lat * Amx::deg_to_rad - lat_, hi_lat = max_lat * Amx::deg_to_rad - lat_;
        double const lo_lon = min_lon * Amx::deg_to_rad - lon_, hi_lon = max_lon * Amx::deg_to_rad - lon_;
        double const far_lat = std::max(std::fabs(lo_lat), std::fabs(hi_lat));
        double const far_lon = std::max(std::fabs(lo_lon), std::fabs(hi_lon));
        if (!(far_lat < 0.2 && far_lon < 0.2)) return 0.0;
        double const cos_far = cos_ - far_lat;
        if (!(cos_far > 0.0)) return 0.0;
        double const d_lat = std::max({lo_lat, -hi_lat, 0.0});
        double const d_lon = std::max({lo_lon, -hi_lon, 0.0});
        return 0.998 * Amx::meters_per_radian * std::sqrt(d_lat * d_lat + cos_ * cos_far * d_lon * d_lon);
    }

private:
    double lat_, lon_, cos_;
};

// Of the thermals not excluded and not given up, the one with the lowest
// score(thermal, course in degrees counter-clockwise from north, distance in
// m) among those more than min_dist away from (lat, lon) at the altitude;
// dist is its distance, no_distance when there is none. A score of
// no_distance passes a thermal over. beyond(thermal, floor, best) is true
// when a thermal at least floor metres away scores no_distance or no less
// than best: it is passed over without its exact distance.
// outside(box, floor, best) is the same for every thermal in the box (with
// its foot) and a floor of the box: true only where beyond would be true
// for each of them.
template <class Boxes, class Score, class Beyond, class Outside>
VskThermal* lowestScore(Boxes const& boxes, double lat, double lon, double alt, VskThermal const* exclude,
                        double min_dist, double& dist, Score score, Beyond beyond, Outside outside) {
    dist = no_distance;
    double best = no_distance;
    VskThermal* result = nullptr;
    DistanceFloor const floor(lat, lon);
    for (auto const& b : boxes) {
        VskThermal* t = b.thermal;
        if (t == exclude) continue;
        if (outside(b, floor.box(b.min_lat, b.max_lat, b.min_lon, b.max_lon), best)) continue;
        if (t->given_up_) continue;
        AmxPoint3d const c = t->calcCenter(alt);
        if (beyond(*t, floor(c.x, c.y), best)) continue;
        double course = 0.0, s = 0.0;
        courseAndDistance(lat * Amx::deg_to_rad, lon * Amx::deg_to_rad, c.x * Amx::deg_to_rad, c.y * Amx::deg_to_rad,
                          course, s);
        double const value = score(*t, course / Amx::deg_to_rad, s);
        if (value < best && s > min_dist) {
            result = t;
            dist = s;
            best = value;
        }
    }
    return result;
}

// Thermal search window; every course when from = -9999 and to = 9999.
struct Sector {
    double lo, hi, k = 0.0;
    Sector(double from, double to) : lo(360.0 - from), hi(360.0 - to) {
        if (lo < hi) {
            lo += 360.0;
            hi += 360.0;
            k = 360.0;
        }
    }
    bool admits(double c) const { return lo + k > c + k && c + k > hi + k; }
};

// Bounded retries of a normal draw until it reaches the floor; the floor
// itself when the mean is too small to ever get there.
double drawAtLeast(double mean, double spread, double floor) {
    for (int i = 0; i < 1000; ++i) {
        double const v = mean + spread * AmxTools::gauss();
        if (v >= floor) return v;
    }
    return floor;
}

// New weather is drawn only around a real aircraft position: items drawn
// around a position that is not a number could never be filed, yet would
// count against the targets until they expire.
bool finitePosition(double lat, double lon) { return std::isfinite(lat) && std::isfinite(lon); }

}  // namespace

float VskAtmosphere::uniform() { return static_cast<float>(random() % 32768) / 32767.0f; }

bool VskAtmosphere::drawPosition(double lat0, double lon0, double& lat, double& lon) const {
    lat = lat0 + (2.0 * uniform() - 1.0) * area_lat_;
    lon = lon0 + (2.0 * uniform() - 1.0) * area_lon_;
    return bounds_.contains(lat, lon);
}

int VskAtmosphere::thermalTarget() const {
    // A time of day that is not a number (or a scale that overflows the
    // count) would otherwise reach the int conversion.
    double const t = max_thermals_ * tod_scale_;
    if (std::isnan(t)) return 0;
    return static_cast<int>(std::clamp(t, 0.0, static_cast<double>(max_item_count)));
}

double VskAtmosphere::calcThermalProb(double lat, double lon, TzxSearchTriangle& triangle) const {
    bool ground = false;
    return thermalProb(lat, lon, triangle, ground);
}

double VskAtmosphere::thermalProb(double lat, double lon, TzxSearchTriangle& triangle, bool& ground) const {
    ground = terrain_ && terrain_->findTriangle(lat, lon, triangle);
    if (!ground) return 0.5;
    // Scaled by how squarely the ground faces the sun: no thermal is born
    // where the sun is behind the slope.
    return thermal_map_.getThermalProb(lat, lon) * triangle.getSmoothNormal().dot(sun_dir_);
}

void VskAtmosphere::findLocalMaximum(double& lat, double& lon, double& elevation, TzxSearchTriangle& triangle,
                                     double course) const {
    if (!terrain_) return;
    TzxGroundQuery const* ground = terrain_;
    TzxTools::findLocalMaximum([ground](double la, double lo, TzxSearchTriangle& t) { return ground->findTriangle(la, lo, t); },
                               lat, lon, elevation, triangle, course);
}

VskThermal* VskAtmosphere::createThermal(double lat, double lon) {
    TzxSearchTriangle triangle(5.0f);
    if (!terrain_ || !terrain_->findTriangle(lat, lon, triangle)) return nullptr;
    return createThermal(lat, lon, triangle);
}

VskThermal* VskAtmosphere::createThermal(double lat, double lon, TzxSearchTriangle& triangle) {
    if (!quad_tree_) return nullptr;
    double foot = triangle.height_ + 5.0;
    AmxVector3d const n = triangle.getSmoothNormal();
    if (TzxTools::slopeDegrees(n) > 5.0) {
        // On a slope the thermal leaves from the hill top above it.
        double la = lat, lo = lon, e = foot;
        findLocalMaximum(la, lo, e, triangle, TzxTools::uphillBearing(n));
        if (la != lat || lo != lon) {
            lat = la;
            lon = lo;
            foot = e;
        }
    }
    double const lifetime = min_life_ + uniform() * (max_life_ - min_life_);
    double const radius = drawAtLeast(thermal_radius_, 0.4 * thermal_radius_, 150.0);
    double const strength = drawAtLeast(thermal_strength_, 0.2 * thermal_strength_, 1.0);
    double const max_sink = uniform() * thermal_strength_;
    // Over high ground in general the thermals reach higher.
    double height = thermal_ceiling_ - foot;
    if (triangle.tile_)
        height += 0.2 * triangle.tile_->meanElevation();
    else
        no_tile_log_.log("creatThermal: No tile found at (%g, %g)", lat, lon);
    return addThermal(lat, lon, foot, height, radius, strength, max_sink, lifetime, -1.0);
}

VskThermal* VskAtmosphere::addThermal(double lat, double lon, double alt, double height, double radius,
                                      double strength, double max_sink, double lifetime, double start) {
    if (!quad_tree_) return nullptr;
    KbxRef<VskThermal> t =
        new VskThermal(*this, lat, lon, alt, static_cast<float>(height), static_cast<float>(radius),
                       static_cast<float>(strength), static_cast<float>(max_sink), static_cast<float>(lifetime),
                       static_cast<float>(start));
    // Cloud base above the foot. Stronger-than-average thermals get clouds
    // first; the higher the probability, the weaker the ones that get one.
    double const d = height - (thermal_ceiling_ - cumulus_base_);
    if (cloud_group_ && thermal_strength_ > 0.0 && strength / thermal_strength_ > 2.0 * (1.0 - cumulus_prob_) &&
        cumulus_prob_ > 0.0 && d > 200.0) {
        AmxPoint3d const c = t->calcCenter(alt + d);
        t->cloud_ = cloud_group_->createCloud(static_cast<float>(radius), c.x, c.y, c.z);
        if (t->cloud_) t->cloud_->visibility_ = 0.0f;
    }
    t->climb_top_ = alt + d;
    fileThermal(t);
    quad_tree_->addItem(t.get());
    return t.get();
}

void VskAtmosphere::fileThermal(KbxRef<VskThermal> const& t) {
    thermals_.push_back(t);
    double const foot = t->path_.empty() ? -9999.0 : t->path_.front().z;
    thermal_boxes_.push_back({t.get(), t->min_lat_, t->max_lat_, t->min_lon_, t->max_lon_, foot});
}

void VskAtmosphere::dropThermalBox(VskThermal const* t) {
    auto const it = std::find_if(thermal_boxes_.begin(), thermal_boxes_.end(),
                                 [t](ThermalBox const& b) { return b.thermal == t; });
    if (it != thermal_boxes_.end()) thermal_boxes_.erase(it);
}

VskSink* VskAtmosphere::createSink(double lat, double lon) {
    if (!quad_tree_ || !terrain_) return nullptr;
    double const ground = terrain_->calcElevation(lat, lon, 5.0);
    if (!std::isfinite(ground) || ground == TzxGroundQuery::no_data) return nullptr;
    double const u1 = uniform();
    double const u2 = uniform();
    double const g = AmxTools::gauss();
    KbxRef<VskSink> s = new VskSink(clock_.get(), lat, lon, ground + 5.0, ground + 5.0 + 4000.0,
                                    static_cast<float>(min_sink_radius_ + u2 * (max_sink_radius_ - min_sink_radius_)),
                                    static_cast<float>(sink_strength_ + 0.4 * sink_strength_ * g),
                                    static_cast<float>(min_life_ + u1 * (max_life_ - min_life_)));
    sinks_.push_back(s);
    quad_tree_->addItem(s.get());
    return s.get();
}

void VskAtmosphere::initThermals(double lat0, double lon0) {
    int const n = thermalTarget();
    std::fprintf(stderr, "initializing thermals (%d):", n);
    if (!quad_tree_ || !finitePosition(lat0, lon0)) {
        std::fputc('\n', stderr);
        return;
    }
    TzxSearchTriangle triangle(5.0f);
    // The first thermals are met at any age.
    int const saved_min_life = min_life_;
    min_life_ = 0;
    for (int i = 0; i < 2 * n; ++i) {
        double lat, lon;
        if (!drawPosition(lat0, lon0, lat, lon)) continue;
        // No thermal is born where the ground (and so its foot) is unknown.
        bool ground = false;
        double const p = thermalProb(lat, lon, triangle, ground);
        if (!(p > uniform()) || !ground) continue;
        VskThermal* t = createThermal(lat, lon, triangle);
        if (!t) continue;
        auto const back = static_cast<std::int64_t>(uniform() * static_cast<double>(t->lifetime_));
        t->start_time_ = std::max<std::int64_t>(0, t->start_time_ - back);
        t->updateCloud();
        if (thermals_.size() % 100 == 0) std::fputc('.', stderr);
    }
    int const sinks_wanted = std::clamp(max_sinks_, 0, max_item_count);
    for (int i = 0; i < 2 * sinks_wanted; ++i) {
        double lat, lon;
        if (!drawPosition(lat0, lon0, lat, lon)) continue;
        double const p = calcThermalProb(lat, lon, triangle);
        if (1.0 - p > uniform() && createSink(lat, lon) && sinks_.size() % 100 == 0) std::fputc('.', stderr);
        if (sinks_.size() >= static_cast<std::size_t>(sinks_wanted)) break;
    }
    std::fputc('\n', stderr);
    min_life_ = saved_min_life;
}

void VskAtmosphere::updateThermals(double lat0, double lon0) {
    if (!quad_tree_) return;
    for (auto it = thermals_.begin(); it != thermals_.end();) {
        VskThermal* t = it->get();
        if (t->isAlive()) {
            t->updateCloud();
            ++it;
            continue;
        }
        if (t->cloud_ && cloud_group_) cloud_group_->deleteCloud(t->cloud_.get());
        quad_tree_->removeItem(t);
        dropThermalBox(t);
        it = thermals_.erase(it);
    }
    if (multiplayer_ || !finitePosition(lat0, lon0)) return;

    int const target = thermalTarget();
    // In 64 bits: the list may hold more than the target (placeholders, a
    // lowered setting), and neither count is bounded by int.
    std::int64_t const attempts = 2 * static_cast<std::int64_t>(target) - 2 * static_cast<std::int64_t>(thermals_.size());
    if (attempts <= 1) return;
    TzxSearchTriangle triangle(20.0f);
    for (std::int64_t i = 0; i < attempts; ++i) {
        if (thermals_.size() >= static_cast<std::size_t>(target)) break;
        double lat, lon;
        if (!drawPosition(lat0, lon0, lat, lon)) {
            // Off the terrain a still placeholder keeps the count honest for
            // the part of the square without ground.
            double const life = min_life_ + uniform() * (max_life_ - min_life_);
            addThermal(lat, lon, 0.0, 0.0, 0.0, 0.0, 0.0, life, -1.0);
            continue;
        }
        bool ground = false;
        double const p = thermalProb(lat, lon, triangle, ground);
        if (p > uniform() && ground) createThermal(lat, lon, triangle);
    }
}

void VskAtmosphere::updateSink(double lat0, double lon0) {
    if (!quad_tree_) return;
    int removed = 0;
    for (auto it = sinks_.begin(); it != sinks_.end();) {
        if (!(*it)->hasExpired()) {
            ++it;
            continue;
        }
        quad_tree_->removeItem(it->get());
        it = sinks_.erase(it);
        ++removed;
    }
    if (multiplayer_ || !finitePosition(lat0, lon0)) return;
    // Sink fills the places where thermals are unlikely.
    TzxSearchTriangle triangle(20.0f);
    for (int i = 0; i < 2 * removed; ++i) {
        double lat, lon;
        if (!drawPosition(lat0, lon0, lat, lon)) continue;
        double const p = calcThermalProb(lat, lon, triangle);
        if (1.0 - p > uniform()) createSink(lat, lon);
        if (sinks_.size() >= static_cast<std::size_t>(std::clamp(max_sinks_, 0, max_item_count))) break;
    }
}

VskThermal* VskAtmosphere::computeNextThermal(double lat, double lon, double alt, double& dist, VskThermal* exclude,
                                              double from, double to) const {
    Sector const sector(from, to);
    auto const score = [&](VskThermal const& t, double course, double s) {
        if (!sector.admits(course)) return no_distance;
        // A visible cumulus draws pilots from ten times as far.
        return t.cloud_ ? 0.1 * s : s;
    };
    auto const beyond = [](VskThermal const& t, double floor, double best) {
        return (t.cloud_ ? 0.1 * floor : floor) >= best;
    };
    // Whether or not it has a cloud.
    auto const outside = [](ThermalBox const&, double floor, double best) { return 0.1 * floor >= best; };
    return lowestScore(thermal_boxes_, lat, lon, alt, exclude, 500.0, dist, score, beyond, outside);
}

VskThermal* VskAtmosphere::findNextThermalOnTrack(double lat, double lon, double alt, double& dist, double track,
                                                  double glide, VskThermal* exclude, double from, double to) const {
    Sector const sector(from, to);
    double const r = 360.0 - track;
    // Reachable in a straight glide, arriving 20 m above its foot.
    auto const reach = [&](VskThermal const& t) {
        double const foot = t.path_.empty() ? -9999.0 : t.path_.front().z;
        return (alt - foot - 20.0) * glide;
    };
    auto const score = [&](VskThermal const& t, double course, double s) {
        if (!(s < reach(t)) || !sector.admits(course)) return no_distance;
        // Off-track angle the short way round: 358 and 2 are 4 apart.
        double off = std::fmod(std::fabs(r - course), 360.0);
        if (off > 180.0) off = 360.0 - off;
        double value = off * s * 8.0;
        if (t.cloud_) value *= 0.03;
        return value;
    };
    auto const beyond = [&](VskThermal const& t, double floor, double) { return !(floor < reach(t)); };
    auto const outside = [&](ThermalBox const& b, double floor, double) {
        return !(floor < (alt - b.foot - 20.0) * glide);
    };
    VskThermal* const result =
        lowestScore(thermal_boxes_, lat, lon, alt, exclude, 1000.0, dist, score, beyond, outside);
    if (result) return result;
    return findNextThermal(lat, lon, alt, dist, exclude, -9999.0, 9999.0);
}
