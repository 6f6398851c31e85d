/*
 * Updates and draws the instrument panel of the current aircraft; both steps are skipped when that
 * aircraft has none.
 */
#include "VskAircraft.h"
#include "flight/VskFlightModule.h"
#include "panel/VskInstrumentPanel.h"

void VskFlightModule::updateInstruments() {
    bool const changed = instruments_changed_;
    // Cleared ahead of the early return, so a change is used up even without a panel.
    instruments_changed_ = false;
    VskInstrumentPanel* panel = VskPanelLink::panelOf(curr_aircraft_);
    if (!panel) return;
    if (!paused_ && !quit_pending_)
        panel->updateGfx(frame_time_, *this);
    else if (changed)
        panel->refresh(*this);
}

void VskFlightModule::drawInstrumentDock() {
    VskInstrumentPanel* panel = VskPanelLink::panelOf(curr_aircraft_);
    if (!panel) return;
    // An empty notice_ marks a panel not yet connected, so the callbacks are set once.
    if (!panel->notice_) {
        panel->notice_ = [this](std::string const& text) { shortMessage(text, 2.0); };
        panel->window_size_ = [this](int& w, int& h) {
            w = width_;
            h = height_;
        };
    }
    panel->drawDock(width_, height_);
}
