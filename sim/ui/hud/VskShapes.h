#pragma once
// Shapes shared by the HUD and the moving map.

#include <vector>

namespace VskShapes {

// The glider symbol centred at (x, y), sx by sy units wide (the wings span
// about 2 sx), turned clockwise by heading degrees, in the current colour.
void drawAircraft(float x, float y, float sx, float sy, float heading);
// The same symbol as separate triangles, appended to out as x, y pairs, so
// that many symbols go to GL in one draw.
void addAircraftTriangles(float x, float y, float sx, float sy, float heading, std::vector<float>& out);

}  // namespace VskShapes
