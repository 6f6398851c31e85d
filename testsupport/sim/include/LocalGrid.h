#pragma once
// Places given in metres north and east of a centre point, as latitude and
// longitude at ground level on the sphere of Tzx::earth_radius: how the tests
// lay out weather and flights over a few tens of kilometres.

#include <cmath>

#include "Amx.h"
#include "TzxGeo.h"
#include "VskGeoBounds.h"

namespace vttest {

struct LocalGrid {
    double lat0;
    double lon0;

    double north(double m) const { return lat0 + m * Tzx::meters_to_deg; }
    double east(double m) const { return lon0 + m * Tzx::meters_to_deg / std::cos(lat0 * Amx::deg_to_rad); }
    // The square reaching half metres each way from the centre.
    VskGeoBounds square(double half) const { return VskGeoBounds{north(-half), east(-half), north(half), east(half)}; }
};

}  // namespace vttest
