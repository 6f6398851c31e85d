/*
 * Connects the moving map to the application and its flight. The flight module is looked up anew
 * in each call that needs it, since there may be none: commands then do nothing, and queries
 * answer null, false or an empty reference. Key bindings, waypoints, the terrain lock and the time
 * scale do not depend on a flight. finishFrame() closes a map frame, and its steps must stay in
 * their order.
 */
#include "map/VskAppMap.h"

#include "KbxLogger.h"
#include "VskApplication.h"
#include "VskSimClock.h"
#include "flight/VskFlightModule.h"
#include "flight/VskTrackingService.h"
#include "menus/VskAircraftMenu.h"
#include "results/VskResultsMenu.h"
#include "results/VskStandingsPlot.h"
#include "setup/VskFlightRules.h"

// app_ is declared before screen_, so it is already bound when the screen receives this object as
// its host.
VskAppMap::VskAppMap(VskApplication& app) : app_(app), screen_(&app, this) {}

VskAppMap::~VskAppMap() = default;

VskFlightView* VskAppMap::flightView() const { return app_.flightModule(); }

VskKeyboard const& VskAppMap::keyboard() const { return app_.keyboard_; }

VskWayPointList const* VskAppMap::waypoints() const { return &app_.waypoints_; }

// Null has two causes, no flight or a flight without airspace data, and the caller cannot tell
// them apart.
VskAirspace const* VskAppMap::airspace() const {
    VskFlightModule* fm = app_.flightModule();
    return fm && fm->airspace_.valid() ? fm->airspace_.get() : nullptr;
}

// The lock stays held until unlockTerrain() is called; no guard object releases it on an early
// return, so the caller must pair the two on every path.
void VskAppMap::lockTerrain() { VskApplication::terrain_mutex_.lock(); }

void VskAppMap::unlockTerrain() { VskApplication::terrain_mutex_.unlock(); }

void VskAppMap::flightIdle() {
    if (VskFlightModule* fm = app_.flightModule()) fm->idleEvent();
}

void VskAppMap::leaveMap() { app_.enterFlightMode(); }

bool VskAppMap::multiplayer() const {
    VskFlightModule* fm = app_.flightModule();
    return fm && fm->multiplayer_;
}

void VskAppMap::pause(bool on) {
    if (VskFlightModule* fm = app_.flightModule()) fm->pause(on);
}

// Maps the keyboard's view functions to the flight's cameras; a function not listed here leaves
// the view unchanged.
void VskAppMap::selectView(VskKeyboard::Function view) {
    VskFlightModule* fm = app_.flightModule();
    if (!fm) return;
    using F = VskKeyboard::Function;
    switch (view) {
        case F::inside_view: fm->setInsideView(); break;
        case F::spot_view: fm->setSpotView(); break;
        case F::fixed_view: fm->setFixedView(); break;
        case F::flyby_view: fm->setFlybyView(); break;
        case F::free_flight_view: fm->setFreeFlightView(); break;
        case F::chase_view: fm->setChaseView(); break;
        case F::overview: fm->setOverviewMode(); break;
        default: break;
    }
}

void VskAppMap::cycleViewedAircraft() {
    if (VskFlightModule* fm = app_.flightModule()) fm->cycleVisibleAircraft();
}

// Read from the global, so it has a value even without a flight, while setting it goes through the
// flight and is dropped when there is none.
double VskAppMap::timeScale() const { return Vsk::time_scale; }

void VskAppMap::setTimeScale(double scale) {
    if (VskFlightModule* fm = app_.flightModule()) fm->setTimeScale(scale);
}

void VskAppMap::shortMessage(std::string const& text) {
    if (VskFlightModule* fm = app_.flightModule()) fm->shortMessage(text);
}

// The latest time of day for which tracking data can have arrived: a server time of 43200 s with a
// delay of 300 s gives 42900. When the result is false, latest is not written, so the caller must
// not read it.
bool VskAppMap::liveTrackingLimit(double& latest) const {
    VskFlightModule* fm = app_.flightModule();
    int delay = 0;
    if (!fm || !fm->tracking_client_ || !fm->liveTracking(delay)) return false;
    latest = fm->tracking_client_->serverTime() - delay;
    return true;
}

// Bit 0x2 is the track ribbon permission. It is set in the initial 0xff, so ribbons are allowed
// until a server's flags clear it.
bool VskAppMap::trackRibbonsAllowed() const { return (Vsk::server_flags & 2) != 0; }

KbxRef<VskWindow> VskAppMap::openWindow(VskKeyboard::Function which) {
    VskFlightModule* fm = app_.flightModule();
    if (!fm) return {};
    // At the centre of the map.
    float const x = screen_.width_ / 2.0f, y = screen_.height_ / 2.0f;
    using F = VskKeyboard::Function;
    // The windows are built with the flight, hence the early return above. A function without a
    // window here yields an empty reference, which the caller has to test.
    switch (which) {
        case F::select_aircraft: return VskAircraftMenu::create(fm, x, y, false).get();
        case F::results_menu: return new VskResultsMenu(x, y, fm);
        case F::standings_plot: return new VskStandingsPlot(x, y, 800, 600, fm);
        default: return {};
    }
}

void VskAppMap::drawHUD(VskMapScreen& /*map*/) {
    VskFlightModule* fm = app_.flightModule();
    if (!fm) return;
    // The HUD's drawing state is set up just for this call and taken down again, so that it does
    // not leak into the map's own drawing.
    fm->hud_.enable();
    fm->hud_.redrawMapMode(*fm);
    fm->hud_.disable();
}

void VskAppMap::finishFrame(double dt, bool screenshot) {
    // The frame's files come from the back buffer, before the swap.
    app_.webOutput(dt);
    // A recording goes on over the map, held like the flight's own frames.
    if (VskFlightModule* fm = app_.flightModule()) fm->recordMovieFrame();
    // The message is raised after the picture is taken, so it does not appear in its own
    // screenshot. A failed grab is passed over without a message, and the frame is still shown.
    if (screenshot) {
        std::string path;
        if (app_.grabScreenshot(&path)) {
            Kbx::log.logPrintf(Kbx::LOG_INFO, "Screen shot saved: %s", path.c_str());
            shortMessage("Screen shot saved");
        }
    }
    app_.swapBuffers();
}

// The flight hands its cockpit displays the application's map.
VskMapDisplay* VskFlightModule::mapDisplay() const {
    return app_ && app_->map_ ? &app_->map_->screen() : nullptr;
}
