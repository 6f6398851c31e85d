#include "mass/VskAircraftMassElementFuel.h"

#include <algorithm>
#include <iostream>
#include <vector>

#include "KbxCfgFile.h"
#include "KbxLogger.h"
#include "VskAircraft.h"
#include "VskAircraftControls.h"
#include "VskDigest.h"
#include "engines/VskEngineModel.h"
#include "mass/VskAircraftMass.h"
#include "mass/VskFuelBurner.h"

VskAircraftMassElementFuel::VskAircraftMassElementFuel() : VskAircraftMassElementTank(50.0), tank_number_(1) {}

bool VskAircraftMassElementFuel::readConfig(KbxCfgFile& cfg, MD5& digest) {
    char buf[KbxCfgFile::bufsize];
    char text[KbxCfgFile::bufsize];
    std::vector<double> v;
    while (cfg.getLine(buf, KbxCfgFile::bufsize)) {
        if (cfg.getEndBlock(buf)) {
            loadDefaultLevel();
            Kbx::log.logPuts(Kbx::LOG_DEBUG, "VskAircraftMassElement - fuel ");
            return true;
        }
        if (cfg.getStringVal(buf, "name", text)) {
            name_ = text;
            continue;
        }
        if (cfg.getBoolVal(buf, "mirror", mirror_)) {
            Vsk::digestBool(digest, mirror_);
            continue;
        }
        if (cfg.getIntVal(buf, "tank_number", tank_number_)) {
            Vsk::digestInt(digest, tank_number_);
            if (tank_number_ <= 0) {
                std::cerr << "Invalid fuel tank number \n";
                return false;
            }
            continue;
        }
        if (cfg.getRealArray(buf, "position", v)) {
            Vsk::digestReals(digest, v);
            if (v.size() != 3) return false;
            config_position_.set(v[0], v[1], v[2]);
            position_ = config_position_;
            continue;
        }
        if (cfg.getRealVal(buf, "capacity", capacity_)) {
            Vsk::digestReal(digest, capacity_);
            if (capacity_ <= 0.0) {
                std::cerr << "Can't have negative water capacity. \n";
                return false;
            }
            continue;
        }
        if (cfg.getRealVal(buf, "default_level", default_level_)) {
            Vsk::digestReal(digest, default_level_);
            continue;
        }
        if (cfg.getRealVal(buf, "y_tankinner", y_tankinner_)) {
            Vsk::digestReal(digest, y_tankinner_);
            continue;
        }
        if (cfg.getRealVal(buf, "y_tankouter", y_tankouter_)) {
            Vsk::digestReal(digest, y_tankouter_);
            continue;
        }
    }
    std::cerr << "Mass missing panel bracket. \n";
    return false;
}

void VskAircraftMassElementFuel::timeStep(double dt, VskAircraft const& aircraft, VskAtmosphere const&) {
    auto const* engine = dynamic_cast<VskFuelBurner const*>(aircraft.engine_);
    if (!engine) return;

    // The engine steps after the mass model: this is its previous step's flow.
    flow_ = engine->fuelFlow();
    int const selector = aircraft.controls_ ? aircraft.controls_->fuel_valve_ : 0;
    int const max_tank = aircraft.mass_model_ ? aircraft.mass_model_->max_tank_number_ : tank_number_;
    // Only the empty tanks listed before this one are counted yet.
    int const feeding = max_tank - (aircraft.mass_model_ ? aircraft.mass_model_->num_empty_tanks_ : 0);
    if (selector > max_tank && feeding > 0)
        flow_ /= feeding;
    else if (selector != tank_number_)
        flow_ = 0.0;

    // A tank never holds less than nothing.
    mass_ = mass_ > 0.0 ? std::max(0.0, mass_ - flow_ * dt) : 0.0;
    updateInertia();
}
