#include "VskAtmosphere.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <iostream>
#include <string>

#include "Amx.h"
#include "AmxTupleIO.h"
#include "KbxCfgFile.h"
#include "KbxLogger.h"
#include "KbxMutex.h"
#include "KbxTime.h"
#include "TzxGeo.h"
#include "VskCloudFactory.h"
#include "VskFogTarget.h"
#include "VskQuadTree.h"
#include "VskResearchThermal.h"
#include "VskSceneryPath.h"
#include "VskSink.h"
#include "VskSituation.h"
#include "VskThermal.h"
#include "VskWaveGen.h"

namespace {

// A weather count held to [0, max_item_count], with a warning when it was not.
int cappedCount(int n, char const* key) {
    int const capped = std::clamp(n, 0, VskAtmosphere::max_item_count);
    if (capped != n)
        Kbx::logWarning() << key << " = " << n << " out of range, using " << capped << Kbx::endl;
    return capped;
}

}  // namespace

VskFogTarget::~VskFogTarget() = default;
VskCloudFactory::~VskCloudFactory() = default;
VskThermalCloud::~VskThermalCloud() = default;

VskAtmosphere::VskAtmosphere() : VskAtmosphere(nullptr, VskGeoBounds(), nullptr) {}

VskAtmosphere::VskAtmosphere(TzxGroundQuery const* terrain, VskGeoBounds const& bounds, VskCloudFactory* clouds)
    : terrain_(terrain),
      bounds_(bounds),
      cloud_group_(clouds),
      clock_(new VskWeatherClock()),
      own_terrain_mutex_(std::make_unique<KbxMutex>(KbxMutex::RECURSIVE)) {
    setArea(50000.0);
    // Circling directions vary from run to run. They have a generator of
    // their own: seeding rand() would reseed random() as well (one generator
    // in glibc), and the weather's draws from random() are to start from its
    // default state in every run.
    circling_state_ = static_cast<std::uint32_t>(std::time(nullptr)) | 1u;
    VskThermal::initProfile();
    VskSink::initProfile();
    log_table_.append(0.0, -99999.9);
    for (int x = 1; x < 500; ++x) log_table_.append(x, std::log(static_cast<double>(x)));
}

// The tree goes before the lists let the items go. The cloud group may be
// gone already; the clouds leave the scene with it.
int VskAtmosphere::drawCirclingDirection() const {
    // xorshift32
    std::uint32_t x = circling_state_;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    circling_state_ = x;
    return (x >> 16) % 2 == 0 ? 1 : -1;
}

VskAtmosphere::~VskAtmosphere() {
    stopWaveFinders();
    quad_tree_.reset();
}

KbxMutex& VskAtmosphere::terrainMutex() const { return terrain_mutex_ ? *terrain_mutex_ : *own_terrain_mutex_; }

double VskAtmosphere::wallSeconds() const { return KbxTime::epoch(); }

void VskAtmosphere::setArea(double meters) {
    area_lat_ = meters * Tzx::meters_to_deg;
    area_lon_ = area_lat_ / std::cos(bounds_.midLatitude() * Amx::deg_to_rad);
}

bool VskAtmosphere::initialize(VskSituation const& stn) {
    // Searching finders read the settings and layers about to change.
    stopWaveFinders();
    thermal_strength_ = stn.thermal_strength;
    thermal_radius_ = stn.thermal_radius;
    thermal_ceiling_ = stn.thermal_ceiling;
    max_thermals_ = cappedCount(stn.max_num_thermals, "max_num_thermals");
    cumulus_base_ = stn.cumulus_base;
    cumulus_prob_ = stn.cumulus_prob;
    max_sinks_ = cappedCount(stn.max_num_sink, "max_num_sink");
    min_sink_radius_ = stn.min_sink_radius;
    max_sink_radius_ = stn.max_sink_radius;
    sink_strength_ = stn.sink_strength;
    turbulence_strength_ = stn.turbulence_strength;

    setArea(stn.thermal_area * 1000.0);
    std::string scenery;
    thermal_map_ = VskThermalMap();
    if (Vsk::resolveSceneryPath(stn.terrainId, scenery))
        thermal_map_.initialize(scenery + "/terrain.thm");
    Kbx::logDebug() << "thermal area: " << area_lat_ << "N, " << area_lon_ << "E" << Kbx::endl;

    // Leaves of at most 10 km of latitude.
    double size = 10000.0 * Tzx::meters_to_deg;
    double const extent = bounds_.north - bounds_.south;
    short doublings = 0;
    while (extent > size && doublings < 24) {
        size *= 2.0;
        ++doublings;
    }
    Kbx::logDebug() << "Thermal quadtree levels = " << doublings + 1 << ", sz = " << size / Tzx::meters_to_deg
                    << Kbx::endl;
    // A repeated set-up starts from an empty sky.
    for (auto const& t : thermals_)
        if (t->cloud_ && cloud_group_) cloud_group_->deleteCloud(t->cloud_.get());
    quad_tree_.reset();
    thermals_.clear();
    thermal_boxes_.clear();
    sinks_.clear();
    quad_tree_ = std::make_unique<VskQuadTree>(bounds_.south, bounds_.west, bounds_.north, bounds_.east, doublings);

    wind_layers_.clear();
    for (auto const& l : stn.wind_layers) {
        WindLayer layer;
        layer.dir = layerDirection(l.direction);
        layer.altitude = static_cast<float>(l.altitude);
        layer.strength = static_cast<float>(l.strength);
        wind_layers_.push_back(layer);
        Kbx::logDebug() << "wind layer " << wind_layers_.size() << ":   alt = " << layer.altitude
                        << "  dir = " << layer.dir << "  str = " << layer.strength << Kbx::endl;
    }
    if (wind_layers_.empty()) {
        WindLayer calm;
        calm.dir = AmxVector3d(1.0, 0.0, 0.0);
        wind_layers_.push_back(calm);
    }
    appendTopLayer();

    setVisibility(stn.visibility);

    if (stn.research) {
        Kbx::logDebug() << "Atmosphere research mode **" << Kbx::endl;
        fixed_alt_ = stn.fixed_altitude_set;
        fixed_altitude_ = stn.fixed_altitude;
        if (stn.use_fixed_thermal) {
            Kbx::logDebug() << "Adding a fixed thermal" << Kbx::endl;
            KbxRef<VskResearchThermal> t = new VskResearchThermal(
                *this, stn.thermal_latitude, stn.thermal_longitude, 0.0, static_cast<float>(stn.thermal_height),
                static_cast<float>(stn.research_thermal_radius), static_cast<float>(stn.thermal_max_lift),
                static_cast<float>(stn.thermal_max_sink), 1000000.0f, 0.0f);
            t->climb_top_ = t->topAltitude();
            if (!stn.thermal_data.empty() && !t->readThermalData(stn.thermal_data)) return false;
            if (stn.thermal_profile.empty()) {
                t->setDefaultThermalProfile();
            } else if (!t->readThermalProfile(stn.thermal_profile) || !t->readNoiseProfile(stn.noise_profile)) {
                return false;
            }
            fileThermal(t);
            quad_tree_->addItem(t.get());
        }
    }
    return true;
}

// The situation gives where the wind comes from; layers point where it goes.
AmxVector3d VskAtmosphere::layerDirection(double from_degrees) {
    double const a = from_degrees * Amx::deg_to_rad + Amx::pi;
    return AmxVector3d(std::cos(a), std::sin(a), 0.0);
}

// Every altitude above the highest layer takes its wind.
void VskAtmosphere::appendTopLayer() {
    WindLayer top = wind_layers_.back();
    top.altitude = FLT_MAX;
    wind_layers_.push_back(top);
}

bool VskAtmosphere::loadWeather(KbxCfgFile& cfg) {
    // Searching finders read the layers and the ceiling rewritten below (the
    // layer vector may even move): they are stopped and dropped, to search
    // again in the new wind. Finished ones read nothing more and keep their
    // waves.
    for (auto const& g : wave_gens_)
        if (!g->isDone()) g->requestStop();
    for (auto it = wave_gens_.begin(); it != wave_gens_.end();) {
        if (!(*it)->stopRequested()) {
            ++it;
            continue;
        }
        (*it)->join();
        it = wave_gens_.erase(it);
    }
    std::vector<char> buf(KbxCfgFile::bufsize);
    char* line = buf.data();
    cfg.clear();
    cfg.rewind();
    wind_layers_.clear();
    wind_layers_.push_back(WindLayer{AmxVector3d(0.0, 0.0, 0.0), 0.0f, 0.0f});

    double v = 0.0;
    int n = 0;
    while (cfg.getLine(line, KbxCfgFile::bufsize)) {
        if (cfg.getRealVal(line, "visibility", v)) {
            setVisibility(v);
        } else if (cfg.getRealVal(line, "thermal_strength", v)) {
            thermal_strength_ = v;
        } else if (cfg.getRealVal(line, "thermal_radius", v)) {
            thermal_radius_ = v;
            std::cerr << "thermal_radius = " << v << std::endl;
        } else if (cfg.getRealVal(line, "thermal_ceiling", v)) {
            thermal_ceiling_ = v;
            std::cerr << "thermal_ceiling = " << v << std::endl;
        } else if (cfg.getIntVal(line, "max_num_thermals", n)) {
            std::cerr << "max_num_thermals = " << n << std::endl;
            max_thermals_ = cappedCount(n, "max_num_thermals");
        } else if (cfg.getRealVal(line, "thermal_area", v)) {
            setArea(v * 1000.0);
            std::cerr << "thermal area: " << area_lat_ << "N, " << area_lon_ << "E" << std::endl;
        } else if (cfg.getRealVal(line, "hang_altitude", v)) {
            hang_altitude_ = v;
            std::cerr << "Hang wind altitude = " << v << std::endl;
        } else if (cfg.getRealVal(line, "turbulence_strength", v)) {
            turbulence_strength_ = v;
            std::cerr << "Turbulence strength = " << v << std::endl;
        } else if (cfg.getRealVal(line, "cumulus_prob", v)) {
            cumulus_prob_ = v;
        } else if (cfg.getStartBlock(line, "wind_layer")) {
            std::cerr << "wind layer " << wind_layers_.size() << ": " << std::endl;
            WindLayer layer;
            layer.dir = layerDirection(0.0);
            bool closed = false;
            while (cfg.getLine(line, KbxCfgFile::bufsize)) {
                if (cfg.getEndBlock(line)) {
                    closed = true;
                    break;
                }
                if (cfg.getRealVal(line, "altitude", v)) {
                    layer.altitude = static_cast<float>(v);
                    std::cerr << "  alt = " << v << std::endl;
                } else if (cfg.getRealVal(line, "direction", v)) {
                    layer.dir = layerDirection(v);
                    std::cerr << "  dir = " << layer.dir << std::endl;
                } else if (cfg.getRealVal(line, "strength", v)) {
                    layer.strength = static_cast<float>(v);
                    std::cerr << "  str = " << v << std::endl;
                }
            }
            if (!closed) {
                std::cerr << "missing end bracket for wind layer!" << std::endl;
                return false;
            }
            wind_layers_.push_back(layer);
        }
    }
    appendTopLayer();
    return true;
}

void VskAtmosphere::update(double dt, double lat, double lon) {
    // A frame time that is not a number would stop every timer for good.
    if (!std::isfinite(dt)) dt = 0.0;
    clock_->advance(dt);
    thermal_timer_ += static_cast<float>(dt);
    if (thermal_interval_ <= thermal_timer_) {
        thermal_timer_ = 0.0f;
        updateThermals(lat, lon);
    }
    sink_timer_ += dt;
    if (sink_timer_ >= sink_interval_) {
        sink_timer_ = 0.0;
        updateSink(lat, lon);
    }
    wave_timer_ += static_cast<float>(dt);
    if (wave_interval_ <= wave_timer_) {
        wave_timer_ = 0.0f;
        updateWaves(lat, lon);
    }
}


double VskAtmosphere::calcSolarElevation(double hour, int day, double lat) {
    double const b = std::sin((day - 80) * 4.0 * Amx::pi / 373.0);
    double const c = std::sin((day - 8) * 2.0 * Amx::pi / 355.0);
    double const d = std::sin((day - 81) * 2.0 * Amx::pi / 368.0);
    double const decl = 0.4093 * d;            // radians
    double const eot = 0.17 * b - 0.129 * c;  // hours
    double const phi = lat * Amx::deg_to_rad;
    double const s =
        std::sin(phi) * std::sin(decl) - std::cos(phi) * std::cos(decl) * std::cos(Amx::pi * (eot + hour) / 12.0);
    return std::asin(std::clamp(s, -1.0, 1.0));
}

void VskAtmosphere::updateTimeOfDay(double hour, int day) {
    double const lat = bounds_.midLatitude();
    double const elev = calcSolarElevation(hour, day, lat);
    double const noon = calcSolarElevation(12.0, day, lat);
    std::fprintf(stderr, "solar_elev = %g, noon elev = %g\n", elev, noon);
    // Where the sun stays below the horizon all day there is no thermal
    // activity; the ratio would turn positive there.
    tod_scale_ = noon > 1e-9 ? elev / noon : 0.0;
    std::fprintf(stderr, "tod_scale = %g\n", tod_scale_);
}

void VskAtmosphere::setVisibility(double visibility) {
    visibility_ = visibility;
    // exp(-(density * v)^2) = 0.01 at the visibility; at least 1 m of sight.
    double const v = visibility >= 1.0 ? visibility : 1.0;
    fog_density_ = std::sqrt(-std::log(0.01)) / v;
    if (fog_target_) fog_target_->applyFog(fog_density_);
}

void VskAtmosphere::setFogTarget(VskFogTarget* target) {
    fog_target_ = target;
    if (fog_target_) fog_target_->applyFog(fog_density_);
}

void VskAtmosphere::getItems(double lat, double lon, double, TzxSearchTriangle const&,
                             std::vector<VskSpatialItem*>& items) const {
    if (quad_tree_) quad_tree_->findItems(lat, lon, VskSpatialItem::ITEM, items);
}

int VskAtmosphere::findWaves(double lat, double lon, std::vector<VskSpatialItem*>& waves) const {
    if (quad_tree_) quad_tree_->findItems(lat, lon, VskSpatialItem::WAVE, waves);
    return static_cast<int>(waves.size());
}
