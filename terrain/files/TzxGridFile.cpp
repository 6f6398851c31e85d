#include "TzxGridFile.h"

#include <cmath>

#include "KbxLogger.h"
#include "KbxUtil.h"

namespace Tzx {

bool checkGridHeader(HeaderInfo const& h) {
    auto refuse = [](char const* why) {
        Kbx::logError() << "Terrain header refused: " << why << Kbx::endl;
        return false;
    };
    if (!std::isfinite(h.lat0) || !std::isfinite(h.lon0) || !std::isfinite(h.dlat) ||
        !std::isfinite(h.dlon) || h.dlat <= 0.0 || h.dlon <= 0.0)
        return refuse("origin or spacing not finite and positive");
    if (h.nlat <= 0 || h.nlon <= 0 || h.nlat > max_grid_cells || h.nlon > max_grid_cells)
        return refuse("cell count out of range");
    if (h.num_levels < 1 || h.num_levels > max_levels) return refuse("level count out of range");
    // Tiles split their corner indices in halves down to the leaves.
    std::int32_t const leaf_span = std::int32_t(1) << (h.num_levels - 1);
    if (h.nlat % 2 != 0 || h.nlon % 2 != 0 || h.nlat % leaf_span != 0 || h.nlon % leaf_span != 0)
        return refuse("cell count does not halve down to the leaves");
    if (std::fabs(h.lat0) > 90.0 || std::fabs(h.lat0 + h.nlat * h.dlat) > 90.0)
        return refuse("latitude beyond the poles");
    return true;
}

long bytesLeft(FILE* file) {
    long const here = std::ftell(file);
    if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) return -1;
    long const end = std::ftell(file);
    if (std::fseek(file, here, SEEK_SET) != 0 || end < here) return -1;
    return end - here;
}

bool readGrid(FILE* file, HeaderInfo const& header, std::vector<GridPoint>& points) {
    if (!checkGridHeader(header)) return false;
    std::int64_t const count = std::int64_t(header.nlat + 1) * (header.nlon + 1);
    if (bytesLeft(file) < count * 12) {
        Kbx::logError() << "Terrain grid: file shorter than its " << count << " points" << Kbx::endl;
        return false;
    }
    std::vector<float> raw(static_cast<std::size_t>(count) * 3);
    if (Kbx::freadLE(raw.data(), 4, static_cast<int>(raw.size()), file) != static_cast<int>(raw.size()))
        return false;
    points.resize(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < points.size(); ++i)
        points[i] = GridPoint{raw[3 * i], raw[3 * i + 1], raw[3 * i + 2]};
    return true;
}

bool writeGrid(FILE* file, std::vector<GridPoint> const& points) {
    std::vector<float> raw;
    raw.reserve(points.size() * 3);
    for (GridPoint const& p : points) raw.insert(raw.end(), {p.elevation, p.radius, p.error});
    return raw.empty() ||
           Kbx::fwriteLE(raw.data(), 4, static_cast<int>(raw.size()), file) == static_cast<int>(raw.size());
}

bool readIndex(FILE* file, HeaderInfo const& header, long tin_size, std::vector<std::uint32_t>& offsets) {
    if (!checkGridHeader(header)) return false;
    std::int64_t const count = std::int64_t(header.nlat) * header.nlon;
    if (bytesLeft(file) != count * 4) {
        Kbx::logError() << "Terrain index: size does not fit " << count << " tiles" << Kbx::endl;
        return false;
    }
    std::vector<std::uint32_t> read(static_cast<std::size_t>(count));
    if (Kbx::freadLE(read.data(), 4, static_cast<int>(count), file) != count) return false;
    for (std::uint32_t o : read)
        if (static_cast<long>(o) >= tin_size) {
            Kbx::logError() << "Terrain index: offset " << o << " beyond the TIN file" << Kbx::endl;
            return false;
        }
    offsets = std::move(read);
    return true;
}

bool writeIndex(FILE* file, std::vector<std::uint32_t> const& offsets) {
    return offsets.empty() || Kbx::fwriteLE(offsets.data(), 4, static_cast<int>(offsets.size()), file) ==
                                  static_cast<int>(offsets.size());
}

}  // namespace Tzx
