#pragma once
// Exchangeable aerodynamic model of an aircraft (linear or panel model):
// each step it leaves the total aerodynamic force and moment of the current
// state and controls in force_ and moment_ (conventions of VskForceGen).

#include <memory>
#include <string>

#include "AmxVector.h"
#include "VskPartPool.h"
#include "hooks/VskForceVisualHook.h"

class NyxGroup;
class NyxScene;
class VskAircraft;
class VskAtmosphere;

class VskAeroModel : public VskPooled {
public:
    VskAeroModel() = default;
    virtual ~VskAeroModel();

    // Force and moment for the aircraft's state after its integration.
    virtual void timeStep(double dt, VskAircraft& aircraft, VskAtmosphere const& atmosphere) = 0;
    // Reads the model's definition file; false fails the aircraft's set-up.
    virtual bool initialize(char const* file, VskAircraft& aircraft) = 0;
    // Group drawing the model's force arrows; none here, nor in a model
    // without a force-visual hook.
    virtual NyxGroup* getForceVisual(NyxScene* scene);
    // Where the force arrows are drawn (the scene side hands one in).
    void setForceVisualHook(std::unique_ptr<VskForceVisualHook> hook) { force_visual_ = std::move(hook); }
    // Breaks the first part of that name (a panel of the panel model) and
    // reports the damage to the aircraft; a model without parts has none to
    // break.
    virtual void breakPart(std::string const& name, VskAircraft& aircraft);

    AmxVector3d force_;   // N, body axes
    AmxVector3d moment_;  // N m, body axes, about the centre of gravity
    AmxVector3d ref_pos_;  // reference position of the aerodynamic definition
    bool aero_coordinate_system_ = false;  // the definition gives x aft, z up

protected:
    std::unique_ptr<VskForceVisualHook> force_visual_;
};
