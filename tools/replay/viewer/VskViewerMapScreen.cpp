/*
 * Centres the map on the viewed aircraft at the moment it is shown, and lets the bound space key
 * zero the map's timeout while that timer is active.
 */
#include "VskViewerMapScreen.h"

#include <iostream>

#include "VskAircraft.h"
#include "VskFlightView.h"
#include "map/VskMapHost.h"

VskViewerMapScreen::VskViewerMapScreen(VskApplication* app, VskMapHost* host) : VskMapScreen(app, host) {}

void VskViewerMapScreen::show() {
    VskFlightView* flight = host_ ? host_->flightView() : nullptr;
    VskAircraft const* viewed = flight ? flight->viewedAircraft() : nullptr;
    if (viewed) setCenter(viewed->lat_, viewed->lon_);
}

void VskViewerMapScreen::keyPressEvent(int x, int y, int key) {
    int const space = host_ ? host_->keyboard().binding(VskKeyboard::Function::space) : VskKeyboard::unbound_code;
    std::cerr << "keyPress\n"
              << "timeout = " << timeout_ << ", key = " << key << ", space = " << space << "\n";
    // The return keeps this press from the base map, which gets the key when the timer is
    // inactive.
    if (timeout_active_ && key == space) {
        timeout_ = 0.0;
        return;
    }
    VskMapScreen::keyPressEvent(x, y, key);
}
