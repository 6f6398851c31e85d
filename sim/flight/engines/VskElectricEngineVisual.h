#pragma once
// The electric drive's pylon and propeller as a multiplayer peer shows them:
// the same choreography from the throttle received for that aircraft, no
// physics, no force. Does nothing on any other aircraft.

#include "engines/VskEngineModel.h"
#include "engines/VskEnginePylon.h"

class VskElectricEngineVisual : public VskEngineModel {
    // First, so that the named views below bind to it.
    VskEnginePylon pylon_;

public:
    VskElectricEngineVisual();
    ~VskElectricEngineVisual() override;

    using VskEngineModel::initialize;
    void timeStep(double dt, VskAircraft const& aircraft, VskAtmosphere const& atmosphere) override;
    // Only checks that the file exists.
    bool initialize(char const* file, VskAircraft& aircraft) override;

    // Views of the pylon sequence.
    double& pylon_extension_;
    double& pylon_door_a_;
    double& pylon_door_b_;
    double& pot_extend_;
    double pot_idle_ = 0.3;  // not used by the animation
};
