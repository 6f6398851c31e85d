/*
 * Turns pointer moves into showing and hiding a text window; until setHotspot runs, the hotspot is
 * the single point 0, 0.
 */
#include "widgets/VskToolTip.h"

#include <cmath>

VskToolTip::VskToolTip(float w, float h, char const* title, int style) : VskTextWindow(0, 0, w, h, title, style) {}

void VskToolTip::setHotspot(float x, float y, float radius) {
    hotspot_x_ = x;
    hotspot_y_ = y;
    hotspot_radius_ = radius;
    // The outer edge of the rounded frame 5 pixels up and right of the spot.
    x_ = x + 5 + width_ / 2 + corner_radius_;
    y_ = y + 5 + height_ / 2 + corner_radius_;
    recalcLines();
}

bool VskToolTip::mouseMoveEvent(float x, float y) {
    if (VskWindow::mouseMoveEvent(x, y)) return true;
    // Edges count as inside: with the hotspot at 100, 100 and radius 10, a pointer at 110, 90
    // still shows it.
    bool const inside = std::fabs(x - hotspot_x_) <= hotspot_radius_ && std::fabs(y - hotspot_y_) <= hotspot_radius_;
    if (inside) {
        if (!visible_) show();
    } else if (!fade_out_) {
        hide();
    }
    return true;
}
