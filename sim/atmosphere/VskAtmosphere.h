#pragma once
// The air of one flight, as the flight dynamics, engines, pilots and
// instruments query it: the standard air properties by altitude, the wind
// layers, the visibility and its fog, the time-of-day scale of thermal
// activity, and the weather items (thermals, sink areas, lee waves) filed in
// a latitude/longitude quad tree, which it keeps alive around the aircraft
// and sums into the wind at a point.
//
// Frames: positions in degrees and metres above sea level; air velocities in
// m/s in the local north-east-down frame (rising air has a negative z).
//
// The queries that take an aircraft state read only its lat_, lon_, alt_ and
// search_triangle_ members, so this library does not depend on the flight
// dynamics. The ground is reached through TzxGroundQuery, the clouds through
// VskCloudFactory and the GL fog through VskFogTarget, so everything here
// runs without a window.
//
// Main thread only, except getWindLayer, terrain() and thermal_ceiling_,
// which the lee-wave finders read on their threads: the layers and the
// ceiling must not change while a finder searches (initialize and
// loadWeather stop the searching finders first). Property queries use tables that
// remember their last lookup.
//
// A default-constructed atmosphere has no terrain, no layers and no items:
// it answers calm standard air. Test doubles derive from it and answer the
// air motion through the protected hooks.

#include <concepts>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "AmxTab1.h"
#include "AmxVector.h"
#include "KbxLogOnce.h"
#include "KbxRef.h"
#include "VskGeoBounds.h"
#include "VskStdAtmosphere.h"
#include "VskThermalMap.h"
#include "VskWeatherClock.h"

class KbxCfgFile;
class KbxMutex;
class TzxGroundQuery;
class TzxSearchTriangle;
class VskCloudFactory;
class VskFogTarget;
class VskQuadTree;
class VskSink;
class VskSituation;
class VskSpatialItem;
class VskThermal;
class VskWaveGen;

// Anything with a geographic position and the ground triangle under it.
template <class State>
concept VskAirQueryPoint = requires(State const& s) {
    { s.lat_ } -> std::convertible_to<double>;
    { s.lon_ } -> std::convertible_to<double>;
    { s.alt_ } -> std::convertible_to<double>;
    s.search_triangle_;
};

class VskAtmosphere {
public:
    struct WindLayer {
        AmxVector3d dir;     // unit vector the wind blows toward, z = 0
        float altitude = 0;  // m
        float strength = 0;  // m/s
    };

    // Calm standard air: no terrain, no layers, no weather items.
    VskAtmosphere();
    // The air over a scenery: terrain (not owned, may be null) with its
    // extent, and where the clouds of strong thermals come from (not owned,
    // may be null). Seeds the circling directions of thermals with the time.
    VskAtmosphere(TzxGroundQuery const* terrain, VskGeoBounds const& bounds,
                  VskCloudFactory* clouds = nullptr);
    // Stops and joins the wave finders still searching: none outlives the
    // atmosphere. Not to be destroyed while holding the terrain mutex.
    virtual ~VskAtmosphere();
    VskAtmosphere(VskAtmosphere const&) = delete;
    VskAtmosphere& operator=(VskAtmosphere const&) = delete;

    // Takes the weather of the situation: thermal and sink settings, the
    // thermal area, the scenery's thermal map (<data>/scenery/<terrainId>/
    // terrain.thm; a missing or bad map leaves the neutral 0.5), the quad
    // tree over the terrain's extent, the wind layers, the visibility and the
    // research settings. False when the research thermal's series, profile
    // or noise file cannot be read. Stops the wave finders first, so like the
    // destructor not to be called while holding the terrain mutex.
    bool initialize(VskSituation const& situation);

    // Weather settings from a configuration text (visibility, thermal and
    // turbulence settings, hang_altitude, wind_layer blocks), echoing them to
    // standard error. The layers start with a still one at 0 m. Stops and
    // drops the wave finders still searching first (not while holding the
    // terrain mutex); finished ones stay. False when the text ends inside a
    // wind_layer block.
    bool loadWeather(KbxCfgFile& cfg);

    // Per frame, before the physics steps: runs the weather clock by dt
    // simulated seconds and refreshes thermals, sink areas and waves on
    // their timers around the aircraft.
    void update(double dt, double lat, double lon);
    template <VskAirQueryPoint State>
    void update(double dt, State const& state) {
        update(dt, state.lat_, state.lon_);
    }

    // Scales the thermal count by the sun's elevation over its noon
    // elevation at the middle of the terrain; hour of the local solar day,
    // day = month * 30 + day of month - 30. 0 when the sun never rises.
    void updateTimeOfDay(double hour, int day);
    // Solar elevation (radians) at the hour, day number and latitude
    // (degrees), from an approximate declination and equation of time.
    static double calcSolarElevation(double hour, int day, double lat);

    // Visibility in m and the exp2 fog density that leaves 1 % of the light
    // there, handed to the fog target. Visibilities below 1 m count as 1 m.
    void setVisibility(double visibility);
    void setFogTarget(VskFogTarget* target);

    // Standard air at the altitude (m), or at fixed_altitude_ while
    // fixed_alt_ is set: kg/m3, deg C, Pa, sqrt(rho/rho0), Pa s.
    double getDensity(double alt) const { return std_.getDensity(refAlt(alt)); }
    double getTemperature(double alt) const { return std_.getTemperature(refAlt(alt)); }
    double getPressure(double alt) const { return std_.getPressure(refAlt(alt)); }
    double getSqrtDensityFactor(double alt) const { return std_.getSqrtDensityFactor(refAlt(alt)); }
    double getViscosity(double alt) const { return std_.getViscosity(refAlt(alt)); }
    VskStdAtmosphere const& standardAtmosphere() const { return std_; }

    // Appends every weather item whose box holds the point; nothing before
    // initialize. Altitude and triangle are not used.
    void getItems(double lat, double lon, double alt, TzxSearchTriangle const& triangle,
                  std::vector<VskSpatialItem*>& items) const;
    template <VskAirQueryPoint State>
    void getItems(State const& state, std::vector<VskSpatialItem*>& items) const {
        getItems(state.lat_, state.lon_, state.alt_, state.search_triangle_, items);
    }
    // Appends the lee waves at the point; returns the list's size.
    int findWaves(double lat, double lon, std::vector<VskSpatialItem*>& waves) const;

    // Layer wind at the altitude: direction (not normalised between layers)
    // and strength. Strength 0 and the direction untouched above the top
    // layer or between layers closer than 1e-4 m.
    void getWindLayer(double alt, AmxVector3d& dir, double& strength) const;

    // Velocity of the air at the point (degrees, degrees, m); triangle is
    // the ground under it. Layer wind, lee waves, ridge lift, the surface
    // layer and the strongest thermal or sink area.
    AmxVector3d getWinds(double lat, double lon, double alt, TzxSearchTriangle const& triangle) const {
        return computeWinds(lat, lon, alt, triangle);
    }
    template <VskAirQueryPoint State>
    AmxVector3d getWinds(State const& state) const {
        return computeWinds(state.lat_, state.lon_, state.alt_, state.search_triangle_);
    }
    // True when the air stands still anywhere in the box of half-sizes
    // d_lat and d_lon (degrees) around the point, at any height: every wind
    // layer is calm, no thermal, sink area or lee wave reaches into the box,
    // and the winds are this class's own sums. getWinds then gives zero
    // there (some components perhaps -0).
    bool calmAround(double lat, double lon, double d_lat, double d_lon) const;

    // Unit direction of the wind that follows the ground at height h (m)
    // over ground of normal n, for layer direction d.
    AmxVector3d calcGndWind(double h, AmxVector3d const& n, AmxVector3d const& d) const;

    // Turbulence strength at the point, non-negative, 0 in calm air.
    double getTurbulence(double lat, double lon, double alt, TzxSearchTriangle const& triangle) const {
        return computeTurbulence(lat, lon, alt, triangle);
    }
    template <VskAirQueryPoint State>
    double getTurbulence(State const& state) const {
        return computeTurbulence(state.lat_, state.lon_, state.alt_, state.search_triangle_);
    }

    // The thermal whose centre at the altitude is nearest (clouded ones at a
    // tenth of their distance), skipping current, given-up thermals, thermals
    // within 500 m and those outside the course window from..to (degrees;
    // -9999..9999 for every course). dist receives its distance in m, or the
    // largest double when there is none (then the result is null). The
    // thermal stays owned by the atmosphere; a caller that keeps it takes a
    // counted reference.
    VskThermal* findNextThermal(double lat, double lon, double alt, double& dist, VskThermal* current,
                                double from, double to) const {
        return computeNextThermal(lat, lon, alt, dist, current, from, to);
    }
    // The best thermal reachable in a straight glide at the ratio, favouring
    // those along the track (degrees); else findNextThermal.
    VskThermal* findNextThermalOnTrack(double lat, double lon, double alt, double& dist, double track,
                                       double glide, VskThermal* current, double from, double to) const;

    // Population of thermals and sink areas (random draws from random()).
    void initThermals(double lat, double lon);
    // Birth probability: the thermal map's value times how squarely the
    // ground faces the sun; 0.5 where there is no ground.
    double calcThermalProb(double lat, double lon, TzxSearchTriangle& triangle) const;
    // Walks uphill along the course (degrees) to the next hill top.
    void findLocalMaximum(double& lat, double& lon, double& elevation, TzxSearchTriangle& triangle,
                          double course) const;
    VskThermal* createThermal(double lat, double lon, TzxSearchTriangle& triangle);
    VskThermal* createThermal(double lat, double lon);
    // Files a thermal with exactly these values (start < 0: now).
    VskThermal* addThermal(double lat, double lon, double alt, double height, double radius,
                           double strength, double max_sink, double lifetime, double start);
    // A sink area at the point; null before initialize or where the ground
    // height is unknown.
    VskSink* createSink(double lat, double lon);
    // Retires expired items and makes new ones around the aircraft.
    void updateThermals(double lat, double lon);
    void updateSink(double lat, double lon);
    // Lee-wave areas. In wind of at least 8 m/s at 1000 m, the cells of the
    // wave grid around the aircraft get a finder each (started once per
    // cell); finished finders hand their waves to the quad tree; cells not
    // near the aircraft for 15 minutes are dropped with their waves.
    void updateWaves(double lat, double lon);
    // The finder of the cell (north index, east index), created and started
    // with the wind direction at 1000 m when there is none. A finder whose
    // thread cannot start counts as a finished search without waves; its
    // cell is searched again once it has been dropped.
    VskWaveGen* findCreateWaveArea(int north_index, int east_index);
    std::list<KbxRef<VskWaveGen>> const& waveGens() const { return wave_gens_; }
    // Asks every finder to stop, waits for their threads and drops them
    // with their waves.
    void stopWaveFinders();

    // The global terrain mutex that guards the ground between the frame,
    // the map and background searchers (not owned; the caller holds it
    // around the frame update). Without one the atmosphere uses its own,
    // which then guards only the searchers' queries.
    void setTerrainMutex(KbxMutex* mutex) { terrain_mutex_ = mutex; }
    KbxMutex& terrainMutex() const;

    // +1 or -1 at random: the way pilots circle a new thermal.
    int drawCirclingDirection() const;
    // Starts the circling directions from a seed (they follow the clock
    // otherwise), so that a flight can be repeated exactly.
    void seedCirclingDirections(std::uint32_t seed) { circling_state_ = seed | 1u; }

    // The weather clock every item ages on.
    VskWeatherClock& clock() const { return *clock_; }
    // Sets the weather clock, e.g. to the simulator time at set-up (ms).
    void setWeatherTime(std::int64_t ms) { clock_->set(ms); }

    VskQuadTree* quadTree() const { return quad_tree_.get(); }
    std::list<KbxRef<VskThermal>> const& thermals() const { return thermals_; }
    std::list<KbxRef<VskSink>> const& sinks() const { return sinks_; }
    std::vector<WindLayer> const& windLayers() const { return wind_layers_; }
    VskGeoBounds const& bounds() const { return bounds_; }
    TzxGroundQuery const* terrain() const { return terrain_; }

    double visibility_ = 30000.0;  // m
    double fog_density_ = 0.0;     // exp2 fog, per m
    // Counts read from weather settings are held to this many items: the
    // population loops draw twice the count every refill.
    static constexpr int max_item_count = 10000;

    int max_thermals_ = 1000;      // thermal count at full time-of-day scale
    double thermal_strength_ = 5.0;
    double thermal_radius_ = 500.0;
    double thermal_ceiling_ = 2100.0;
    double area_lat_;  // half-height of the square of weather around the aircraft, degrees
    double area_lon_;  // half-width, degrees
    double tod_scale_ = 1.0;
    int min_life_ = 600;   // s
    int max_life_ = 1800;  // s
    float thermal_timer_ = 0.0f;
    float thermal_interval_ = 2.1234f;
    int max_sinks_ = 1000;
    double min_sink_radius_ = 200.0;
    double max_sink_radius_ = 1000.0;
    double sink_strength_ = 2.5;
    double sink_timer_ = 0.0;
    double sink_interval_ = 5.05;
    double turbulence_strength_ = 1.0;
    double hang_altitude_ = 1000.0;  // height up to which the wind follows the ground, m
    float wave_timer_ = 3.0f;        // above the interval: the first frame updates
    float wave_interval_ = 1.698f;
    AmxVector3d sun_dir_{0.0, 0.0, -1.0};  // toward the sun, north-east-down; set by the flight module
    double cumulus_base_ = 1800.0;
    double cumulus_prob_ = 0.5;
    bool fixed_alt_ = false;       // answer air properties at one altitude
    double fixed_altitude_ = 0.0;  // that altitude, m
    bool multiplayer_ = false;     // thermals come from the server; no random ones
    VskThermalMap thermal_map_;    // where thermals are likely

protected:
    // Hooks of the air motion; test doubles override them.
    virtual AmxVector3d computeWinds(double lat, double lon, double alt, TzxSearchTriangle const& triangle) const;
    virtual double computeTurbulence(double lat, double lon, double alt, TzxSearchTriangle const& triangle) const;
    // Wall-clock seconds since 1970; the wave cells age on it.
    virtual double wallSeconds() const;
    // Starts a finder's thread; false when it could not.
    virtual bool startWaveFinder(VskWaveGen& gen);
    virtual VskThermal* computeNextThermal(double lat, double lon, double alt, double& dist, VskThermal* current,
                                           double from, double to) const;

private:
    double refAlt(double alt) const { return fixed_alt_ ? fixed_altitude_ : alt; }
    void setArea(double meters);
    void appendTopLayer();
    static AmxVector3d layerDirection(double from_degrees);
    // Uniform draw in [0, 1] from random().
    static float uniform();
    // Position draw in the square around (lat0, lon0); false outside the terrain.
    bool drawPosition(double lat0, double lon0, double& lat, double& lon) const;
    int thermalTarget() const;
    // calcThermalProb; ground tells whether a triangle was found.
    double thermalProb(double lat, double lon, TzxSearchTriangle& triangle, bool& ground) const;
    // ln(x) / ln(499) from the log table, x = height above ground / 0.1 m.
    double surfaceFactor(double h) const;

    TzxGroundQuery const* terrain_ = nullptr;
    VskGeoBounds bounds_;
    VskCloudFactory* cloud_group_ = nullptr;
    VskFogTarget* fog_target_ = nullptr;
    std::unique_ptr<VskQuadTree> quad_tree_;
    KbxRef<VskWeatherClock> clock_;
    std::list<KbxRef<VskThermal>> thermals_;
    // The thermal searches' view of thermals_, in its order: each box and
    // foot in one array, so that thermals out of reach are passed over
    // without a trip to each one (a search walks all of them).
    struct ThermalBox {
        VskThermal* thermal;
        double min_lat, max_lat, min_lon, max_lon;  // degrees
        double foot;                                // m
    };
    std::vector<ThermalBox> thermal_boxes_;
    void fileThermal(KbxRef<VskThermal> const& t);
    void dropThermalBox(VskThermal const* t);
    std::list<KbxRef<VskSink>> sinks_;
    std::vector<WindLayer> wind_layers_;
    VskStdAtmosphere std_;
    AmxTab1 log_table_;  // (x, ln x) for x = 0 .. 499; ln 0 as -99999.9
    mutable std::uint32_t circling_state_ = 1;
    std::list<KbxRef<VskWaveGen>> wave_gens_;
    KbxMutex* terrain_mutex_ = nullptr;
    std::unique_ptr<KbxMutex> own_terrain_mutex_;
    // Ground without a tile under new thermals: met again at every refresh
    // over such ground, so told once and counted.
    KbxLogOnce no_tile_log_;
};
