#pragma once
// The smallest engine: thrust from a horsepower figure with a fixed speed
// law. No propeller, fuel or running state; the propeller only turns for the
// animation.

#include "engines/VskEngineModel.h"

class VskSimpleEngine : public VskEngineModel {
public:
    VskSimpleEngine() = default;
    ~VskSimpleEngine() override;

    using VskEngineModel::initialize;
    void timeStep(double dt, VskAircraft const& aircraft, VskAtmosphere const& atmosphere) override;
    // Reads `engine_hp`; false when the file cannot be opened.
    bool initialize(char const* file, VskAircraft& aircraft) override;

    double engine_hp_ = 0.0;
};
