/*
 * Reads a structure point's block, shifts the point with the controls and limits the mass loaded
 * into it. inputs() gathers the control values that timeStep uses, and the mass model compares the
 * same values to decide whether a step can be skipped. Anything new that moves a point must
 * therefore go through inputs(), or its movement would be missed.
 */
#include "mass/VskAircraftMassElementStructure.h"

#include <algorithm>

#include "KbxCfgFile.h"
#include "KbxLogger.h"
#include "VskAircraft.h"
#include "VskAircraftControls.h"
#include "VskDigest.h"

VskAircraftMassElementStructure::VskAircraftMassElementStructure()
    : aileron_mix_(0.0, 0.0, 0.0),
      rudder_mix_(0.0, 0.0, 0.0),
      elevator_mix_(0.0, 0.0, 0.0),
      pylon_mix_(0.0, 0.0, 0.0),
      gear_mix_(0.0, 0.0, 0.0) {}

bool VskAircraftMassElementStructure::readConfig(KbxCfgFile& cfg, MD5& digest) {
    char buf[KbxCfgFile::bufsize];
    char text[KbxCfgFile::bufsize];
    struct ListKey {
        char const* key;
        AmxTuple3<double>* dst;
    };
    ListKey const lists[] = {
        {"position", &config_position_}, {"delta_position", &delta_position_},
        {"inertia", &inertia_},          {"aileron_mix", &aileron_mix_},
        {"rudder_mix", &rudder_mix_},    {"elevator_mix", &elevator_mix_},
        {"pylon_mix", &pylon_mix_},
    };

    while (cfg.getLine(buf, KbxCfgFile::bufsize)) {
        if (cfg.getEndBlock(buf)) {
            // Tested at the closing brace because the keys may come in any order. A block without
            // a mass fails too, since the mass starts at 0.
            if (mass_ <= 0.0) {
                Kbx::log.logPuts(Kbx::LOG_ERROR, "Mass element cannot be zero or less!");
                return false;
            }
            Kbx::log.logPrintf(Kbx::LOG_DEBUG, "VskAircraftMassElement - mass = %.1f, inertia = %.1f %.1f %.1f, pos = %.1f %.1f %.1f",
                               mass_, inertia_.x, inertia_.y, inertia_.z, config_position_.x, config_position_.y,
                               config_position_.z);
            Kbx::log.logPuts(Kbx::LOG_DEBUG, "Mass point done.");
            return true;
        }
        if (cfg.getStringVal(buf, "name", text)) {
            // The name does not enter the digest, so renaming a point leaves the aircraft's
            // definition the same.
            name_ = text;
            continue;
        }
        if (cfg.getRealVal(buf, "mass", mass_)) {
            Vsk::digestReal(digest, mass_);
            continue;
        }
        bool matched = false;
        // The line is tried against each key in turn; a key that does not match leaves the digest
        // alone.
        for (ListKey const& l : lists) {
            ListResult const r = readTriple(cfg, buf, l.key, digest, *l.dst);
            if (r == ListResult::Bad) return false;
            if (r == ListResult::Read) {
                matched = true;
                break;
            }
        }
        if (matched) continue;
        ListResult const r = readTriple(cfg, buf, "gear_mix", digest, gear_mix_);
        if (r == ListResult::Bad) {
            Kbx::log.logPuts(Kbx::LOG_ERROR, "Aircraft mass config: syntax error in inertia value");
            return false;
        }
    }
    Kbx::log.logPuts(Kbx::LOG_ERROR, "Mass missing panel bracket.");
    return false;
}

VskAircraftMassElementStructure::Inputs VskAircraftMassElementStructure::inputs(VskAircraft const& aircraft) {
    // An aircraft without controls counts as having them centred.
    Inputs in{0.0, 0.0, aircraft.engineExtension()};
    if (VskAircraftControls const* c = aircraft.controls_) {
        in.ailerons = c->ailerons_;
        // Stick and trim together cannot exceed full deflection: 0.8 with 0.3 of trim gives 1.0.
        in.elevator = std::clamp(c->elevator_ + c->elevator_trim_, -1.0, 1.0);
    }
    return in;
}

void VskAircraftMassElementStructure::timeStep(double, VskAircraft const& aircraft, VskAtmosphere const&) {
    Inputs const in = inputs(aircraft);
    double const a = in.ailerons, e = in.elevator, p = in.extension;
    AmxVector3d const& d = delta_position_;
    // Computed afresh from the configured position, so shifts do not build up over the steps. With
    // a delta of 0.2 m, an elevator mix of 0.5 and full elevator, the point moves 0.1 m on that
    // axis.
    position_ = config_position_ + AmxVector3d(d.x * (aileron_mix_.x * a + elevator_mix_.x * e + pylon_mix_.x * p),
                                               d.y * (aileron_mix_.y * a + elevator_mix_.y * e + pylon_mix_.y * p),
                                               d.z * (aileron_mix_.z * a + elevator_mix_.z * e + pylon_mix_.z * p));
}

void VskAircraftMassElementStructure::setMass(double kg) {
    mass_ = kg;
    if (kg > max_mass_)
        mass_ = max_mass_;
    else if (kg < min_mass_)
        mass_ = min_mass_;
    // Without this notice the model could skip its next step and keep totals summed with the old
    // mass.
    massChanged();
}
