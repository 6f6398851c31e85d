#pragma once
// Ground shapes the terrain builder samples: analytic ones with exact answers
// for tests (plane, tent ridge, cone), a seeded fractal, and the demo
// landscape. Heights in metres above the terrain sphere, at latitude and
// longitude in degrees.

#include <cstdint>
#include <string>
#include <vector>

#include "AmxPoint.h"
#include "TzxWaypointFiles.h"

// A wood for the polygon forest maps: its forest class code and rings of
// (longitude, latitude) corners in degrees; inner rings cut clearings.
struct TzxForestArea {
    int code = 0;
    std::vector<std::vector<AmxPoint2d>> rings;
};

// A model the scenery stands on its ground through its tile-model lists: a
// file of the scenery's models directory, in the local north-east-down axes
// of its place, turned by heading about the vertical.
struct TzxPlacedModel {
    std::string file;
    double lat = 0.0, lon = 0.0;  // degrees
    double alt = 0.0;             // m above the ground
    double heading = 0.0;         // degrees
    double roll = 0.0, pitch = 0.0;  // degrees, about the model's x and y axes
};

class TzxHeightField {
public:
    virtual ~TzxHeightField();
    virtual double height(double lat, double lon) const = 0;
    // The ground's own colour before lighting (0..255 each) at a point, for
    // a texel of that size in metres, so that edges and thin lines come out
    // smooth; false where the ground is coloured by its height.
    virtual bool groundColor(double lat, double lon, double texel, double rgb[3]) const;
    // The coarsest texel (m) the tile textures may have anywhere in the box;
    // deeper texture levels are written only where their parents' texels
    // are coarser. 0: every level everywhere.
    virtual double texelWanted(double lat_s, double lat_n, double lon_w, double lon_e) const;
    // One line that says what the shape is, kept in the grid file header.
    virtual std::string describe() const = 0;
    // Forest class of the ground for the raster forest maps; 0 no forest.
    virtual int forestClass(double lat, double lon) const;
    // Woods for the polygon forest maps, which take precedence over the rasters.
    virtual std::vector<TzxForestArea> forestAreas() const;
    // The models standing on the ground, in the order they get their ids.
    virtual std::vector<TzxPlacedModel> tileModels() const;
    // Named places for the scenery's waypoint files; none by default.
    virtual std::vector<TzxLandmark> landmarks() const;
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
