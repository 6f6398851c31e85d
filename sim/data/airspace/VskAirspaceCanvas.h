#pragma once
// What airspace drawing needs from a two-dimensional map: coordinates are x =
// longitude and y = latitude in degrees, in the map's current projection. The
// map's renderer implements it over its graphics context; the data library
// itself draws nothing.

#include <vector>

#include "AmxPoint.h"
#include "VskColor4f.h"

class VskAirspaceCanvas {
public:
    virtual ~VskAirspaceCanvas() = default;

    // Colour of everything drawn after it.
    virtual void setColor(VskColor4f const& color) = 0;
    // Line width in pixels of the outlines drawn after it.
    virtual void setLineWidth(float width) = 0;
    // A closed outline through the points (last back to first).
    virtual void drawLineLoop(std::vector<AmxPoint3d> const& points) = 0;
    // A filled ellipse centred at (x, y) with radii rx, ry, as n segments.
    virtual void drawDisc(float x, float y, float rx, float ry, int n) = 0;
    // The outline of the same ellipse.
    virtual void drawOutlineEllipse(float x, float y, float rx, float ry, int n) = 0;
};
