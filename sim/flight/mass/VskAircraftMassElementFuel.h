#pragma once
// A fuel tank of the mass model (a "fuel" block), drained by a fuel-burning
// engine through the tank selector: the selected tank takes the whole flow,
// a selector beyond the highest tank number shares it among the tanks that
// still hold fuel, a selector of 0 draws none.

#include "mass/VskAircraftMassElementTank.h"

class VskAircraftMassElementFuel : public VskAircraftMassElementTank {
public:
    VskAircraftMassElementFuel();

    VskAircraftMassElementFuel* asFuel() override { return this; }

    void timeStep(double dt, VskAircraft const& aircraft, VskAtmosphere const& atmosphere) override;
    void updateGfx(double, VskAircraft const&, VskAtmosphere const&) override {}

    int tank_number_;

private:
    bool readKey(KbxCfgFile& cfg, char* line, MD5& digest) override;
    void completeBlock() override;
    // To standard error.
    void refuse(char const* why) const override;
};
