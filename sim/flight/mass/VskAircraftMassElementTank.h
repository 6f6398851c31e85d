#pragma once
// What the fuel and the water ballast tanks have in common: a capacity, the
// level loaded at start, the span the tank fills in the wing (for its own
// inertia) and whether it is a pair of tanks, one in each wing.

#include "mass/VskAircraftMassElement.h"

class VskAircraftMassElementTank : public VskAircraftMassElement {
public:
    // Limited to 0..capacity_.
    void setMass(double kg) override;

    double capacity_;       // kg
    double default_level_;  // kg at load
    double y_tankinner_;    // m
    double y_tankouter_;    // m
    double flow_;           // kg/s that left the tank in the last step
    bool mirror_;           // a pair of tanks, one in each wing

protected:
    explicit VskAircraftMassElementTank(double default_level);

    // Own inertia of the tank at its current mass.
    void updateInertia();
    // At the end of the block: the default level, at most the capacity; a
    // mirrored pair has its centre on the aircraft's middle plane.
    void loadDefaultLevel();
};
