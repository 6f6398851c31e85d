#pragma once
// The grid records of a terrain's .grd file (after its header) and the tile
// offsets of its .idx file. Readers check the header's counts against the
// bytes in the file before they allocate anything.

#include <cstdint>
#include <cstdio>
#include <vector>

#include "TzxHeaderInfo.h"

namespace Tzx {

struct GridPoint {
    float elevation = 0.0f;  // m
    float radius = 0.0f;     // bounding radius of the tile centred here, m
    float error = 0.0f;      // geometric error of that tile, m
};

// Largest grid side in cells: tile rows and columns are 16-bit.
inline constexpr std::int32_t max_grid_cells = 32768;
// Deepest tile tree: its leaves then fill the largest grid.
inline constexpr std::int32_t max_levels = 16;
// Smallest grid spacing, degrees (about a decimetre): far above the
// rounding of any coordinate on the globe, so that every cell has an extent.
inline constexpr double min_spacing = 1e-6;

// Whether a header can describe a grid we can use: finite coordinates within
// the globe (longitudes within +-360, a grid no wider than a full turn), a
// spacing of at least min_spacing, 2 to max_levels tree levels and
// 2^(levels - 1) cells each way, so that every leaf of the tree is one cell.
// Logs the reason when not.
bool checkGridHeader(HeaderInfo const& header);

// Reads the (nlat + 1) x (nlon + 1) grid records, row by row from the south.
bool readGrid(FILE* file, HeaderInfo const& header, std::vector<GridPoint>& points);
bool writeGrid(FILE* file, std::vector<GridPoint> const& points);

// The .idx file: nlat x nlon offsets into the .tin file, row by row from the
// south; every offset must lie inside a .tin file of tin_size bytes. Of the
// header only the cell counts are used (and checked).
bool readIndex(FILE* file, HeaderInfo const& header, long tin_size,
               std::vector<std::uint32_t>& offsets);
bool writeIndex(FILE* file, std::vector<std::uint32_t> const& offsets);

}  // namespace Tzx
