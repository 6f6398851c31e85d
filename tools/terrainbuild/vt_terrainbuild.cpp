// vt_terrainbuild: writes a terrain file set from a ground shape.
//
//   vt_terrainbuild -out=DIR [-shape=demo|plane|ridge|cone|fractal]
//                   [-lat=DEG] [-lon=DEG] [-size=M] [-levels=N] [-tin-levels=N]
//                   [-tex-size=N] [-seed=N] [-h0=M] [-top=M] [-width=M]
//                   [-slope-n=F] [-slope-e=F] [-base=NAME] [-sun-time=DAY,HOUR]
//
// The grid is -size metres a side around -lat/-lon with 2^(levels-1) cells
// each way. The shapes: plane h0 + slope-n * north + slope-e * east; ridge
// h0 + top * max(0, 1 - |north| / width) along the east-west line through the
// centre; cone h0 + top * max(0, 1 - distance / width); fractal seeded noise
// of amplitude top and wavelength width on h0; demo the demo landscape.
// The textures are lit by the sun the sky shows on that day of the year at
// that local hour; without -sun-time by the sky's default sun.
// The demo shape also names its places in waypoints.cup and waypoints.dat.
// Equal arguments give equal files, byte for byte.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "Amx.h"
#include "TzxDemoField.h"
#include "TzxHeightField.h"
#include "TzxSky.h"
#include "TzxTerrainBuilder.h"
#include "VtArgs.h"

int main(int argc, char** argv) {
    std::string out, shape = "demo", base = "terrain";
    double lat = 44.2, lon = 5.9, size = 60000.0, h0 = 500.0, top = 800.0, width = 3000.0;
    double slope_n = 0.0, slope_e = 0.0;
    int levels = 6, tin_levels = 4, tex_size = 128;
    std::uint32_t seed = 1;
    VtArgs args("vt_terrainbuild");
    args.text("out", "DIR", out).required();
    args.choice("shape", {"demo", "plane", "ridge", "cone", "fractal"}, shape);
    args.number("lat", "DEG", lat, -89.0, 89.0);
    args.number("lon", "DEG", lon, -180.0, 180.0);
    args.number("size", "M", size, 1.0);
    // The builder's own limits: see TzxBuildParams.
    args.integer("levels", "N", levels, 2, 10);
    args.integer("tin-levels", "N", tin_levels, 1, 7);
    args.integer("tex-size", "N", tex_size, 0, 1024);
    args.option("seed", "N", [&seed](std::string const& v) {
        double x = 0.0;
        if (!VtArgs::toDouble(v, x) || x < 0.0 || x > 4294967295.0 || x != std::floor(x)) return false;
        seed = static_cast<std::uint32_t>(x);
        return true;
    });
    args.number("h0", "M", h0);
    args.number("top", "M", top);
    args.number("width", "M", width);
    args.number("slope-n", "F", slope_n);
    args.number("slope-e", "F", slope_e);
    args.text("base", "NAME", base);
    int sun_day = -1;
    double sun_hour = 0.0;
    args.option("sun-time", "DAY,HOUR", [&sun_day, &sun_hour](std::string const& v) {
        int d = 0;
        double h = 0.0;
        char end = 0;
        if (std::sscanf(v.c_str(), "%d,%lf%c", &d, &h, &end) != 2 || d < 1 || d > 366 || !(h >= 0.0 && h <= 24.0))
            return false;
        sun_day = d;
        sun_hour = h;
        return true;
    });
    if (!args.parse(argc, argv)) return args.exitStatus();

    std::unique_ptr<TzxHeightField> field;
    if (shape == "demo")
        field = std::make_unique<TzxDemoField>(lat, lon, seed);
    else if (shape == "plane")
        field = std::make_unique<TzxPlaneField>(lat, lon, h0, slope_n, slope_e);
    else if (shape == "ridge")
        field = std::make_unique<TzxRidgeField>(lat, lon, h0, top, width);
    else if (shape == "cone")
        field = std::make_unique<TzxConeField>(lat, lon, h0, top, width);
    else
        field = std::make_unique<TzxFractalField>(lat, lon, seed, h0, top, width, 8);
    TzxBuildParams params = TzxBuildParams::around(lat, lon, size, levels);
    params.tin_levels = tin_levels;
    params.tex_size = tex_size;
    params.base = base;
    if (sun_day > 0) {
        // The sky's own sun, without a dome.
        TzxSky sky;
        sky.setTimePos(lat, lon, sun_day, sun_hour);
        params.sun_azimuth = sky.getSunAzimuth() * Amx::rad_to_deg;
        params.sun_elevation = 90.0 - sky.getSunZenithAngle() * Amx::rad_to_deg;
    }
    std::string error;
    if (!buildTerrain(*field, params, out, error)) {
        std::fprintf(stderr, "vt_terrainbuild: %s\n", error.c_str());
        return 1;
    }
    // The scenery's waypoints beside its terrain, where the shape names places.
    std::vector<TzxLandmark> const places = field->landmarks();
    if (!places.empty() && !TzxWaypointFiles::write(places, out, error)) {
        std::fprintf(stderr, "vt_terrainbuild: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s: %s, %d x %d cells of %.0f m, %d TIN levels, %d-texel textures\n", out.c_str(),
                field->describe().c_str(), params.cells(), params.cells(), size / params.cells(), params.tin_levels,
                params.tex_size);
    return 0;
}
