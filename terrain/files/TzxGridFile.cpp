/*
 * Validates, reads and writes the terrain's binary grid points and its index of TIN offsets. A
 * header must describe a square grid that halves level by level down to single cells. The grid
 * reader applies that whole check itself, while the index reader tests only the cell counts. Both
 * readers compare the bytes left in the file with the expected size before allocating, and hand
 * results over only after a complete read. Failures in checking or reading are logged and returned
 * as false; the writers just return false.
 */
#include "TzxGridFile.h"

#include <cmath>

#include "KbxFileUtil.h"
#include "KbxLogger.h"
#include "KbxUtil.h"

namespace Tzx {

namespace {

// Always returns false, so a failed check can log its reason and leave in one statement.
bool refuse(char const* why) {
    Kbx::logError() << "Terrain header refused: " << why << Kbx::endl;
    return false;
}

bool cellCountsInRange(HeaderInfo const& h) {
    return h.nlat > 0 && h.nlon > 0 && h.nlat <= max_grid_cells && h.nlon <= max_grid_cells;
}

}  // namespace

bool checkGridHeader(HeaderInfo const& h) {
    if (!std::isfinite(h.lat0) || !std::isfinite(h.lon0) || !std::isfinite(h.dlat) || !std::isfinite(h.dlon))
        return refuse("origin or spacing not finite");
    // Cells are found by dividing by their extent: a spacing lost in the
    // origin's rounding would make cells of no extent at all.
    if (!(h.dlat >= min_spacing) || !(h.dlon >= min_spacing)) return refuse("spacing below the smallest cell");
    if (!cellCountsInRange(h)) return refuse("cell count out of range");
    // Must come before the shift below, which needs a positive level count to be defined.
    if (h.num_levels < 2 || h.num_levels > max_levels) return refuse("level count out of range");
    // The root spans the grid and every level halves it: the leaves are
    // single cells only when the grid is 2^(levels - 1) cells each way. With
    // fewer levels a leaf's record would be stretched over several cells.
    std::int32_t const leaf_count = std::int32_t(1) << (h.num_levels - 1);
    // With 5 levels the shift gives 16, so only a grid of 16 by 16 cells passes.
    if (h.nlat != leaf_count || h.nlon != leaf_count) return refuse("cell count does not halve down to single cells");
    // Spacing is positive here, so testing both edges covers every row between: 16 cells of 1
    // degree from 80 would end at 96 and are refused.
    if (std::fabs(h.lat0) > 90.0 || std::fabs(h.lat0 + h.nlat * h.dlat) > 90.0)
        return refuse("latitude beyond the poles");
    // Only the origin and the span are limited, so a grid from 350 spanning 16 degrees passes
    // although it ends at 366.
    if (std::fabs(h.lon0) > 360.0 || h.nlon * h.dlon > 360.0) return refuse("longitude beyond a full turn");
    return true;
}

bool readGrid(FILE* file, HeaderInfo const& header, std::vector<GridPoint>& points) {
    if (!checkGridHeader(header)) return false;
    // Points sit on cell corners, one more than the cells each way: 16 by 16 cells have 289
    // points, or 3468 bytes at three floats each.
    std::int64_t const count = std::int64_t(header.nlat + 1) * (header.nlon + 1);
    if (Kbx::bytesLeft(file) < count * 12) {
        Kbx::logError() << "Terrain grid: file shorter than its " << count << " points" << Kbx::endl;
        return false;
    }
    std::vector<float> raw(static_cast<std::size_t>(count) * 3);
    if (Kbx::freadLE(raw.data(), 4, static_cast<int>(raw.size()), file) != static_cast<int>(raw.size())) {
        Kbx::logError() << "Terrain grid: points cut short" << Kbx::endl;
        return false;
    }
    // The caller's vector is first touched here, so a failed read leaves its old contents.
    points.resize(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < points.size(); ++i)
        points[i] = GridPoint{raw[3 * i], raw[3 * i + 1], raw[3 * i + 2]};
    return true;
}

bool writeGrid(FILE* file, std::vector<GridPoint> const& points) {
    std::vector<float> raw;
    raw.reserve(points.size() * 3);
    for (GridPoint const& p : points) raw.insert(raw.end(), {p.elevation, p.radius, p.error});
    // An empty grid counts as success and writes nothing.
    return raw.empty() ||
           Kbx::fwriteLE(raw.data(), 4, static_cast<int>(raw.size()), file) == static_cast<int>(raw.size());
}

bool readIndex(FILE* file, HeaderInfo const& header, long tin_size, std::vector<std::uint32_t>& offsets) {
    if (!cellCountsInRange(header)) {
        Kbx::logError() << "Terrain index: cell count out of range" << Kbx::endl;
        return false;
    }
    std::int64_t const count = std::int64_t(header.nlat) * header.nlon;
    // One 4-byte offset per cell must fill the rest of the file exactly; unlike in the grid,
    // surplus bytes are refused too.
    if (Kbx::bytesLeft(file) != count * 4) {
        Kbx::logError() << "Terrain index: size does not fit " << count << " tiles" << Kbx::endl;
        return false;
    }
    std::vector<std::uint32_t> read(static_cast<std::size_t>(count));
    if (Kbx::freadLE(read.data(), 4, static_cast<int>(count), file) != count) {
        Kbx::logError() << "Terrain index: cut short" << Kbx::endl;
        return false;
    }
    for (std::uint32_t o : read)
        if (static_cast<long>(o) >= tin_size) {
            Kbx::logError() << "Terrain index: offset " << o << " beyond the TIN file" << Kbx::endl;
            return false;
        }
    // Replaced only once every offset has passed, so a refused index leaves the caller's offsets
    // as they were.
    offsets = std::move(read);
    return true;
}

// Offsets are written as given, without the range test that reading applies.
bool writeIndex(FILE* file, std::vector<std::uint32_t> const& offsets) {
    return offsets.empty() || Kbx::fwriteLE(offsets.data(), 4, static_cast<int>(offsets.size()), file) ==
                                  static_cast<int>(offsets.size());
}

}  // namespace Tzx
