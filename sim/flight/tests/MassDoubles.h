#pragma once
// Stand-ins for what the mass elements ask of the aircraft: a fuel-burning
// engine, an aircraft moved from outside, and a particle system that records
// what it is asked to emit.

#include <vector>

#include "AmxPoint.h"
#include "AmxVector.h"
#include "VskAircraft.h"
#include "engines/VskEngineModel.h"
#include "hooks/VskParticleHook.h"
#include "hooks/VskRemoteMotion.h"
#include "mass/VskFuelBurner.h"

namespace masstest {

class BurningEngine : public VskEngineModel, public VskFuelBurner {
public:
    void timeStep(double, VskAircraft const&, VskAtmosphere const&) override {}
    bool initialize(char const*, VskAircraft&) override { return true; }
    VskFuelBurner const* asFuelBurner() const override { return this; }
    double fuelFlow() const override { return flow; }
    double flow = 0.0;  // kg/s
};

// An engine that burns no fuel from the tanks (electric, simple).
class ElectricEngine : public VskEngineModel {
public:
    void timeStep(double, VskAircraft const&, VskAtmosphere const&) override {}
    bool initialize(char const*, VskAircraft&) override { return true; }
};

// A replayed aircraft; with has_wind its track gives the wind.
class ReplayedAircraft : public VskAircraft, public VskRemoteMotion {
public:
    VskRemoteMotion const* asRemoteMotion() const override { return this; }
    bool trackWind(AmxVector3d& ned) const override {
        if (has_wind) ned = wind;
        return has_wind;
    }
    bool has_wind = false;
    AmxVector3d wind;
};

class RecordingParticles : public VskParticleHook {
public:
    struct Call {
        int count;
        AmxPoint3d from, to;
        AmxVector3d velocity;
    };
    void addParticles(int count, AmxPoint3d const& from, AmxPoint3d const& to,
                      AmxVector3d const& velocity) override {
        calls.push_back({count, from, to, velocity});
        if (count > 0) total += count;
    }
    void update(double, VskAircraft const&) override { ++updates; }

    std::vector<Call> calls;
    int total = 0;
    int updates = 0;
};

}  // namespace masstest
