// vt_terrainbuild: writes a terrain file set from a ground shape.
//
//   vt_terrainbuild -out=DIR [-shape=demo|plane|ridge|cone|fractal]
//                   [-lat=DEG] [-lon=DEG] [-size=M] [-levels=N] [-tin-levels=N]
//                   [-tex-size=N] [-seed=N] [-h0=M] [-top=M] [-width=M]
//                   [-slope-n=F] [-slope-e=F] [-base=NAME]
//
// The grid is -size metres a side around -lat/-lon with 2^(levels-1) cells
// each way. The shapes: plane h0 + slope-n * north + slope-e * east; ridge
// h0 + top * max(0, 1 - |north| / width) along the east-west line through the
// centre; cone h0 + top * max(0, 1 - distance / width); fractal seeded noise
// of amplitude top and wavelength width on h0; demo the demo landscape.
// Equal arguments give equal files, byte for byte.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "TzxHeightField.h"
#include "TzxTerrainBuilder.h"

int main(int argc, char** argv) {
    std::map<std::string, std::string> args = {
        {"shape", "demo"}, {"lat", "44.2"},     {"lon", "5.9"},    {"size", "60000"}, {"levels", "6"},
        {"tin-levels", "4"}, {"tex-size", "128"}, {"seed", "1"},   {"h0", "500"},     {"top", "800"},
        {"width", "3000"}, {"slope-n", "0"},    {"slope-e", "0"},  {"base", "terrain"}, {"out", ""}};
    for (int i = 1; i < argc; ++i) {
        char const* a = argv[i];
        char const* eq = std::strchr(a, '=');
        std::string const key = a[0] == '-' && eq ? std::string(a + 1, eq) : std::string();
        if (key.empty() || !args.count(key)) {
            std::fprintf(stderr, "vt_terrainbuild: unknown argument %s\n", a);
            return 2;
        }
        args[key] = eq + 1;
    }
    if (args["out"].empty()) {
        std::fputs("vt_terrainbuild: -out=DIR is needed\n", stderr);
        return 2;
    }
    auto num = [&](char const* k) { return std::strtod(args[k].c_str(), nullptr); };
    double const lat = num("lat"), lon = num("lon");
    std::unique_ptr<TzxHeightField> field;
    std::string const shape = args["shape"];
    if (shape == "demo")
        field = std::make_unique<TzxDemoField>(lat, lon, static_cast<std::uint32_t>(num("seed")));
    else if (shape == "plane")
        field = std::make_unique<TzxPlaneField>(lat, lon, num("h0"), num("slope-n"), num("slope-e"));
    else if (shape == "ridge")
        field = std::make_unique<TzxRidgeField>(lat, lon, num("h0"), num("top"), num("width"));
    else if (shape == "cone")
        field = std::make_unique<TzxConeField>(lat, lon, num("h0"), num("top"), num("width"));
    else if (shape == "fractal")
        field = std::make_unique<TzxFractalField>(lat, lon, static_cast<std::uint32_t>(num("seed")), num("h0"),
                                                  num("top"), num("width"), 8);
    if (!field) {
        std::fprintf(stderr, "vt_terrainbuild: unknown shape %s\n", shape.c_str());
        return 2;
    }
    TzxBuildParams params = TzxBuildParams::around(lat, lon, num("size"), std::atoi(args["levels"].c_str()));
    params.tin_levels = std::atoi(args["tin-levels"].c_str());
    params.tex_size = std::atoi(args["tex-size"].c_str());
    params.base = args["base"];
    std::string error;
    if (!buildTerrain(*field, params, args["out"], error)) {
        std::fprintf(stderr, "vt_terrainbuild: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s: %s, %d x %d cells of %.0f m, %d TIN levels, %d-texel textures\n", args["out"].c_str(),
                field->describe().c_str(), params.cells(), params.cells(), num("size") / params.cells(),
                params.tin_levels, params.tex_size);
    return 0;
}
