#pragma once
// The demo landscape, about 60 x 60 km and all made up: a broad valley with
// a paved airfield at the centre, a main ridge 12 km to the north whose
// crest line stands high for about 12 km, with spurs and gullies worn by a
// few passes of erosion, that makes ridge and wave lift in northerly and
// southerly winds, a lower parallel ridge to the south, side valleys and
// fractal hills; on it a seeded land cover: a patchwork of fields and
// meadows in the valleys, woods on the slopes, rock and scree above the
// tree line on the main ridge, a lake, one village of houses and the roads
// between village and airfield.
//
// Places are given in metres north and east of the centre (the runway's
// middle).

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "TzxBuckets.h"
#include "TzxDemoLayout.h"
#include "TzxHeightField.h"
#include "TzxRaster.h"

class TzxDemoField : public TzxLocalField {
public:
    TzxDemoField(double lat_c, double lon_c, std::uint32_t seed);

    double height(double lat, double lon) const override;
    bool groundColor(double lat, double lon, double texel, double rgb[3]) const override;
    // Texels of 2 m or less within 3 km of the airfield, 4 m over the
    // approaches and the village, 8 m elsewhere.
    double texelWanted(double lat_s, double lat_n, double lon_w, double lon_e) const override;
    std::string describe() const override;
    // The woods of the land cover (classes 1 conifer high up, 2 broadleaf
    // low down, 3 mixed between).
    int forestClass(double lat, double lon) const override;
    // A broadleaf wood with a clearing south-east of the airfield and a
    // conifer stand west of it.
    std::vector<TzxForestArea> forestAreas() const override;
    // The runway, the hangar, the parked gliders and the village's houses.
    std::vector<TzxPlacedModel> tileModels() const override;
    // The airfield, village and lake, the main ridge's ends, summit and two
    // lowest passes, and the southern ridge's top.
    std::vector<TzxLandmark> landmarks() const override;

    enum Cover : int {
        FIELD, MEADOW, WOOD, ALPINE, ROCK, SCREE, WATER, SHORE, GARDEN, ROAD, BUILDING,
        AIRFIELD_GRASS, RUNWAY, APRON
    };
    // The land cover at a point.
    Cover cover(double north, double east) const;
    // The ground at a point.
    double heightAt(double north, double east) const;
    // Where the main ridge's crest line runs, m north.
    static double crestNorth(double east);
    // The surface of the lake and the distance of a point from its shore
    // (positive inside).
    double lakeLevel() const { return lake_level_; }
    double lakeDepth(double north, double east) const;
    // The village's middle.
    static constexpr double village_north = 2500.0, village_east = -3500.0;

    static constexpr double airfield_elevation = 540.0;  // m
    static constexpr double runway_heading = 100.0;      // degrees
    // The runway model's size in m, along 100°/280° and across.
    static constexpr double runway_length = TzxDemoLayout::runway_length;
    static constexpr double runway_width = TzxDemoLayout::runway_width;

    struct House {
        double north, east, heading;  // heading of the ridge line
        int type;                     // index into the house models
    };
    struct Road {
        std::vector<double> north, east;  // a line of points about 40 m apart
        double width;
        // Boxes of runs of 16 segments: quick refusals.
        std::vector<std::array<double, 4>> boxes;
    };
    // The field a point of farmland would lie in: its number, and how far
    // the point is from its border and from its parcel's border, m.
    struct Field {
        std::int32_t u = 0, v = 0;
        double border = 0.0, parcel_border = 0.0;
        double across = 0.0;  // m across the field's rows
    };
    Field field(double north, double east) const;
    std::vector<House> const& houses() const { return houses_; }
    std::vector<Road> const& roads() const { return roads_; }
    // Runway axes: metres along 100° from the runway's middle and to the
    // right of that heading.
    static void toRunway(double north, double east, double& along, double& across);
    static void fromRunway(double along, double across, double& north, double& east);

private:
    double naturalHeight(double north, double east) const;
    double flatten(double north, double east, double h) const;
    double roadDistance(double north, double east, double reach, double& width) const;
    double houseDistance(double north, double east, int& type) const;
    Cover naturalCover(double n, double e, double h, double slope, double curvature, double texel,
                       double rgb[3]) const;
    void airfieldColor(double along, double across, double texel, double rgb[3], bool& paved) const;
    void makeVillage();
    void makeRoads();
    // The highest ground within 800 m north or south of near_north.
    void ridgeTop(double east, double near_north, double& north, double& h) const;
    // Slope and curvature of the ground around a point of height h.
    void relief(double n, double e, double h, double& slope, double& curv) const;
    // The lake's shore in units of its half-axes, at an angle a from east.
    double shore(double a) const;
    // The wood drawn as an area at a point: 1 the conifer stand, 2 the
    // broadleaf wood, 0 none.
    static int woodArea(double n, double e);
    // The noise that moves the woods' height bounds, and the kind of wood at
    // height h under it (1 conifer, 2 broadleaf, 3 mixed).
    double woodPatches(double n, double e) const;
    static int woodClass(double h, double patches);

    std::uint32_t seed_;
    TzxRaster eroded_;
    double lake_level_ = 0.0;
    std::vector<House> houses_;
    std::vector<Road> roads_;
    // The roads' boxes grown by road_reach and the squares within
    // house_reach of the houses, sorted into cells, so that the texel loops
    // look only at those near a point; road_box_ names each grown box's road
    // and box.
    static constexpr double road_reach = 64.0, house_reach = 40.0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> road_box_;
    TzxBuckets road_cells_, house_cells_;
};
