#pragma once
// Landing gear: owns its parts, read from the gear file, and sums their
// forces and moments. The aircraft evaluates it only within 25 m of the
// ground.

#include <string>
#include <vector>

#include "AmxPoint.h"
#include "AmxVector.h"
#include "control/VskFilter.h"

class TzxGroundQuery;
class VskAircraft;
class VskAircraftState;
class VskGearPart;

class VskGear {
public:
    VskGear();
    ~VskGear();
    VskGear(VskGear const&) = delete;
    VskGear& operator=(VskGear const&) = delete;

    // Reads the gear file and feeds the aircraft's definition digest; true
    // when the file was read to its end.
    bool initialize(char const* file, VskAircraft& aircraft);

    // calcLocalState, then calcForces.
    void timeStep(double dt, VskAircraft& aircraft, TzxGroundQuery const& terrain);
    // Compression and contact velocity of every extended part; true when any
    // part touches the ground.
    bool calcLocalState(VskAircraftState const& state, TzxGroundQuery const& terrain);
    // Sums the forces of the parts in contact and watches the impact limit.
    void calcForces(double dt, VskAircraft& aircraft);

    // First part of that name, or null.
    VskGearPart* findPart(std::string const& name) const;
    // Moves every retractable part; nothing without retractable parts.
    void setRetracted(bool retracted);

    std::vector<VskGearPart*> parts_;  // owned, in file order
    AmxVector3d force_;                // N, body axes, of the last evaluation
    AmxVector3d moment_;               // N m about the centre of gravity
    double gear_height_ = 0.0;         // m, from the reference point to the lowest contact
    bool retractable_ = false;
    VskFilter impact_filter_;
    double impact_limit_ = 0.0;  // N, 0: none
    AmxPoint3d ref_pos_;
    bool aero_coords_ = false;
};
