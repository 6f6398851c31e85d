// The flight's menus: the menu bar whose entries act as their keys, the
// waypoint menus and the radio frequency dialog opened by keys.

#include "KbxLogger.h"
#include "VskAircraft.h"
#include "VskApplication.h"
#include "flight/VskFlightModule.h"
#include "menus/VskFrqDialog.h"
#include "menus/VskMenuBar.h"
#include "menus/VskWaypointMenu.h"

// Builds the flight's menu bar and opens the waypoint menus and the frequency dialog from keys.
// The bar takes its key codes from the keyboard bindings, and menuKeyPressEvent() compares a
// pressed key with those same bindings, telling by its result whether it took the key. A window
// opened by a key gets that key as its close key, is shown and then goes into windows_. The key
// handling needs the application, and a waypoint menu also needs a player's aircraft.
void VskFlightModule::initMenuBar() {
    menu_bar_ = new VskMenuBar(this);
    using F = VskKeyboard::Function;
    // Bindings are read while the bar is built. Without an application an entry gets unbound_code.
    auto key = [this](F f) { return app_ ? app_->keyboard_.binding(f) : VskKeyboard::unbound_code; };
    struct Entry {
        char const* text;
        F function;
    };
    auto menu = [&](char const* label, std::initializer_list<Entry> entries) {
        auto* m = new VskPopupMenu(100, 100, static_cast<int>(entries.size()), 1, nullptr, 0);
        m->item_width_ = 100;
        m->margin_y_ = 10;
        for (Entry const& e : entries) m->addItem(std::make_unique<VskMenuBarItem>(this, e.text, key(e.function)));
        menu_bar_->addMenu(label, m);
    };
    menu("Application", {{"Screenshot", F::screenshot}, {"Pause", F::pause}, {"Exit", F::quit}});
    menu("Camera", {{"Cockpit", F::inside_view},
                    {"External", F::spot_view},
                    {"Fixed", F::fixed_view},
                    {"Flyby", F::flyby_view},
                    {"Chase", F::chase_view},
                    {"Overview", F::overview},
                    {"Screensaver", F::screen_saver}});
    windows_.add(menu_bar_.get());
}

bool VskFlightModule::menuKeyPressEvent(int key) {
    // Refusing unbound_code here keeps it from matching a binding that holds the same code.
    if (!app_ || key == VskKeyboard::unbound_code) return false;
    using F = VskKeyboard::Function;
    VskKeyboard const& keys = app_->keyboard_;
    if (key == keys.binding(F::nav_menu)) {
        openWaypointMenu(true, key);
    } else if (key == keys.binding(F::nav_alpha_menu)) {
        openWaypointMenu(false, key);
    } else if (key == keys.binding(F::set_comm_frq_key)) {
        KbxRef<VskFrqDialog> dialog = new VskFrqDialog(this, width_ / 2, height_ / 2, 130, 50);
        dialog->close_key_ = key;
        dialog->show();
        windows_.add(dialog.get());
    } else {
        return false;
    }
    return true;
}

// Sorts the application's own list in place, so the new order stays after the menu is gone.
// Without a player's aircraft nothing opens, yet menuKeyPressEvent() still reports the key as
// taken.
void VskFlightModule::openWaypointMenu(bool by_distance, int key) {
    VskAircraft const* a = player_aircraft_;
    if (!app_ || !a) return;
    VskWayPointList& list = app_->waypoints_;
    if (by_distance)
        list.sortByDistance(a->lat_, a->lon_);
    else
        list.sortByName();
    KbxRef<VskWaypointMenu> menu = new VskWaypointMenu(width_ / 2, height_ / 2,
                                                       by_distance ? "Navigate To: (sorted by distance)"
                                                                   : "Navigate To: (sorted alphabetically)");
    // Without a polar the glide figures are unknown: no arrival shown.
    double const v_avg = a->config_ ? a->calcVAvgMc() : 0.0;
    double const v_sink = a->config_ ? a->calcVSinkMc() : 0.0;
    for (VskWayPoint const& wp : list)
        menu->addItem(std::make_unique<VskWaypointMenuItem>(this, wp, a->lat_, a->lon_, a->alt_, v_avg, v_sink));
    menu->close_key_ = key;
    menu->show();
    windows_.add(menu.get());
    Kbx::log.logPrintf(Kbx::LOG_INFO, "Waypoint menu opened: %s, %zu waypoints", menu->title_.c_str(), list.size());
}
