#pragma once
// Builds a complete terrain file set from a height field: the grid file with
// its header, the tile index, the TIN file with several levels per cell and
// the edge variants that stitch neighbours of different levels, the texture
// configuration and the DXT1 tile textures (the field's ground colours, or
// its heights coloured, lit by the sun of the parameters; deeper levels only
// where the field wants finer texels), an empty forest, the forest maps of
// the field's woods and forest classes (trees<row><col>.pmap and .map, only
// for cells with forest) and the tile-model lists of the field's models. The
// output depends only on the field and the parameters, byte for byte.

#include <string>

#include "TzxHeightField.h"

struct TzxBuildParams {
    double lat0 = 0.0;  // south-west corner, degrees
    double lon0 = 0.0;
    double dlat = 0.01;  // cell size, degrees
    double dlon = 0.01;
    int levels = 3;      // tile tree levels: 2^(levels - 1) cells each way, 2..10
    int tin_levels = 3;  // TIN levels per cell, 1..7: level k has 2^(k + 1) steps a side
    int tex_size = 64;   // texels a side of each tile texture, a power of two 4..1024; 0: none
    std::string base = "terrain";  // file name of the set without extension
    int threads = 0;     // for the textures and forest maps; 0: one per processor (at most 16)
    int forest_tiles = 2;    // tree tiles a cell side, as forest.cfg's tile_rows and tile_cols
    int forest_raster = 16;  // raster forest map cells a tree tile side, 1..255
    // The sun the textures are lit by, as the sky gives it (azimuth from
    // south towards west), degrees; the sky's own default.
    double sun_azimuth = 0.0;
    double sun_elevation = 45.0;

    int cells() const { return 1 << (levels - 1); }
    // The grid around a centre, size_m metres a side.
    static TzxBuildParams around(double lat_c, double lon_c, double size_m, int levels);
};

// Writes the set into dir (created when missing). False with a message in
// error when a parameter is out of range or a file cannot be written.
bool buildTerrain(TzxHeightField const& field, TzxBuildParams const& params, std::string const& dir,
                  std::string& error);

// The name the builder gives the texture of tile (level, row, column).
std::string tileTextureName(int level, int row, int col);
