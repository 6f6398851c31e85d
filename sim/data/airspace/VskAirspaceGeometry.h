#pragma once
// One area of an airspace: a polygon or a circle on the earth.

#include "KbxObject.h"
#include "VskColor4f.h"

class VskAirspace;
class VskAirspaceCanvas;

class VskAirspaceGeometry : public KbxObject {
public:
    VskAirspaceGeometry();
    ~VskAirspaceGeometry() override;

    // Whether the point (degrees, north and east positive) lies in the area.
    virtual bool isInside(double lat, double lon) const = 0;
    // Draws the area in the style of the category (the airspace's style, or
    // the default style when airspace is null). The first drawing fills unset
    // colours and width in from that style and keeps them.
    virtual void redraw2D(VskAirspace const* airspace, int category, VskAirspaceCanvas& canvas) const = 0;

    // The pen given by the file; a negative red or width means "use the
    // category's style".
    mutable VskColor4f line_color_{-1.0f, -1.0f, -1.0f, 1.0f};
    mutable VskColor4f fill_color_{-1.0f, -1.0f, -1.0f, 1.0f};
    mutable int line_width_ = -1;
};
