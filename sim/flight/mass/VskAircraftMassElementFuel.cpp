#include "mass/VskAircraftMassElementFuel.h"

#include <algorithm>
#include <iostream>

#include "KbxCfgFile.h"
#include "KbxLogger.h"
#include "VskAircraft.h"
#include "VskDigest.h"
#include "mass/VskFuelBurner.h"

VskAircraftMassElementFuel::VskAircraftMassElementFuel() : VskAircraftMassElementTank(50.0), tank_number_(1) {}

bool VskAircraftMassElementFuel::readKey(KbxCfgFile& cfg, char* line, MD5& digest) {
    if (cfg.getIntVal(line, "tank_number", tank_number_)) {
        Vsk::digestInt(digest, tank_number_);
        if (tank_number_ <= 0) {
            refuse("Invalid fuel tank number ");
            return false;
        }
    }
    return true;
}

void VskAircraftMassElementFuel::completeBlock() { Kbx::log.logPuts(Kbx::LOG_DEBUG, "VskAircraftMassElement - fuel "); }

void VskAircraftMassElementFuel::refuse(char const* why) const { std::cerr << why << '\n'; }

void VskAircraftMassElementFuel::timeStep(double dt, VskAircraft const& aircraft, VskAtmosphere const&) {
    VskFuelBurner const* engine = aircraft.fuelBurner();
    if (!engine) return;

    // The engine steps after the mass model: this is its previous step's flow.
    flow_ = engine->fuelFlow();
    int const selector = aircraft.fuelValve();
    int const max_tank = aircraft.highestFuelTank(tank_number_);
    // Only the empty tanks listed before this one are counted yet.
    int const feeding = max_tank - aircraft.emptyFuelTanks();
    if (selector > max_tank && feeding > 0)
        flow_ /= feeding;
    else if (selector != tank_number_)
        flow_ = 0.0;

    // A tank never holds less than nothing.
    mass_ = mass_ > 0.0 ? std::max(0.0, mass_ - flow_ * dt) : 0.0;
    updateInertia();
}
