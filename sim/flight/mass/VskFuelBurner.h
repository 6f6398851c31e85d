#pragma once
// An engine that burns fuel from the aircraft's tanks. Such an engine answers
// VskEngineModel::asFuelBurner() with itself, and the fuel tanks drain by its
// flow; engines without it (electric, the simple engine) draw no fuel.

class VskFuelBurner {
public:
    virtual ~VskFuelBurner();

    // Fuel drawn in the engine's latest step, kg/s.
    virtual double fuelFlow() const = 0;
};
