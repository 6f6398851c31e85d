#include "mass/VskAircraftMassElementWaterballast.h"

#include <algorithm>
#include <cmath>

#include "KbxCfgFile.h"
#include "KbxLogger.h"
#include "VskAircraft.h"
#include "VskAtmosphere.h"
#include "VskDigest.h"
#include "hooks/VskParticleHook.h"
#include "hooks/VskRemoteMotion.h"

namespace {

// Particles per second for each kg/s of water.
constexpr double particles_per_kg = 50.0;
// Most particles one valve adds in one frame.
constexpr double max_particles_per_frame = 10000.0;

bool isUndef(AmxPoint3d const& p) {
    AmxPoint3d const& u = AmxPoint3d::undef;
    return p.x == u.x && p.y == u.y && p.z == u.z;
}

}  // namespace

VskAircraftMassElementWaterballast::VskAircraftMassElementWaterballast()
    : VskAircraftMassElementTank(0.0),
      trim_(false),
      valve_number_(1),
      valve_size_(0.01),
      valve_position_(0.0, 0.0, 0.0),
      mirror_valve_position_(0.0, 0.0, 0.0),
      valve_world_(0.0, 0.0, 0.0),
      mirror_valve_world_(0.0, 0.0, 0.0),
      valve_world_prev_(AmxPoint3d::undef),
      mirror_valve_world_prev_(AmxPoint3d::undef),
      particle_carry_(0.0),
      valve_max_flow_(100.0),
      spray_rate_(0.0) {}

bool VskAircraftMassElementWaterballast::readKey(KbxCfgFile& cfg, char* line, MD5& digest) {
    if (cfg.getBoolVal(line, "trim", trim_)) {
        Vsk::digestBool(digest, trim_);
    } else if (cfg.getIntVal(line, "valve_number", valve_number_)) {
        Vsk::digestInt(digest, valve_number_);
        if (valve_number_ <= 0) {
            refuse("Invalid water valve number ");
            return false;
        }
    } else if (cfg.getRealVal(line, "valve_size", valve_size_)) {
        Vsk::digestReal(digest, valve_size_);
    } else if (ListResult const r = readTriple(cfg, line, "valve_position", digest, valve_position_);
               r != ListResult::NoMatch) {
        return r == ListResult::Read;
    } else if (cfg.getRealVal(line, "valve_max_flow", valve_max_flow_)) {
        Vsk::digestReal(digest, valve_max_flow_);
    }
    return true;
}

void VskAircraftMassElementWaterballast::completeBlock() {
    if (mirror_) {
        mirror_valve_position_.set(valve_position_.x, -valve_position_.y, valve_position_.z);
        valve_size_ *= 2.0;
    }
    Kbx::log.logPrintf(Kbx::LOG_DEBUG,
                       "VskAircraftMassElement - mass = %.1f, inertia = %.1f %.1f %.1f, pos = %.1f %.1f "
                       "%.1f, valvepos = %.1f %.1f %.1f valvesize = %f",
                       mass_, inertia_.x, inertia_.y, inertia_.z, config_position_.x, config_position_.y,
                       config_position_.z, valve_position_.x, valve_position_.y, valve_position_.z, valve_size_);
}

void VskAircraftMassElementWaterballast::refuse(char const* why) const { Kbx::log.logPuts(Kbx::LOG_ERROR, why); }

bool VskAircraftMassElementWaterballast::valveOpen(VskAircraft const& aircraft) const {
    return aircraft.waterValveOpen(valve_number_);
}

void VskAircraftMassElementWaterballast::timeStep(double dt, VskAircraft const& aircraft, VskAtmosphere const&) {
    if (!valveOpen(aircraft)) return;

    double const load = std::max(0.0, -aircraft.calcGForce().z);
    if (mass_ > 0.0) {
        flow_ = valve_size_ * std::sqrt(load * mass_);
        mass_ = std::max(0.0, mass_ - flow_ * dt);
    } else {
        // An empty tank sprays nothing.
        mass_ = 0.0;
        flow_ = 0.0;
    }
    updateInertia();
}

void VskAircraftMassElementWaterballast::updateGfx(double dt, VskAircraft const& aircraft,
                                                   VskAtmosphere const& atmosphere) {
    VskRemoteMotion const* remote = aircraft.asRemoteMotion();
    bool const open = valveOpen(aircraft);
    if (!remote)
        spray_rate_ = particles_per_kg * flow_;
    else
        spray_rate_ = open ? valve_max_flow_ : 0.0;

    if (!open || spray_rate_ <= 0.0) {
        valve_world_prev_ = AmxPoint3d::undef;
        mirror_valve_world_prev_ = AmxPoint3d::undef;
        return;
    }

    AmxPoint3d const origin(aircraft.pos_ecef_);
    valve_world_ = origin + AmxVector3d(aircraft.body_to_earth_ * valve_position_);
    if (isUndef(valve_world_prev_)) valve_world_prev_ = valve_world_;
    if (mirror_) {
        mirror_valve_world_ = origin + AmxVector3d(aircraft.body_to_earth_ * mirror_valve_position_);
        if (isUndef(mirror_valve_world_prev_)) mirror_valve_world_prev_ = mirror_valve_world_;
    }

    AmxVector3d wind;
    if (!remote || !remote->trackWind(wind)) wind = atmosphere.getWinds(aircraft);
    AmxVector3d const velocity = aircraft.local_to_earth_ * wind;

    if (VskParticleHook* particles = aircraft.particles_) {
        double const share = mirror_ ? 0.5 : 1.0;
        double c = share * spray_rate_ * dt + particle_carry_;
        // A flow or spray rate far beyond any valve (from the file) would ask
        // for more particles than an int holds; a frame gets a bounded share.
        if (!(c >= 0.0)) c = 0.0;
        if (c > max_particles_per_frame) c = max_particles_per_frame;
        int const k = static_cast<int>(c);
        particle_carry_ = c - k;
        particles->addParticles(k, valve_world_, valve_world_prev_, velocity);
        if (mirror_) particles->addParticles(k, mirror_valve_world_, mirror_valve_world_prev_, velocity);
    }

    valve_world_prev_ = valve_world_;
    mirror_valve_world_prev_ = mirror_valve_world_;
}
