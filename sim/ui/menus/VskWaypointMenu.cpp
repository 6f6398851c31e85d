/*
 * Works out a waypoint's distance, bearing and arrival figure once, when its row is constructed,
 * and then draws the table from those stored values frame after frame. redrawEvent sizes the
 * window, lets the base class draw it and lays the current page of rows over it, while cells turns
 * one row's numbers into text. Choosing a row hands the row's own waypoint to the player's
 * aircraft.
 */
#include "menus/VskWaypointMenu.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "NyxContext.h"
#include "VskAircraft.h"
#include "VskFlightView.h"

double VskGlide::arrivalAltitude(double alt, double elev, double dist, double v_avg_kmh, double v_sink) {
    double const v = v_avg_kmh / 3.6;
    // Without a speed (or with one beyond measure) the glide figures say
    // nothing: no arrival to show.
    if (!(v > 0) || !std::isfinite(v)) return std::numeric_limits<double>::quiet_NaN();
    // Flight time times sink rate is the height lost, and the result counts from elev, not from
    // sea level: 1500 m over a point at 300 m, 18000 m away at 90 km/h (25 m/s) and -1 m/s, takes
    // 720 s and leaves 1200 - 720 = 480.
    double const arrival = (alt - elev) + dist * v_sink / v;
    return std::isfinite(arrival) ? arrival : std::numeric_limits<double>::quiet_NaN();
}

VskWaypointMenuItem::VskWaypointMenuItem(VskFlightView* flight, VskWayPoint const& wp, double lat, double lon,
                                         double alt, double v_avg_kmh, double v_sink)
    : flight_(flight), waypoint_(wp), elevation_(wp.elevation) {
    text_ = wp.name;
    tag_ = wp.index;
    // Has to come before the arrival figure, which reads the distance_ filled in here.
    wp.calcDistBearing(lat, lon, distance_, bearing_);
    arrival_ = VskGlide::arrivalAltitude(alt, wp.elevation, distance_, v_avg_kmh, v_sink);
}

void VskWaypointMenuItem::select() {
    VskAircraft* player = flight_ ? flight_->playerAircraft() : nullptr;
    if (player) player->setWayPoint(waypoint_);
}

VskWaypointMenu::VskWaypointMenu(float x, float y, char const* title)
    : VskPopupMenu(x, y, rows, 1, title, 7) {
    item_height_ = 15;
    item_width_ = 450;
    width_ = 450;
    height_ = 250;
}

float VskWaypointMenu::gridTop() const { return getGlobalY() + 0.5f * height_ - 52; }

std::array<std::string, 5> VskWaypointMenu::cells(VskWaypointMenuItem const& row) {
    auto fixed = [](double v, int decimals) {
        char text[64];
        std::snprintf(text, sizeof text, "%.*f", decimals, v);
        return std::string(text);
    };
    std::array<std::string, 5> out{row.text_, fixed(row.distance_ / 1000.0, 1), fixed(row.bearing_, 0), "n/a", "n/a"};
    // An elevation of 0 or less hides the arrival too, even a finite one, since that was reckoned
    // against an unknown elevation.
    if (row.elevation_ > 0) {
        out[3] = fixed(row.elevation_, 0);
        if (std::isfinite(row.arrival_)) out[4] = fixed(row.arrival_, 0);
    }
    return out;
}

bool VskWaypointMenu::redrawEvent() {
    float const m = margin_x_, s = margin_y_, r = item_height_;
    // Set before the base class draws, so that the frame fits the rows, and before gridTop, which
    // measures from height_.
    height_ = (s + r) * rows_ + title_height_ + 5 * s + 50;
    if (!VskWindow::redrawEvent()) return false;
    items_top_ = gridTop();
    NyxContext* ctx = NyxContext::getCurrent();
    if (!ctx) return true;
    float const W = width_, H = height_;
    float const left = getGlobalX() - 0.5f * W, bottom = getGlobalY() - 0.5f * H;
    beginTable(*ctx, left, bottom);
    int const n = perPage(), first = page_ * n, end = std::min((page_ + 1) * n, itemCount());
    auto cellX = [&](int i) { return left + static_cast<float>((i - first) / rows_) * (2 * m + item_width_); };
    // Gives the cell's lower edge: with first and rows_ both 10, item 13 is in row 3 and lies four
    // pitches below items_top_.
    auto cellY = [&](int i) { return items_top_ - static_cast<float>((i - first) % rows_) * (r + s) - (r + s); };
    if (current_ >= first && current_ < end) drawHighlight(current_, cellX(current_), cellY(current_));
    drawArrows();
    float const head_y = bottom + H - 40;
    float hx = left + m;
    drawText(hx, head_y, "Name");
    hx += 130;
    for (char const* heading : {"Distance", "Direction", "Elevation", "Arrival Alt"}) {
        drawText(hx, head_y, heading);
        hx += 60;
    }

    NyxColor4f const green(0.3f, 1, 0.3f, 1);
    for (int i = first; i < end; ++i) {
        float const x = cellX(i), y = cellY(i);
        auto const* row = dynamic_cast<VskWaypointMenuItem const*>(items_[static_cast<std::size_t>(i)]);
        if (!row) {
            drawText(x + 5, y + 5, items_[static_cast<std::size_t>(i)]->text_.c_str());
            continue;
        }
        NyxColor4f const c = row->reachable() ? green : fg_color_;
        std::array<std::string, 5> const texts = cells(*row);
        // These follow the heading steps above, 130 after the name and then 60 each; change both
        // together.
        float const columns[5] = {5, 135, 195, 255, 315};
        for (std::size_t k = 0; k < texts.size(); ++k) drawText(x + columns[k], y + 5, texts[k].c_str(), c);
    }
    drawPageLabel();
    ctx->popState();
    return true;
}
