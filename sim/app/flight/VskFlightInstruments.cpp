#include "VskAircraft.h"
#include "flight/VskFlightModule.h"
#include "VskInstrumentPanel.h"

void VskFlightModule::updateInstruments() {
    if (paused_ || quit_pending_) return;
    if (VskInstrumentPanel* panel = VskPanelLink::panelOf(curr_aircraft_)) panel->updateGfx(frame_time_, *this);
}
