#pragma once
// The demo data's cloud templates, made from the outline of cumulus clouds
// of a few sizes: a flat base at the condensation level, a body, a rounded
// top and turrets that rise from it. Widths and height-to-width ratios are
// in data/clouds/SOURCES.md.

#include <string>
#include <vector>

#include "KbxRef.h"
#include "VskCloudGen.h"

struct VskCumulusShape {
    std::string file;  // under <data>/clouds
    float width;       // m across the base
    float height;      // m from base to top
    float radius;      // m; what the cloud group picks the template by
    int particles;     // about this many per cloud at cloud_detail 1
    int turrets;       // towers rising out of the top
};

// cu300 ... cu2000, in the cloud group's order.
std::vector<VskCumulusShape> const& cumulusShapes();

// The template of a shape: particle sizes, colours by height (grey-blue
// base to white top) and the boxes. The same every time.
KbxRef<VskCloudGen> buildCumulusTemplate(VskCumulusShape const& shape);
