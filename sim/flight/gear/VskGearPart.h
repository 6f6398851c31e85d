#pragma once
// One wheel or skid of the landing gear: a spring-damper along the ground
// normal with rolling and side friction, wheel brake, steering and an
// optional drive, plus a load limit that breaks the part or crashes the
// aircraft.
//
// Stability: the aircraft state is integrated explicitly at 50 Hz, and that
// integrator slowly adds energy to an undamped spring. The damping, which
// acts only while the strut compresses, has to take it out again. With m the
// mass a strut carries and c_damp at least 0.3 * 2 * sqrt(c_comp * m), a
// contact settles for sqrt(c_comp / m) * dt up to about 0.5, i.e. c_comp / m
// up to about 600 N/m per kg at dt = 0.02 s; gliders (about 100..300) and
// light tow planes (about 150..300) sit well inside that. From about 0.6
// (900 N/m per kg) each bounce gains energy.
//
// The friction grows linearly up to 0.1 m/s of rolling and 0.25 m/s of side
// slip. Under a heavy load that slope is stiffer than the step can follow
// (a braked wheel jitters about rest, a hard touchdown makes the side force
// flip sign every step until the aircraft tumbles), so each friction force is
// limited to what would take half of the slip of the part's share of the
// mass away in one step: mass_share_ * |v| / (2 dt). The gear sets the share
// (total mass over the parts in contact); 0 leaves the friction unlimited.
// The price: a braked aircraft on a slope creeps at 2 dt g sin(slope),
// 4 cm/s on a 10 % slope.

#include <string>

#include "AmxPoint.h"
#include "AmxVector.h"
#include "TzxSearchTriangle.h"
#include "VskForceGen.h"
#include "control/VskFilter.h"

class TzxGroundQuery;
class VskAircraft;
class VskAircraftState;

class VskGearPart : public VskForceGen {
public:
    VskGearPart();
    ~VskGearPart() override;

    using VskForceGen::initialize;
    // Stores the values; the contact point is pos moved down by the radius.
    void initialize(std::string name, AmxPoint3d& pos, double c_comp, double c_damp, double max_comp,
                    double r_static, double r_kinetic, double r_brake, bool retractable, bool steerable,
                    bool brakes, double steer_angle, double radius, bool drivable);

    // Depth of the contact point below the ground along the ground normal
    // (m, positive in contact, at most max_comp_); stored in compression_.
    virtual double calcCompression(VskAircraftState const& state, TzxGroundQuery const& terrain);
    // Force and moment of this part from compression_ and v_local_.
    virtual void calcForces(double dt, VskAircraft& aircraft);
    // No force (the moment is left as it is).
    void clear() { force_.set(0.0, 0.0, 0.0); }

    std::string name_ = "Gear Part";
    std::string gfx_node_;
    double c_comp_ = 0.0;     // N/m
    double c_damp_ = 0.0;     // N s/m, while compressing
    double max_comp_ = 0.0;   // m
    double r_static_ = 0.0;   // side friction
    double r_kinetic_ = 0.0;  // rolling friction
    double r_brake_ = 0.0;    // added at full brake
    double steer_angle_ = 0.0;  // deg at full rudder
    double radius_ = 0.0;     // m
    double load_limit_ = 0.0;  // N, 0: none
    double mass_share_ = 0.0;  // kg the friction may stop within a step; 0: no limit
    bool retractable_ = false;
    bool retracted_ = false;
    bool steerable_ = false;
    bool drivable_ = false;
    bool critical_ = false;
    bool broken_ = false;
    double compression_ = 0.0;  // m, this step and the two before
    double prev_comp_ = 0.0;
    double prev2_comp_ = 0.0;
    TzxSearchTriangle triangle_{0.0f};
    VskFilter load_filter_;
    // Animation values for the visual model.
    double roll_phase_ = 0.0;  // wheel turns, 0..1
    double susp_frac_ = 0.0;   // suspension travel, 0..1
    double steer_frac_ = 0.0;  // steering, 0..1 (0.5 straight)
};
