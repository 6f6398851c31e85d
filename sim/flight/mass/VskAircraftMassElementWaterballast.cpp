#include "mass/VskAircraftMassElementWaterballast.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "KbxCfgFile.h"
#include "KbxLogger.h"
#include "VskAircraft.h"
#include "VskAircraftControls.h"
#include "VskAtmosphere.h"
#include "VskDigest.h"
#include "hooks/VskParticleHook.h"
#include "hooks/VskRemoteMotion.h"

namespace {

// Particles per second for each kg/s of water.
constexpr double kParticlesPerKg = 50.0;
// Most particles one valve adds in one frame.
constexpr double kMaxParticlesPerFrame = 10000.0;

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

bool VskAircraftMassElementWaterballast::readConfig(KbxCfgFile& cfg, MD5& digest) {
    char buf[KbxCfgFile::bufsize];
    char text[KbxCfgFile::bufsize];
    std::vector<double> v;
    while (cfg.getLine(buf, KbxCfgFile::bufsize)) {
        if (cfg.getEndBlock(buf)) {
            loadDefaultLevel();
            if (mirror_) {
                mirror_valve_position_.set(valve_position_.x, -valve_position_.y, valve_position_.z);
                valve_size_ *= 2.0;
            }
            Kbx::log.logPrintf(Kbx::LOG_DEBUG,
                               "VskAircraftMassElement - mass = %.1f, inertia = %.1f %.1f %.1f, pos = %.1f %.1f "
                               "%.1f, valvepos = %.1f %.1f %.1f valvesize = %f",
                               mass_, inertia_.x, inertia_.y, inertia_.z, config_position_.x, config_position_.y,
                               config_position_.z, valve_position_.x, valve_position_.y, valve_position_.z,
                               valve_size_);
            return true;
        }
        if (cfg.getStringVal(buf, "name", text)) {
            name_ = text;
            continue;
        }
        if (cfg.getBoolVal(buf, "trim", trim_)) {
            Vsk::digestBool(digest, trim_);
            continue;
        }
        if (cfg.getBoolVal(buf, "mirror", mirror_)) {
            Vsk::digestBool(digest, mirror_);
            continue;
        }
        if (cfg.getIntVal(buf, "valve_number", valve_number_)) {
            Vsk::digestInt(digest, valve_number_);
            if (valve_number_ <= 0) {
                Kbx::log.logPuts(Kbx::LOG_ERROR, "Invalid water valve number ");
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
                Kbx::log.logPuts(Kbx::LOG_ERROR, "Can't have negative water capacity. ");
                return false;
            }
            continue;
        }
        if (cfg.getRealVal(buf, "default_level", default_level_)) {
            Vsk::digestReal(digest, default_level_);
            continue;
        }
        if (cfg.getRealVal(buf, "valve_size", valve_size_)) {
            Vsk::digestReal(digest, valve_size_);
            continue;
        }
        if (cfg.getRealArray(buf, "valve_position", v)) {
            Vsk::digestReals(digest, v);
            if (v.size() != 3) return false;
            valve_position_.set(v[0], v[1], v[2]);
            continue;
        }
        if (cfg.getRealVal(buf, "valve_max_flow", valve_max_flow_)) {
            Vsk::digestReal(digest, valve_max_flow_);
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
    Kbx::log.logPuts(Kbx::LOG_ERROR, "Mass missing panel bracket. ");
    return false;
}

bool VskAircraftMassElementWaterballast::valveOpen(VskAircraft const& aircraft) const {
    return aircraft.controls_ && aircraft.controls_->open_water_valves_ >= valve_number_;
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
    auto const* remote = dynamic_cast<VskRemoteMotion const*>(&aircraft);
    bool const open = valveOpen(aircraft);
    if (!remote)
        spray_rate_ = kParticlesPerKg * flow_;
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
        if (c > kMaxParticlesPerFrame) c = kMaxParticlesPerFrame;
        int const k = static_cast<int>(c);
        particle_carry_ = c - k;
        particles->addParticles(k, valve_world_, valve_world_prev_, velocity);
        if (mirror_) particles->addParticles(k, mirror_valve_world_, mirror_valve_world_prev_, velocity);
    }

    valve_world_prev_ = valve_world_;
    mirror_valve_world_prev_ = mirror_valve_world_;
}
