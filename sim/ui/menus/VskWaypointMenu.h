#pragma once
// "Navigate To:": a paged table of the scenery's waypoints, ten to a page,
// with distance, direction, elevation and the altitude the glider would
// arrive at. Rows it could reach (elevation and arrival both above 0) are
// green. Choosing a row makes that waypoint the player's target.

#include <array>
#include <string>

#include "menus/VskPopupMenu.h"
#include "task/VskWayPoint.h"

class VskFlightView;

namespace VskGlide {

// Altitude (m) on arriving over a point at elevation elev (m), dist metres
// away, gliding from altitude alt at the average cross-country speed
// v_avg_kmh (km/h) with the vertical speed v_sink (m/s, negative when
// sinking). NaN where it has no value: no speed to get there.
double arrivalAltitude(double alt, double elev, double dist, double v_avg_kmh, double v_sink);

}  // namespace VskGlide

class VskWaypointMenuItem : public VskMenuItem {
public:
    // Distance, bearing and arrival from the aircraft at (lat, lon, alt)
    // with its glide figures (see VskGlide::arrivalAltitude).
    VskWaypointMenuItem(VskFlightView* flight, VskWayPoint const& wp, double lat, double lon, double alt,
                        double v_avg_kmh, double v_sink);
    // The waypoint becomes the player's target.
    void select() override;
    // Elevation and arrival are known and above 0.
    bool reachable() const { return elevation_ > 0 && arrival_ > 0; }

    VskFlightView* flight_;
    VskWayPoint waypoint_;
    double distance_ = 0;   // m
    double bearing_ = 0;    // degrees
    double elevation_ = 0;  // m
    double arrival_ = 0;    // m; NaN when unknown
};

class VskWaypointMenu : public VskPopupMenu {
public:
    static constexpr int rows = 10;

    // 10 rows in one column, a row 450 wide and 15 high, in a titled
    // window with a close button.
    VskWaypointMenu(float x, float y, char const* title);

    // A row's texts as drawn: name, distance (km), direction (degrees),
    // elevation and arrival altitude (m); "n/a" for an elevation that is
    // not known (0) and an arrival without a value.
    static std::array<std::string, 5> cells(VskWaypointMenuItem const& row);

    // The headings, a rule under them and the rows' columns.
    bool redrawEvent() override;
    // Below the headings.
    float gridTop() const override;
};
