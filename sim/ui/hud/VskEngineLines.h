#pragma once
// The engine rows of the HUD's debug page, apart from the drawing: what
// every engine shows (shaft and propeller), then the electric drive's
// battery and motor, or the piston engine's fuel, torque and gauges.

#include <string>
#include <vector>

class VskEngineModel;

namespace VskEngineLines {

// Litres of fuel per kilogram, as the tanks count them (avgas).
constexpr double fuel_density = 0.72;

// The rows from the top one down, one line apart.
std::vector<std::string> lines(VskEngineModel const& engine);

}  // namespace VskEngineLines
