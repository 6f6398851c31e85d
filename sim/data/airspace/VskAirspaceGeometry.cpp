#include "airspace/VskAirspaceGeometry.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Amx.h"
#include "AmxGeo.h"
#include "airspace/VskAirspace.h"
#include "airspace/VskAirspaceCanvas.h"
#include "airspace/VskAirspaceCircle.h"
#include "airspace/VskAirspacePolygon.h"

namespace {

// Degrees of arc per metre on the drawing sphere of radius 6378000 m.
constexpr double degrees_per_meter = 360.0 / (2.0 * Amx::pi * 6378000.0);

VskAirspace::ClassStyle const& styleOf(VskAirspace const* airspace, int category) {
    return airspace ? airspace->style(category) : VskAirspace::defaultStyle(category);
}

// A file's absurd radius or centre (1e300) stays within a float's range; the
// plain conversion would be undefined.
float toFloat(double v) { return static_cast<float>(std::clamp(v, -double(FLT_MAX), double(FLT_MAX))); }

// Takes the outline pen from the style where the geometry has none, sets it
// and returns whether a line width was set.
bool applyLinePen(VskAirspace::ClassStyle const& style, VskColor4f& color, int& width,
                  VskAirspaceCanvas& canvas) {
    if (width < 0) width = style.line_width_;
    if (color.r < 0.0f) color = style.line_color_;
    canvas.setColor(color);
    if (width > 0) {
        canvas.setLineWidth(static_cast<float>(width));
        return true;
    }
    return false;
}

}  // namespace

VskAirspaceGeometry::VskAirspaceGeometry() = default;
VskAirspaceGeometry::~VskAirspaceGeometry() = default;

VskAirspaceCircle::VskAirspaceCircle() = default;
VskAirspaceCircle::~VskAirspaceCircle() = default;

bool VskAirspaceCircle::isInside(double lat, double lon) const {
    // The arc between two points is never shorter than their latitude
    // difference, so far-off circles are rejected without trigonometry; the
    // metre of margin leaves the rim to the distance itself.
    if (std::fabs(lat) <= 90.0 && std::fabs(center_lat_) <= 90.0 &&
        std::fabs(lat - center_lat_) * Amx::deg_to_rad * Amx::meters_per_radian > radius_ + 1.0)
        return false;
    return radius_ > Amx::greatCircleDistance(lat * Amx::deg_to_rad, lon * Amx::deg_to_rad,
                                              center_lat_ * Amx::deg_to_rad, center_lon_ * Amx::deg_to_rad);
}

void VskAirspaceCircle::redraw2D(VskAirspace const* airspace, int category, VskAirspaceCanvas& canvas) const {
    VskAirspace::ClassStyle const& style = styleOf(airspace, category);
    float const ry = toFloat(radius_ * degrees_per_meter);
    float const rx = toFloat(ry / std::cos(center_lat_ * Amx::deg_to_rad));
    float const x = toFloat(center_lon_);
    float const y = toFloat(center_lat_);

    if (style.filled_) {
        if (fill_color_.r < 0.0f) fill_color_ = style.fill_color_;
        canvas.setColor(fill_color_);
        canvas.drawDisc(x, y, rx, ry, 36);
    }
    bool const width_set = applyLinePen(style, line_color_, line_width_, canvas);
    canvas.drawOutlineEllipse(x, y, rx, ry, 36);
    if (width_set) canvas.setLineWidth(1.0f);
}

VskAirspacePolygon::VskAirspacePolygon() = default;
VskAirspacePolygon::~VskAirspacePolygon() = default;

bool VskAirspacePolygon::isInside(double lat, double lon) const {
    return poly_.pointInside(AmxPoint2d(lon, lat));
}

void VskAirspacePolygon::redraw2D(VskAirspace const* airspace, int category, VskAirspaceCanvas& canvas) const {
    bool const width_set = applyLinePen(styleOf(airspace, category), line_color_, line_width_, canvas);
    for (AmxSimplePoly::Ring const& ring : poly_.rings_) canvas.drawLineLoop(ring.points_);
    if (width_set) canvas.setLineWidth(1.0f);
}
