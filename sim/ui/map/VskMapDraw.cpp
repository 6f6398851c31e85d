// The moving map's frame: the map itself in geographic coordinates (x
// longitude, y latitude, degrees) under the terrain lock, then the
// measuring line, the readout bar and the windows in pixels.

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "NyxColor.h"
#include "NyxContext.h"
#include "NyxDraw.h"
#include "NyxFont.h"
#include "TzxGeo.h"
#include "TzxTerrain.h"
#include "TzxTerrainGroup.h"
#include "TzxTools.h"
#include "VskAircraft.h"
#include "label/VskAircraftLabel.h"
#include "VskFlightView.h"
#include "VskOptions.h"
#include "VskPlaybackAircraft.h"
#include "airspace/VskAirspace.h"
#include "airspace/VskAirspaceCanvas.h"
#include "hud/VskShapes.h"
#include "map/VskMapHost.h"
#include "map/VskMapScreen.h"
#include "task/VskTask.h"
#include "task/VskWayPointList.h"
#include "widgets/VskStyle.h"
#include "widgets/VskToolTip.h"
#include "widgets/VskWindow.h"

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double deg = pi / 180.0;
// Alpha of the tracks of aircraft other than the viewed one.
constexpr float other_track_alpha = 0.4f;
// Degrees of shadow offset per metre above the ground.
constexpr double shadow_deg_per_metre = 0.000001;
constexpr double symbol_pixels = 25.0;
constexpr float readout_height = 40.0f;

// Airspace outlines and discs straight into the map's projection.
class GLAirspaceCanvas : public VskAirspaceCanvas {
public:
    void setColor(VskColor4f const& c) override { glColor4f(c.r, c.g, c.b, c.a); }
    void setLineWidth(float width) override { glLineWidth(width); }
    // Points carry longitude in x and latitude in y, in degrees, so they go to GL unconverted:
    // redrawMap has set a projection in the same units before it hands this canvas to the
    // airspace. The loop closes itself from the last point to the first.
    void drawLineLoop(std::vector<AmxPoint3d> const& points) override {
        glBegin(GL_LINE_LOOP);
        for (AmxPoint3d const& p : points) glVertex2d(p.x, p.y);
        glEnd();
    }
    void drawDisc(float x, float y, float rx, float ry, int n) override { Nyx::drawDisc(x, y, rx, ry, n); }
    void drawOutlineEllipse(float x, float y, float rx, float ry, int n) override {
        Nyx::drawOutlineEllipse(x, y, rx, ry, n);
    }
};

// Pixel coordinates over the whole screen, pushed; popPixels goes back.
void pushPixels(int width, int height) {
    // Both matrix stacks go one level deeper, so the caller's projection in degrees survives
    // underneath and every call needs one popPixels. One unit is one pixel with the origin at the
    // bottom left, the same frame latLonToPixel answers in.
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, width, 0, height, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

// Ends with the model-view matrix current, as pushPixels does, so drawing that follows can go on
// without choosing a matrix mode.
void popPixels() {
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

// Text of the font at (x, y) with 2-D texturing on for the text alone.
void writeText(NyxFont const& font, float x, float y, std::string const& text) {
    // The saved attributes bring back the texture enable and binding, so untextured lines and
    // boxes drawn next are not affected. No colour is set here: the caller sets one first.
    glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT);
    glEnable(GL_TEXTURE_2D);
    font.output(x, y, text);
    glPopAttrib();
}

}  // namespace

// The start is tested first, so a task of a single point is labelled Start and not Finish. With
// count 4 the labels run Start, TP 1, TP 2, Finish.
std::string VskMapScreen::taskPointLabel(int i, int count) {
    if (i == 0) return "Start";
    if (i == count - 1) return "Finish";
    return "TP " + std::to_string(i);
}

void VskMapScreen::redrawEvent() {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Minimum bounds above the maximum mean there is no area to show. The test stands before the
    // first matrix push, so leaving here has nothing to pop.
    if (min_lat_ > max_lat_ || min_lon_ > max_lon_) return;

    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // redrawMap sets no viewport of its own, so whoever calls it has to choose the target area
    // first. Here it is the whole screen.
    glViewport(0, 0, width_, height_);
    NyxContext* const ctx = NyxContext::getCurrent();
    if (ctx) ctx->pushState();

    // The lock covers just the map, which reads the terrain tiles. The pixel layers below are
    // drawn after it is released, and redrawMap must not take it itself because its other callers
    // already hold it.
    if (host_) host_->lockTerrain();
    redrawMap();
    if (host_) host_->unlockTerrain();

    // redrawMap has replaced both matrices with its degree projection. They are loaded afresh with
    // pixels for everything that follows, up to and including the host's HUD; the caller's own
    // matrices wait on the stacks until the pops below.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, width_, 0, height_, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    drawMeasure();
    drawReadout();

    // A window is drawn first and asked afterwards whether it is still visible. Once it is not,
    // the reference is dropped, and since the pointer and key handlers offer events to window_
    // only while it is valid, input then goes to the map again.
    if (window_.valid()) {
        window_->redrawEvent();
        if (!window_->isVisible()) window_ = nullptr;
    }
    if (tool_tip_.valid()) {
        tool_tip_->redrawEvent();
        if (!tool_tip_->isVisible()) tool_tip_ = nullptr;
    }
    if (host_) host_->drawHUD(*this);

    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    if (ctx) ctx->popState();

    // The request is copied and cleared before the frame is finished, so one key press yields one
    // screenshot, and it is passed on even when the host has no flight.
    bool const shot = screenshot_pending_;
    screenshot_pending_ = false;
    if (host_) {
        VskFlightView* f = host_->flightView();
        double const scale = host_->timeScale();
        // Dividing by the time scale turns the flight's frame time back into real time: 0.04 s at
        // scale 2 gives 0.02 s. Without a flight, or at a scale of zero, dt is 0, which also
        // avoids the division by zero.
        double const dt = f && scale > 0.0 ? f->frameTime() / scale : 0.0;
        host_->finishFrame(dt, shot);
    }
}

void VskMapScreen::drawMeasure() {
    NyxFont* font = VskStyle::getDefaultFont();
    if (!measuring_ || !font) return;
    double lat0, lon0, lat1, lon1;
    // The stored end points are pixels counted from the bottom, as the mouse handlers leave them,
    // which is what pixelToLatLon expects. They are converted anew each frame, so the reading
    // follows a zoom made while measuring.
    pixelToLatLon(measure_x0_, measure_y0_, lat0, lon0);
    pixelToLatLon(measure_x1_, measure_y1_, lat1, lon1);
    double course, dist;
    TzxTools::courseAndDistance(lat0 * deg, lon0 * deg, lat1 * deg, lon1 * deg, course, dist);
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
    glDisable(GL_TEXTURE_2D);
    glColor3f(1, 0, 0);
    glBegin(GL_LINES);
    glVertex2i(measure_x0_, measure_y0_);
    glVertex2i(measure_x1_, measure_y1_);
    glEnd();
    char text[64];
    // The course comes in radians and is turned round by taking it from 360: a course of pi/2 is
    // shown as 270 deg. The distance comes in metres and is shown in kilometres.
    std::snprintf(text, sizeof text, "hdg:  %03d deg", int(360.0 - course / deg));
    writeText(*font, float(measure_x1_ - 20), float(measure_y1_ + 5), text);
    std::snprintf(text, sizeof text, "dist: %.02f km", dist / 1000.0);
    writeText(*font, float(measure_x1_ - 20), float(measure_y1_ + 20), text);
    glPopAttrib();
}

void VskMapScreen::drawReadout() {
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_TEXTURE_BIT);
    glDisable(GL_TEXTURE_2D);
    NyxColor4f const bg = VskStyle::getBGColor();
    glColor4f(bg.r, bg.g, bg.b, bg.a);
    glBegin(GL_QUADS);
    glVertex2f(0, 0);
    glVertex2f(float(width_), 0);
    glVertex2f(float(width_), readout_height);
    glVertex2f(0, readout_height);
    glEnd();
    if (NyxFont* font = VskStyle::getDefaultFont()) {
        NyxColor4f const fg = VskStyle::getFGColor();
        glColor4f(fg.r, fg.g, fg.b, fg.a);
        if (!coord_text_.empty()) writeText(*font, 10, 10, coord_text_);
        if (!hover_text_.empty()) writeText(*font, 10, 25, hover_text_);
        if (!extra_text_.empty()) writeText(*font, 10, 40, extra_text_);
    }
    glPopAttrib();
}

void VskMapScreen::redrawMap() {
    // The spans are full widths, so half of each lies on either side of the centre: centre 10 and
    // span 2 show 9 to 11. Both matrices are overwritten without a push, so a caller that needs
    // its own must save them first.
    double const south = center_lat_ - 0.5 * lat_span_, north = center_lat_ + 0.5 * lat_span_;
    double const west = center_lon_ - 0.5 * lon_span_, east = center_lon_ + 0.5 * lon_span_;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(west, east, south, north, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    NyxContext* const ctx = NyxContext::getCurrent();
    // The colour is set through the context when there is one and straight in GL otherwise. Tiles
    // are drawn after this, so no colour left over from earlier drawing reaches them.
    if (ctx)
        ctx->setColor(NyxColor4f(1, 1, 1, 1));
    else
        glColor4f(1, 1, 1, 1);
    if (terrain_) {
        for (auto const& t : terrain_->terrains_)
            if (t.valid()) t->drawMap2D(south, west, north, east, width_, height_);
    }

    // With a context the overlay state is applied before the attribute push, so the pop at the end
    // returns GL to that state. Without one the same settings are made after the push, and the pop
    // undoes them. Keep this list in step with overlay_state_ in initialize.
    if (ctx) ctx->apply(overlay_state_);
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_LINE_BIT | GL_POINT_BIT | GL_COLOR_BUFFER_BIT | GL_TEXTURE_BIT);
    if (!ctx) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_LINE_SMOOTH);
        glEnable(GL_POINT_SMOOTH);
        glDisable(GL_LIGHTING);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_TEXTURE_2D);
    }
    // Degrees covered by one pixel, used to give things a fixed size on screen. A view without
    // width or height gives 0 and not a division by zero.
    double const s_lon = width_ > 0 ? lon_span_ / width_ : 0.0;
    double const s_lat = height_ > 0 ? lat_span_ / height_ : 0.0;

    drawOverlays();
    if (show_waypoints_) drawWaypoints();
    VskAircraft const* viewed_aircraft = viewed();
    // drawTask reads the task without testing it, so this condition is what guarantees that there
    // is one.
    if (show_task_ && viewed_aircraft && viewed_aircraft->task_) drawTask(*viewed_aircraft, s_lon, s_lat);
    VskAirspace const* air = host_ ? host_->airspace() : nullptr;
    if (show_airspace_ && air) {
        GLAirspaceCanvas canvas;
        air->redraw2D(canvas);
        // The airspace may leave any line width behind through the canvas, so it is put back to 1
        // for what is drawn next.
        glLineWidth(1);
    }
    if (show_aircraft_) drawAircraft(s_lon, s_lat);
    glPopAttrib();
}

void VskMapScreen::drawOverlays() {
    // Point size and line width may not change between glBegin and glEnd, so they are set outside
    // each pair.
    glPointSize(10);
    for (PointSet const& set : point_sets_) {
        glColor4fv(set.color);
        glBegin(GL_POINTS);
        for (AmxPoint2d const& p : set.points) glVertex2d(p.x, p.y);
        glEnd();
    }
    glPointSize(1);
    for (Polygon const& poly : polygons_) {
        glColor4fv(poly.color);
        glLineWidth(poly.width);
        // An open strip: an outline closes only when its last point repeats the first.
        glBegin(GL_LINE_STRIP);
        for (AmxPoint2d const& p : poly.points) glVertex2d(p.x, p.y);
        glEnd();
    }
    glLineWidth(1);
}

void VskMapScreen::drawWaypoints() {
    VskWayPointList const* wps = host_ ? host_->waypoints() : nullptr;
    if (!wps) return;
    glPointSize(7);
    glColor3f(1, 1, 0);
    glBegin(GL_POINTS);
    for (VskWayPoint const& wp : *wps) glVertex2d(wp.longitude, wp.latitude);
    glEnd();
    glPointSize(1);
}

void VskMapScreen::drawTask(VskAircraft const& aircraft, double, double) {
    std::vector<VskTaskPoint> const& tps = aircraft.task_->tps_;
    glColor4f(0.2f, 0.2f, 1, 1);
    glLineWidth(2);
    glBegin(GL_LINE_STRIP);
    for (VskTaskPoint const& tp : tps) glVertex2d(tp.longitude, tp.latitude);
    glEnd();
    glLineWidth(1);

    NyxFont* font = VskStyle::getDefaultFont();
    VskFlightView* f = flight();
    float const* bg = f ? f->options().label_bg_color : nullptr;
    int const n = int(tps.size());
    for (int i = 0; i < n; ++i) {
        VskTaskPoint const& tp = tps[i];
        double const phi = tp.latitude, lambda = tp.longitude;
        double const rlat = tp.radius * Tzx::meters_to_deg;
        // A degree of longitude shrinks with the cosine of the latitude, so the radius needs more
        // of them to stay round on the ground: at 60 degrees north rlon is twice rlat.
        double const rlon = rlat / std::cos(phi * deg);
        switch (tp.oz) {
            case 0:
                glColor4f(0.8f, 0, 0, 0.4f);
                Nyx::drawDisc(float(lambda), float(phi), float(rlon), float(rlat), 90);
                break;
            case 1:
                glColor4f(0.8f, 0, 0, 0.4f);
                Nyx::drawSector(float(lambda), float(phi), float(rlon), float(rlat), float(tp.angle1),
                                float(tp.angle2));
                break;
            case 2: {
                // The line runs through the point to both sides, one radius each way, from angle a
                // to a + pi. Taking angle1 from 360 makes it turn clockwise: 0 gives an east-west
                // line, 90 a north-south one.
                double const a = (360.0 - tp.angle1) * deg;
                glColor4f(1, 0, 0, 1);
                glLineWidth(2);
                glBegin(GL_LINES);
                glVertex2d(lambda + rlon * std::cos(a), phi + rlat * std::sin(a));
                glVertex2d(lambda + rlon * std::cos(a + pi), phi + rlat * std::sin(a + pi));
                glEnd();
                glLineWidth(1);
                break;
            }
            default: break;
        }
        if (!font) continue;
        std::string const text = taskPointLabel(i, n);
        float box[6];
        font->getBBox(text, box);
        int const w = int(box[3] - box[0]), h = int(box[4] - box[1]);
        double x, y;
        // Labels keep their size at every zoom because they are laid out in pixels. For a point at
        // (100, 100) and text 40 by 10, the centre is (145, 120) and the text starts at (125,
        // 115), up and to the right of the point.
        latLonToPixel(phi, lambda, x, y);
        float const cx = float(x) + w + 5, cy = float(y) + h + 10;
        pushPixels(width_, height_);
        if (bg)
            glColor4f(bg[0], bg[1], bg[2], bg[3]);
        else
            glColor4f(0.2f, 0.2f, 0.2f, 0.8f);
        Nyx::drawRoundedBox(cx, cy, float(w + 5), float(h + 5), 5, 0xff);
        glColor4f(1, 1, 1, 1);
        writeText(*font, cx - w / 2, cy - h / 2, text);
        popPixels();
    }
}

void VskMapScreen::drawAircraft(double s_lon, double s_lat) {
    VskFlightView* f = flight();
    if (!f) return;
    VskAircraft const* viewed_aircraft = f->viewedAircraft();
    VskAircraftList const& list = f->aircraftList();
    // The symbol size is converted from pixels to degrees on each axis, so aircraft look equally
    // large at every zoom. At 0.002 degrees a pixel, 25 pixels make 0.05 degrees.
    float const sx = float(symbol_pixels * s_lon), sy = float(symbol_pixels * s_lat);

    if (show_tracks_ && (!host_ || host_->trackRibbonsAllowed())) {
        glLineWidth(2);
        for (VskAircraft const* a : list) {
            // Skipping aircraft without fixes also protects the call of back() below, which needs
            // at least one.
            if (isStale(*a) || a->fixes_.empty()) continue;
            bool const own = a == viewed_aircraft;
            VskColor4f const c = a->getTrackColor();
            glColor4f(c.r, c.g, c.b, own ? c.a : other_track_alpha);
            // The viewed aircraft shows four times the track length of the others. A playback
            // aircraft may hold fixes later than its present time, so its window ends at
            // curr_time_ and not at its newest fix.
            double const window = own ? 4.0 * track_seconds_ : track_seconds_;
            double end = a->fixes_.back().time;
            if (auto const* replay = dynamic_cast<VskPlaybackAircraft const*>(a)) end = replay->curr_time_;
            // Fixes are recorded in time order: the window starts at the
            // first fix inside it.
            auto first = std::partition_point(a->fixes_.begin(), a->fixes_.end(),
                                              [&](VskFix const& fx) { return !(fx.time > end - window); });
            // Fixes within a pixel of the last vertex drawn add
            // nothing to the line: a glider covers well under a pixel a
            // second at most scales, and llvmpipe pays for every smoothed
            // segment.
            double const min_lon = s_lon, min_lat = s_lat;
            glBegin(GL_LINE_STRIP);
            double last_lon = 0.0, last_lat = 0.0;
            bool any = false;
            auto it = first;
            for (; it != a->fixes_.end() && it->time <= end; ++it) {
                // A fix is skipped only when it is close on both axes, and it is compared with the
                // last vertex drawn, not the last fix, so slow movement still adds up to a new
                // vertex. The first fix always passes because any is still false.
                if (any && std::fabs(it->longitude - last_lon) < min_lon && std::fabs(it->latitude - last_lat) < min_lat)
                    continue;
                glVertex2d(it->longitude, it->latitude);
                last_lon = it->longitude;
                last_lat = it->latitude;
                any = true;
            }
            // The window's newest fix, then the aircraft itself.
            if (it != first) glVertex2d(std::prev(it)->longitude, std::prev(it)->latitude);
            // Joins the track to the aircraft's present position. The vertex before it is the
            // newest fix in the window, which the thinning may have skipped; the test against
            // first avoids stepping back when no fix lies in the window.
            glVertex2d(a->lon_, a->lat_);
            glEnd();
        }
        glLineWidth(1);
    }

    // Shadows, then symbols, each in one draw: llvmpipe pays per draw.
    std::vector<float> shadows, symbols;
    for (VskAircraft const* a : list) {
        if (isStale(*a)) continue;
        double dx = 2.0 * s_lon, dy = 2.0 * s_lat;
        if (shadow_by_height_) {
            // Every shadow lies two pixels east and south of its symbol; this adds the height
            // above the ground. At 1500 m over ground at 500 m that is 1000 m, or 0.001 degrees
            // more on both axes.
            double const agl = (a->alt_ - a->search_triangle_.height_) * shadow_deg_per_metre;
            dx += agl;
            dy += agl;
        }
        float const heading = float(a->heading_deg_);
        VskShapes::addAircraftTriangles(float(a->lon_ + dx), float(a->lat_ - dy), sx, sy, heading, shadows);
        VskShapes::addAircraftTriangles(float(a->lon_), float(a->lat_), sx, sy, heading, symbols);
    }
    auto triangles = [](std::vector<float> const& v) {
        glBegin(GL_TRIANGLES);
        for (std::size_t i = 0; i + 1 < v.size(); i += 2) glVertex2f(v[i], v[i + 1]);
        glEnd();
    };
    glColor4f(0.2f, 0.2f, 0.2f, 0.7f);
    triangles(shadows);
    glColor4f(1, 1, 1, 1);
    triangles(symbols);

    if (VskAircraftLabel::labelMode == 0) return;
    NyxContext* const ctx = NyxContext::getCurrent();
    // Labels are placed in pixels, so the degree projection is set aside. Context state is saved
    // inside the matrix push and restored before the pop, in reverse order.
    pushPixels(width_, height_);
    if (ctx) ctx->pushState();
    int const shift_x = int(12.5 * s_lon + 25), shift_y = int(12.5 * s_lat + 32.5);
    for (VskAircraft const* a : list) {
        if (isStale(*a)) continue;
        auto const* visual = dynamic_cast<VskLabelVisual const*>(a->label_);
        // Aircraft with no label, or with one of another kind, are passed over; the cast gives
        // null for both.
        if (!visual || !visual->label_.valid()) continue;
        double x, y;
        latLonToPixel(a->lat_, a->lon_, x, y);
        visual->label_->drawLabel(float(x + shift_x), float(y + shift_y), false);
    }
    if (ctx) ctx->popState();
    popPixels();
}
