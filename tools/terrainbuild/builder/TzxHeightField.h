#pragma once
// Ground shapes the terrain builder samples: analytic ones with exact answers
// for tests (plane, tent ridge, cone), a seeded fractal, and the demo
// landscape. Heights in metres above the terrain sphere, at latitude and
// longitude in degrees.

#include <cstdint>
#include <string>
#include <vector>

#include "AmxPoint.h"

// A wood for the polygon forest maps: its forest class code and rings of
// (longitude, latitude) corners in degrees; inner rings cut clearings.
struct TzxForestArea {
    int code = 0;
    std::vector<std::vector<AmxPoint2d>> rings;
};

class TzxHeightField {
public:
    virtual ~TzxHeightField();
    virtual double height(double lat, double lon) const = 0;
    // A colour the surface has whatever its height (runways); false elsewhere.
    virtual bool surfaceColor(double lat, double lon, unsigned char rgb[3]) const;
    // One line that says what the shape is, kept in the grid file header.
    virtual std::string describe() const = 0;
    // Forest class of the ground for the raster forest maps; 0 no forest.
    virtual int forestClass(double lat, double lon) const;
    // Woods for the polygon forest maps, which take precedence over the rasters.
    virtual std::vector<TzxForestArea> forestAreas() const;
};

// Shapes laid out in metres north and east of a centre point (a flat map of
// the sphere around it: equal steps in latitude are equal steps north).
class TzxLocalField : public TzxHeightField {
public:
    TzxLocalField(double lat_c, double lon_c);
    double north(double lat) const;
    double east(double lon) const;

protected:
    double lat_c_, lon_c_;
    double m_per_deg_lat_, m_per_deg_lon_;
};

// h0 + slope_n * north + slope_e * east.
class TzxPlaneField : public TzxLocalField {
public:
    TzxPlaneField(double lat_c, double lon_c, double h0, double slope_n, double slope_e);
    double height(double lat, double lon) const override;
    std::string describe() const override;

private:
    double h0_, slope_n_, slope_e_;
};

// A ridge running east-west through the centre with straight flanks:
// h0 + top * max(0, 1 - |north| / half_width).
class TzxRidgeField : public TzxLocalField {
public:
    TzxRidgeField(double lat_c, double lon_c, double h0, double top, double half_width);
    double height(double lat, double lon) const override;
    std::string describe() const override;

private:
    double h0_, top_, half_width_;
};

// A cone on the centre: h0 + top * max(0, 1 - distance / radius).
class TzxConeField : public TzxLocalField {
public:
    TzxConeField(double lat_c, double lon_c, double h0, double top, double radius);
    double height(double lat, double lon) const override;
    std::string describe() const override;

private:
    double h0_, top_, radius_;
};

// Seeded value noise summed over octaves: each octave halves the wavelength
// and the amplitude. The same seed gives the same ground on every machine.
class TzxFractalField : public TzxLocalField {
public:
    TzxFractalField(double lat_c, double lon_c, std::uint32_t seed, double h0, double amplitude,
                    double wavelength, int octaves);
    double height(double lat, double lon) const override;
    std::string describe() const override;
    // The noise sum at a point in metres, about -amplitude..amplitude.
    double noise(double north, double east) const;

private:
    std::uint32_t seed_;
    double h0_, amplitude_, wavelength_;
    int octaves_;
};

// The demo landscape: a broad valley with an airfield at the centre, a long
// east-west ridge to the north that makes ridge and wave lift in northerly
// and southerly winds, a lower parallel ridge to the south, side valleys and
// fractal hills. About 60 x 60 km.
class TzxDemoField : public TzxLocalField {
public:
    TzxDemoField(double lat_c, double lon_c, std::uint32_t seed);
    double height(double lat, double lon) const override;
    bool surfaceColor(double lat, double lon, unsigned char rgb[3]) const override;
    std::string describe() const override;
    // Forest on the slopes below the tree line, in patches, with conifers
    // high up and broadleaf trees low down (classes 1 conifer, 2 broadleaf,
    // 3 mixed); none on the airfield's open fields.
    int forestClass(double lat, double lon) const override;
    // A broadleaf wood with a clearing south-east of the airfield and a
    // conifer stand west of it.
    std::vector<TzxForestArea> forestAreas() const override;

    static constexpr double airfield_elevation = 540.0;  // m
    static constexpr double runway_length = 1000.0;      // m, along 100°/280°
    static constexpr double runway_width = 40.0;         // m

private:
    TzxFractalField hills_;
    TzxFractalField crest_;
    std::uint32_t seed_;
};
