#pragma once
// A thermal: a column of rising air from a foot point up to a given height,
// leaning downwind as it drifts with the wind layers while it rises and
// widening with height. Inside, the vertical speed follows a radial profile
// that changes over its life: a weak core at birth, a strong core with a ring
// of sink when mature, sink in the core when it decays. It fades in over its
// first minute and out over its last, on the weather clock.
//
// Latitude and longitude in degrees, altitudes in metres above sea level,
// speeds in m/s.

#include <cstdint>
#include <vector>

#include "AmxPoint.h"
#include "AmxTab2.h"
#include "KbxRef.h"
#include "VskAirmass.h"
#include "VskThermalCloud.h"
#include "VskWeatherClock.h"

class VskAtmosphere;

class VskThermal : public VskAirmass {
public:
    // A start time below 0 means now. Lifetime and start in seconds.
    VskThermal(VskAtmosphere const& atmosphere, double lat, double lon, double alt, float height,
               float radius, float strength, float max_sink, float lifetime, float start);
    ~VskThermal() override;

    // Builds the shared lift profile (life fraction, radius fraction) once.
    static void initProfile();
    static double evalProfile(double life, double radius_fraction);

    // Centre line from the foot (lat, lon, alt) up height metres in five
    // slices drifting with the atmosphere's layer wind, the earth-centred
    // origin of the foot, and the box (path plus twice the radius around).
    void calcPath(VskAtmosphere const& atmosphere, double lat, double lon, double alt, double height);

    // Centre (lat, lon, alt) of the column at the altitude: the foot below
    // it, the top above it.
    AmxPoint3d calcCenter(double alt) const;

    // Height and age factor in [0, 1]: ramps over the lowest and highest
    // 100 m of the column and over the first and last minute of life.
    double getStrength(double alt) const;

    double eval(double lat, double lon, double alt) const override;
    double evalTurbulence(double lat, double lon, double alt) const override;

    // Fades the cloud with the thermal's age, marking it dirty on change.
    void updateCloud();

    // Born and not yet past its lifetime on the weather clock.
    bool isAlive() const;
    // Age / lifetime in [0, 1]; 1 once the lifetime has passed or when it is 0.
    double lifeFraction() const;
    double ageSeconds() const;

    // The foot: the first point of the centre line.
    AmxPoint3d const& foot() const { return path_.front(); }
    // Altitude of the top of the column.
    double topAltitude() const { return path_.back().z; }

    std::vector<AmxPoint3d> path_;  // (lat, lon, alt): the foot and five slice tops
    AmxPoint3d origin_;             // foot, earth-centred, m
    float radius_;                  // at the foot, m
    float strength_;                // m/s
    float max_sink_;                // handed in by the creator; not used here
    std::int64_t start_time_;       // weather clock, ms
    std::int64_t lifetime_;         // ms
    KbxRef<VskThermalCloud> cloud_;
    int circling_dir_;              // +1 or -1
    double climb_top_ = 0.0;        // where the usable climb ends, m
    bool given_up_ = false;         // a pilot abandoned it; searches skip it

    static AmxTab2 profile_;

protected:
    // For a point inside the column where the thermal has strength: q, its
    // distance from the centre at its altitude over the local radius, and s,
    // the height and age factor of getStrength. False anywhere else.
    bool insideColumn(double lat, double lon, double alt, double& q, double& s) const;

    KbxRef<VskWeatherClock> clock_;
};
