#pragma once
// Base of everything that pushes on an aircraft: gear parts, engines,
// aerodynamic panels and tow hooks.
//
// Conventions every generator follows: points in the aircraft's reference
// axes (body axes from the reference point of the definition files, not from
// the centre of gravity), forces in newtons in body axes without the weight
// (the integrator adds gravity), moments in newton-metres in body axes about
// the current centre of gravity, i.e. (point - cg) x force. Right-hand rule:
// +x moment rolls right wing down, +y pitches nose up, +z yaws nose right.

#include <cmath>

#include "AmxPoint.h"
#include "AmxVector.h"
#include "VskPartPool.h"

class VskAircraftState;

class VskForceGen : public VskPooled {
public:
    VskForceGen() = default;
    virtual ~VskForceGen();

    // Fixes the application point.
    virtual void initialize(AmxPoint3d const& point) { point_ = point; }
    // Velocity of the point over ground from the state's v_body_ and omega_,
    // with its magnitude. Generators that need the flow through the air have
    // their own variants.
    virtual void calcLocalState(VskAircraftState const& state);

    // v_local_ = v + omega x point_; the speed is not updated. Inline: every
    // panel of every aircraft calls both in every step.
    void calcVelocity(AmxVector3d const& v, AmxVector3d const& omega) {
        AmxVector3d const r(point_.x, point_.y, point_.z);
        v_local_ = v + omega.cross(r);
    }
    // speed2_ and speed_ from v_local_.
    void calcAbsVelocity() {
        speed2_ = v_local_.length2();
        speed_ = std::sqrt(speed2_);
    }
    // moment_ = point_ x force_: right only when the point is relative to the
    // centre of gravity.
    void calcMoments();

    AmxPoint3d point_;     // m, reference axes
    AmxVector3d force_;    // N, body axes
    AmxVector3d moment_;   // N m, body axes, about the centre of gravity
    AmxVector3d v_local_;  // m/s, body axes
    double speed_ = 0.0;
    double speed2_ = 0.0;
    AmxVector3d rates_;    // body rates seen by the generator
};
