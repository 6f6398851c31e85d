#pragma once
// A polygonal airspace area: x = longitude, y = latitude, z = 0, degrees.

#include "AmxSimplePoly.h"
#include "airspace/VskAirspaceGeometry.h"

class VskAirspacePolygon : public VskAirspaceGeometry {
public:
    VskAirspacePolygon();
    ~VskAirspacePolygon() override;

    // Even-odd test over all rings in plain longitude/latitude.
    bool isInside(double lat, double lon) const override;
    // Each ring as a closed outline; polygons are never filled.
    void redraw2D(VskAirspace const* airspace, int category, VskAirspaceCanvas& canvas) const override;

    AmxSimplePoly poly_;
};
