/*
 * Fills a popup with the flight's aircraft so that one can be picked to view or to padlock.
 * create() walks the aircraft list, skips null and stale entries and wraps each remaining aircraft
 * in an item. The item's select() later hands the stored pointer back to the flight.
 */
#include "menus/VskAircraftMenu.h"

#include "VskAircraft.h"
#include "VskFlightView.h"
#include "hooks/VskPeerAircraft.h"

VskAircraftMenuItem::VskAircraftMenuItem(VskFlightView* flight, VskAircraft* target)
    : flight_(flight), target_(target) {
    if (target) text_ = VskAircraftMenu::itemText(*target);
}

void VskAircraftMenuItem::select() {
    if (flight_) flight_->chooseAircraft(target_);
}

VskPadlockMenuItem::VskPadlockMenuItem(VskFlightView* flight, VskAircraft* target)
    : flight_(flight), target_(target) {
    if (target) text_ = VskAircraftMenu::itemText(*target);
}

void VskPadlockMenuItem::select() {
    if (flight_) flight_->padlockAircraft(target_);
}

bool VskAircraftMenu::isStale(VskAircraft const& aircraft) {
    // An aircraft that is no peer gives null here and so never counts as stale.
    VskPeerAircraft const* peer = aircraft.asPeerAircraft();
    return peer && peer->secondsSinceFix() > stale_age;
}

std::string VskAircraftMenu::itemText(VskAircraft const& aircraft) {
    if (aircraft.comp_id_.empty()) return aircraft.type_;
    return aircraft.type_ + " (" + aircraft.comp_id_ + ")";
}

KbxRef<VskPopupMenu> VskAircraftMenu::create(VskFlightView* flight, float x, float y, bool padlock) {
    // Twelve rows by two columns make 24 entries a page; a 25th starts a second page.
    KbxRef<VskPopupMenu> menu =
        new VskPopupMenu(x, y, 12, 2, padlock ? "Select Target Aircraft" : "Select Aircraft", 7);
    // Without a flight the caller still gets a menu, only an empty one.
    if (!flight) return menu;
    for (VskAircraft* a : flight->aircraftList()) {
        if (!a || isStale(*a)) continue;
        if (padlock)
            menu->addItem(std::make_unique<VskPadlockMenuItem>(flight, a));
        else
            menu->addItem(std::make_unique<VskAircraftMenuItem>(flight, a));
    }
    return menu;
}
