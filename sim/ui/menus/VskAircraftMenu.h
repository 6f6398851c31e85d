#pragma once
// The menus that pick an aircraft of the flight: "Select Aircraft" views the
// chosen one and the overview follows it, "Select Target Aircraft" makes it
// the padlock target. Peers silent for more than 20 s are left out. An entry
// whose aircraft has left the flight by the time it is chosen does nothing.

#include <string>

#include "KbxRef.h"
#include "menus/VskPopupMenu.h"

class VskAircraft;
class VskFlightView;

class VskAircraftMenuItem : public VskMenuItem {
public:
    VskAircraftMenuItem(VskFlightView* flight, VskAircraft* target);
    void select() override;

    VskFlightView* flight_;
    VskAircraft* target_;  // compared only, never read: it may have left
};

class VskPadlockMenuItem : public VskMenuItem {
public:
    VskPadlockMenuItem(VskFlightView* flight, VskAircraft* target);
    void select() override;

    VskFlightView* flight_;
    VskAircraft* target_;
};

namespace VskAircraftMenu {

// A peer whose newest fix is more than this old (s) is left out.
inline constexpr double stale_age = 20.0;

// A multiplayer peer silent for more than stale_age seconds.
bool isStale(VskAircraft const& aircraft);
// The type, then the competition number in brackets when it has one.
std::string itemText(VskAircraft const& aircraft);
// The menu at (x, y) with an entry per aircraft of the flight in list
// order, stale peers left out; padlock: the padlock target's menu.
KbxRef<VskPopupMenu> create(VskFlightView* flight, float x, float y, bool padlock);

}  // namespace VskAircraftMenu
