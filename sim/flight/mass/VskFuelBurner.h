#pragma once
// An engine that burns fuel from the aircraft's tanks. The fuel tanks ask the
// aircraft's engine for this interface; engines without it (electric, the
// simple engine) draw no fuel.

class VskFuelBurner {
public:
    virtual ~VskFuelBurner();

    // Fuel drawn in the engine's latest step, kg/s.
    virtual double fuelFlow() const = 0;
};
