#pragma once
// Yaw string: a thread on the canopy whose segments bend with the viewed
// aircraft's sideslip and flutter with its airspeed. It cannot be docked.

#include <vector>

#include "KbxRef.h"
#include "base/VskInstrument.h"

class NyxLinearControl;

class VskYawString : public VskInstrument {
public:
    explicit VskYawString(NyxScene* scene);

    // The model scaled to length; its segments are the linear controls
    // "yaw string 1" .. "yaw string <count>" (missing numbers skipped).
    bool initialize(char const* file, AmxPoint3f const& pos, double length, int count);
    void updateGfx(double dt, VskFlightView const& view) override;

    // Sets the segments for true airspeed tas (m/s) and sideslip beta
    // (rad) after dt seconds.
    void blow(double tas, double beta, double dt);

    double length_ = 0.1;
    double phase_ = 0.0;
    std::vector<KbxRef<NyxLinearControl>> segments_;
};
