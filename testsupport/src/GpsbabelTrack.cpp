/*
 * Has gpsbabel convert an IGC file to CSV on its standard output and reads the track points from
 * it, finding columns by their header names and not by position.
 */
#include "GpsbabelTrack.h"

#include <sstream>

#include "RunProgram.h"

namespace vttest {

std::vector<GpsbabelPoint> gpsbabelIgcTrack(std::string const& igc_path, bool& ok) {
    std::string out;
    // A failure is only reported through ok; whatever output arrived is still parsed.
    ok = runProgram({"gpsbabel", "-t", "-i", "igc", "-f", igc_path, "-o", "unicsv", "-F", "-"}, out) == 0;
    std::istringstream lines(out);
    std::string line;
    std::getline(lines, line);
    std::vector<std::string> names;
    {
        std::istringstream h(line);
        // Strips a carriage return, which would keep the last column's name from matching.
        for (std::string f; std::getline(h, f, ',');) names.push_back(f.substr(0, f.find_last_not_of('\r') + 1));
    }
    std::vector<GpsbabelPoint> points;
    while (std::getline(lines, line)) {
        if (line.empty() || line == "\r") continue;
        std::istringstream r(line);
        GpsbabelPoint p;
        std::size_t col = 0;
        // Fields beyond the header's columns are ignored.
        for (std::string f; std::getline(r, f, ',') && col < names.size(); ++col) {
            // An altitude of 0 is left empty.
            double const v = f.empty() ? 0.0 : std::strtod(f.c_str(), nullptr);
            if (names[col] == "Latitude") p.lat = v;
            if (names[col] == "Longitude") p.lon = v;
            if (names[col] == "Altitude") p.alt = v;
            // Keeps hh:mm:ss and drops a fraction: 12:34:56.000 becomes 12:34:56.
            if (names[col] == "Time") p.time = f.substr(0, 8);
        }
        points.push_back(p);
    }
    return points;
}

}  // namespace vttest
