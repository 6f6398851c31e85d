#pragma once
// The waypoints of a scenery, read from SeeYou (.cup) or WinPilot (.dat)
// files. Readers append and never clear.

#include <cstddef>
#include <string>
#include <vector>

#include "task/VskWayPoint.h"

// Orders waypoints by name, byte by byte.
struct name_sort {
    bool operator()(VskWayPoint const& a, VskWayPoint const& b) const { return a.name < b.name; }
};

// Orders waypoints by distance from a reference point (degrees).
struct dist_sort {
    dist_sort(double lat, double lon) : lat(lat), lon(lon) {}
    bool operator()(VskWayPoint const& a, VskWayPoint const& b) const {
        return a.calcDist(lat, lon) < b.calcDist(lat, lon);
    }
    double lat;
    double lon;
};

class VskWayPointList {
public:
    // First waypoint with that index or exactly that name; null when none.
    VskWayPoint* find(int index);
    VskWayPoint const* find(int index) const;
    VskWayPoint* find(std::string const& name);
    VskWayPoint const* find(std::string const& name) const;

    void sortByName();
    // Nearest to (lat, lon) first.
    void sortByDistance(double lat, double lon);

    // WinPilot file: returns the number of waypoints in the list afterwards,
    // 0 when the file cannot be opened, -1 when a line with too few fields or
    // a bad coordinate ends the reading (points before it stay).
    int readWinPilot(std::string const& path);
    // SeeYou file: returns the number of waypoints in the list afterwards, 0
    // when the file cannot be opened. Lines that are no waypoint are skipped.
    int readSeeYou(std::string const& path);

    // The text without its double-quote characters.
    static std::string unquote(std::string const& text);

    std::size_t size() const { return wps_.size(); }
    bool empty() const { return wps_.empty(); }
    VskWayPoint& operator[](std::size_t i) { return wps_[i]; }
    VskWayPoint const& operator[](std::size_t i) const { return wps_[i]; }
    std::vector<VskWayPoint>::iterator begin() { return wps_.begin(); }
    std::vector<VskWayPoint>::iterator end() { return wps_.end(); }
    std::vector<VskWayPoint>::const_iterator begin() const { return wps_.begin(); }
    std::vector<VskWayPoint>::const_iterator end() const { return wps_.end(); }

    std::vector<VskWayPoint> wps_;
};
