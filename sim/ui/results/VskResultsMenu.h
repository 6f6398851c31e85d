#pragma once
// "Current Standings": a paged table of every competitor of the flight with
// rank, competition number, pilot, type, altitude, average task speed and
// task distance. Finished rows are green, outlanded ones red. Those still in
// the race (finished, flying, not started) rank by speed, those without
// one last; the outlanded follow by distance. The table is rebuilt at its
// first frame, every minute and whenever an aircraft leaves the flight.
// Choosing a row views that aircraft and the overview follows it.
//
// The rows point at the flight's aircraft: every live results menu of a
// flight is rebuilt when one of its aircraft leaves (aircraftLeft), wherever
// the menu is held, so no row outlives its aircraft.

#include <array>
#include <string>
#include <vector>

#include "menus/VskPopupMenu.h"

class VskAircraft;
class VskFlightView;

class VskResultsMenuItem : public VskMenuItem {
public:
    // Values from the aircraft's task, when it has one.
    VskResultsMenuItem(VskFlightView* flight, VskAircraft* aircraft);
    // The aircraft becomes the viewed one; the overview follows it.
    void select() override;

    VskAircraft* aircraft_;
    VskFlightView* flight_;
    double speed_ = -1.0;     // km/h; -1 while there is none
    double distance_ = 0.0;   // task distance flown, m
    bool finished_ = false;
    bool outlanded_ = false;
};

class VskResultsMenu : public VskPopupMenu {
public:
    static constexpr float menu_width = 700;
    static constexpr float menu_height = 450;
    static constexpr double refresh_period = 60.0;  // s between re-sorts

    VskResultsMenu(float x, float y, VskFlightView* flight);
    ~VskResultsMenu() override;

    // Rebuilds the rows from the flight's aircraft: the tow planes and
    // stale peers left out, then ranked.
    void update();
    bool redrawEvent() override;
    // Below the headings.
    float gridTop() const override;

    // Finishers and those still racing by speed (highest first), then the
    // outlanded by distance (longest first).
    static void rank(std::vector<VskResultsMenuItem*>& items);
    // Rows a page holds in a window of that height.
    static int rowsFor(float window_height, float item_height, float margin_y);
    // The cells of a row as drawn: rank, number, pilot, type, altitude,
    // speed, distance; imperial: feet and knots.
    static std::array<std::string, 7> cells(VskResultsMenuItem const& item, int rank, bool imperial);

    // Every live results menu of that flight rebuilt: an aircraft has left
    // it. Main thread.
    static void aircraftLeft(VskFlightView const* flight);
    // The flight is going: its menus let go of it.
    static void flightGone(VskFlightView const* flight);

    VskFlightView* flight_;
    double refresh_timer_ = 0.0;  // s until the next re-sort
};
