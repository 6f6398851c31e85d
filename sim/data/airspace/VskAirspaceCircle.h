#pragma once
// A circular airspace area.

#include "airspace/VskAirspaceGeometry.h"

class VskAirspaceCircle : public VskAirspaceGeometry {
public:
    VskAirspaceCircle();
    ~VskAirspaceCircle() override;

    // Inside when the great-circle distance from the centre (the one of
    // Amx::courseAndDistance) is strictly less than the radius.
    bool isInside(double lat, double lon) const override;
    // A filled disc for filled categories, then the outline, 36 segments.
    void redraw2D(VskAirspace const* airspace, int category, VskAirspaceCanvas& canvas) const override;

    double center_lat_ = 0.0;  // degrees
    double center_lon_ = 0.0;  // degrees
    double radius_ = 0.0;      // metres
};
