/*
 * Turns landmarks into the text of two waypoint files, one line per landmark in each, in the order
 * given. Both texts are built whole in memory before either file is opened. The line builders
 * share the text cleaning but round angles separately, so the two files can place a point slightly
 * differently.
 */
#include "TzxWaypointFiles.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Degrees as DDMM.mmmH (width 2) or DDDMM.mmmH (width 3).
std::string cupAngle(double deg, int width, char pos, char neg) {
    char const hemi = deg < 0 ? neg : pos;
    // Rounding the whole angle before splitting it lets a carry reach the degrees, so the minutes
    // never print as 60. 44.2 gives 2652000, then 44, 12 and 000: 4412.000N.
    long const milli = std::lround(std::fabs(deg) * 60000.0);  // thousandths of a minute
    char text[32];
    std::snprintf(text, sizeof text, "%0*ld%02ld.%03ld%c", width, milli / 60000, milli / 1000 % 60, milli % 1000, hemi);
    return text;
}

// Degrees as DD:MM:SSH.
std::string datAngle(double deg, char pos, char neg) {
    char const hemi = deg < 0 ? neg : pos;
    // Rounded once as a total for the same carry: 5.9 gives 21240, printed as 05:54:00E.
    long const sec = std::lround(std::fabs(deg) * 3600.0);
    char text[32];
    std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld%c", sec / 3600, sec / 60 % 60, sec % 60, hemi);
    return text;
}

// Quotes and commas would split or end a field.
std::string plain(std::string text) {
    for (char& c : text)
        if (c == '"' || c == ',' || c == '\n' || c == '\r') c = ' ';
    return text;
}

bool writeFile(std::string const& path, std::string const& text, std::string& error) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // Closing flushes buffered text, so a write error may show only here. fclose stands first so
    // that it runs even after a short write.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) error = path + ": write failed";
    return ok;
}

}  // namespace

std::string TzxWaypointFiles::cupLine(TzxLandmark const& p) {
    char elev[32], rwdir[16] = "", rwlen[32] = "";
    std::snprintf(elev, sizeof elev, "%.1fm", p.elevation);
    // Heading 0 is a valid north runway; a negative one leaves both columns empty, their commas
    // still written.
    if (p.runway_heading >= 0) {
        std::snprintf(rwdir, sizeof rwdir, "%.0f", p.runway_heading);
        std::snprintf(rwlen, sizeof rwlen, "%.1fm", p.runway_length);
    }
    return "\"" + plain(p.name) + "\",\"" + plain(p.code) + "\",,"  + cupAngle(p.lat, 2, 'N', 'S') + "," +
           cupAngle(p.lon, 3, 'E', 'W') + "," + elev + "," + std::to_string(p.style) + "," + rwdir + "," + rwlen +
           ",,\"" + plain(p.description) + "\"";
}

std::string TzxWaypointFiles::datLine(TzxLandmark const& p, int number) {
    // Flags: A airfield, L landable, T turnpoint.
    std::string const flags = p.style == 5 ? "ALT" : "T";
    char elev[32];
    std::snprintf(elev, sizeof elev, "%.0f", p.elevation);
    return std::to_string(number) + "," + datAngle(p.lat, 'N', 'S') + "," + datAngle(p.lon, 'E', 'W') + "," + elev +
           "," + flags + "," + plain(p.name) + "," + plain(p.description);
}

bool TzxWaypointFiles::write(std::vector<TzxLandmark> const& points, std::string const& dir, std::string& error) {
    std::string cup = "name,code,country,lat,lon,elev,style,rwdir,rwlen,freq,desc\n";
    std::string dat;
    int n = 0;
    for (TzxLandmark const& p : points) {
        cup += cupLine(p) + "\n";
        dat += datLine(p, ++n) + "\n";
    }
    // The second file is not attempted when the first fails; a failure of the second leaves the
    // first in place.
    return writeFile(dir + "/waypoints.cup", cup, error) && writeFile(dir + "/waypoints.dat", dat, error);
}
