#pragma once
// Shapes shared by the HUD and the moving map.

namespace VskShapes {

// The glider symbol centred at (x, y), sx by sy units wide (the wings span
// about 2 sx), turned clockwise by heading degrees, in the current colour.
void drawAircraft(float x, float y, float sx, float sy, float heading);

}  // namespace VskShapes
