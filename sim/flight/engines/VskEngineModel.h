#pragma once
// Abstract engine of an aircraft: a force generator that produces thrust
// and a moment about the centre of gravity each step, and carries the
// engine's observable state for instruments, sound, visuals and the log.
//
// Concrete engines override both timeStep and initialize(file, aircraft)
// (the propeller engines read their file through VskPropEngine); they say
// `using VskEngineModel::initialize;` to keep the point overload.

#include "AmxVector.h"
#include "VskForceGen.h"
#include "control/VskFilter.h"

class KbxCfgFile;
class MD5;
class VskAircraft;
class VskAircraftState;
class VskAtmosphere;
class VskFuelBurner;

class VskEngineModel : public VskForceGen {
public:
    VskEngineModel();
    ~VskEngineModel() override;

    using VskForceGen::calcLocalState;
    using VskForceGen::initialize;
    // Force and moment of this step.
    virtual void timeStep(double dt, VskAircraft const& aircraft, VskAtmosphere const& atmosphere) = 0;
    // Reads the engine file; false fails the aircraft's set-up.
    virtual bool initialize(char const* file, VskAircraft& aircraft) = 0;
    // The engine as one that burns fuel from the tanks; null for engines
    // that draw none.
    virtual VskFuelBurner const* asFuelBurner() const { return nullptr; }

    // Flow at the engine through the air: the point's velocity over ground
    // less the wind at the engine's own position.
    void calcLocalState(VskAircraftState const& state, VskAtmosphere const& atmosphere);

    double prop_omega_ = 0.0;       // rad/s, after the gear
    double prop_angle_ = 0.0;       // rad
    double prop_efficiency_ = 0.0;
    double omega_ = 0.0;            // engine speed, rad/s
    double charge_ = 1.0;           // remaining battery fraction
    double power_ = 0.0;            // W
    double rated_power_ = 0.0;      // W
    AmxVector3d slipstream_;        // m/s, body axes
    VskFilter slipstream_filter_;
    double extension_ = 0.0;        // retractable engine: 0 stowed .. 1 out
    double door_a_ = 0.0;
    double door_b_ = 0.0;
    bool extending_ = false;
    bool extended_ = false;
    bool retracting_ = false;
    bool stowed_ = true;
    bool parking_ = false;
    bool running_ = false;
    AmxVector3d position_offset_;
    bool aero_coordinate_system_ = false;

protected:
    // Reads the engine's "position" list from line: three finite numbers,
    // fed to the digest, given in aero axes when aero_coordinate_system_
    // is set, and moved by position_offset_. A malformed list logs error
    // and returns false, leaving the point as it was.
    bool readPosition(KbxCfgFile& cfg, char* line, MD5& digest, char const* error);
    // Slipstream behind a propeller disc of area disc_area (m2) giving
    // thrust (N) in air of density rho: the momentum-theory speed through
    // slipstream_filter_; none without thrust or air.
    void updateSlipstream(double thrust, double rho, double disc_area, double dt);
};
