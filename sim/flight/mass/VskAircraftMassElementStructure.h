#pragma once
// A structure point of the mass model: a part of the airframe or a pilot's
// seat (a "mass" or "seat" block). It can move with the ailerons, the
// elevator and trim, and a retractable engine's extension.

#include "mass/VskAircraftMassElement.h"

class VskAircraftMassElementStructure : public VskAircraftMassElement {
public:
    VskAircraftMassElementStructure();

    VskAircraftMassElementStructure* asStructure() override { return this; }

    bool readConfig(KbxCfgFile& cfg, MD5& digest) override;
    void timeStep(double dt, VskAircraft const& aircraft, VskAtmosphere const& atmosphere) override;
    void updateGfx(double, VskAircraft const&, VskAtmosphere const&) override {}
    // Limited to min_mass_..max_mass_.
    void setMass(double kg) override;

    // What moves a structure point: ailerons, elevator with trim (limited
    // to full deflection) and the engine's extension.
    struct Inputs {
        double ailerons, elevator, extension;
    };
    static Inputs inputs(VskAircraft const& aircraft);

    // Per-axis share of delta_position_ per unit of each control.
    AmxVector3d aileron_mix_;
    AmxVector3d rudder_mix_;  // kept, moves nothing
    AmxVector3d elevator_mix_;
    AmxVector3d pylon_mix_;
    AmxVector3d gear_mix_;  // kept, moves nothing
};
