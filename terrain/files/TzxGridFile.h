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
// Deepest tile tree: level sizes are powers of two of an int.
inline constexpr std::int32_t max_levels = 16;

// Whether a header can describe a grid we can use: finite coordinates,
// positive spacing, 1 to max_levels tree levels, and a positive number of
// cells each way within max_grid_cells that is even and halves evenly down to
// the leaves (rows and columns of points are odd). Logs the reason when not.
bool checkGridHeader(HeaderInfo const& header);

// Remaining bytes from the current position to the end; -1 when unknown.
long bytesLeft(FILE* file);

// Reads the (nlat + 1) x (nlon + 1) grid records, row by row from the south.
bool readGrid(FILE* file, HeaderInfo const& header, std::vector<GridPoint>& points);
bool writeGrid(FILE* file, std::vector<GridPoint> const& points);

// The .idx file: nlat x nlon offsets into the .tin file, row by row from the
// south; every offset must lie inside a .tin file of tin_size bytes.
bool readIndex(FILE* file, HeaderInfo const& header, long tin_size,
               std::vector<std::uint32_t>& offsets);
bool writeIndex(FILE* file, std::vector<std::uint32_t> const& offsets);

}  // namespace Tzx
