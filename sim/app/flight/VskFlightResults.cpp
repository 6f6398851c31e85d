// The menus that pick an aircraft, the results menu and the standings plot:
// opened by their keys and remote words, centred, closed by the key that
// opened them.

#include <algorithm>

#include "KbxLogger.h"
#include "VskAircraft.h"
#include "VskApplication.h"
#include "VskMPAircraft.h"
#include "flight/VskFlightModule.h"
#include "menus/VskAircraftMenu.h"
#include "results/VskResultsMenu.h"
#include "results/VskStandingsPlot.h"

// Opens, shows and hides the popup windows for aircraft choice, results and standings, and sets or
// identifies aircraft on behalf of the rest of the module. A key press goes through
// resultsKeyPress to one of the open methods, which centres a window, stores the key that closes
// it, shows it and adds it to windows_. The remote methods share those open methods, looking the
// closing key up in the bindings, and hide windows by walking windows_ and testing each one's
// type. Choosing an aircraft that is not in aircraft_list_ changes nothing.
void VskFlightModule::chooseAircraft(VskAircraft* aircraft) {
    if (std::find(aircraft_list_.begin(), aircraft_list_.end(), aircraft) == aircraft_list_.end()) return;
    setCurrentAircraft(aircraft);
    overview_cam_.following_ = true;
}

void VskFlightModule::padlockAircraft(VskAircraft const* aircraft) { setPadlockAircraft(aircraft); }

bool VskFlightModule::isTowPlane(VskAircraft const* aircraft) const {
    // Tested first, since a null argument would otherwise compare equal to a null tug_aircraft_
    // and count as a tow plane.
    if (!aircraft) return false;
    if (aircraft == tug_aircraft_) return true;
    return std::find(mp_towplanes_.begin(), mp_towplanes_.end(), aircraft) != mp_towplanes_.end();
}

bool VskFlightModule::isResultsMenuOpen() const {
    for (auto const& w : windows_.windows_)
        if (dynamic_cast<VskResultsMenu const*>(w.get()) && w->isVisible()) return true;
    return false;
}

bool VskFlightModule::resultsKeyPress(VskKeyboard::Function f, int key) {
    using F = VskKeyboard::Function;
    switch (f) {
        case F::select_aircraft: openAircraftMenu(false, key); break;
        case F::select_padlock: openAircraftMenu(true, key); break;
        case F::results_menu: openResultsMenu(key, 0.0); break;
        case F::standings_plot: openStandingsPlot(key); break;
        default: break;
    }
    // True for every function, even one not handled above or a standings plot refused for want of
    // a task.
    return true;
}

void VskFlightModule::openAircraftMenu(bool padlock, int close_key) {
    KbxRef<VskPopupMenu> menu = VskAircraftMenu::create(this, width_ / 2, height_ / 2, padlock);
    menu->close_key_ = close_key;
    menu->show();
    windows_.add(menu.get());
}

void VskFlightModule::openResultsMenu(int close_key, double web_delay) {
    KbxRef<VskResultsMenu> menu = new VskResultsMenu(width_ / 2, height_ / 2, this);
    menu->close_key_ = close_key;
    menu->show();
    windows_.add(menu.get());
    Kbx::log.logPuts(Kbx::LOG_INFO, "Results menu opened");
    if (app_) app_->forceWebOutput(web_delay);
}

bool VskFlightModule::openStandingsPlot(int close_key) {
    // The plot needs the current aircraft's task; without one no window is created.
    if (!curr_aircraft_ || !curr_aircraft_->task_) return false;
    KbxRef<VskStandingsPlot> plot = new VskStandingsPlot(width_ / 2, height_ / 2, 800, 600, this);
    plot->close_key_ = close_key;
    plot->show();
    windows_.add(plot.get());
    Kbx::log.logPuts(Kbx::LOG_INFO, "Standings plot opened");
    return true;
}

void VskFlightModule::remoteResults(int n) {
    if (n != 0) {
        // A repeated remote word must not stack a second menu on a visible one; a hidden menu does
        // not count.
        if (isResultsMenuOpen()) return;
        int const key = app_ ? app_->keyboard_.binding(VskKeyboard::Function::results_menu) : -1;
        openResultsMenu(key, 1.5);
        return;
    }
    // Hides every visible results menu, not just the first found.
    for (auto const& w : windows_.windows_)
        if (auto* m = dynamic_cast<VskResultsMenu*>(w.get()); m && m->isVisible()) m->hide();
}

void VskFlightModule::remoteStandings(int n) {
    if (n != 0) {
        int const key = app_ ? app_->keyboard_.binding(VskKeyboard::Function::standings_plot) : -1;
        openStandingsPlot(key);
        return;
    }
    for (auto const& w : windows_.windows_)
        if (auto* p = dynamic_cast<VskStandingsPlot*>(w.get()); p && p->isVisible()) p->hide();
}
