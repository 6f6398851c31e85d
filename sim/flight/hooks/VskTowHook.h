#pragma once
// Aerotow or winch hook: a force generator whose force and moment are set by
// the rope or cable model; the aircraft adds them while attached_.

#include "VskForceGen.h"

class VskTowHook : public VskForceGen {
public:
    VskTowHook() = default;
    ~VskTowHook() override;

    bool attached_ = false;
    // Rope direction as the rope model last set it; for the glider's aerotow
    // hook the unit vector from the tow plane's hook to the glider's, in the
    // tow plane's body axes.
    AmxVector3d rope_dir_;
};
