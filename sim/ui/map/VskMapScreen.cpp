/*
 * Keeps the view of the moving map and turns pointer, wheel and key events into changes of it. The
 * view is a centre and two spans in degrees; panning, zooming, following and resizing alter these,
 * and latLonToPixel and pixelToLatLon convert through them for both drawing and hit tests. Pointer
 * y arrives counted from the top and is flipped to count from the bottom before use. An open
 * window is offered input first and the map handles what it does not take. Flight, waypoints,
 * airspace and key bindings are reached through the host, and initialize sets the first view from
 * the terrain's bounds.
 */
#include "map/VskMapScreen.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "NyxBlendFunc.h"
#include "TzxTerrain.h"
#include "TzxTerrainGroup.h"
#include "VskAircraft.h"
#include "label/VskAircraftLabel.h"
#include "VskFlightView.h"
#include "VskReplayShift.h"
#include "VskScriptAircraft.h"
#include "airspace/VskAirspace.h"
#include "hooks/VskPeerAircraft.h"
#include "map/VskMapHost.h"
#include "task/VskTask.h"
#include "task/VskWayPointList.h"
#include "widgets/VskToolTip.h"
#include "widgets/VskWindow.h"

// Both interfaces only declare their destructors in the headers, so any program that uses either
// class has to link these definitions.
VskMapDisplay::~VskMapDisplay() = default;
VskMapHost::~VskMapHost() = default;

namespace {

using F = VskKeyboard::Function;

constexpr int button_left = 1;
constexpr int button_right = 4;
constexpr int key_left = 1100, key_up = 1101, key_right = 1102, key_down = 1103;
// Plain keys are given by their ASCII codes: 43 is '+', 45 is '-', 115 is a lower-case 's'.
constexpr int key_plus = 43, key_minus = 45, key_s = 115;
// How far a replay key shifts the replays (s).
constexpr double replay_step = 60.0;
constexpr double replay_step_10 = 600.0;
// Pointer distance (pixels) at which a waypoint counts as under it.
constexpr double hover_pixels = 10.0;

}  // namespace

// The host is held by a plain pointer and not deleted here, so it must outlive the screen. It may
// be null, and then there is no flight, waypoint or airspace to ask for.
VskMapScreen::VskMapScreen(VskApplication* app, VskMapHost* host) : VskScreen(app), host_(host) {}

VskMapScreen::~VskMapScreen() = default;

VskFlightView* VskMapScreen::flight() const { return host_ ? host_->flightView() : nullptr; }

VskAircraft* VskMapScreen::viewed() const {
    VskFlightView* f = flight();
    return f ? f->viewedAircraft() : nullptr;
}

// Null terrain leaves the bounds as they were, and the view is then made from those. resetView has
// to come after the bounds are copied, since it computes both spans and the centre from them.
bool VskMapScreen::initialize(TzxTerrainGroup* terrain) {
    terrain_ = terrain;
    if (terrain) {
        min_lat_ = terrain->lat_min_;
        min_lon_ = terrain->lon_min_;
        max_lat_ = terrain->lat_max_;
        max_lon_ = terrain->lon_max_;
    }
    // The same settings that redrawMap makes by direct GL calls when there is no context; a change
    // here belongs there too.
    overlay_state_.enable(GL_BLEND);
    KbxRef<NyxBlendFunc> const func = new NyxBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    overlay_state_.addAttribute(func.get());
    overlay_state_.enable(GL_LINE_SMOOTH);
    overlay_state_.enable(GL_POINT_SMOOTH);
    overlay_state_.disable(GL_LIGHTING);
    overlay_state_.disable(GL_DEPTH_TEST);
    overlay_state_.disableTexture(GL_TEXTURE_2D, 0);
    resetView();
    return true;
}

// ---- view ----

void VskMapScreen::show() { centerAircraft(); }

void VskMapScreen::setCenter(double lat, double lon) {
    center_lat_ = lat;
    center_lon_ = lon;
}

// Without a viewed aircraft neither the centre nor the follow flag changes.
void VskMapScreen::centerAircraft() {
    VskAircraft const* a = viewed();
    if (!a) return;
    setCenter(a->lat_, a->lon_);
    follow_aircraft_ = true;
}

// The exact inverse of pixelToLatLon. With width 800, centre 10 and span 2, longitude 9 gives x =
// 0 and 10 gives 400. Nothing is clamped, so places outside the view give negative values or
// values beyond the size.
void VskMapScreen::latLonToPixel(double lat, double lon, double& x, double& y) const {
    x = width_ * (lon - (center_lon_ - 0.5 * lon_span_)) / lon_span_;
    y = height_ * (lat - (center_lat_ - 0.5 * lat_span_)) / lat_span_;
}

// y counts from the bottom, so pointer handlers pass height_ - y. Both sizes must be above zero
// because they are divisors.
void VskMapScreen::pixelToLatLon(int x, int y, double& lat, double& lon) const {
    lat = center_lat_ - 0.5 * lat_span_ + y * lat_span_ / height_;
    lon = center_lon_ - 0.5 * lon_span_ + x * lon_span_ / width_;
}

// Each step is a tenth of the span, so it covers the same part of the screen at every zoom.
// Following is switched off, or idleEvent could move the view back to the aircraft.
void VskMapScreen::moveLeft() {
    follow_aircraft_ = false;
    center_lon_ -= 0.1 * lon_span_;
}

void VskMapScreen::moveRight() {
    follow_aircraft_ = false;
    center_lon_ += 0.1 * lon_span_;
}

void VskMapScreen::moveUp() {
    follow_aircraft_ = false;
    center_lat_ += 0.1 * lat_span_;
}

void VskMapScreen::moveDown() {
    follow_aircraft_ = false;
    center_lat_ -= 0.1 * lat_span_;
}

// Both spans change by the same factor, which keeps the map's proportions and its centre.
void VskMapScreen::zoomIn() {
    lat_span_ *= 0.5;
    lon_span_ *= 0.5;
}

void VskMapScreen::zoomOut() {
    lat_span_ *= 2.0;
    lon_span_ *= 2.0;
}

// Longitude spacing over latitude spacing of a tile, so that its grid cells come out square on
// screen: spacings of 0.002 and 0.001 give 2. With check set, the tile must contain the point;
// otherwise the first valid one serves. Having no suitable tile gives 1.
double VskMapScreen::spacingRatio(bool check, double lat, double lon) const {
    if (!terrain_) return 1.0;
    for (auto const& t : terrain_->terrains_) {
        if (!t.valid() || (check && !t->contains(lat, lon))) continue;
        if (t->dlat_ > 0.0 && t->dlon_ > 0.0) return t->dlon_ / t->dlat_;
        return 1.0;
    }
    return 1.0;
}

void VskMapScreen::resizeEvent(int width, int height) {
    VskScreen::resizeEvent(width, height);
    // The latitude span is kept and the longitude span derived from it: 800 by 400 pixels, a
    // latitude span of 1 and a ratio of 1.5 give 3 degrees. A height of zero leaves the old span
    // and avoids the division.
    if (height > 0) lon_span_ = (double(width) / height) * lat_span_ * spacingRatio(true, center_lat_, center_lon_);
}

void VskMapScreen::resetView() {
    double const a = (width_ > 0 && height_ > 0) ? double(width_) / height_ : 1.0;
    // The full north-south extent of the bounds sets the scale. The east-west bounds only give the
    // centre, since the longitude span has to follow the window's shape.
    lat_span_ = max_lat_ - min_lat_;
    lon_span_ = a * lat_span_ * spacingRatio(false, 0.0, 0.0);
    center_lat_ = 0.5 * (min_lat_ + max_lat_);
    center_lon_ = 0.5 * (min_lon_ + max_lon_);
}

VskMapDisplay::View VskMapScreen::view() const {
    // The values are matched by position, so their order has to stay that of the members of View.
    return View{width_, height_, center_lat_, center_lon_, lat_span_, lon_span_, follow_aircraft_};
}

// Restores the stored numbers as they are. Going through resizeEvent would compute the longitude
// span anew, and a borrower could then leave a different map behind.
void VskMapScreen::setView(View const& v) {
    width_ = v.width;
    height_ = v.height;
    center_lat_ = v.center_lat;
    center_lon_ = v.center_lon;
    lat_span_ = v.lat_span;
    lon_span_ = v.lon_span;
    follow_aircraft_ = v.follow;
}

void VskMapScreen::idleEvent() {
    // The flight advances first, so the check below sees the aircraft's new position.
    if (host_) host_->flightIdle();
    if (!follow_aircraft_) return;
    VskAircraft const* a = viewed();
    if (!a) return;
    double x, y;
    latLonToPixel(a->lat_, a->lon_, x, y);
    // The map stands still until the aircraft comes within the margin of an edge and only then
    // jumps to centre it. In a view narrower or lower than two margins this is true at every step.
    if (x < follow_margin || x > width_ - follow_margin || y < follow_margin || y > height_ - follow_margin)
        setCenter(a->lat_, a->lon_);
}

// ---- pointer ----

void VskMapScreen::mouseWheelEvent(int delta, int x, int y, int modifiers) {
    if (window_.valid() && window_->mouseWheelEvent(delta, float(x), float(height_ - y), modifiers)) return;
    // One step in and one step out cancel, as the factors are 1/1.2 and 1.2. The zoom is about the
    // centre of the view, not the pointer.
    double const f = delta >= 0 ? 1.0 / 1.2 : 1.2;
    lat_span_ *= f;
    lon_span_ *= f;
}

void VskMapScreen::mouseClickEvent(int x, int y, int button) {
    if (window_.valid() && window_->mouseClickEvent(float(x), float(height_ - y), button)) return;
    if (button == button_left) {
        // Remembers the place under the pointer and the centre at the press; mouseDragEvent works
        // from these two for the whole drag.
        pixelToLatLon(x, height_ - y, grab_lat_, grab_lon_);
        pan_center_lat_ = center_lat_;
        pan_center_lon_ = center_lon_;
        panning_ = true;
    } else if (button == button_right) {
        // Both ends start at the same pixel, so the line has no length until the first drag.
        measure_x0_ = measure_x1_ = x;
        measure_y0_ = measure_y1_ = height_ - y;
        measuring_ = true;
    }
}

void VskMapScreen::doubleClickEvent(int x, int y, int button) {
    if (window_.valid()) window_->doubleClickEvent(float(x), float(height_ - y), button);
}

void VskMapScreen::mouseReleaseEvent(int x, int y, int button) {
    if (window_.valid() && window_->mouseReleaseEvent(float(x), float(height_ - y), button)) return;
    if (button == button_left)
        panning_ = false;
    else if (button == button_right)
        measuring_ = false;
}

void VskMapScreen::mouseDragEvent(int x, int y) {
    if (window_.valid() && window_->mouseDragEvent(float(x), float(height_ - y))) return;
    if (measuring_) {
        measure_x1_ = x;
        measure_y1_ = height_ - y;
    }
    if (panning_) {
        // The grabbed point stays under the pointer.
        center_lat_ = pan_center_lat_;
        center_lon_ = pan_center_lon_;
        double lat, lon;
        pixelToLatLon(x, height_ - y, lat, lon);
        // The pointer was just read against the centre of the press, so the difference is the
        // whole drag and not the last step. Pressed at longitude 10.5 with centre 10, a pointer
        // now reading 10.7 moves the centre to 9.8, where that pixel reads 10.5 again.
        center_lat_ = pan_center_lat_ - (lat - grab_lat_);
        center_lon_ = pan_center_lon_ - (lon - grab_lon_);
        follow_aircraft_ = false;
    }
}

std::string VskMapScreen::formatLatLon(double lat, double lon) {
    // Works on the absolute value and cuts off fractions without rounding; the sign only picks the
    // letter. Latitude 47.2578125 leaves 15.46875 minutes, then 28.125 seconds, and prints
    // 47:15:28N.
    auto dms = [](double a, int& d, int& m, int& s) {
        a = std::fabs(a);
        d = int(a);
        double const minutes = (a - d) * 60.0;
        m = int(minutes);
        s = int((minutes - m) * 60.0);
    };
    int ld, lm, ls, od, om, os;
    dms(lat, ld, lm, ls);
    dms(lon, od, om, os);
    char text[64];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d%c %03d:%02d:%02d%c", ld, lm, ls, lat > 0 ? 'N' : 'S', od, om,
                  os, lon > 0 ? 'E' : 'W');
    return text;
}

void VskMapScreen::mouseMoveEvent(int x, int y) {
    if (window_.valid() && window_->mouseMoveEvent(float(x), float(height_ - y))) return;
    int const sy = height_ - y;
    double lat, lon;
    pixelToLatLon(x, sy, lat, lon);
    coord_text_ = formatLatLon(lat, lon);
    extra_text_.clear();
    hover_text_.clear();

    VskWayPointList const* wps = host_ ? host_->waypoints() : nullptr;
    if (wps && height_ > 0 && width_ > 0) {
        double const dlat = hover_pixels * lat_span_ / height_;
        double const dlon = hover_pixels * lon_span_ / width_;
        for (VskWayPoint const& wp : *wps) {
            // The test is a box of ten pixels each way, with the pixels turned into degrees on
            // each axis, so the reach on screen is the same at every zoom.
            if (!(std::fabs(lat - wp.latitude) < dlat && std::fabs(lon - wp.longitude) < dlon)) continue;
            if (VskAircraft const* a = viewed()) {
                double dist, bearing;
                wp.calcDistBearing(a->lat_, a->lon_, dist, bearing);
                char text[128];
                std::snprintf(text, sizeof text, "hdg: %03d dist: %.02f km elev: %.02fm", int(bearing), dist / 1000.0,
                              wp.elevation);
                hover_text_ = text;
            }
            // A tip that is already up stays; a new one is made only after redrawEvent has dropped
            // the old one. The hotspot is the waypoint's own pixel, not the pointer's.
            if (!tool_tip_.valid()) {
                tool_tip_ = new VskToolTip(10, 10, "", 0);
                tool_tip_->addTextLine(wp.name.c_str(), VskTextItem::Left);
                double px, py;
                latLonToPixel(wp.latitude, wp.longitude, px, py);
                tool_tip_->setHotspot(float(px), float(py), 10);
                tool_tip_->fade_duration_ = double(0.3f);
                tool_tip_->show();
            }
        }
    }
    // Airspace is looked up only when no waypoint gave a text, which is also the case when a
    // waypoint is near but no aircraft is viewed.
    if (hover_text_.empty()) {
        VskAirspace const* air = host_ ? host_->airspace() : nullptr;
        VskAirspaceItem* item = nullptr;
        if (air && air->isInside(lat, lon, item) && item)
            hover_text_ = item->name_ + ": " + item->floor_text_ + " -> " + item->ceiling_text_;
    }
    if (tool_tip_.valid()) tool_tip_->mouseMoveEvent(float(x), float(sy));
}

// ---- keys ----

bool VskMapScreen::isStale(VskAircraft const& aircraft) {
    // Only peer aircraft can be stale; for any other kind asPeerAircraft gives null and the answer
    // is false. The drawing code leaves stale ones out of tracks, symbols and labels.
    VskPeerAircraft const* peer = aircraft.asPeerAircraft();
    return peer && peer->secondsSinceFix() > stale_fix_age;
}

void VskMapScreen::shiftReplays(double seconds, bool single) {
    VskFlightView* f = flight();
    if (!f) return;
    VskAircraft const* const only = single ? f->viewedAircraft() : nullptr;
    // A null aircraft stands for all of them in the call below, so a single shift with nobody
    // viewed has to stop here.
    if (single && !only) return;
    std::optional<double> edge;
    // A flight was found, so host_ cannot be null here. The edge stays empty unless the host
    // reports a live limit.
    if (double latest = 0.0; host_->liveTrackingLimit(latest)) edge = latest;
    Vsk::shiftReplayTimes(f->aircraftList(), seconds, only, edge, Vsk::ShiftBack::past_shift_only);
}

void VskMapScreen::forceTurnpoint() {
    auto* script = dynamic_cast<VskScriptAircraft*>(viewed());
    if (!script || !script->task_) return;
    // The turnpoint is forced first and the task then recalculated from the same fixes up to the
    // aircraft's current time.
    script->task_->forceTPFix(script->fixes_);
    script->task_->recalc(script->curr_time_, script->fixes_, -1);
}

void VskMapScreen::openWindow(int key, int function) {
    // host_ is used without a test: keyPressEvent, which calls this, has already returned when it
    // is null.
    KbxRef<VskWindow> w = host_->openWindow(static_cast<F>(function));
    if (!w.valid()) return;
    window_ = w;
    // The window learns which key opened it, whatever that key is bound to at the time.
    window_->close_key_ = key;
    window_->show();
}

void VskMapScreen::keyPressEvent(int x, int y, int key) {
    if (window_.valid() && window_->keyPressEvent(float(x), float(height_ - y), key)) return;
    if (!host_) return;
    VskKeyboard const& keys = host_->keyboard();
    // Bindings are read at each press, so a changed one works at once. The first match in the
    // chain below wins: a fixed key such as '+' acts only when no earlier branch has claimed its
    // code.
    auto is = [&](F f) { return key == keys.binding(f); };
    VskFlightView* f = flight();

    if (is(F::pause)) {
        if (!host_->multiplayer()) {
            // A pending quit counts as held, so the key then resumes the flight and does not pause
            // it again.
            bool const held = f && (f->paused() || f->quitPending());
            host_->pause(!held);
        } else if (f) {
            // In multiplayer the pause key switches automatic speed and bank instead. The new
            // value comes from the speed setting alone, so both end up equal.
            bool const on = !f->getAutoSpeed();
            f->setAutoSpeed(on, false);
            f->setAutoBank(on, false);
            host_->shortMessage(on ? "Auto Pilot ON" : "Auto Pilot OFF");
        }
    } else if (is(F::quit) || is(F::map)) {
        host_->leaveMap();
    } else if (is(F::forward_key)) {
        shiftReplays(replay_step, false);
    } else if (is(F::backward_key)) {
        shiftReplays(-replay_step, false);
    } else if (is(F::forward_single_key)) {
        shiftReplays(replay_step, true);
    } else if (is(F::backward_single_key)) {
        shiftReplays(-replay_step, true);
    } else if (is(F::forward_10_key)) {
        shiftReplays(replay_step_10, false);
    } else if (is(F::backward_10_key)) {
        shiftReplays(-replay_step_10, false);
    } else if (is(F::inside_view) || is(F::spot_view) || is(F::fixed_view) || is(F::flyby_view) ||
               is(F::free_flight_view) || is(F::chase_view) || is(F::overview)) {
        // Finds which of the view keys was pressed; the view is chosen before the map is left.
        for (F v : {F::inside_view, F::spot_view, F::fixed_view, F::flyby_view, F::free_flight_view, F::chase_view,
                    F::overview}) {
            if (!is(v)) continue;
            host_->selectView(v);
            break;
        }
        host_->leaveMap();
    } else if (is(F::cycle_aircraft_view)) {
        host_->cycleViewedAircraft();
        // Runs after the host has changed the viewed aircraft, so it centres on the new one and
        // turns following on.
        centerAircraft();
    } else if (is(F::pan_left) || key == key_left) {
        moveLeft();
    } else if (is(F::pan_right) || key == key_right) {
        moveRight();
    } else if (is(F::pan_up) || key == key_up) {
        moveUp();
    } else if (is(F::pan_down) || key == key_down) {
        moveDown();
    } else if (is(F::zoom_in) || key == key_plus) {
        zoomIn();
    } else if (is(F::zoom_out) || key == key_minus) {
        zoomOut();
    } else if (is(F::time_scale_up)) {
        host_->setTimeScale(host_->timeScale() * 2.0);
    } else if (is(F::time_scale_down)) {
        host_->setTimeScale(host_->timeScale() * 0.5);
    } else if (is(F::force_tp)) {
        forceTurnpoint();
    } else if (is(F::toggle_labels)) {
        // Steps through 0, 1 and 2. At 0 drawAircraft leaves out the labels; the mode is static,
        // so it is shared by all users of the class.
        VskAircraftLabel::labelMode = (VskAircraftLabel::labelMode + 1) % 3;
    } else if (is(F::select_aircraft)) {
        openWindow(key, int(F::select_aircraft));
    } else if (is(F::results_menu)) {
        openWindow(key, int(F::results_menu));
    } else if (is(F::standings_plot)) {
        VskAircraft const* a = viewed();
        if (a && a->task_) openWindow(key, int(F::standings_plot));
    } else if (is(F::screenshot)) {
        // Only a request: redrawEvent passes it on once the next frame has been drawn.
        screenshot_pending_ = true;
    } else if (is(F::draw_task)) {
        show_task_ = !show_task_;
    } else if (is(F::space)) {
        centerAircraft();
        if (timeout_active_) timeout_ = 0.0;
    } else if (key == key_s) {
        shadow_by_height_ = !shadow_by_height_;
        host_->shortMessage(shadow_by_height_ ? "Aircraft shadows altitude dependant" : "Aircraft shadows fixed");
    } else {
        std::fprintf(stderr, "pressed key: %d\n", key);
    }
}
