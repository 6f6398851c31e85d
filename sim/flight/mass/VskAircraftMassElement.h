#pragma once
// One element of an aircraft's mass model: a structure point, a fuel tank or
// a water ballast tank. Each reads its block of the mass file (feeding what
// it reads into the definition digest), updates its mass, position and own
// inertia once per physics step, and may draw once per frame. Positions are
// in the aircraft's body axes, metres.

#include <string>

#include "AmxPoint.h"
#include "AmxVector.h"
#include "VskPartPool.h"

class KbxCfgFile;
class MD5;
class VskAircraft;
class VskAtmosphere;

class VskAircraftMassElementFuel;
class VskAircraftMassElementStructure;
class VskAircraftMassElementWaterballast;

class VskAircraftMass;

class VskAircraftMassElement : public VskPooled {
public:
    VskAircraftMassElement();
    virtual ~VskAircraftMassElement();
    VskAircraftMassElement(VskAircraftMassElement const&) = delete;
    VskAircraftMassElement& operator=(VskAircraftMassElement const&) = delete;

    // Reads the block from the line after its opening line through its
    // closing brace; false when the block is malformed or unfinished.
    virtual bool readConfig(KbxCfgFile& cfg, MD5& digest) = 0;
    virtual void timeStep(double dt, VskAircraft const& aircraft, VskAtmosphere const& atmosphere) = 0;
    // Once per drawn frame (the water spray).
    virtual void updateGfx(double dt, VskAircraft const& aircraft, VskAtmosphere const& atmosphere) = 0;
    // Loads kg, limited to what the element can hold.
    virtual void setMass(double kg) = 0;

    // The element as its own kind, for the mass model's sums and the
    // options that load it by kind; null for every other kind.
    virtual VskAircraftMassElementStructure* asStructure() { return nullptr; }
    virtual VskAircraftMassElementWaterballast* asWaterballast() { return nullptr; }
    virtual VskAircraftMassElementFuel* asFuel() { return nullptr; }

    std::string name_;
    double mass_;      // kg
    double max_mass_;  // kg, structure elements
    double min_mass_;  // kg, structure elements
    AmxPoint3d config_position_;
    AmxVector3d delta_position_;  // displacement at full deflection, per axis
    AmxPoint3d position_;         // current position
    AmxVector3d inertia_;         // own moments Ix, Iy, Iz about position_, kg m2
    // The model that sums this element: told when a load changes the mass,
    // so that it sums again.
    VskAircraftMass* owner_ = nullptr;

protected:
    void massChanged();

    enum class ListResult { NoMatch, Bad, Read };
    // A list key whose value must be three reals; the values read enter the
    // digest whether or not there are three.
    static ListResult readTriple(KbxCfgFile& cfg, char* line, char const* key, MD5& digest, AmxTuple3<double>& dst);

    // Own roll and yaw moment of a wing tank of mass m spanning y_inner to
    // y_outer: as a pair of half tanks, one in each wing, for a mirrored
    // tank; the same formula serves a single tank.
    static double tankInertia(double m, double y_inner, double y_outer);
};
