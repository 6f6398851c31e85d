#pragma once
// gpsbabel's reading of an IGC file: the independent check of our IGC
// reader and writer.

#include <string>
#include <vector>

namespace vttest {

struct GpsbabelPoint {
    double lat = 0.0;  // degrees
    double lon = 0.0;
    double alt = 0.0;  // m
    std::string time;  // HH:MM:SS
};

// The points of every track gpsbabel finds in the IGC file, in its order
// (a pressure-altitude track before the GNSS one when the file has
// pressure altitudes). ok is false when gpsbabel failed.
std::vector<GpsbabelPoint> gpsbabelIgcTrack(std::string const& igc_path, bool& ok);

}  // namespace vttest
