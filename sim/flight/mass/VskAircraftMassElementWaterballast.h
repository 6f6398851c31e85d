#pragma once
// A water ballast tank of the mass model (a "water" block). The pilot dumps
// it through its valve (valves open in the order of their numbers); the
// water runs out at valve_size_ * sqrt(load factor * water mass) kg/s and
// sprays behind the aircraft as particles, one stream per wing for a
// mirrored tank.

#include "AmxPoint.h"
#include "mass/VskAircraftMassElementTank.h"

class VskAircraftMassElementWaterballast : public VskAircraftMassElementTank {
public:
    VskAircraftMassElementWaterballast();

    VskAircraftMassElementWaterballast* asWaterballast() override { return this; }

    void timeStep(double dt, VskAircraft const& aircraft, VskAtmosphere const& atmosphere) override;
    // Emits the spray into the aircraft's particle system.
    void updateGfx(double dt, VskAircraft const& aircraft, VskAtmosphere const& atmosphere) override;

    bool trim_;
    // A mirrored pair has a valve in each wing.
    int valve_number_;
    double valve_size_;  // outflow coefficient, doubled at load when mirrored
    AmxPoint3d valve_position_;
    AmxPoint3d mirror_valve_position_;
    AmxPoint3d valve_world_;  // earth axes, m, in the latest spraying frame
    AmxPoint3d mirror_valve_world_;
    AmxPoint3d valve_world_prev_;  // one spraying frame earlier, or undef
    AmxPoint3d mirror_valve_world_prev_;
    double particle_carry_;   // fraction of a particle left from earlier frames
    double valve_max_flow_;   // particles/s of aircraft not integrated here
    double spray_rate_;       // particles/s of the current frame

private:
    bool readKey(KbxCfgFile& cfg, char* line, MD5& digest) override;
    // The second valve of a mirrored pair.
    void completeBlock() override;
    // To the log.
    void refuse(char const* why) const override;
    bool valveOpen(VskAircraft const& aircraft) const;
};
